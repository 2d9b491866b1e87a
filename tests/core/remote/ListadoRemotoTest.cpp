// What another machine answered, read as untrusted: the known shape or a
// line that says what is wrong; destinations as ssh would take them.

#include "core/remote/ListadoRemoto.hpp"
#include "core/remote/Destino.hpp"
#include "core/remote/LineaDeSsh.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessary::remoto {
namespace {

// Checks the text that goes to and comes from another machine, without any ssh. A good session in
// JSON is the base: conSesion wraps it into a full answer and cambiar spoils one piece of it, so
// that each refusal has a single cause. The remaining tests cover which destinations are accepted,
// which hosts are read from an ssh configuration, and the exact words of the commands that list
// and resume sessions.
const std::string sesion =
    R"({"id":"claude:ab-1","titulo":"t","tituloOrigen":"aiTitle","cwd":"/w","kind":"claude",)"
    R"("liveState":"idle","ultimaActividad":"2026-12-31T23:59:58.123Z","conteoPrompts":3,)"
    R"("ultimoPrompt":null,"sessionId":"ab-1","pid":77})";

// `s` goes between the brackets as it is, so it may hold several sessions joined by commas;
// `errores` must bring its own brackets.
std::string conSesion(const std::string& s, const std::string& errores = "[]") {
    return R"({"sesiones":[)" + s + R"(],"errores":)" + errores + "}\n";
}

// Replaces the first match only. If `de` is not there, find gives npos and replace throws, so a
// case whose text no longer matches the base session fails instead of testing the unchanged one.
std::string cambiar(std::string s, const std::string& de, const std::string& a) {
    s.replace(s.find(de), de.size(), a);
    return s;
}

TEST(ListadoRemoto, ReadsWhatListJsonWritesAndNamesTheMachine) {
    const auto r = leerListado(
        conSesion(sesion, R"([{"fuente":"history","mensaje":"a"},{"fuente":"x","mensaje":"b"}])"),
        "dev@box");
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->sesiones.size(), 1u);
    const Session& s = r->sesiones.front();
    EXPECT_EQ(s.titulo, "t");
    EXPECT_EQ(s.cwd, "/w");
    EXPECT_EQ(s.liveState, LiveState::idle);
    EXPECT_EQ(s.conteoPrompts, 3);
    EXPECT_EQ(s.ultimoPrompt, std::nullopt);
    EXPECT_EQ(s.sessionId, "ab-1");
    EXPECT_EQ(s.pid, 77);
    EXPECT_EQ(s.maquina, "dev@box");
    // The id is put together from kind, machine and sessionId; the "claude:ab-1" in the JSON lacks
    // the machine and is not what comes out.
    EXPECT_EQ(s.id(), "claude@dev@box:ab-1");
    EXPECT_EQ(s.ultimaActividad, *instanteDeIso("2026-12-31T23:59:58.123Z"));
    // The check above uses the project's own parser on both sides; this fixed number, two seconds
    // less 123 ms before 2027 in UTC, would catch a mistake made by that parser.
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(s.ultimaActividad.time_since_epoch())
            .count(),
        1798761598123);
    // Only the number of errors is kept here: two entries in the list give 2.
    EXPECT_EQ(r->problemas, 2u);
    // Members a newer Tessary may add are no reason to refuse the list.
    EXPECT_TRUE(
        leerListado(conSesion(cambiar(sesion, R"("pid":77)", R"("pid":77,"nuevo":[1])")), "m")
            .has_value());
}

TEST(ListadoRemoto, AnythingElseIsRefusedWithWhereItWentWrong) {
    struct Caso {
        std::string nombre;
        std::string json;
        std::string error; // the start of it
    };
    // Errors inside a session begin with its position, so the bad second session is reported as
    // sesiones[1]. The pid 4294967296 is 2 to the 32nd, which would turn into 0 if it were cut to
    // 32 bits instead of refused.
    const Caso casos[] = {
        {"not JSON", "hello\n", "invalid JSON"},
        {"two documents", conSesion(sesion) + "{}", "invalid JSON"},
        {"an array", "[]", "typeMismatch: expected an object"},
        {"no sessions", R"({"errores":[]})", R"(keyNotFound "sesiones")"},
        {"no errors", R"({"sesiones":[]})", R"(keyNotFound "errores")"},
        {"sessions not a list", R"({"sesiones":{},"errores":[]})", R"(typeMismatch "sesiones")"},
        {"a session not an object", conSesion("1"), "sesiones[0]: typeMismatch"},
        {"a title that is a number", conSesion(cambiar(sesion, R"("titulo":"t")", R"("titulo":1)")),
         R"(sesiones[0]: typeMismatch "titulo")"},
        {"no directory", conSesion(cambiar(sesion, R"("cwd":"/w",)", "")),
         R"(sesiones[0]: keyNotFound "cwd")"},
        {"an unknown state", conSesion(cambiar(sesion, R"("idle")", R"("asleep")")),
         R"(sesiones[0]: "liveState" has the unknown value "asleep")"},
        {"a time of another form",
         conSesion(cambiar(sesion, "2026-12-31T23:59:58.123Z", "2026-12-31 23:59:58")),
         R"(sesiones[0]: "ultimaActividad" is not an instant)"},
        {"an impossible day",
         conSesion(cambiar(sesion, "2026-12-31T23:59:58.123Z", "2026-02-30T00:00:00.000Z")),
         R"(sesiones[0]: "ultimaActividad" is not an instant)"},
        {"a count that is not whole",
         conSesion(cambiar(sesion, R"("conteoPrompts":3)", R"("conteoPrompts":2.5)")),
         R"(sesiones[0]: "conteoPrompts" is not a whole number)"},
        {"a negative count",
         conSesion(cambiar(sesion, R"("conteoPrompts":3)", R"("conteoPrompts":-1)")),
         R"(sesiones[0]: "conteoPrompts" is not a whole number)"},
        {"a pid beyond 32 bits", conSesion(cambiar(sesion, R"("pid":77)", R"("pid":4294967296)")),
         R"(sesiones[0]: typeMismatch "pid")"},
        {"a second session that is wrong",
         conSesion(sesion + "," + cambiar(sesion, R"("kind":"claude")", R"("kind":"codex")")),
         R"(sesiones[1]: "kind" has the unknown value "codex")"},
        {"an error without its message", conSesion(sesion, R"([{"fuente":"history"}])"),
         R"(errores[0]: keyNotFound "mensaje")"},
        {"invalid UTF-8", conSesion(cambiar(sesion, R"("titulo":"t")", "\"titulo\":\"\xff\"")),
         "invalid JSON"},
    };
    for (const auto& c : casos) {
        const auto r = leerListado(c.json, "m");
        ASSERT_FALSE(r.has_value()) << c.nombre;
        // Only the beginning is compared, which leaves the JSON library free to word the rest of
        // its message.
        EXPECT_TRUE(r.error().starts_with(c.error)) << c.nombre << ": " << r.error();
    }
    // One byte over the limit. Blanks alone are invalid JSON too, so getting the size message
    // shows that the length is checked before parsing.
    EXPECT_EQ(leerListado(std::string(maximoDeRespuesta + 1, ' '), "m").error(),
              "more than 32 MiB");
}

TEST(Destinos, WhatSshTakesAsADestination) {
    struct Caso {
        std::string destino;
        std::optional<std::string> motivo;
    };
    // Where two reasons apply, the expected one fixes the order of the checks: a leading '-' with
    // a space inside is reported as white space. Tab and newline count as control characters, not
    // as white space. The literals are split before "b" because a hex escape would otherwise
    // swallow that letter as one more digit.
    const Caso casos[] = {
        {"devbox", std::nullopt},
        {"dev@10.0.0.2", std::nullopt},
        {"ssh://dev@box:2222", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
        {"", "the machine's name is empty"},
        {"-oProxyCommand=touch /tmp/x", "the machine's name holds white space"},
        {"-oProxyCommand=x",
         "the machine's name begins with '-', which ssh would take as an option"},
        {"a\tb", "the machine's name holds a control character"},
        {"box\n", "the machine's name holds a control character"},
        {"a\xc2\xa0"
         "b",
         "the machine's name holds white space"},
        {"a\xe2\x80\xae"
         "b",
         "the machine's name holds a control character"},
        {"\xff", "the machine's name is not valid UTF-8"},
        {std::string(600, 'a'), "the machine's name is longer than 512 bytes"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(motivoContraDestino(c.destino), c.motivo) << c.destino;
    }
}

TEST(Destinos, TheHostsOfAnSshConfigurationThatNameOneMachine) {
    // Keywords match in any case and may be followed by '=', a comment or a carriage return.
    // Patterns with '*', '?' or '!' name no single machine and are left out, quotes are removed,
    // and devbox, given twice, is listed once. Hostname must not be taken for Host.
    const std::string config = "Host *\n  User me\n"
                               "Host devbox devbox.lan # two names\n  HostName 10.0.0.2\n"
                               "  host=build\n"
                               "Host *.corp !bad web? \"quoted\"\n"
                               "Match host x\n"
                               "HOST devbox\tgpu\r\n"
                               "Hostname notahost\n";
    EXPECT_EQ(hostsDeConfiguracion(config),
              (std::vector<std::string>{"devbox", "devbox.lan", "build", "quoted", "gpu"}));
}

TEST(LineaDeSsh, ListingAndResumingAreFixedWords) {
    // BatchMode makes ssh fail instead of asking for a password nobody could type, and "--" ends
    // the options, so the destination cannot be read as one.
    EXPECT_EQ(argumentosDeListado("dev@box"),
              (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "--",
                                        "dev@box", "tessary-cli", "list", "--json"}));
    // Resuming is a line for a terminal, so it asks for one with -t and leaves BatchMode out: here
    // the user can answer ssh.
    EXPECT_EQ(lineaDeReanudacion("dev@box", "3f2a-b_c.d"),
              "ssh -t -- dev@box tessary-cli resume 3f2a-b_c.d");
    struct Caso {
        std::string destino, id, error;
    };
    // The line is read by a shell, so a name or id with other characters is refused rather than
    // quoted. A '-' is fine inside an id but not at its start, and an empty id would leave resume
    // without its argument.
    const Caso casos[] = {
        {"box;rm", "a", "the machine box;rm is named with characters other than"},
        {"$(x)", "a", "the machine $(x) is named with characters other than"},
        {"-oX", "a", "the machine's name begins with '-'"},
        {"box", "a;b", "the session a;b on box has an id with characters other than"},
        {"box", "-r", "the session -r on box has an id"},
        {"box", "", "the session  on box has an id"},
    };
    for (const auto& c : casos) {
        const auto r = lineaDeReanudacion(c.destino, c.id);
        ASSERT_FALSE(r.has_value()) << c.destino << " " << c.id;
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
}

} // namespace
} // namespace tessary::remoto
