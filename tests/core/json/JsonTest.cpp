/*
 * Checks the JSON decoder and the string writer against exact values and error texts. A document
 * goes through `leer`, which gives one slot per requested member in the order of the requests, or
 * through `miembros`, which lists the members in the order of the text; both give a result or an
 * error with a description. The tables of cases for `leer` share one decoder, so what one document
 * leaves behind must not alter the next. The shortcut test also changes a setting held outside the
 * decoder, `usarVectores`, and sets it again at its end.
 */
#include "core/json/Json.hpp"
#include "core/json/Atajo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessary::json {
namespace {

// The flag on `status` lets a member be null and also be absent; its slot then holds monostate.
// Without it an absent `pid` is keyNotFound and a null `cwd` is valueNotFound. Slot 0 is `pid`, 1
// is `cwd` and 2 is `status`, wherever they stand in the text.
constexpr std::array<Pedido, 3> pedidosVivos{{
    {"pid", Clase::entero32},
    {"cwd", Clase::texto},
    {"status", Clase::texto, true},
}};

struct CasoDeError {
    // A std::string and not a C string, since two of the cases carry NUL bytes that must count in
    // the length.
    std::string texto;
    // The whole message, compared for equality, so a change of wording or of a byte offset fails
    // the test.
    std::string descripcion;
};

TEST(Json, DescribesWhatIsWrong) {
    // The 32-bit range ends at 2147483647 and -2147483648, so 3000000000 and -2147483649 lie
    // outside it. A number that does not fit is quoted by its value, while a value of another kind
    // is named by its kind. Offsets count bytes from 0: in `{"pid":1 "cwd":"/a"}` the digit is
    // byte 7, the space 8, and the fault is told at the quote, 9.
    const CasoDeError casos[] = {
        {R"({"cwd":"/a"})", "keyNotFound \"pid\""},
        {R"({"pid":"12","cwd":"/a"})",
         "typeMismatch \"pid\": expected a signed 32-bit integer, found a string"},
        {R"({"pid":3000000000,"cwd":"/a"})",
         "typeMismatch \"pid\": expected a signed 32-bit integer, found 3000000000"},
        {R"({"pid":-2147483649,"cwd":"/a"})",
         "typeMismatch \"pid\": expected a signed 32-bit integer, found -2147483649"},
        {R"({"pid":1.5,"cwd":"/a"})",
         "typeMismatch \"pid\": expected a signed 32-bit integer, found 1.5"},
        {R"({"pid":1,"cwd":7})", "typeMismatch \"cwd\": expected a string, found a number"},
        {R"({"pid":1,"cwd":null})", "valueNotFound \"cwd\": expected a string, found null"},
        {R"({"pid":1,"cwd":"/a","status":false})",
         "typeMismatch \"status\": expected a string, found a boolean"},
        {R"([1,2])", "typeMismatch: expected an object, found an array"},
        {R"("text")", "typeMismatch: expected an object, found a string"},
        {R"({"pid":1 "cwd":"/a"})",
         "invalid JSON at byte 9: missing a comma or '}' after an object member"},
        {R"({"pid":1,"cwd":"/a"} {})",
         "invalid JSON at byte 21: the document root must not be followed by other values"},
        {"", "invalid JSON at byte 0: the document is empty"},
        {std::string(12, '\0'), "invalid JSON at byte 0: a NUL byte, which is not JSON"},
        {std::string("  \0{}", 5), "invalid JSON at byte 2: a NUL byte, which is not JSON"},
        // A number beyond the parser's range does not hide another fault.
        {R"({"pid":1,"cwd":"/a","x":123456789012345678901234567,})",
         "invalid JSON at byte 52: missing a name for object member"},
        {R"({"pid":1,"cwd":"/a","x":-1e400,})",
         "invalid JSON at byte 24: number too big to be stored in double"},
    };
    Decodificador d;
    for (const auto& c : casos) {
        auto r = d.leer(c.texto, false, pedidosVivos);
        ASSERT_FALSE(r) << c.texto;
        EXPECT_EQ(r.error().descripcion, c.descripcion) << c.texto;
        // Unless the caller has no use for the text.
        auto mudo = d.leer(c.texto, false, pedidosVivos, Errores::sinTexto);
        // Doing without the text must not turn the failure into a success: the same document still
        // fails, with an empty description.
        ASSERT_FALSE(mudo) << c.texto;
        EXPECT_EQ(mudo.error().descripcion, "") << c.texto;
    }
}

// Only the prefix is compared: the fault must be classed as invalid JSON even though `pid` and
// `cwd` are both present and well typed.
TEST(Json, RejectsWhatIsNotExactlyOneValidDocument) {
    // Each of these is broken somewhere, including inside members nobody asked for.
    const std::string casos[] = {
        "\xEF\xBB\xBF{\"pid\":1,\"cwd\":\"/a\"}",         // byte order mark
        "{\"pid\":1,\"cwd\":\"/a\",\"x\":[1,2}}",         // broken ignored member
        "{\"pid\":1,\"cwd\":\"/a\",\"x\":tru}",           // broken literal
        "{\"pid\":1,\"cwd\":\"/a\",\"x\" 1}",             // missing colon
        "{\"pid\":1,\"cwd\":\"/a\",\"x\":\"\xFF\"}",      // invalid UTF-8 in a skipped string
        std::string("{\"pid\":1,\"cwd\":\"/a\"}\0x", 22), // NUL then trailing content
        "{\"pid\":1,\"cwd\":\"/a\"",                      // cut
    };
    Decodificador d;
    for (const auto& c : casos) {
        auto r = d.leer(c, false, pedidosVivos);
        ASSERT_FALSE(r) << c;
        EXPECT_TRUE(r.error().descripcion.starts_with("invalid JSON")) << r.error().descripcion;
    }
}

// Valid JSON whose numbers the parser cannot hold (beyond 64 bits, beyond a
// double) reads as the nearest double, the largest finite one past the range;
// nothing else in the document changes, and a broken number stays broken.
TEST(Json, ReadsNumbersBeyondTheParsersRange) {
    // Asked for in the opposite order to the text, where `s` comes before `t`, so slot 0 must be
    // the number and slot 1 the string.
    constexpr std::array<Pedido, 2> pedidos{{{"t", Clase::numero}, {"s", Clase::texto}}};
    // 18446744073709551616 is 2^64, the first integer past 64 bits. 18446744073709551615 fits in
    // 64 bits but not exactly in a double, whose nearest value is 2^64 again, so both rows expect
    // the same number. A 1 with 400 zeros passes the largest double, about 1.8e308, without any
    // exponent; 0.0001e-400 is too small for a double and becomes zero.
    const std::pair<std::string, double> casos[] = {
        {"12345678901234567890123456", 1.2345678901234568e25},
        {"-12345678901234567890123456", -1.2345678901234568e25},
        {"18446744073709551616", 18446744073709551616.0},
        {"18446744073709551615", 18446744073709551615.0}, // still within 64 bits
        {"1e400", std::numeric_limits<double>::max()},
        {"-0.5E+999", -std::numeric_limits<double>::max()},
        {"1" + std::string(400, '0'), std::numeric_limits<double>::max()},
        {"0.0001e-400", 0.0},
    };
    Decodificador d;
    for (const auto& [numero, esperado] : casos) {
        // Two more traps surround the number under test: an oversized number in an array nobody
        // asked for, and a string that looks like oversized numbers and must keep its text.
        const std::string texto =
            R"({"a":[1,99999999999999999999999],"s":"1e400 \"9e999\"","t":)" + numero + "}";
        auto r = d.leer(texto, false, pedidos);
        ASSERT_TRUE(r) << texto << ": " << r.error().descripcion;
        EXPECT_EQ(std::get<double>((*r)[0]), esperado) << numero;
        EXPECT_EQ(std::get<std::string_view>((*r)[1]), "1e400 \"9e999\"") << numero;
        // `miembros` has to accept the same out-of-range numbers, not just `leer`.
        EXPECT_TRUE(d.miembros(texto)) << texto;
    }
    // Each spelling breaks the number grammar, by a leading zero, a point with no digits after it,
    // no digits at all or a stray letter. Being out of range as well must not let it through as a
    // huge number.
    for (const std::string mal : {"01e400", "1e400.", "-", "1.e400", "123456789012345678901234x"}) {
        auto r = d.leer(R"({"s":"","t":)" + mal + "}", false, pedidos);
        ASSERT_FALSE(r) << mal;
        EXPECT_TRUE(r.error().descripcion.starts_with("invalid JSON at byte ")) << mal;
    }
}

TEST(Json, ReadsMembersAndTakesTheLastOfDuplicates) {
    Decodificador d;
    // 7.0 is taken as a 32-bit integer because its value is whole. Of the two `cwd` at the top
    // level the later one wins, and the one inside `x` does not count. White space around the
    // object, the final CR LF included, is accepted.
    auto r = d.leer(R"( {"cwd":"/old","pid":7.0,"x":{"cwd":"/nested"},"cwd":"/new"} )"
                    "\r\n",
                    false, pedidosVivos);
    ASSERT_TRUE(r) << r.error().descripcion;
    EXPECT_EQ(std::get<std::int32_t>((*r)[0]), 7);
    EXPECT_EQ(std::get<std::string_view>((*r)[1]), "/new");
    EXPECT_TRUE(std::holds_alternative<std::monostate>((*r)[2]));

    // The null `status` gives the same monostate as its absence above.
    auto nulo = d.leer(R"({"pid":-1,"cwd":"","status":null})", false, pedidosVivos);
    ASSERT_TRUE(nulo);
    EXPECT_EQ(std::get<std::int32_t>((*nulo)[0]), -1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>((*nulo)[2]));
}

TEST(Json, ParsesInPlaceWhenPaddingFollows) {
    // The line is followed by other bytes, as inside a read buffer.
    std::string buffer = R"({"display":"hi","timestamp":1.5e3})";
    // Taken before the padding is added, since it is the length of the document and not of the
    // buffer.
    const std::size_t largo = buffer.size();
    // Closing braces would be trailing content, and so an error, if they were read as part of the
    // document.
    buffer += std::string(relleno, '}');
    constexpr std::array<Pedido, 2> pedidos{
        {{"display", Clase::texto}, {"timestamp", Clase::numero}}};
    Decodificador d;
    // The view is made after the append, which may have moved the buffer. The true tells the
    // decoder that `relleno` readable bytes follow the view, a promise the caller has to keep.
    auto r = d.leer(std::string_view(buffer.data(), largo), true, pedidos);
    ASSERT_TRUE(r) << r.error().descripcion;
    EXPECT_EQ(std::get<std::string_view>((*r)[0]), "hi");
    EXPECT_EQ(std::get<double>((*r)[1]), 1500.0);
}

TEST(Json, ListsMembersKeepingOtherValuesAsJson) {
    Decodificador d;
    // The string and the boolean come decoded; the array and the number come as `Crudo`, JSON text
    // without the white space of the source, so `[1, {` becomes `[1,{`.
    auto r = d.miembros(R"({"a":"x","b":true,"c":[1, {"d":null}],"e":2})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ(std::get<std::string>((*r)[0].second), "x");
    EXPECT_EQ(std::get<bool>((*r)[1].second), true);
    EXPECT_EQ(std::get<Crudo>((*r)[2].second).json, R"([1,{"d":null}])");
    EXPECT_EQ(std::get<Crudo>((*r)[3].second).json, "2");
    // A root that is not an object is an error here, not an empty list of members.
    EXPECT_FALSE(d.miembros("[]"));
}

// JavaScript writes a lone surrogate escape for a string cut inside a pair: it
// reads as U+FFFD, wherever it is, and the rest of the document as usual.
TEST(Json, ReadsALoneSurrogateAsTheReplacementCharacter) {
    const std::pair<std::string, std::string> casos[] = {
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("cut \ud83d")", "cut \xEF\xBF\xBD"},
        {R"("\udc00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD"
                              "A"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\\ud83d")", "\\ud83d"}, // an escaped backslash, then text
    };
    Decodificador d;
    for (const auto& [literal, esperado] : casos) {
        // `x` holds a lone low half, so each document needs a repair in a member that
        // `pedidosVivos` does not name, even when the literal under test is a good pair.
        const std::string texto = R"({"pid":1,"x":"\udfff","cwd":)" + literal + "}";
        auto r = d.leer(texto, false, pedidosVivos);
        ASSERT_TRUE(r) << texto << ": " << r.error().descripcion;
        EXPECT_EQ(std::get<std::string_view>((*r)[1]), esperado) << texto;
        auto m = d.miembros(texto);
        ASSERT_TRUE(m) << texto;
        // `cwd` is the third member of the text, hence index 2. `miembros` gives an owning string
        // where `leer` gives a view.
        EXPECT_EQ(std::get<std::string>((*m)[2].second), esperado) << texto;
    }
    // Another fault of the same document is still told, at its place.
    auto r = d.leer(R"({"pid":1,"cwd":"\ud83d",})", false, pedidosVivos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().descripcion, "invalid JSON at byte 24: missing a name for object member");
}

// Both repairs (a lone surrogate, a number beyond the parser's range) are
// made whichever the parser meets first, alone or together; a fault left
// after them is told at its place in the text as read.
TEST(Json, RepairsInAnyOrderOfMembers) {
    constexpr std::array<Pedido, 2> pedidos{
        {{"timestamp", Clase::numero}, {"display", Clase::texto}}};
    const double tope = std::numeric_limits<double>::max();
    // `timestamp` and `display` are raw JSON, quotes and escapes included; `t` and `texto` are the
    // decoded values expected.
    struct Caso {
        std::string timestamp;
        std::string display;
        double t;
        std::string texto;
    };
    const Caso casos[] = {
        {"1e400", R"("\ud800 x")", tope, "\xEF\xBF\xBD x"},
        {"1e400", R"("\udc00 x")", tope, "\xEF\xBF\xBD x"},
        {"123456789012345678901234567", R"("\udc00")", 1.2345678901234568e26, "\xEF\xBF\xBD"},
        {"1e400", R"("plain")", tope, "plain"},
        {"5", R"("\udc00\ud800")", 5, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    Decodificador d;
    for (const auto& c : casos) {
        const std::string t = R"("timestamp":)" + c.timestamp;
        const std::string s = R"("display":)" + c.display;
        // Both orders of the members are tried, so that either can be the first one met; the slots
        // keep the order of `pedidos`.
        for (const std::string& texto : {"{" + t + "," + s + "}", "{" + s + "," + t + "}"}) {
            auto r = d.leer(texto, false, pedidos);
            ASSERT_TRUE(r) << texto << ": " << r.error().descripcion;
            EXPECT_EQ(std::get<double>((*r)[0]), c.t) << texto;
            EXPECT_EQ(std::get<std::string_view>((*r)[1]), c.texto) << texto;
        }
    }
    // When the document is broken further on, a number too large by its exponent is the fault
    // told, at its own start: 13 in the first text, 32 in the second. A 27-digit integer is passed
    // over instead. In the third text its digits take 13 to 39, `display` and its value end at 58,
    // the comma is 59 and the brace told is 60.
    const std::pair<std::string, std::string> rotos[] = {
        {R"({"timestamp":1e400,"display":"\ud800",})",
         "invalid JSON at byte 13: number too big to be stored in double"},
        {R"({"display":"\udc00","timestamp":1e400,})",
         "invalid JSON at byte 32: number too big to be stored in double"},
        {R"({"timestamp":123456789012345678901234567,"display":"\udc00",})",
         "invalid JSON at byte 60: missing a name for object member"},
        {R"({"display":"\udc00","timestamp":123456789012345678901234567,})",
         "invalid JSON at byte 60: missing a name for object member"},
        {R"({"display":"\udc00","timestamp":5,})",
         "invalid JSON at byte 34: missing a name for object member"},
    };
    for (const auto& [texto, descripcion] : rotos) {
        auto r = d.leer(texto, false, pedidos);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error().descripcion, descripcion) << texto;
    }
}

TEST(Json, RefusesToAskForMoreMembersThanItReads) {
    // One more than the limit. The message below spells the limit out, so it has to change
    // together with `maxPedidos`.
    const std::array<Pedido, maxPedidos + 1> pedidos{};
    std::array<Valor, maxPedidos + 1> valores{};
    Decodificador d;
    auto r = d.leer("{}", false, pedidos, valores);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().descripcion, "more than 8 members asked for");
}

TEST(Json, AMemberThatMayBeMissingIsNotOneThatMayBeNull) {
    // First flag off, second on: absence gives monostate but null is an error. In `pedidosVivos`
    // the first flag alone allows both.
    constexpr std::array<Pedido, 1> pedidos{{{"id", Clase::texto, false, true}}};
    Decodificador d;
    auto r = d.leer(R"({"other":1})", false, pedidos);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::holds_alternative<std::monostate>((*r)[0]));
    r = d.leer(R"({"id":null})", false, pedidos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().descripcion, "valueNotFound \"id\": expected a string, found null");
}

// Most documents are read without the parser's document; whatever is read so
// must be what the parser reads, and whatever the shortcut is not sure of is
// the parser's to decide, errors included.
TEST(Json, TheShortcutReadsWhatTheParserReads) {
    constexpr std::array<Pedido, 4> pedidos{{
        {"s", Clase::texto},
        {"n", Clase::numero, true},
        {"i", Clase::entero32, true},
        {"b", Clase::booleano, false, true},
    }};
    // No row says what it should yield: the parser is the reference, and both ways only have to
    // agree. The numbers lie near the edges of range, precision and grammar, the strings near
    // those of escapes and UTF-8, and the nesting goes 70 and 2000 deep.
    const std::string casos[] = {
        R"({"s":"plain","n":1760000000002,"i":-7,"b":true})",
        R"( {"b":false,"s":"q\"\\\/\b\f\n\r\t\u00e9\u20ac\u0000","x":[1,{"y":[]},"z"]} )",
        R"({"s":"a","n":1500.75,"n":0.1,"i":2147483647})",
        R"({"s":"a","n":123456789012345678})",
        R"({"s":"a","n":1234567890123456789})", // long: the parser's
        R"({"s":"a","n":1e3,"i":1e3})",
        R"({"s":"a","n":-2.5E-7,"x":[1e+308,4.9e-324]})",
        R"({"s":"a","x":1e309})",
        R"({"s":"a","x":1e-400})",
        R"({"s":"a","x":1e0001})",
        R"({"s":"a","x":1e})",
        R"({"s":"a","x":1e+})",
        R"({"s":"a","x":1.5e3.2})",
        R"({"s":"a","n":-0})",
        R"({"s":"a","n":-0.0,"i":7.0})",
        R"({"s":"a","i":2147483648})",
        R"({"s":"a","i":1.5})",
        R"({"s":"a","n":01})",
        R"({"s":"a","n":1.})",
        R"({"s":"a","n":-})",
        R"({"s":"a","n":.5})",
        R"({"s":"\ud83d\ude00"})",
        R"({"s":"\ud83d"})",
        R"({"s":"\udc00x\ud83d\ud83d\ude00\ud83d\u0041\ud83d\\ud83d"})",
        R"({"s":"a","x":"\udfff\ud800","n":1e400})",
        R"({"s":"\ud800\u12G4"})",
        R"({"s":"\ud800\ud"})",
        R"({"s":"\ud800",})",
        R"({"\u0073":"escaped key"})",
        R"({"s":null})",
        R"({"s":"a","n":null,"b":null})",
        R"({"s":"a","x":tru})",
        R"({"s":"a","x":truex})",
        R"({"s":"a","x":nul})",
        R"({"s":"a" "n":1})",
        R"({"s":"a",})",
        R"({"s":"a"}x)",
        R"({"s":"a"} {})",
        R"({"s":"a","x":[1,2}})",
        R"({"s":"a","x":{"k" 1}})",
        R"({"s":"a","x":"\x"})",
        R"({"s":"a","x":"\u12G4"})",
        R"({"s":[]})",
        R"({"s":{}})",
        R"([{"s":"a"}])",
        "{\"s\":\"tab\tinside\"}",
        "{\"s\":\"nul\0inside\"}",
        "{\"s\":\"caf\xC3\xA9\"}",
        "{\"s\":\"a\",\"x\":\"\xC3\"}",
        "{\"s\":\"a\",\"x\":\"\xED\xA0\x80\"}",
        "\xEF\xBB\xBF{\"s\":\"a\"}",
        "\t\r\n{\"s\":\"a\"}\r\n",
        std::string(70, '[') + std::string(70, ']'),
        "{\"s\":\"a\",\"x\":" + std::string(70, '[') + std::string(70, ']') + "}",
        "{\"s\":\"a\",\"x\":" + std::string(2000, '[') + std::string(2000, ']') + "}",
        "",
        "{",
        "{\"s\":\"a",
        R"({"s":"a\)",
    };
    // Long strings, skipped and decoded, whose escapes fall on every side of
    // the 64-byte blocks the shortcut classifies at once.
    std::vector<std::string> largos;
    // The 24 shifts, 0 to 69, cover more than one block; with ten escapes and two documents for
    // each, they make 480 texts.
    for (std::size_t corrimiento = 0; corrimiento < 70; corrimiento += 3) {
        const std::string a(corrimiento, 'a');
        // A lone backslash takes its meaning from what follows: before the run of `b` it makes the
        // valid escape `\b`, before the final `c` an invalid one, and in the second document it
        // swallows the closing quote.
        for (const std::string escape : {"\\\\", "\\\"", "\\\\\\\"", "\\u00e9", "\\ud83d\\ude00",
                                         "\\udc00", "\\x", "\\u12G4", "\t", "\\"}) {
            // 130 plain bytes hold at least one whole block with nothing to find, so the second
            // escape comes after a block that was passed over.
            const std::string texto = a + escape + std::string(130, 'b') + escape + "c";
            largos.push_back(R"({"s":")" + texto + R"(","x":")" + texto + R"("})");
            // After a first escape, a fault further on, in a member skipped.
            largos.push_back(R"({"x":"\n)" + a + escape + R"(","s":"ok"})");
        }
    }
    // False turns the shortcut off, which makes this decoder the reference.
    Decodificador soloParser(false);
    for (const auto vectores : {detalle::Vectores::losMejores, detalle::Vectores::losDeTodas}) {
        // Set before `conAtajo` is built, so the choice is in force for its whole life.
        detalle::usarVectores(vectores);
        Decodificador conAtajo;
        for (const bool conRelleno : {false, true}) {
            // A failed ASSERT returns from the lambda only, so a mismatch ends its own comparison
            // while the loops go on to the line that restores the vectors.
            const auto comparar = [&](const std::string& c) {
                // The padding is made of the bytes that would mislead a reader that looked at it.
                std::string relleno = c + std::string(json::relleno, '"');
                // Backslashes come first, then quotes; `json::relleno` must be at least 8 for this
                // fill to stay inside the string. The constant needs its qualifier because the
                // local string hides it.
                std::fill_n(relleno.begin() + static_cast<std::ptrdiff_t>(c.size()), 8, '\\');
                std::array<Valor, 4> a{};
                std::array<Valor, 4> b{};
                // The misleading bytes follow the view even when `conRelleno` is false, so a read
                // past its end could show in both rounds.
                const auto ra = conAtajo.leer(std::string_view(relleno).substr(0, c.size()),
                                              conRelleno, pedidos, a);
                const auto rb = soloParser.leer(c, false, pedidos, b);
                ASSERT_EQ(ra.has_value(), rb.has_value()) << c;
                if (!ra) {
                    EXPECT_EQ(ra.error().descripcion, rb.error().descripcion) << c;
                    return;
                }
                for (std::size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i], b[i]) << c << " member " << i;
                    // 0.0 equals -0.0, so the comparison above would miss a lost sign, as in the
                    // rows with `-0` and `-0.0`.
                    if (const auto* x = std::get_if<double>(&a[i])) {
                        EXPECT_EQ(std::signbit(*x), std::signbit(std::get<double>(b[i]))) << c;
                    }
                }
            };
            for (const std::string& c : casos) {
                comparar(c);
            }
            for (const std::string& c : largos) {
                comparar(c);
            }
        }
    }
    // The setting outlives this function: left at `losDeTodas`, it would carry over to whatever
    // runs next in the process.
    detalle::usarVectores(detalle::Vectores::losMejores);
}

TEST(Json, WritesStringLiterals) {
    // E2 82, the start of a character cut short, gives one U+FFFD, while C0 AF gives two, ED A0 80
    // three and F4 90 80 80 four, one for each byte, since no character begins that way. Valid
    // UTF-8 goes out as it is, U+2028 included.
    const std::pair<std::string, std::string> casos[] = {
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\t\r\b\f\x01\x1f", R"("\n\t\r\b\f\u0001\u001f")"},
        {"caf\xC3\xA9 \xE2\x80\xA8", "\"caf\xC3\xA9 \xE2\x80\xA8\""},
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
        // Ill-formed sequences: overlong, a surrogate, above U+10FFFF, cut.
        {"ab\xC0\xAF"
         "cdefghij",
         "\"ab\xEF\xBF\xBD\xEF\xBF\xBD"
         "cdefghij\""},
        {"abcdefgh\xED\xA0\x80", "\"abcdefgh\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80"
         "abcdefgh",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "abcdefgh\""},
        {"abcdefghijk\xE2\x82", "\"abcdefghijk\xEF\xBF\xBD\""},
    };
    for (const auto& [entrada, esperado] : casos) {
        std::string s;
        escribirTexto(s, entrada);
        EXPECT_EQ(s, esperado);
        // What we write reads back.
        Decodificador d;
        // Only success is checked, not equality: ill-formed input was replaced and cannot come
        // back as it was.
        auto r = d.miembros("{\"k\":" + s + "}");
        ASSERT_TRUE(r) << s;
    }
}

// Runs without escapes are skipped several bytes at a time (32, then 8):
// every byte that needs an escape, and its neighbours that do not, at every
// place of a text longer than two runs of each size; and an invalid byte,
// which the text is first searched for, at every place too.
TEST(Json, EscapesEveryByteWhereverItLies) {
    // Two runs of 32 and 6 bytes more.
    constexpr std::size_t largo = 70;
    std::string bytes;
    // Added one by one as characters, since a C string would end at the first of them, the NUL.
    for (int b = 0; b < 0x20; ++b) {
        bytes += static_cast<char>(b);
    }
    // Space follows 0x1F, `!` and `#` surround the quote, and `[` and `]` surround the backslash,
    // so a comparison off by one shows.
    bytes += " !\"#[\\]\x7f";
    for (const char b : bytes) {
        std::string uno;
        escribirTexto(uno, std::string(1, b));
        // Two quotes and at least one byte between them, which the subtraction below relies on. A
        // newline alone gives four bytes, quote, backslash, `n`, quote, and the middle two are
        // what is expected at each place.
        ASSERT_GE(uno.size(), 3u);
        const std::string escapado = uno.substr(1, uno.size() - 2);
        for (std::size_t lugar = 0; lugar < largo; ++lugar) {
            std::string entrada(largo, 'a');
            entrada[lugar] = b;
            // A valid character beyond ASCII at the end has to come through whole after the
            // escaped part.
            entrada += "\xC3\xA9";
            std::string s;
            escribirTexto(s, entrada);
            EXPECT_EQ(s, "\"" + std::string(lugar, 'a') + escapado +
                             std::string(largo - 1 - lugar, 'a') + "\xC3\xA9\"")
                << static_cast<int>(b) << " at " << lugar;
        }
    }
    for (std::size_t lugar = 0; lugar < largo; ++lugar) {
        std::string entrada(largo, 'a');
        // 0xFF occurs in no valid UTF-8 sequence, so this byte alone is replaced, three bytes
        // standing for one.
        entrada[lugar] = '\xFF';
        std::string s;
        escribirTexto(s, entrada);
        EXPECT_EQ(s, "\"" + std::string(lugar, 'a') + "\xEF\xBF\xBD" +
                         std::string(largo - 1 - lugar, 'a') + "\"")
            << "0xFF at " << lugar;
    }
}

} // namespace
} // namespace tessary::json
