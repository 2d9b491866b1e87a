/*
 * Builds the two ssh commands, one as an argument list and one as a shell line, and finds the ssh
 * to run. The difference decides the checks: arguments reach ssh without a local shell, whereas
 * the line is read by a shell here and again at the other end, so lineaDeReanudacion admits fewer
 * names.
 */
#include "core/remote/LineaDeSsh.hpp"

#include "core/opening/Comillas.hpp"
#include "core/remote/Destino.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tessary::remoto {

// Does not check `destino`; consultarMaquina does so first. "--" ends ssh's options. The
// connection timeout is half of segundosDeListado, so ssh can usually give up with its own message
// before it is stopped.
std::vector<std::string> argumentosDeListado(const std::string& destino) {
    return {"-o",
            "BatchMode=yes",
            "-o",
            "ConnectTimeout=5",
            "--",
            destino,
            std::string(programaRemoto),
            "list",
            "--json"};
}

// Ranges are spelled out so that the locale plays no part and bytes outside ASCII are refused.
// "dev@box:22" passes; "a b", "$x" and "~" do not.
bool esPalabraSegura(std::string_view p) {
    return !p.empty() && p.front() != '-' && std::all_of(p.begin(), p.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '@' || c == ':' || c == '+' || c == '/' ||
               c == '%';
    });
}

std::expected<std::string, std::string> lineaDeReanudacion(const std::string& destino,
                                                           const std::string& sessionId) {
    if (auto motivo = motivoContraDestino(destino)) {
        return std::unexpected(std::move(*motivo));
    }
    // Narrower than the test above: a name with an accented letter can be listed but not resumed,
    // since it would have to be typed into a shell.
    if (!esPalabraSegura(destino)) {
        return std::unexpected("the machine " + destino +
                               " is named with characters other than letters, digits and "
                               ". _ - @ : + / %, so no terminal is handed its name");
    }
    if (!esIdDeSesionSeguro(sessionId)) {
        return std::unexpected("the session " + sessionId + " on " + destino +
                               " has an id with characters other than letters, digits, '-', "
                               "'_' and '.'; it is not resumed");
    }
    return "ssh -t -- " + destino + " " + std::string(programaRemoto) + " resume " + sessionId;
}

std::optional<std::string> sshDelPath() {
    const char* path = std::getenv("PATH");
    std::string_view resto = path != nullptr ? path : "";
    while (!resto.empty()) {
        const auto fin = std::min(resto.find(':'), resto.size());
        const std::string_view dir = resto.substr(0, fin);
        resto.remove_prefix(std::min(fin + 1, resto.size()));
        // Skips relative entries and empty ones, which would mean the current directory.
        // "/opt/bin::bin:/usr/bin" tries /opt/bin/ssh and then /usr/bin/ssh.
        if (!dir.starts_with('/')) {
            continue;
        }
        std::string ruta(dir);
        ruta += "/ssh";
        struct stat st {};
        // A directory can also pass X_OK, hence the test for a regular file; stat follows symbolic
        // links, so a link to one counts.
        if (::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(ruta.c_str(), X_OK) == 0) {
            return ruta;
        }
    }
    return std::nullopt;
}

} // namespace tessary::remoto
