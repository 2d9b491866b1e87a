/*
 * Checks the AppleScript that the Terminal, iTerm2 and Ghostty adapters generate, plus their
 * identity, host matching and installed lookup. The adapters return plans, which the tests compare
 * and do not launch: programaDe reduces a plan to the text of its single osascript command, and
 * that text is matched whole or in part. The last test replaces the application lookup with its
 * own callback and depends on the end of a scope to put it back.
 */
#include "core/terminals/macos/AplicacionesInstaladas.hpp"
#include "core/terminals/macos/TerminalApple.hpp"
#include "core/terminals/macos/TerminalGhostty.hpp"
#include "core/terminals/macos/TerminalITerm.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace tessary {
namespace {

// Handed to each adapter and compared again in programaDe, so an adapter that used a path of its
// own would fail.
const std::string osascript = "/opt/fake/osascript";

// A directory with a single quote, a double quote, a backslash and a line feed.
const std::string hostil = "/tmp/it's \"q\" \\ a\nb";
// The single quotes belong to the command and must reach the script unchanged, because AppleScript
// literals are delimited by double quotes.
const std::string reanudar = "claude -r 'abc'";

// Reports problems with ADD_FAILURE because the ASSERT macros need a function that returns void.
// The empty string it then returns lets the calling test carry on without reading a missing
// command or argument.
std::string programaDe(const PlanDeApertura& plan) {
    const auto* comandos = plan.comandos();
    if (comandos == nullptr || comandos->size() != 1) {
        ADD_FAILURE() << "not a plan of one command";
        return {};
    }
    const ComandoDeApertura& c = comandos->front();
    EXPECT_EQ(c.ejecutable, osascript);
    // The size is tested first, so neither args[0] here nor args[1] below is read from a list that
    // is too short.
    if (c.args.size() != 2 || c.args[0] != "-e") {
        ADD_FAILURE() << "the arguments are not -e and one program";
        return {};
    }
    return c.args[1];
}

// Dereferencing an expected that holds an error is undefined behaviour, so the failure is reported
// before the plan is passed on.
std::string programaDe(const std::expected<PlanDeApertura, FalloDeApertura>& plan) {
    if (!plan) {
        ADD_FAILURE() << "the adapter failed";
        return {};
    }
    return programaDe(*plan);
}

TEST(TerminalesMac, IdentityIsFixedAndThePathIsTheOnlyArgument) {
    const TerminalApple apple(osascript);
    const TerminalITerm iterm(osascript);
    const TerminalGhostty ghostty(osascript);
    struct Caso {
        // A reference to the common base, so that one loop serves the three adapters; they are
        // locals declared above and outlive the table.
        const TerminalDeMac& t;
        const char* identificador;
        const char* nombre;
        const char* bundle;
        // False for Ghostty alone, in line with the test below where its focusing plan carries no
        // command.
        bool puedeEnfocar;
    };
    const Caso casos[] = {
        {apple, "com.apple.Terminal", "Terminal", "Terminal.app", true},
        {iterm, "com.googlecode.iterm2", "iTerm2", "iTerm.app", true},
        {ghostty, "com.mitchellh.ghostty", "Ghostty", "Ghostty.app", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.t.identificador(), c.identificador);
        EXPECT_EQ(c.t.nombre(), c.nombre);
        EXPECT_EQ(c.t.nombreDelBundle(), c.bundle);
        EXPECT_EQ(c.t.puedeEnfocar(), c.puedeEnfocar);
        EXPECT_EQ(c.t.rutaOsascript(), osascript);
    }
}

// The directory is quoted twice, first for the shell and then for AppleScript. The quote in it's
// becomes '\'' for the shell, and AppleScript then doubles that backslash, giving '\\''. In the
// other order the backslash added for the shell would stay bare inside the literal. The line feed
// goes through as it is.
TEST(TerminalesMac, TerminalOpeningProgram) {
    EXPECT_EQ(programaDe(TerminalApple(osascript).planParaAbrir(hostil, reanudar)),
              R"P(tell application "Terminal"
  activate
  do script "cd '/tmp/it'\\''s \"q\" \\ a
b' && claude -r 'abc'"
end tell)P");
}

// The command line is the same as for Terminal, but it is written to the session of the window
// just created. Holding that window in ventanaNueva ties the text to it, whichever window is in
// front.
TEST(TerminalesMac, ITermOpeningProgram) {
    EXPECT_EQ(programaDe(TerminalITerm(osascript).planParaAbrir(hostil, reanudar)),
              R"P(tell application "iTerm2"
  activate
  set ventanaNueva to (create window with default profile)
  tell current session of ventanaNueva
    write text "cd '/tmp/it'\\''s \"q\" \\ a
b' && claude -r 'abc'"
  end tell
end tell)P");
}

// The directory is a property here, not part of a cd command, so it gets AppleScript quoting only
// and the apostrophe stays bare. The return constant sits outside the literal and ends the typed
// command as the Enter key would.
TEST(TerminalesMac, GhosttyOpeningProgramGivesTheDirectoryRaw) {
    EXPECT_EQ(programaDe(TerminalGhostty(osascript).planParaAbrir(hostil, reanudar)),
              R"P(tell application "Ghostty"
  activate
  set configuracion to new surface configuration
  set initial working directory of configuracion to "/tmp/it's \"q\" \\ a
b"
  set initial input of configuracion to "claude -r 'abc'" & return
  new window with configuration configuracion
end tell)P");
}

// An empty directory must still produce a visible empty word, '' for the shell or "" for
// AppleScript, instead of vanishing from the program.
TEST(TerminalesMac, EmptyInputsBecomeEmptyLiterals) {
    EXPECT_EQ(programaDe(TerminalApple(osascript).planParaAbrir("", "")),
              "tell application \"Terminal\"\n  activate\n  do script \"cd '' && \"\nend tell");
    const std::string ghostty = programaDe(TerminalGhostty(osascript).planParaAbrir("", ""));
    // The line feed in the searched text proves that nothing follows the closing quote.
    EXPECT_NE(ghostty.find("initial working directory of configuracion to \"\"\n"),
              std::string::npos);
    EXPECT_NE(ghostty.find("initial input of configuracion to \"\" & return\n"), std::string::npos);
}

// The return inside the loops ends the script at the first match, so the error after end tell is
// reached only when no tab has that device. The script compares against both spellings, whichever
// one the caller gave.
TEST(TerminalesMac, TerminalFocusingProgramWithOrWithoutDev) {
    const std::string esperado = R"P(tell application "Terminal"
  activate
  repeat with laVentana in windows
    repeat with laPestana in tabs of laVentana
      set elTty to tty of laPestana
      if elTty is "/dev/ttys003" or elTty is "ttys003" then
        set selected of laPestana to true
        set index of laVentana to 1
        return
      end if
    end repeat
  end repeat
end tell
error "Tessary found no Terminal session on ttys003. The Claude session is still alive, but its window no longer exists.")P";
    const TerminalApple t(osascript);
    EXPECT_EQ(programaDe(t.planParaEnfocar("/dev/ttys003")), esperado);
    EXPECT_EQ(programaDe(t.planParaEnfocar("ttys003")), esperado);
    // The 77 leaves no trace in the program: the tab is found by its device alone.
    EXPECT_EQ(programaDe(t.planParaEnfocarSesion(SesionViva{77, "ttys003"})), esperado);
}

// iTerm2 has one level more than Terminal, sessions inside tabs, so the device is read from the
// session. A match selects the window, the tab and the session, from the outside in.
TEST(TerminalesMac, ITermFocusingProgramWithOrWithoutDev) {
    const std::string esperado = R"P(tell application "iTerm2"
  activate
  repeat with laVentana in windows
    repeat with laPestana in tabs of laVentana
      repeat with laSesion in sessions of laPestana
        set elTty to tty of laSesion
        if elTty is "/dev/ttys003" or elTty is "ttys003" then
          select laVentana
          select laPestana
          select laSesion
          return
        end if
      end repeat
    end repeat
  end repeat
end tell
error "Tessary found no iTerm2 session on ttys003. The Claude session is still alive, but its window no longer exists.")P";
    const TerminalITerm t(osascript);
    EXPECT_EQ(programaDe(t.planParaEnfocar("/dev/ttys003")), esperado);
    EXPECT_EQ(programaDe(t.planParaEnfocar("ttys003")), esperado);
}

// The device name lands in three literals, two in the comparison and one in the error message. A
// bare double quote in any of them would end the literal early, so a"b\c must appear as a\"b\\c
// each time.
TEST(TerminalesMac, FocusingQuotesAStrangeDeviceNameEverywhere) {
    const std::string tty = "/dev/a\"b\\c";
    for (const std::string& programa :
         {programaDe(TerminalApple(osascript).planParaEnfocar(tty)),
          programaDe(TerminalITerm(osascript).planParaEnfocar(tty))}) {
        EXPECT_NE(programa.find(R"(if elTty is "/dev/a\"b\\c" or elTty is "a\"b\\c" then)"),
                  std::string::npos);
        EXPECT_NE(programa.find(R"( session on a\"b\\c. The Claude)"), std::string::npos);
    }
}

TEST(TerminalesMac, GhosttyCannotFocusAndSaysWhichDevice) {
    const TerminalGhostty t(osascript);
    for (const char* tty : {"/dev/ttys004", "ttys004"}) {
        // Being unable to focus is a valid plan and not an error, hence the check for a value
        // before the comparison. Both spellings lose /dev/ and name ttys004.
        const auto plan = t.planParaEnfocar(tty);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(*plan, PlanDeApertura::sinEnfoque("ttys004")) << tty;
    }
}

TEST(TerminalesMac, HostIsRecognisedByTheBundleInThePath) {
    const TerminalApple apple(osascript);
    const TerminalITerm iterm(osascript);
    const TerminalGhostty ghostty(osascript);
    struct Caso {
        const char* comando;
        bool apple, iterm, ghostty;
    };
    // The rows fix three limits of the match: letter case counts, a slash must come before the
    // bundle name, and a longer name such as MyTerminal.app does not pass for Terminal.app.
    const Caso casos[] = {
        {"/System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal", true, false, false},
        {"/Applications/iTerm.app/Contents/MacOS/iTerm2", false, true, false},
        {"/Applications/Ghostty.app/Contents/MacOS/ghostty", false, false, true},
        {"/applications/iterm.app/contents/macos/iterm2", false, false, false},
        {"iTerm.app/Contents/MacOS/iTerm2", false, false, false},
        {"/Applications/MyTerminal.app/Contents/MacOS/x", false, false, false},
        {"-zsh", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : casos) {
        const ProcesoObservado p{42, c.comando};
        EXPECT_EQ(apple.hospeda(p), c.apple) << c.comando;
        EXPECT_EQ(iterm.hospeda(p), c.iterm) << c.comando;
        EXPECT_EQ(ghostty.hospeda(p), c.ghostty) << c.comando;
    }
}

// The adapters are built before the lookup is replaced and still see the replacement, so they must
// consult it on each call and not keep an answer from construction.
TEST(TerminalesMac, InstalledAsksTheApplicationLookupEveryTime) {
    const TerminalApple apple(osascript);
    const TerminalITerm iterm(osascript);
    EXPECT_FALSE(apple.estaInstalada()) << "the standard lookup finds no application here";

    std::set<std::string> presentes{"com.apple.Terminal"};
    std::vector<std::string> preguntas;
    {
        // The callback captures presentes and preguntas by reference, so both are declared outside
        // the block and outlive it. A later change to presentes shows in the next answer.
        const ConsultaDeAplicaciones consulta([&](std::string_view id) {
            preguntas.emplace_back(id);
            return presentes.contains(std::string(id));
        });
        EXPECT_TRUE(apple.estaInstalada());
        EXPECT_FALSE(iterm.estaInstalada());
        // With the set emptied, an answer remembered from the first question would still be true
        // and fail the next line.
        presentes.clear();
        EXPECT_FALSE(apple.estaInstalada());
    }
    // Three questions in call order. The call made before the block is absent, because the
    // callback was not yet in place.
    EXPECT_EQ(preguntas, (std::vector<std::string>{"com.apple.Terminal", "com.googlecode.iterm2",
                                                   "com.apple.Terminal"}));
    EXPECT_FALSE(apple.estaInstalada()) << "the lookup is put back";
}

} // namespace
} // namespace tessary
