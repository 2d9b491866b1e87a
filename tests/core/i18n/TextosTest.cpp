/*
 * Checks the interface texts in English and Spanish against their exact wording. Two Textos
 * objects, one per language, are shared by the tests, which compare messages composed from
 * arguments, fixed texts with non-ASCII characters, and the conversion between languages and their
 * stored codes. The expected texts follow the platform where the command key or the advice on
 * automatic start differs.
 */
#include "core/i18n/Textos.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessary {
namespace {

// The command key, and the sentence that explains a failed login item, are the platform's.
#ifdef __APPLE__
#define TECLA "\u2318"
const std::string porQueEn = "Usually because Tessary.app is not in /Applications.";
const std::string porQueEs = "Suele ser porque Tessary.app no est\u00E1 en /Applications.";
#else
// Has to be a macro that expands to a literal: the compiler joins it with the string literals
// beside it, which it could not do with a std::string.
#define TECLA "Ctrl+"
const std::string porQueEn = "Usually because ~/.config/autostart cannot be written.";
const std::string porQueEs = "Suele ser porque no se puede escribir en ~/.config/autostart.";
#endif

const Textos en(Idioma::en);
const Textos es(Idioma::es);

TEST(Textos, ComposedMessagesInBothLanguages) {
    // Each pair holds the composed message and the text expected. The smallest 32-bit integer
    // checks that a code prints in full with its sign, and the empty detail beside it that the
    // colon and blank stay even with nothing after them.
    const std::pair<std::string, std::string> casos[] = {
        {en.comandoFallo("/usr/bin/osascript", 1, en.sinSalida),
         "/usr/bin/osascript exited with code 1: (no output)"},
        {es.comandoFallo("/usr/bin/osascript", 1, es.sinSalida),
         "/usr/bin/osascript sali\u00F3 con c\u00F3digo 1: (sin salida)"},
        {en.comandoFallo("x", -9, "killed"), "x exited with code -9: killed"},
        {en.comandoFallo("x", std::numeric_limits<std::int32_t>::min(), ""),
         "x exited with code -2147483648: "},
        {en.noSePudoResolverLaTerminal("d"), "Could not resolve the terminal: d"},
        {es.noSePudoResolverLaTerminal("d"), "No se pudo resolver la terminal: d"},
        {en.vivaSinEnfoque("ttys003", "Ghostty"),
         "The session is alive on ttys003 and Ghostty cannot bring its window to the front. " TECLA
         "C copies its id."},
        {es.vivaSinEnfoque("pts/3", "Ghostty"),
         "La sesi\u00F3n est\u00E1 viva en pts/3 y Ghostty no puede traer su ventana al "
         "frente. " TECLA "C copia su id."},
        {en.noSePudoAbrir("boom"), "Could not open the session: boom"},
        {es.noSePudoAbrir("boom"), "No se pudo abrir la sesi\u00F3n: boom"},
        {en.noSePudoLanzar("/bin/x", "No such file"), "Could not launch /bin/x: No such file"},
        {es.noSePudoLanzar("/bin/x", "No such file"), "No se pudo lanzar /bin/x: No such file"},
        {en.hoyLaDelSistema("Ghostty"), "today: Ghostty, the system's"},
        {es.hoyLaDelSistema("Ghostty"), "hoy: Ghostty, la del sistema"},
        {en.hoyLaUnica("Terminal"), "today: Terminal, the only one"},
        {es.hoyLaUnica("Terminal"), "hoy: Terminal, la \u00FAnica"},
        {en.noSePudoCambiarArranque("denied"),
         "Could not change the launch-at-login setting: denied. " + porQueEn},
        {es.noSePudoCambiarArranque("denied"),
         "No se pudo cambiar el arranque autom\u00E1tico: denied. " + porQueEs},
    };
    for (const auto& [obtenido, esperado] : casos) {
        EXPECT_EQ(obtenido, esperado);
    }
}

TEST(Textos, TextsWithUnusualCharacters) {
    EXPECT_EQ(en.ayudaAjustes, "Settings (" TECLA ",)");
    // \xE2\x80\xA6 is the UTF-8 form of U+2026, a single ellipsis character and not three dots.
    EXPECT_EQ(es.buscandoSesiones, "buscando sesiones\xE2\x80\xA6");
    EXPECT_EQ(es.menuAjustes, "Ajustes\xE2\x80\xA6");
    EXPECT_EQ(en.vivaSinTty, "The session is alive but has no controlling terminal; there is "
                             "nowhere to focus. " TECLA "C copies its id.");
    EXPECT_EQ(es.vivaSinTty, "La sesi\xC3\xB3n est\xC3\xA1 viva pero sin terminal de control; no "
                             "hay a d\xC3\xB3nde enfocar. " TECLA "C copia su id.");
    EXPECT_EQ(es.tituloDerivado,
              "T\xC3\xADtulo derivado del primer prompt: esta sesi\xC3\xB3n no tiene ai-title.");
    // This text is the same in both languages, so a translation of only one of them would fail
    // here.
    EXPECT_EQ(en.prompts, es.prompts);
    EXPECT_EQ(en.idioma, Idioma::en);
    EXPECT_EQ(es.idioma, Idioma::es);
}

TEST(Textos, LanguagesAndTheirRawValues) {
    EXPECT_EQ(desdeRawValue<Idioma>("es"), Idioma::es);
    EXPECT_EQ(desdeRawValue<Idioma>("en"), Idioma::en);
    // Codes must match exactly: no change of case, no trimming, and no default language for an
    // empty code. Each of these gives nullopt, which leaves the choice of a fallback to the
    // caller.
    for (const char* otro : {"ES", " es", "fr", ""}) {
        EXPECT_EQ(desdeRawValue<Idioma>(otro), std::nullopt) << otro;
    }
    EXPECT_EQ(rawValue(Idioma::es), "es");
    // Each language is named in itself, whichever one is in use: Español, not Spanish.
    EXPECT_EQ(nombreDelIdioma(Idioma::en), "English");
    EXPECT_EQ(nombreDelIdioma(Idioma::es), "Espa\xC3\xB1ol");
}

} // namespace
} // namespace tessary
