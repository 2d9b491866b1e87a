#include "core/text/Plegado.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary::texto {
namespace {

using Casos = std::vector<std::pair<std::string, std::string>>;

// Takes the Plegador by reference so that all cases share its buffer. The checks are EXPECT, so
// one wrong case does not hide those after it, and the trace names the input that failed.
void comprobar(Plegador& plegador, const Casos& casos) {
    for (const auto& [entrada, esperado] : casos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(plegador.plegar(entrada), esperado);
    }
}

// Composed and decomposed accents must meet in one result: "Café" and "cafe" followed by U+0301
// both give "cafe". Final ς folds to σ, so both spellings of the Greek name agree. Hangul comes
// out as separate jamo, 한 becoming U+1112 U+1161 U+11AB, because the decomposed form is not
// composed again. The case with a NUL states its length of 3, since a plain literal would end at
// the zero byte.
TEST(Plegado, CaseAndDiacritics) {
    Plegador plegador(false);
    comprobar(plegador, {
                            {"", ""},
                            {"Café", "cafe"},
                            {"CAFE", "cafe"},
                            {"cafe", "cafe"},
                            {"cafe\u0301", "cafe"},
                            {"CAFÉ", "cafe"},
                            {"Straße", "strasse"},
                            {"STRASSE", "strasse"},
                            {"ẞ", "ss"},
                            {"Ångström", "angstrom"},
                            {"\u212Bngstr\u00F6m", "angstrom"}, // ANGSTROM SIGN
                            {"Ñandú", "nandu"},
                            {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
                            {"σίσυφος", "σισυφοσ"},
                            {"ДЁМА", "дема"},
                            {"한국어", "\u1112\u1161\u11AB\u1100\u116E\u11A8\u110B\u1165"},
                            {"日本語 123", "日本語 123"},
                            {std::string("a\0b", 3), std::string("a\0b", 3)},
                        });
}

TEST(Plegado, TurkishRule) {
    Plegador turco(true);
    EXPECT_TRUE(turco.reglaTurca());
    comprobar(turco, {
                         {"I", "\u0131"},
                         {"\u0130", "i"},
                         {"i", "i"},
                         {"\u0131", "\u0131"},
                         {"ISTANBUL", "\u0131stanbul"},
                         {"\u0130stanbul", "istanbul"},
                         {"D\u0130YARBAKIR", "diyarbak\u0131r"},
                         // 'İ' decomposed is still 'İ', also with a mark below
                         // between the I and its dot.
                         {"I\u0307stanbul", "istanbul"},
                         {"I\u0323\u0307", "i"},
                         // A dot after another above mark is not İ's dot.
                         {"I\u0301\u0307", "\u0131"},
                         {"I", "\u0131"},
                     });

    Plegador otro(false);
    EXPECT_FALSE(otro.reglaTurca());
    comprobar(otro, {
                        {"I", "i"},
                        {"\u0130", "i"},
                        {"i", "i"},
                        {"\u0131", "\u0131"},
                        {"ISTANBUL", "istanbul"},
                        {"\u0130stanbul", "istanbul"},
                    });
}

TEST(Plegado, InvalidBytesAreReplacement) {
    for (const bool turco : {false, true}) {
        Plegador plegador(turco);
        comprobar(plegador, {
                                {"\xFF", "\uFFFD"},
                                {"I\xFFZ", turco ? "\u0131\uFFFDz" : "i\uFFFDz"},
                                {"Caf\xC3", "caf\uFFFD"},
                                {"\xE2\x82", "\uFFFD\uFFFD"},
                                {"\xC0\xAF", "\uFFFD\uFFFD"},
                                {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
                                {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
                                {"É\xFF\u0301É", "e\uFFFDe"},
                                {"\uFFFD", "\uFFFD"},
                            });
    }
}

// One Plegador serves many calls: its buffer grows (ß doubles in length), and
// salida is replaced, not appended to, also when entrada views it.
TEST(Plegado, TheBufferIsReused) {
    Plegador plegador(false);
    std::string salida = "previo";
    const std::string largo(3000, 'x');
    std::string esperado;
    std::string entrada;
    // Each round adds 3 bytes of input and 5 of expected output, so 15000 bytes must grow to
    // 25000.
    for (int i = 0; i < 5000; ++i) {
        entrada += "ß\xFF";
        esperado += "ss\uFFFD";
    }
    plegador.plegar(entrada, salida);
    EXPECT_EQ(salida, esperado);
    // A one-letter result straight after the long one: any tail kept from the previous call would
    // make this fail.
    plegador.plegar("Ñ", salida);
    EXPECT_EQ(salida, "n");
    plegador.plegar(largo, salida);
    EXPECT_EQ(salida, largo);

    salida = "ÀÉÎ Straße";
    // Input and output are the same string, so all of entrada has to be read before salida
    // changes.
    plegador.plegar(salida, salida);
    EXPECT_EQ(salida, "aei strasse");
}

// Saves the locale variables, unsets them for the test and restores them after it, so the result
// does not depend on the machine's locale and later tests see the original values.
class EntornoDeLocale : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : variables) {
            // The value is copied into a string at once, because the pointer from getenv may stop
            // being valid when the environment changes. An unset variable is kept as nullopt,
            // which differs from one set to "".
            const char* valor = std::getenv(v);
            previos_.push_back(valor ? std::optional<std::string>(valor) : std::nullopt);
            ::unsetenv(v);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < previos_.size(); ++i) {
            if (previos_[i]) {
                ::setenv(variables[i], previos_[i]->c_str(), 1);
            } else {
                ::unsetenv(variables[i]);
            }
        }
    }
    // Listed in order of precedence; the test fills its own array of values in the same order.
    static constexpr const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // Entry i belongs to variables[i].
    std::vector<std::optional<std::string>> previos_;
};

// The language code has to match as a whole: "tr" and "tr_CY.UTF-8" turn the rule on, "trv_TW"
// does not.
TEST_F(EntornoDeLocale, TurkishRuleFromTheEnvironment) {
    // A null pointer means the variable is unset, "" that it is set but empty; both are passed
    // over in favour of the next one.
    struct Caso {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool turco;
    };
    const std::vector<Caso> casos = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "tr_TR.UTF-8", true},
        {nullptr, nullptr, "az_AZ", true},
        {nullptr, nullptr, "tr", true},
        {nullptr, "tr_CY.UTF-8", "en_US.UTF-8", true},
        {"tr_TR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
        // The first non-empty one decides, also against Turkish further on.
        {"C", "tr_TR.UTF-8", "tr_TR.UTF-8", false},
        {"", "", "az_IR.UTF-8", true},
        {"", "en_GB.UTF-8", "tr_TR.UTF-8", false},
        // Other languages whose code merely starts with the same letters.
        {nullptr, nullptr, "trv_TW", false},
        {nullptr, nullptr, "azb_IR", false},
        {nullptr, nullptr, "es_ES.UTF-8", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.lcAll ? caso.lcAll : "-") + " " +
                     (caso.lcCtype ? caso.lcCtype : "-") + " " + (caso.lang ? caso.lang : "-"));
        const char* valores[] = {caso.lcAll, caso.lcCtype, caso.lang};
        // All three variables are set or unset in each round, so nothing carries over from the
        // previous case.
        for (std::size_t i = 0; i < 3; ++i) {
            if (valores[i]) {
                ::setenv(variables[i], valores[i], 1);
            } else {
                ::unsetenv(variables[i]);
            }
        }
        EXPECT_EQ(Plegador::reglaTurcaDelEntorno(), caso.turco);
        // Built only after the environment is ready, since the default constructor is expected to
        // pick the rule up from there.
        Plegador plegador;
        EXPECT_EQ(plegador.plegar("I"), caso.turco ? "\u0131" : "i");
    }
}

} // namespace
} // namespace tessary::texto

namespace tessary::texto {
namespace {

// ASCII takes a shorter road; it must end where the general one does. A
// trailing "é" sends the same bytes down the general path.
TEST(Plegado, AsciiFoldsAsTheGeneralPathDoes) {
    std::string todos;
    // Starts at 1, so NUL is not part of the comparison.
    for (int c = 1; c < 0x80; ++c) {
        todos += static_cast<char>(c);
    }
    for (const bool turca : {false, true}) {
        Plegador p(turca);
        // The é itself folds to "e", so adding "e" to the short route's result must give the same
        // bytes.
        EXPECT_EQ(p.plegar(todos) + "e", p.plegar(todos + "\u00E9")) << turca;
    }
}

} // namespace
} // namespace tessary::texto
