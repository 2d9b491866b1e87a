/*
 * Builds a picture of one process from its directory under a proc tree. The files are read whole
 * through one bounded reader, whose nullopt means that the file could not be opened. leerProceso
 * cannot do without stat, which holds the parent and the session, while an unreadable comm falls
 * back to the name in stat and an unreadable exe leaves the path empty. The files are read one
 * after another, so a process that changes meanwhile can show values from different moments.
 */
#include "core/platform/linux/ProcesosLinux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

namespace tessary {

namespace {

// An environment larger than this is not one a terminal set up.
constexpr std::size_t tamanoMaximo = 1 << 20;

std::string rutaDe(const std::string& raiz, pid_t pid, const char* archivo) {
    return raiz + "/" + std::to_string(pid) + "/" + archivo;
}

// Reads until end of file, since proc files report a size of zero. A read error after opening also
// ends the loop, and the caller gets the bytes read so far, perhaps none.
std::optional<std::string> leerArchivo(const std::string& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char bloque[4096];
    for (;;) {
        const ssize_t n = ::read(fd, bloque, sizeof bloque);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(bloque, static_cast<std::size_t>(n));
        // Checked after the append, so the result can pass the limit by up to one block.
        if (bytes.size() > tamanoMaximo) {
            break;
        }
    }
    ::close(fd);
    return bytes;
}

// The whole text must be a number that fits pid_t: "12" gives 12, while "", "12a" and " 12" give
// nullopt.
std::optional<pid_t> numero(std::string_view texto) {
    pid_t v = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (ec != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return v;
}

} // namespace

std::optional<ProcesoLinux> leerProceso(const std::string& raizProc, pid_t pid) {
    const auto stat = leerArchivo(rutaDe(raizProc, pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    // "pid (comm) state ppid pgrp session ...": comm may hold blanks and
    // parentheses, so the fields start after the last ')'.
    const auto cierre = stat->rfind(')');
    // The first '(' and the last ')' enclose the name: "7 (a) b) S 1 7 7" gives the name "a) b"
    // and leaves " S 1 7 7" for the fields.
    const auto apertura = stat->find('(');
    if (cierre == std::string::npos || apertura == std::string::npos || apertura > cierre) {
        return std::nullopt;
    }
    std::vector<std::string_view> campos;
    std::string_view resto(*stat);
    resto.remove_prefix(cierre + 1);
    // Four fields are enough: from " S 1 50 50 0" come S, 1, 50 and 50, with the parent at index 1
    // and the session at index 3.
    while (!resto.empty() && campos.size() < 4) {
        const auto inicio = resto.find_first_not_of(' ');
        if (inicio == std::string_view::npos) {
            break;
        }
        resto.remove_prefix(inicio);
        const auto fin = std::min(resto.find(' '), resto.size());
        campos.push_back(resto.substr(0, fin));
        resto.remove_prefix(fin);
    }
    if (campos.size() < 4) {
        return std::nullopt;
    }
    const auto padre = numero(campos[1]);
    const auto sesion = numero(campos[3]);
    if (!padre || !sesion) {
        return std::nullopt;
    }

    ProcesoLinux p;
    p.pid = pid;
    p.padre = *padre;
    p.sesion = *sesion;
    if (auto comm = leerArchivo(rutaDe(raizProc, pid, "comm"))) {
        p.nombre = std::move(*comm);
        while (!p.nombre.empty() && p.nombre.back() == '\n') {
            p.nombre.pop_back();
        }
    } else {
        p.nombre = stat->substr(apertura + 1, cierre - apertura - 1);
    }
    const std::string exe = rutaDe(raizProc, pid, "exe");
    char destino[PATH_MAX];
    // readlink writes no terminating zero, so the length has to come from n.
    if (const ssize_t n = ::readlink(exe.c_str(), destino, sizeof destino); n > 0) {
        p.ejecutable.assign(destino, static_cast<std::size_t>(n));
        constexpr std::string_view borrado = " (deleted)";
        if (p.ejecutable.ends_with(borrado)) {
            p.ejecutable.resize(p.ejecutable.size() - borrado.size());
        }
    }
    return p;
}

std::map<std::string, std::string> leerEntorno(const std::string& raizProc, pid_t pid) {
    std::map<std::string, std::string> entorno;
    const auto bytes = leerArchivo(rutaDe(raizProc, pid, "environ"));
    if (!bytes) {
        return entorno;
    }
    std::string_view resto(*bytes);
    while (!resto.empty()) {
        // A last entry may lack its zero byte, and min then stands in for npos. With "A=1", a zero
        // and "B=2", the first round drops 4 bytes and the second drops the 3 that remain.
        const auto fin = std::min(resto.find('\0'), resto.size());
        const std::string_view entrada = resto.substr(0, fin);
        resto.remove_prefix(std::min(fin + 1, resto.size()));
        const auto igual = entrada.find('=');
        // Only the first '=' splits, so "A=b=c" is A with the value "b=c"; an entry with no '=' or
        // no name is skipped.
        if (igual == std::string_view::npos || igual == 0) {
            continue;
        }
        // The first definition is the one getenv would see.
        entorno.emplace(std::string(entrada.substr(0, igual)),
                        std::string(entrada.substr(igual + 1)));
    }
    return entorno;
}

} // namespace tessary
