#pragma once
// The cache's files are encoded and written on a thread of their own, so that
// a build hands its result over without waiting for them. A process waits for
// what is pending when it ends; a later write of the same file replaces one
// that has not started.

#include "core/index/cache/EstadoDelIndice.hpp"

#include <memory>
#include <string>

namespace tessary::cache {

// Writes `estado` as `nombre` in `directorio`, copying what it can from the
// file last written there or from `anterior` (the state it replaces).
void escribirDespues(std::string directorio, std::string nombre,
                     std::shared_ptr<const EstadoDelIndice> estado,
                     std::shared_ptr<const EstadoDelIndice> anterior);

// Returns once every write asked for is done.
void esperarEscrituras();

// Whether writes are made before escribirDespues returns: for tests that look
// at the file right after a build.
void escribirAlMomento(bool siempre);

// Whether this process keeps what it read from or wrote to a cache file, encoded,
// so that a later write copies the frames that did not change (the default).
// A long-lived process that writes seldom (the application) keeps none: each of
// its writes, off the build's path, encodes everything again, and it holds
// megabytes less.
void conservarCodificaciones(bool si);
bool conservaCodificaciones();

} // namespace tessary::cache
