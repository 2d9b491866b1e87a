#pragma once
// Fakes shared by the tests of session opening: a scripted process runner, a
// terminal that shows what it was asked, and a temporary directory.

#include "core/opening/Terminal.hpp"
#include "core/processes/Ejecutor.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessary::prueba {

using Respuesta = std::expected<ResultadoDeEjecucion, ErrorDeLanzamiento>;

// Answers each argument list from a table and remembers every call, in order.
class EjecutorGuionado final : public Ejecutor {
public:
    std::map<std::vector<std::string>, Respuesta> guion;
    mutable std::vector<std::pair<std::string, std::vector<std::string>>> llamadas;

    void responder(std::vector<std::string> args, Respuesta r) {
        guion.insert_or_assign(std::move(args), std::move(r));
    }

    Respuesta correr(const std::string& ejecutable,
                     const std::vector<std::string>& args) const override {
        llamadas.emplace_back(ejecutable, args);
        if (auto it = guion.find(args); it != guion.end()) {
            return it->second;
        }
        ADD_FAILURE() << "unscripted call of " << ejecutable << " with " << args.size()
                      << " arguments, the last one " << (args.empty() ? "" : args.back());
        return std::unexpected(ErrorDeLanzamiento{ENOEXEC, "unscripted"});
    }
};

inline std::vector<std::string> psTty(int pid) {
    return {"-o", "tty=", "-p", std::to_string(pid)};
}
inline std::vector<std::string> psPadre(int pid) {
    return {"-o", "ppid=,comm=", "-p", std::to_string(pid)};
}

// A terminal whose plans say what it was asked: opening gives the command
// "abrir:<id>" with cwd and command line as arguments; focusing gives
// "enfocar:<id>" with the tty and the pid.
class TerminalFalsa final : public Terminal {
public:
    TerminalFalsa(std::string identificador, std::string nombre, bool puedeEnfocar = true,
                  const std::set<std::string>* instaladas = nullptr)
        : identificador_(std::move(identificador)), nombre_(std::move(nombre)),
          puedeEnfocar_(puedeEnfocar), instaladas_(instaladas) {}

    std::string identificador() const override { return identificador_; }
    std::string nombre() const override { return nombre_; }
    std::string nombreDelBundle() const override { return nombre_ + ".app"; }
    bool puedeEnfocar() const override { return puedeEnfocar_; }
    bool estaInstalada() const override {
        return instaladas_ != nullptr && instaladas_->contains(identificador_);
    }
    PlanDeApertura planParaAbrir(const std::string& cwd,
                                 const std::string& comando) const override {
        return PlanDeApertura::deComandos({{"abrir:" + identificador_, {cwd, comando}}});
    }
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocar(const std::string& tty) const override {
        return PlanDeApertura::deComandos({{"enfocar:" + identificador_, {tty}}});
    }
    std::expected<PlanDeApertura, FalloDeApertura>
    planParaEnfocarSesion(const SesionViva& viva) const override {
        return PlanDeApertura::deComandos(
            {{"enfocar:" + identificador_, {viva.tty, std::to_string(viva.pid)}}});
    }
    bool hospeda(const ProcesoObservado& p) const override {
        return p.comando == "/" + nombreDelBundle() + "/";
    }

private:
    std::string identificador_;
    std::string nombre_;
    bool puedeEnfocar_;
    const std::set<std::string>* instaladas_;
};

// Values that a shell would expand, split, run or misread unless they are
// quoted exactly right; `marca` is a file that any injection would create.
inline std::vector<std::string> valoresHostiles(const std::string& marca) {
    return {
        "",
        "it's",
        "'",
        "'\\''",
        "$(touch " + marca + ")",
        "`touch " + marca + "`",
        "'; touch " + marca + "; '",
        // fish reads \' inside single quotes as a quote.
        "x\\'; touch " + marca + " #",
        "a b\tc\nd\n",
        "\\",
        "\"double\" and \\\" both",
        "* ? [a-z] ~ $HOME ${PATH} !! # & | ; < > ( ) { }",
        "-n",
        "--",
        "%s %d \\n",
        "\u00F1and\u00FA \u2318",
    };
}

// The pieces of a text separated by NUL bytes, as `printf '%s\0'` writes them.
inline std::vector<std::string> partirEnNulos(const std::string& texto) {
    std::vector<std::string> r;
    std::size_t inicio = 0;
    for (std::size_t fin; (fin = texto.find('\0', inicio)) != std::string::npos; inicio = fin + 1) {
        r.push_back(texto.substr(inicio, fin - inicio));
    }
    return r;
}

} // namespace tessary::prueba
