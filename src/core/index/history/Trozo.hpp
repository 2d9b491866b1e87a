#pragma once
// Internal to the history reader: a run of whole lines read from the file.

#include "core/index/HistoryStore.hpp"
#include "core/index/history/Limites.hpp"
#include "core/index/history/Mapa.hpp"
#include "core/index/history/Parcial.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

namespace tessary::history {

// A run of bytes read: whole lines once it is cut, with the decoder's padding after them.
struct Trozo {
    Mapa datos;
    std::size_t inicio = 0;           // the first line starts here
    std::size_t fin = 0;              // the end of the bytes read
    std::size_t sinLF = 0;            // [inicio, sinLF) is known to hold no line feed
    std::uint64_t desplazamiento = 0; // where inicio lies in the file
    bool conFinal = false;            // after the last line feed comes the file's last line
    bool ultimo = false;              // no run is dispatched after this one
    Parcial* parcial = nullptr;       // what it folded into, owned by the thread that folded it
    bool listo = false;               // folded; guarded by the pipeline's mutex
    std::exception_ptr error;

    // A run that the thread folding it reads itself (fd >= 0): the lines that
    // start in [desdeCrudo, hastaCrudo) of the file, the last one read on up
    // to its line feed. `primera`: desdeCrudo starts a line.
    int fd = -1;
    std::uint64_t desdeCrudo = 0;
    std::uint64_t hastaCrudo = 0;
    bool primera = false;
    bool vacio = false;          // no line starts in it: the one across it is an earlier run's
    bool abortado = false;       // not read so (a read failed, the file ended, a line too long)
    std::uint64_t finPropio = 0; // just past its last line feed, in the file

    // Room for `n` more bytes after `fin`. Blocks land page-aligned as they
    // sit in the file (the bytes kept by a cut end on a page boundary, and
    // every full block is a whole number of pages): the kernel's copy runs
    // several times slower, on some CPUs, into a destination a few bytes past
    // the source's alignment.
    void reservar(std::size_t n) { datos.crecer(fin + n); }

    bool sinLineaEntera() const { return sinLF == fin; }

    // Keeps only the whole lines and gives the rest to `resto`; false when no
    // line has ended yet.
    bool cortar(Trozo& resto) {
        const char* p = datos.datos();
        std::size_t i = fin;
        while (i > sinLF && p[i - 1] != '\n') {
            --i;
        }
        if (i == sinLF) {
            sinLF = fin;
            return false;
        }
        const std::size_t largo = fin - i;
        const std::size_t destino = (pagina - largo % pagina) % pagina;
        resto.inicio = resto.fin = resto.sinLF = 0;
        resto.datos.crecer(destino + largo + HistoryStore::bloqueBytes);
        std::memcpy(resto.datos.datos() + destino, p + i, largo);
        resto.inicio = destino;
        resto.fin = resto.sinLF = destino + largo; // what follows the last line feed has none
        resto.desplazamiento = desplazamiento + (i - inicio);
        fin = i;
        return true;
    }
};

} // namespace tessary::history
