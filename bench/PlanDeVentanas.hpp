#pragma once
// What the index reads of each transcript of a generated state, as the
// generator wrote it in windows.tsv: the benchmarks' I/O floors read exactly that.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::bench {

struct Ventanas {
    std::string ruta;
    std::uint64_t bytes = 0;
    bool cabeza = false; // the index read the head window too
};

inline std::vector<Ventanas> leerPlan(const std::string& dir) {
    std::ifstream f(dir + "/windows.tsv");
    if (!f) {
        throw std::runtime_error(dir + "/windows.tsv is missing: generate the state first");
    }
    std::vector<Ventanas> plan;
    std::string linea;
    while (std::getline(f, linea)) {
        std::istringstream campos(linea);
        Ventanas v;
        std::string rel;
        int cabeza = 0;
        if (std::getline(campos, rel, '\t') && campos >> v.bytes >> cabeza) {
            v.ruta = dir + "/" + rel;
            v.cabeza = cabeza != 0;
            plan.push_back(std::move(v));
        }
    }
    return plan;
}

} // namespace tessary::bench
