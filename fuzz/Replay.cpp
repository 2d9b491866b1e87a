// Without libFuzzer: runs every file of the given corpus directories (or the
// given files) once through the target, in name order. A property that does
// not hold aborts, which fails the test that runs this.

#include "Soporte.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> entradas;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) {
                    entradas.push_back(e.path());
                }
            }
        } else {
            entradas.push_back(p);
        }
    }
    std::sort(entradas.begin(), entradas.end());
    for (const fs::path& p : entradas) {
        std::ifstream f(p, std::ios::binary);
        const std::string datos((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
        const std::string nombre = p.string();
        tessary::fuzz::entradaActual = nombre.c_str();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size());
    }
    tessary::fuzz::entradaActual = nullptr;
    std::printf("%zu inputs replayed\n", entradas.size());
    // An empty corpus would make the replay pass while testing nothing.
    return entradas.empty() ? 1 : 0;
}
