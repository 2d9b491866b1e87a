#pragma once
// The program's preference keys, one store shared by the tray app and the
// command-line tool: the Linux stand-in for the macOS user defaults.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessary {

inline constexpr std::string_view claveIdioma = "tessary.idioma";
inline constexpr std::string_view claveTerminalElegida = "tessary.terminalElegida";
// A boolean, on when absent: a notification when a session starts waiting for the user.
inline constexpr std::string_view claveAvisarEspera = "tessary.avisarEspera";
inline constexpr std::string_view claveMaquinas = "tessary.maquinas";

// A list of strings, stored as a JSON array.
using ListaDeTextos = std::vector<std::string>;

// A string and a boolean stay apart: the string "true" is not the boolean true.
using ValorDePreferencia = std::variant<std::string, bool, ListaDeTextos>;

class AlmacenDePreferencias {
public:
    virtual ~AlmacenDePreferencias() = default;

    // Absent when the key is missing or holds a value of another kind.
    virtual std::optional<ValorDePreferencia> leer(std::string_view clave) const = 0;
    virtual std::expected<void, std::string> escribir(std::string_view clave,
                                                      ValorDePreferencia valor) = 0;
    // Removing a missing key succeeds.
    virtual std::expected<void, std::string> borrar(std::string_view clave) = 0;

    // None when absent or not a string.
    std::optional<std::string> texto(std::string_view clave) const;
    // False when absent or not a boolean.
    bool booleano(std::string_view clave) const;
    // None when absent or not a list of strings.
    std::optional<ListaDeTextos> lista(std::string_view clave) const;
};

// Whether tessary.avisarEspera allows the notifications: only a stored false turns them off.
inline bool avisarEspera(const AlmacenDePreferencias& preferencias) {
    const auto v = preferencias.leer(claveAvisarEspera);
    const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
    return b == nullptr || *b;
}

class PreferenciasEnMemoria final : public AlmacenDePreferencias {
public:
    std::optional<ValorDePreferencia> leer(std::string_view clave) const override;
    std::expected<void, std::string> escribir(std::string_view clave,
                                              ValorDePreferencia valor) override;
    std::expected<void, std::string> borrar(std::string_view clave) override;

private:
    std::map<std::string, ValorDePreferencia, std::less<>> valores_;
};

// A JSON object in one file. Every read goes to the file, so a change made by
// another process is seen at the next read. Writes take a lock on a file next
// to it, re-read, apply the one change and replace the file atomically, so
// concurrent writers keep each other's keys. Members that are neither strings
// nor booleans nor arrays of strings are kept as written (numbers of any size included). A file
// that is not exactly one JSON object reads as empty, is left alone by reads, and is renamed to
// "<name>.corrupt-<UTC time>" before a write replaces it. A symbolic link is written through: the
// file it leads to is replaced in its own directory, and a replaced file keeps its mode.
class PreferenciasEnArchivo final : public AlmacenDePreferencias {
public:
    static constexpr std::string_view nombreDelArchivo = "preferencias.json";

    explicit PreferenciasEnArchivo(std::filesystem::path archivo);

    // $XDG_CONFIG_HOME/tessary/preferencias.json when XDG_CONFIG_HOME is an
    // absolute path, else <home>/.config/tessary/preferencias.json; fails only
    // when no home directory can be found.
    static std::expected<std::filesystem::path, std::string> rutaPorDefecto();

    const std::filesystem::path& archivo() const { return archivo_; }
    // The file a write replaces: archivo(), or the file its symbolic links
    // lead to (which may not exist yet). A corrupt file is moved aside there.
    std::expected<std::filesystem::path, std::string> archivoReal() const;

    std::optional<ValorDePreferencia> leer(std::string_view clave) const override;
    std::expected<void, std::string> escribir(std::string_view clave,
                                              ValorDePreferencia valor) override;
    std::expected<void, std::string> borrar(std::string_view clave) override;

    // What the file holds, looked at without changing or moving anything.
    struct Contenido {
        struct Miembro {
            std::string clave;
            std::optional<ValorDePreferencia> valor; // none: not a string, boolean or list
            std::string json;                        // the value as written
        };
        bool corrupto = false; // not one JSON object: it reads as empty
        // Where a corrupt file goes before the next change, time to be filled in.
        std::string destinoDelCorrupto;
        std::vector<Miembro> miembros; // one per key, the last one written, in file order
    };
    // Fails only when a file that is there cannot be read.
    std::expected<Contenido, std::string> examinar() const;

private:
    // No value: remove the key.
    std::expected<void, std::string> cambiar(std::string_view clave,
                                             std::optional<ValorDePreferencia> valor);

    std::filesystem::path archivo_;
};

// Named boolean flags that can be set but never cleared. Neither operation
// reports errors: a flag that cannot be stored is simply not kept.
class AlmacenDeBanderas {
public:
    virtual ~AlmacenDeBanderas() = default;
    virtual bool bandera(std::string_view clave) const = 0;
    virtual void marcar(std::string_view clave) = 0;
};

// Flags kept as booleans in the preferences store; any other value there is an
// unset flag.
class BanderasDeUsuario final : public AlmacenDeBanderas {
public:
    explicit BanderasDeUsuario(AlmacenDePreferencias& defaults) : defaults(defaults) {}
    bool bandera(std::string_view clave) const override;
    void marcar(std::string_view clave) override;

private:
    AlmacenDePreferencias& defaults;
};

} // namespace tessary
