#pragma once
// Replacing a file so that a reader sees the old one or the new one, never a
// part of either: a temporary file beside it, written, synced, closed and
// renamed over it, and the directory synced so that the new name lasts.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::archivos {

// Which step failed, on which path, with which errno: callers word it.
struct FalloDeReemplazo {
    enum class Paso {
        crearTemporal,
        fijarModo,
        escribir,
        sincronizar,
        cerrar,
        renombrar,
        abrirDirectorio,
        sincronizarDirectorio,
    };
    Paso paso;
    std::string ruta; // the temporary file, the file replaced or the directory
    int numero = 0;
};

// Opens and syncs a directory, which makes a rename or a new entry in it
// durable. A file system that cannot sync a directory (EINVAL) is no failure.
std::expected<void, FalloDeReemplazo> sincronizarDirectorio(const std::string& dir);

// Replaces `archivo` with `texto`. The temporary file is ".<name>.tmp-<pid>-<n>"
// in the same directory, created for its user only; with `modo` it takes that
// mode first. On any failure before the rename the temporary file is removed.
// A failure of the last step (the directory's sync) comes after the file was
// replaced.
std::expected<void, FalloDeReemplazo>
reemplazarArchivo(const std::string& archivo, std::string_view texto, std::optional<mode_t> modo);

} // namespace tessary::archivos
