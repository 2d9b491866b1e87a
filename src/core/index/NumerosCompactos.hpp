#pragma once
// Lists of numbers kept for as long as the application runs, one per
// session's prompts, held in as few bytes as their values need: the index of
// a session with a few dozen prompts in one byte instead of four, and file
// offsets and times, which grow by small steps, as the differences between
// them. Both are made once, whole, and only read afterwards.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessary {

// Bytes made once with their size, held in the object itself when they are
// few (most sessions' lists are a handful of bytes), else in one block of
// their exact size.
class BytesCompactos {
public:
    BytesCompactos() = default;
    explicit BytesCompactos(std::size_t n) : n_(n) {
        if (n_ > enLinea) {
            ponerFuera(new std::uint8_t[n_]);
        }
    }
    BytesCompactos(const BytesCompactos& o) : BytesCompactos(o.n_) {
        if (n_ > 0) {
            std::memcpy(data(), o.data(), n_);
        }
    }
    // The bytes held within, or the block's address, go with the size.
    BytesCompactos(BytesCompactos&& o) noexcept : n_(std::exchange(o.n_, 0)) {
        std::memcpy(espacio_, o.espacio_, enLinea);
    }
    BytesCompactos& operator=(BytesCompactos o) noexcept {
        std::swap(n_, o.n_);
        std::uint8_t t[enLinea];
        std::memcpy(t, espacio_, enLinea);
        std::memcpy(espacio_, o.espacio_, enLinea);
        std::memcpy(o.espacio_, t, enLinea);
        return *this;
    }
    ~BytesCompactos() {
        if (n_ > enLinea) {
            delete[] fuera();
        }
    }

    std::size_t size() const { return n_; }
    std::uint8_t* data() { return n_ > enLinea ? fuera() : espacio_; }
    const std::uint8_t* data() const { return n_ > enLinea ? fuera() : espacio_; }
    bool operator==(const BytesCompactos& o) const {
        return n_ == o.n_ && (n_ == 0 || std::memcmp(data(), o.data(), n_) == 0);
    }

private:
    static constexpr std::size_t enLinea = 16;
    std::uint8_t* fuera() const {
        std::uint8_t* p = nullptr;
        std::memcpy(&p, espacio_, sizeof p);
        return p;
    }
    void ponerFuera(std::uint8_t* p) { std::memcpy(espacio_, &p, sizeof p); }

    std::size_t n_ = 0;
    alignas(std::uint8_t*) std::uint8_t espacio_[enLinea]{};
};

// Numbers below 2^32, each in 1, 2 or 4 bytes: as many as the largest needs.
class NumerosPorAncho {
public:
    NumerosPorAncho() = default;
    NumerosPorAncho(std::span<const std::uint32_t> valores) { asignar(valores); } // NOLINT
    NumerosPorAncho(const std::vector<std::uint32_t>& valores) // NOLINT: implicit
        : NumerosPorAncho(std::span<const std::uint32_t>(valores)) {}
    NumerosPorAncho(std::initializer_list<std::uint32_t> valores) // NOLINT: implicit
        : NumerosPorAncho(std::span<const std::uint32_t>(valores.begin(), valores.size())) {}

    std::size_t size() const { return bytes_.size() / ancho_; }
    bool empty() const { return bytes_.size() == 0; }
    std::uint32_t operator[](std::size_t i) const {
        const std::uint8_t* p = bytes_.data() + i * ancho_;
        switch (ancho_) {
        case 1:
            return *p;
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    std::vector<std::uint32_t> valores() const {
        std::vector<std::uint32_t> r(size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i] = (*this)[i];
        }
        return r;
    }
    // The width follows from the values, so equal lists have equal bytes.
    bool operator==(const NumerosPorAncho&) const = default;

    class Iterador {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;
        Iterador() = default;
        Iterador(const NumerosPorAncho* n, std::size_t i) : n_(n), i_(i) {}
        std::uint32_t operator*() const { return (*n_)[i_]; }
        Iterador& operator++() {
            ++i_;
            return *this;
        }
        Iterador operator++(int) {
            Iterador r = *this;
            ++i_;
            return r;
        }
        bool operator==(const Iterador& o) const { return i_ == o.i_; }

    private:
        const NumerosPorAncho* n_ = nullptr;
        std::size_t i_ = 0;
    };
    Iterador begin() const { return {this, 0}; }
    Iterador end() const { return {this, size()}; }

private:
    void asignar(std::span<const std::uint32_t> valores) {
        std::uint32_t mayor = 0;
        for (const std::uint32_t v : valores) {
            mayor = v > mayor ? v : mayor;
        }
        ancho_ = mayor <= 0xFF ? 1 : mayor <= 0xFFFF ? 2 : 4;
        bytes_ = BytesCompactos(valores.size() * ancho_);
        std::uint8_t* p = bytes_.data();
        for (const std::uint32_t v : valores) {
            if (ancho_ == 1) {
                *p = static_cast<std::uint8_t>(v);
            } else if (ancho_ == 2) {
                const auto c = static_cast<std::uint16_t>(v);
                std::memcpy(p, &c, 2);
            } else {
                std::memcpy(p, &v, 4);
            }
            p += ancho_;
        }
    }

    BytesCompactos bytes_;
    std::uint8_t ancho_ = 1;
};

// 64-bit numbers as the differences between each and the one before it,
// zigzag- and then variable-length-coded (7 bits a byte): read in order.
template <typename T>
class SerieCompacta {
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>);

public:
    SerieCompacta() = default;
    SerieCompacta(std::span<const T> valores) { asignar(valores); } // NOLINT: implicit
    SerieCompacta(const std::vector<T>& valores)                    // NOLINT: implicit
        : SerieCompacta(std::span<const T>(valores)) {}
    SerieCompacta(std::initializer_list<T> valores) // NOLINT: implicit
        : SerieCompacta(std::span<const T>(valores.begin(), valores.size())) {}

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    // Reads the i first: meant for the one value a search shows.
    T operator[](std::size_t i) const {
        Iterador it = begin();
        for (std::size_t k = 0; k < i; ++k) {
            ++it;
        }
        return *it;
    }
    std::vector<T> valores() const { return std::vector<T>(begin(), end()); }
    bool operator==(const SerieCompacta&) const = default;

    class Iterador {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T;
        Iterador() = default;
        Iterador(const std::uint8_t* p, std::size_t quedan) : p_(p), quedan_(quedan) { leer(); }
        T operator*() const { return static_cast<T>(valor_); }
        Iterador& operator++() {
            --quedan_;
            leer();
            return *this;
        }
        Iterador operator++(int) {
            Iterador r = *this;
            ++*this;
            return r;
        }
        bool operator==(const Iterador& o) const { return quedan_ == o.quedan_; }

    private:
        void leer() {
            if (quedan_ == 0) {
                return;
            }
            std::uint64_t z = 0;
            for (unsigned desplazamiento = 0;; desplazamiento += 7) {
                const std::uint8_t b = *p_++;
                z |= std::uint64_t{b & 0x7Fu} << desplazamiento;
                if ((b & 0x80u) == 0) {
                    break;
                }
            }
            const std::uint64_t diferencia = (z >> 1) ^ (~(z & 1) + 1);
            valor_ += diferencia; // modulo 2^64, as it was taken
        }
        const std::uint8_t* p_ = nullptr;
        std::size_t quedan_ = 0;
        std::uint64_t valor_ = 0;
    };
    Iterador begin() const { return {bytes_.data(), n_}; }
    Iterador end() const { return {nullptr, 0}; }

private:
    void asignar(std::span<const T> valores) {
        n_ = valores.size();
        std::size_t bytes = 0;
        std::uint64_t antes = 0;
        for (const T v : valores) {
            bytes += largo(zigzag(static_cast<std::uint64_t>(v) - antes));
            antes = static_cast<std::uint64_t>(v);
        }
        bytes_ = BytesCompactos(bytes);
        std::uint8_t* p = bytes_.data();
        antes = 0;
        for (const T v : valores) {
            std::uint64_t z = zigzag(static_cast<std::uint64_t>(v) - antes);
            antes = static_cast<std::uint64_t>(v);
            while (z >= 0x80) {
                *p++ = static_cast<std::uint8_t>(z | 0x80);
                z >>= 7;
            }
            *p++ = static_cast<std::uint8_t>(z);
        }
    }
    static std::uint64_t zigzag(std::uint64_t d) {
        return (d << 1) ^ (0 - (d >> 63)); // d as a two's complement difference
    }
    static std::size_t largo(std::uint64_t z) {
        std::size_t n = 1;
        while (z >= 0x80) {
            z >>= 7;
            ++n;
        }
        return n;
    }

    BytesCompactos bytes_;
    std::size_t n_ = 0;
};

} // namespace tessary
