#pragma once
// The one place that decodes JSON. The rest of the program asks for typed
// top-level members and gets precise error texts; it never sees the parser.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessary::json {

// Bytes that must be readable after the input for it to be parsed in place.
inline constexpr std::size_t relleno = 64;

enum class Clase { texto, numero, entero32, booleano };

// The most members one call may ask for.
inline constexpr std::size_t maxPedidos = 8;

struct Pedido {
    std::string_view clave;
    Clase clase;
    bool opcional = false;    // a missing or null optional member gives an absent value
    bool puedeFaltar = false; // a missing member gives an absent value; null is still an error
    // A string may be given as it stands between its quotes, escapes not yet
    // decoded (`TextoJson`), for a caller that decodes only the texts it keeps.
    bool crudo = false;
};

// A string's JSON text between its quotes, valid, escapes and all; see `desescapar`.
struct TextoJson {
    std::string_view json;
    bool operator==(const TextoJson&) const = default;
};

// monostate: an optional member that is missing or null.
// Texts point into the decoder and stay valid until its next call.
using Valor = std::variant<std::monostate, std::string_view, double, std::int32_t, bool, TextoJson>;

// A member's value kept as its JSON text, for values the caller does not interpret.
struct Crudo {
    std::string json;
    bool operator==(const Crudo&) const = default;
};
using ValorLibre = std::variant<std::string, bool, Crudo>;

enum class Errores { conTexto, sinTexto };

struct ErrorJson {
    // For example: keyNotFound "cwd", typeMismatch "pid": expected a signed
    // 32-bit integer, found a string, invalid JSON at byte 17.
    std::string descripcion;
};

class Decodificador {
public:
    Decodificador();
    // `conAtajo` false: every document goes through the parser (to compare).
    explicit Decodificador(bool conAtajo);
    ~Decodificador();
    Decodificador(const Decodificador&) = delete;
    Decodificador& operator=(const Decodificador&) = delete;

    // Decodes `texto` as exactly one JSON object (white space may follow) and
    // fills valores[i] with the member pedidos[i].clave. With duplicate keys
    // the last one counts. A lone surrogate escape (a string cut inside a pair
    // by JavaScript) decodes as U+FFFD. When `conRelleno` is true, `relleno` bytes after
    // the text are readable and the text is parsed where it lies. With
    // `Errores::sinTexto` a failure carries no description: finding where a
    // text went wrong costs more than decoding it, and most callers drop it.
    // Asking for more than `maxPedidos` members is an error.
    std::expected<void, ErrorJson> leer(std::string_view texto, bool conRelleno,
                                        std::span<const Pedido> pedidos, std::span<Valor> valores,
                                        Errores errores = Errores::conTexto);

    template <std::size_t N>
    std::expected<std::array<Valor, N>, ErrorJson> leer(std::string_view texto, bool conRelleno,
                                                        const std::array<Pedido, N>& pedidos,
                                                        Errores errores = Errores::conTexto) {
        static_assert(N <= maxPedidos, "more members asked for than one call reads");
        std::array<Valor, N> valores{};
        if (auto r = leer(texto, conRelleno, pedidos, valores, errores); !r) {
            return std::unexpected(std::move(r.error()));
        }
        return valores;
    }

    // Every top-level member of an object, in order: strings and booleans as
    // such, anything else as its JSON text.
    std::expected<std::vector<std::pair<std::string, ValorLibre>>, ErrorJson>
    miembros(std::string_view texto);

    // Every element of one top-level array, as miembros gives values.
    std::expected<std::vector<ValorLibre>, ErrorJson> lista(std::string_view texto);

    // The member `clave` of one top-level object must be an array of objects:
    // the members `pedidos` of each one (at most 16) are handed
    // to `cada`, in order, in one pass over the text. A failure, `cada`'s
    // included, stops the walk and names the element ("sesiones[3]: ...").
    // Other members of the object are not looked at.
    std::expected<void, ErrorJson>
    objetosDe(std::string_view texto, std::string_view clave, std::span<const Pedido> pedidos,
              const std::function<std::expected<void, ErrorJson>(std::span<Valor>)>& cada);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// JSON's number grammar, for the whole of `t`: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool esNumero(std::string_view t);
// The end of the string literal that starts at t[i] (just past its closing
// quote), or t.size() when it is not closed.
std::size_t finDeTexto(std::string_view t, std::size_t i);

// Appends the text that `t`, the inside of a valid JSON string, stands for,
// a lone surrogate escape as U+FFFD as `leer` gives it.
void desescapar(TextoJson t, std::string& salida);

// Appends `texto` as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void escribirTexto(std::string& salida, std::string_view texto);

} // namespace tessary::json
