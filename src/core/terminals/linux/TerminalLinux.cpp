#include "core/terminals/linux/TerminalLinux.hpp"

#include "core/opening/Directorio.hpp"
#include "core/text/Controles.hpp"

#include <algorithm>
#include <utility>

namespace tessary {

TerminalLinux::TerminalLinux(const PerfilLinux& perfil, std::shared_ptr<const SistemaLinux> sistema)
    : perfil_(&perfil), sistema_(std::move(sistema)) {}

bool TerminalLinux::puedeEnfocar() const {
    // Through tmux the pane is selected whatever the terminal around it can do.
    return cliente_.has_value() || perfil_->enfoque != EnfoqueLinux::ninguno ||
           perfil_->poneWindowId;
}

bool TerminalLinux::estaInstalada() const {
    return perfilInstalado(*perfil_, *sistema_);
}

PlanDeApertura TerminalLinux::planParaAbrir(const std::string& cwd,
                                            const std::string& comando) const {
    return planDeVentana(cwd, "", "", comando);
}

PlanDeApertura TerminalLinux::planParaReanudar(const Session& sesion) const {
    return planDeVentana(sesion.cwd, sesion.sessionId.value_or(""), sesion.titulo,
                         arranque::claude);
}

std::optional<std::string> TerminalLinux::motivoParaNoAbrir(const std::string& cwd) const {
    return directorioQueFalta(cwd);
}

PlanDeApertura TerminalLinux::planDeVentana(const std::string& cwd, const std::string& sessionId,
                                            const std::string& titulo,
                                            std::string_view codigo) const {
    const PerfilLinux& p = *perfil_;
    std::vector<std::string> args = p.primeros;
    if (!p.opcionDeDirectorio.empty() && !cwd.empty()) {
        if (p.directorioAparte) {
            args.push_back(p.opcionDeDirectorio);
            args.push_back(cwd);
        } else {
            args.push_back(p.opcionDeDirectorio + cwd);
        }
    }
    // Several resumed sessions are told apart by their windows' titles. The
    // title comes from a file: one argument, without controls, and as a
    // property (Konsole's, split at ';') without a ';' that would start another.
    std::string limpio = texto::sinControles(titulo);
    if (!p.prefijoDelTitulo.empty()) {
        std::replace(limpio.begin(), limpio.end(), ';', ',');
    }
    if (!p.opcionDeTitulo.empty() && !limpio.empty()) {
        if (p.tituloAparte) {
            args.push_back(p.opcionDeTitulo);
            args.push_back(p.prefijoDelTitulo + limpio);
        } else {
            args.push_back(p.opcionDeTitulo + p.prefijoDelTitulo + limpio);
        }
    }
    // The login shell's profile is what puts claude on PATH.
    const auto [shell, aviso] = sistema_->shellDeInicio();
    if (!p.antesDelComando.empty()) {
        args.push_back(p.antesDelComando);
    }
    if (p.comandoEnUnaCadena) {
        args.push_back(cadenaDeArranque(sessionId, shell, codigo, aviso));
    } else {
        for (auto& palabra : palabrasDeArranque(cwd, sessionId, shell, codigo, aviso)) {
            args.push_back(std::move(palabra));
        }
    }
    // A terminal that is not installed still gets a plan; running it reports
    // that the program is missing.
    std::string ejecutable = sistema_->programa(p.programa).value_or("/usr/bin/" + p.programa);
    return PlanDeApertura::deComandos(
        {ComandoDeApertura{std::move(ejecutable), std::move(args), true}});
}
bool TerminalLinux::hospeda(const ProcesoObservado& p) const {
    std::string_view comando = p.comando;
    constexpr std::string_view borrado = " (deleted)";
    if (comando.ends_with(borrado)) {
        comando.remove_suffix(borrado.size());
    }
    const auto barra = comando.rfind('/');
    const bool esRuta = barra != std::string_view::npos;
    if (esRuta) {
        comando.remove_prefix(barra + 1);
    }
    if (comando.empty()) {
        return false;
    }
    for (const auto& programa : perfil_->programas) {
        if (programa == comando) {
            return true;
        }
        // comm keeps the first 15 bytes: "gnome-terminal-" is gnome-terminal-server.
        if (!esRuta && comando.size() == 15 && std::string_view(programa).starts_with(comando)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const TerminalLinux> TerminalLinux::conClienteTmux(ClienteTmux cliente) const {
    auto copia = std::make_shared<TerminalLinux>(*this);
    copia->cliente_ = std::move(cliente);
    return copia;
}

ListaDeTerminales terminalesLinux(const std::shared_ptr<const SistemaLinux>& sistema) {
    ListaDeTerminales lista;
    for (const auto& p : perfilesLinux()) {
        lista.push_back(std::make_shared<const TerminalLinux>(p, sistema));
    }
    return lista;
}

} // namespace tessary
