/*
 * Turns a seed into repeatable random numbers, and those numbers into words, titles, identifiers
 * and texts of a requested size. A generator's four state words come from mixing a seed with a
 * stream number, and each draw advances them, so the order of calls is part of the result: one
 * draw added or moved changes what follows it. Two pools of about 2 MiB are joined from the word
 * list at construction, and later texts are cut from them at random places instead of being
 * composed word by word. The date writer at the end draws nothing and depends only on its
 * argument.
 */
#include "Sintetico.hpp"

#include <array>
#include <cmath>

namespace tessary::bench {

namespace {

// Advances x through the reference, so repeated calls walk one sequence. The step comes before the
// mixing, which lets a seed of 0 work, and the mixing is one-to-one, so the four words drawn for a
// generator cannot all be zero, a state it would never leave.
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must stay within 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Prose, code and paths, with the accents, capitals and scripts that make
// folding work (and searching for "cafe" find "Café").
constexpr std::array<std::string_view, 150> vocabulario{
    "the",       "a",
    "of",        "to",
    "and",       "in",
    "is",        "it",
    "that",      "for",
    "on",        "with",
    "this",      "be",
    "we",        "not",
    "file",      "function",
    "test",      "tests",
    "fix",       "bug",
    "error",     "build",
    "return",    "const",
    "auto",      "std::string",
    "vector",    "index",
    "session",   "transcript",
    "history",   "window",
    "read",      "write",
    "parse",     "JSON",
    "line",      "buffer",
    "cache",     "update",
    "add",       "remove",
    "refactor",  "rename",
    "move",      "check",
    "please",    "can",
    "you",       "why",
    "does",      "should",
    "make",      "sure",
    "when",      "then",
    "now",       "again",
    "src/core",  "main.cpp",
    "README.md", "package.json",
    "npm",       "install",
    "git",       "commit",
    "branch",    "merge",
    "rebase",    "diff",
    "Café",      "café",
    "menú",      "niño",
    "résumé",    "Übersicht",
    "façade",    "naïve",
    "señal",     "configuración",
    "über",      "Straße",
    "élève",     "crème",
    "brûlée",    "déjà",
    "Zürich",    "São",
    "Ångström",  "données",
    "mañana",    "año",
    "pingüino",  "árbol",
    "Ærø",       "Łódź",
    "İstanbul",  "日本語",
    "测试",      "🚀",
    "✅",         "→",
    "API",       "HTTP",
    "TODO",      "NOTE",
    "async",     "await",
    "Promise",   "undefined",
    "null",      "true",
    "false",     "0",
    "1",         "42",
    "200",       "404",
    "/usr/bin",  "~/code",
    "--force",   "-j8",
    "cmake",     "ctest",
    "Release",   "Debug",
    "warning:",  "note:",
    "expected",  "found",
    "{",         "}",
    "(",         ")",
    "[]",        "=>",
    "x",         "y",
    "i",         "n",
    "ok",        "done",
    "layout",    "module",
    "crate",     "panic",
    "unwrap",    "Result",
};

// Escapes a JSON string must carry; each is one token, so no cut splits it.
constexpr std::array<std::string_view, 4> escapes{"\\n", "\\n\\n", "\\t", "\\\"quoted\\\""};

// The pool begins and ends with a space and has exactly one between tokens; cortar relies on this
// to find its boundaries. About 6 tokens in 100 are line breaks or escapes. Choosing an escape
// costs an extra draw that the plain form doesn't make, so the two pools of one seed diverge after
// the first.
std::string construir(std::uint64_t semilla, bool conEscapes) {
    Azar azar(semilla, 99);
    std::string pool;
    constexpr std::size_t tamano = 2u << 20;
    pool.reserve(tamano + 64);
    pool += ' ';
    while (pool.size() < tamano) {
        const std::uint64_t r = azar.hasta(100);
        if (r < 6) {
            pool += conEscapes ? escapes[azar.hasta(escapes.size())] : std::string_view("\n");
        } else {
            pool += vocabulario[azar.hasta(vocabulario.size())];
        }
        pool += ' ';
    }
    return pool;
}

} // namespace

Azar::Azar(std::uint64_t semilla, std::uint64_t flujo) {
    std::uint64_t x = semilla ^ (flujo * 0xD1B54A32D192ED03ull);
    for (auto& s : s_) {
        s = splitmix(x);
    }
}

std::uint64_t Azar::siguiente() {
    // The result and t both need s_[1] as it was before the xors below change it.
    const std::uint64_t r = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return r;
}

std::uint64_t Azar::hasta(std::uint64_t n) {
    // Asking for 0 returns 0 without consuming a draw.
    return n == 0 ? 0 : siguiente() % n;
}

double Azar::uniforme() {
    // Keeps the top 53 bits, as many as a double holds exactly, so the largest value is 1 - 2^-53
    // and never rounds up to 1.
    return static_cast<double>(siguiente() >> 11) * 0x1.0p-53;
}

double Azar::normal() {
    // Box-Muller transform. Subtracting from 1 moves the range to (0, 1], keeping 0 away from the
    // logarithm.
    const double u = 1.0 - uniforme();
    const double v = uniforme();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

std::uint64_t Azar::lognormal(double mediana, double sigma, std::uint64_t minimo,
                              std::uint64_t maximo) {
    const double x = mediana * std::exp(sigma * normal());
    // Limits are applied while the value is still a double, since converting one too large for the
    // integer is undefined. The negated test also sends NaN to minimo.
    if (!(x > static_cast<double>(minimo))) {
        return minimo;
    }
    if (!(x < static_cast<double>(maximo))) {
        return maximo;
    }
    return static_cast<std::uint64_t>(x);
}

void Azar::hex(std::string& salida, std::size_t digitos) {
    static constexpr char cifras[] = "0123456789abcdef";
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < digitos; ++i) {
        // One draw supplies 16 digits, lowest four bits first; leftover bits are dropped when the
        // call ends.
        if (i % 16 == 0) {
            r = siguiente();
        }
        salida += cifras[r & 15];
        r >>= 4;
    }
}

std::string Azar::uuid() {
    std::string u;
    u.reserve(36);
    hex(u, 8);
    u += '-';
    hex(u, 4);
    // The fixed 4 marks a version 4 UUID, and the digit picked from 89ab below carries its variant
    // bits.
    u += "-4";
    hex(u, 3);
    u += '-';
    u += "89ab"[hasta(4)];
    hex(u, 3);
    u += '-';
    hex(u, 12);
    return u;
}

Reserva::Reserva(std::uint64_t semilla)
    : escapado_(construir(semilla, true)), plano_(construir(semilla, false)) {}

void Reserva::cortar(const std::string& pool, std::string& salida, Azar& azar, std::size_t bytes) {
    // Tokens are separated by single spaces: a cut from just after one space to
    // just before another never splits an escape or a code point.
    while (bytes > 0) {
        // Half the pool at most per pass, leaving room for a random start; longer texts take
        // several passes.
        const std::size_t trozo = std::min(bytes, pool.size() / 2);
        std::size_t desde = azar.hasta(pool.size() - trozo - 1);
        // Stops at the latest on the pool's final space.
        while (pool[desde] != ' ') {
            ++desde;
        }
        ++desde;
        std::size_t hastaPos = std::min(desde + trozo, pool.size() - 1);
        // Backs up to the last space that fits. With 5 bytes wanted at "the configuración", it
        // lands after "the".
        while (hastaPos > desde && pool[hastaPos] != ' ') {
            --hastaPos;
        }
        if (hastaPos == desde) {
            // Shorter than the token found: one word still makes a text.
            hastaPos = pool.find(' ', desde);
        }
        salida.append(pool, desde, hastaPos - desde);
        // Counts the joining space too: "the" uses 4 of 5 bytes, and the 1 left brings another
        // pass, which may add a whole longer word. The total can therefore exceed the request.
        const std::size_t hecho = hastaPos - desde + 1;
        bytes = hecho >= bytes ? 0 : bytes - hecho;
        if (bytes > 0) {
            salida += ' ';
        }
    }
}

void Reserva::escapado(std::string& salida, Azar& azar, std::size_t bytes) const {
    cortar(escapado_, salida, azar, bytes);
}

void Reserva::plano(std::string& salida, Azar& azar, std::size_t bytes) const {
    cortar(plano_, salida, azar, bytes);
}

std::string_view Reserva::palabra(Azar& azar) const {
    // The view points at a string literal, so it outlives the Reserva.
    return vocabulario[azar.hasta(vocabulario.size())];
}

std::string Reserva::titulo(Azar& azar, std::size_t palabras) const {
    std::string t;
    for (std::size_t i = 0; i < palabras; ++i) {
        std::string_view p = palabra(azar);
        // Redraws one-byte tokens and those opening with a bracket, so the number of draws per
        // title varies.
        while (p.size() < 2 || p.front() == '{' || p.front() == '(' || p.front() == '[') {
            p = palabra(azar);
        }
        if (i > 0) {
            t += ' ';
        }
        const std::size_t inicio = t.size();
        t += p;
        // Only ASCII letters are raised: "fix" becomes "Fix", while "élève" stays as it is.
        if (i == 0 && t[inicio] >= 'a' && t[inicio] <= 'z') {
            t[inicio] = static_cast<char>(t[inicio] - 'a' + 'A');
        }
    }
    return t;
}

void anadirIso(std::string& salida, std::int64_t ms) {
    // Days to civil date (Howard Hinnant's algorithm).
    std::int64_t dias = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    // The division above rounds down, so the remainder is never negative: -1 ms gives day -1 and
    // 86399999, the last millisecond of 1969.
    std::int64_t resto = ms - dias * 86400000;
    // Counts days from 1 March of year 0, which puts the leap day at the end of each counted year.
    // Day 0 becomes 719468: era 4, yoe 369, doy 306, mp 10, hence 1 January, and the year moves
    // from 1969 to 1970.
    dias += 719468;
    const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
    const auto doe = static_cast<unsigned>(dias - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t anio0 = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dia = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mes = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t anio = anio0 + (mes <= 2 ? 1 : 0);
    char b[32];
    // Writes exactly two digits, so v must be below 100.
    const auto dos = [&](char* p, unsigned v) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    const auto a = static_cast<unsigned>(anio);
    b[0] = static_cast<char>('0' + a / 1000 % 10);
    b[1] = static_cast<char>('0' + a / 100 % 10);
    b[2] = static_cast<char>('0' + a / 10 % 10);
    b[3] = static_cast<char>('0' + a % 10);
    b[4] = '-';
    dos(b + 5, mes);
    b[7] = '-';
    dos(b + 8, dia);
    b[10] = 'T';
    const auto s = static_cast<unsigned>(resto / 1000);
    dos(b + 11, s / 3600);
    b[13] = ':';
    dos(b + 14, s / 60 % 60);
    b[16] = ':';
    dos(b + 17, s % 60);
    b[19] = '.';
    const auto m = static_cast<unsigned>(resto % 1000);
    b[20] = static_cast<char>('0' + m / 100);
    b[21] = static_cast<char>('0' + m / 10 % 10);
    b[22] = static_cast<char>('0' + m % 10);
    b[23] = 'Z';
    // The buffer has no terminator, so the length is passed explicitly.
    salida.append(b, 24);
}

} // namespace tessary::bench
