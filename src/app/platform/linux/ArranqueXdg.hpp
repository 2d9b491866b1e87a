#pragma once
// The login item on Linux: an XDG autostart desktop entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop.

#include "app/platform/ArranqueAlIniciarSesion.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tessary::app {

class ArranqueXdg final : public ArranqueAlIniciarSesion {
public:
    // `archivo`: the autostart entry; `ejecutable`: the absolute path written as
    // Exec= and TryExec=.
    ArranqueXdg(std::filesystem::path archivo, std::filesystem::path ejecutable);

    // $XDG_CONFIG_HOME/autostart/<id>.desktop when XDG_CONFIG_HOME is absolute,
    // else <home>/.config/autostart/<id>.desktop; fails without a home directory.
    static std::expected<std::filesystem::path, std::string> archivoPorDefecto();

    // The program to start at login: the installed `tessary` when the running
    // executable is that file, else the running executable itself.
    static std::filesystem::path ejecutableParaArranque();
    // The same for the executable path `enCurso` (as /proc/self/exe names it,
    // " (deleted)" after an upgrade replaced it) and the installed path `instalado`.
    static std::filesystem::path ejecutableParaArranque(std::string enCurso,
                                                        const std::filesystem::path& instalado);

    // The entry written for `ejecutable`.
    static std::string contenido(const std::filesystem::path& ejecutable);
    // Why no entry for `ejecutable` would be started by the desktops, or none:
    // a '%' or a backslash in its path, or a path that is not UTF-8.
    static std::optional<std::string>
    motivoParaNoRegistrar(const std::filesystem::path& ejecutable);

    const std::filesystem::path& archivo() const { return archivo_; }

    // On: the file exists, is a UTF-8 desktop entry, is not Hidden=true nor
    // X-GNOME-Autostart-enabled=false, and the program it starts exists and
    // has neither '%' nor a backslash in its path (see motivoParaNoRegistrar).
    EstadoDeArranque estado() const override;
    // Writes the entry atomically, creating the directory; replaces whatever
    // entry was there (a hidden one, one for a program that is gone). Refuses,
    // writing nothing, an executable the desktops would not start.
    std::expected<void, std::string> registrar() override;
    // Removes the entry; a missing one is already off.
    std::expected<void, std::string> desregistrar() override;

private:
    std::filesystem::path archivo_;
    std::filesystem::path ejecutable_;
};

} // namespace tessary::app
