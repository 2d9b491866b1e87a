/*
 * Checks the quoting that carries arbitrary text into a shell line or an AppleScript source, and
 * the shortening of a tty path to its device name. Tables pin the exact output, and one test hands
 * quoted values to a real /bin/sh.
 */
#include "core/opening/Comillas.hpp"
#include "core/processes/EjecutorDeProcesos.hpp"

#include "support/ApoyoDeApertura.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(Comillas, ShellQuotingTouchesOnlySingleQuotes) {
    // A single quote closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    const std::pair<std::string, std::string> casos[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"/tmp/it's", R"('/tmp/it'\''s')"},
        {"''", R"(''\'''\''')"},
        {R"(a "b" \c $d `e` *)", R"('a "b" \c $d `e` *')"},
        {"line\nfeed", "'line\nfeed'"},
    };
    for (const auto& [v, esperado] : casos) {
        EXPECT_EQ(comillasDeShell(v), esperado) << v;
    }
}

TEST(Comillas, ShellQuotingMakesOneWordThatTheShellGivesBack) {
    prueba::DirectorioTemporal dir;
    const std::string marca = (dir.ruta() / "inyectado").string();
    for (const std::string& v : prueba::valoresHostiles(marca)) {
        // printf %s adds no newline, so the output must equal the value byte for byte.
        const auto r =
            EjecutorDeProcesos{}.correr("/bin/sh", {"-c", "printf %s " + comillasDeShell(v)});
        ASSERT_TRUE(r.has_value()) << r.error().descripcion;
        EXPECT_EQ(r->codigo, 0) << v;
        EXPECT_EQ(r->salida, v);
    }
    EXPECT_FALSE(std::filesystem::exists(marca)) << "a quoted value ran as a command";
}

TEST(Comillas, AppleScriptLiteralEscapesBackslashesBeforeQuotes) {
    // Backslashes are doubled first: \" becomes \\\". The other order would double the backslash
    // just added before the quote.
    const std::pair<std::string, std::string> casos[] = {
        {"", R"("")"},
        {"plain 'single'", R"("plain 'single'")"},
        {R"(a\b)", R"("a\\b")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(\")", R"("\\\"")"},
        {R"(\\"")", R"("\\\\\"\"")"},
        {"line\nfeed\ttab", "\"line\nfeed\ttab\""},
    };
    for (const auto& [v, esperado] : casos) {
        EXPECT_EQ(literalAppleScript(v), esperado) << v;
    }
}

TEST(Comillas, DeviceNameDropsOnlyALeadingDev) {
    // The prefix comes off once: /dev//dev/x gives /dev/x.
    const std::pair<std::string, std::string> casos[] = {
        {"/dev/ttys003", "ttys003"},
        {"ttys003", "ttys003"},
        {"/dev/pts/3", "pts/3"},
        {"pts/3", "pts/3"},
        {"/dev/", ""},
        {"/dev", "/dev"},
        {"/devices/x", "/devices/x"},
        {"dev/ttys1", "dev/ttys1"},
        {"/dev//dev/x", "/dev/x"},
        {"", ""},
    };
    for (const auto& [tty, esperado] : casos) {
        EXPECT_EQ(nombreDeDispositivo(tty), esperado) << tty;
    }
}

} // namespace
} // namespace tessary
