#pragma once
// Where the cache lives and how its files are read and written: a directory
// of the user's own, 0700, under $XDG_CACHE_HOME/tessary (default
// ~/.cache/tessary); files 0600, replaced whole by a rename, never followed
// through a symbolic link. Every failure is an absence, never an error.

#include <optional>
#include <string>
#include <string_view>

namespace tessary::cache {

// The cache directory, or none when there is no home to put it in or it
// would fall inside Claude Code's state directory `raizDeClaude`.
std::optional<std::string> directorioDeCache(std::string_view raizDeClaude);

// The contents of `nombre` in the directory, if it is a regular file of the
// user's own, no larger than `maximo`.
std::optional<std::string> leerArchivo(const std::string& directorio, const std::string& nombre,
                                       std::size_t maximo);

// Writes `bytes` as `nombre` in the directory, creating it (0700) if needed;
// false when anything failed, and then nothing is left behind.
bool escribirArchivo(const std::string& directorio, const std::string& nombre,
                     std::string_view bytes);

} // namespace tessary::cache
