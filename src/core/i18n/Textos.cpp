/*
 * Holds the wording shown to the user in English and Spanish. The constructor fills in the fixed
 * labels for one language, while the other methods build a sentence per call around the values
 * they are given, choosing the language by `idioma`. Phrases that depend on the platform are
 * picked at compile time and used by both. Values are inserted as received, neither escaped nor
 * shortened, except in enPalabrasDelUsuario, which rewrites the message itself.
 */
#include "core/i18n/Textos.hpp"

#include <charconv>
#include <cstring>

namespace tessary {

namespace {

// Joins the pieces in order into a string of its own. The pieces are only views, so whatever they
// point to has to live until this returns; temporaries made in the call's argument list do.
std::string unir(std::initializer_list<std::string_view> piezas) {
    std::string r;
    for (std::string_view p : piezas) {
        r += p;
    }
    return r;
}

// The command key and the places are macOS things; Linux names its own.
#ifdef __APPLE__
#define TESSARY_TECLA "\u2318"
// A clause, not a sentence: variasTerminales puts it after "and" and adds the period, so it starts
// in lower case and has no full stop. Its Spanish twin and the Linux pair follow the same rule.
constexpr std::string_view sinManejadorEn =
    "the system has none registered as the handler for shell scripts";
constexpr std::string_view sinManejadorEs =
    "el sistema no tiene ninguna registrada para los guiones de shell";
// Goes straight after "on" in sinEstadoDeClaude, and the Spanish one after "en", so each brings
// its own determiner.
constexpr std::string_view dondeEn = "this Mac";
constexpr std::string_view dondeEs = "esta Mac";
constexpr std::string_view sinCompatibleEn = "No supported terminal was found on this Mac.";
constexpr std::string_view sinCompatibleEs =
    "No se encontr\u00F3 ninguna terminal compatible en esta Mac.";
// A full sentence with its own period, because noSePudoCambiarArranque ends with it.
constexpr std::string_view porQueArranqueEn =
    "Usually because Tessary.app is not in /Applications.";
constexpr std::string_view porQueArranqueEs =
    "Suele ser porque Tessary.app no est\u00E1 en /Applications.";
#else
// A macro rather than a constant, because the compiler joins only adjacent literals: "Settings ("
// TESSARY_TECLA ",)" becomes "Settings (Ctrl+,)" here and shows the command sign on macOS.
#define TESSARY_TECLA "Ctrl+"
constexpr std::string_view sinManejadorEn = "the desktop names none of them as its terminal";
constexpr std::string_view sinManejadorEs = "el escritorio no nombra ninguna como su terminal";
constexpr std::string_view dondeEn = "this computer";
constexpr std::string_view dondeEs = "esta computadora";
constexpr std::string_view sinCompatibleEn = "No supported terminal was found on this computer.";
constexpr std::string_view sinCompatibleEs =
    "No se encontr\u00F3 ninguna terminal compatible en esta computadora.";
constexpr std::string_view porQueArranqueEn =
    "Usually because ~/.config/autostart cannot be written.";
constexpr std::string_view porQueArranqueEs =
    "Suele ser porque no se puede escribir en ~/.config/autostart.";
#endif

} // namespace

// Every label is set here for one language; showing another language takes another object built
// with it.
Textos::Textos(Idioma i) : idioma(i) {
    const bool es = i == Idioma::es;
    // English comes first and Spanish second. Both have the same type, so a swapped pair compiles
    // and shows up only on screen. The views it returns refer to literals and constants that last
    // as long as the process.
    const auto elegir = [es](std::string_view en, std::string_view espanol) {
        return es ? espanol : en;
    };
    ayudaAjustes = elegir("Settings (" TESSARY_TECLA ",)", "Ajustes (" TESSARY_TECLA ",)");
    buscandoSesiones = elegir("looking for sessions\u2026", "buscando sesiones\u2026");
    sinSesiones = elegir("no sessions", "sin sesiones");
    sinCoincidencias = elegir("no matches", "sin coincidencias");
    atajoMover = elegir("move", "mover");
    atajoAbrir = elegir("open", "abrir");
    atajoRefrescar = elegir("refresh", "refrescar");
    ajustes = elegir("Settings", "Ajustes");
    salir = elegir("Quit", "Salir");
    prompts = elegir("prompts", "prompts");
    tituloDerivado =
        elegir("Title derived from the first prompt: this session has no ai-title.",
               "T\u00EDtulo derivado del primer prompt: esta sesi\u00F3n no tiene ai-title.");
    procesando = elegir("working", "procesando");
    activa = elegir("active", "activa");
    enUnPromptAnterior = elegir("in an earlier prompt:", "en un prompt anterior:");
    coincideEn = elegir("matches in", "coincide en");
    enElTitulo = elegir("the title", "el t\u00EDtulo");
    enElDirectorio = elegir("the directory", "el directorio");
    enElUltimoPrompt = elegir("the last prompt", "el \u00FAltimo prompt");
    enElId = elegir("the id", "el id");
    teNecesita = elegir("needs you", "te necesita");
    esperaExplicada = elegir("Claude Code is waiting for your answer or permission.",
                             "Claude Code espera tu respuesta o tu permiso.");
    ahora = elegir("now", "ahora");
    sinTerminal = elegir("no terminal", "sin terminal");
    // The leading space belongs to the text, so this label and the next can follow a name with
    // nothing added between them.
    delSistema = elegir(" (the system's)", " (del sistema)");
    laUnica = elegir(" (the only one)", " (la \u00FAnica)");
    menuAjustes = elegir("Settings\u2026", "Ajustes\u2026");
    menuSalirDeTessary = elegir("Quit Tessary", "Salir de Tessary");
    seccionInicio = elegir("STARTUP", "INICIO");
    seccionIdioma = elegir("LANGUAGE", "IDIOMA");
    seccionGeneral = elegir("General", "General");
    seccionTerminal = elegir("Terminal", "Terminal");
    seccionMaquinas = elegir("Machines", "M\u00E1quinas");
    seccionAcercaDe = elegir("About", "Acerca de");
    nombreDelCampo = elegir("Search sessions", "Buscar sesiones");
    nombreDeLaLista = elegir("Sessions", "Sesiones");
    // Not translated yet: the band is named in English in both languages.
    nombreDeLosAvisos = "Notices";
    nombreDeTodosLosAvisos = "All notices";
    // Chosen twice: the platform was settled at compile time, the language is settled here.
    sinTerminalCompatible = elegir(sinCompatibleEn, sinCompatibleEs);
    noPuedeEnfocar = elegir("cannot focus", "no puede enfocar");
    laQueDecidaTessary = elegir("Whichever Tessary picks", "La que decida Tessary");
    abrirAlIniciarSesion = elegir("Open Tessary at login", "Abrir Tessary al iniciar sesi\u00F3n");
    sinEmpaquetar = elegir("unpackaged", "sin empaquetar");
    // The key's name and the "C" after it are separate literals that join into "Ctrl+C" on Linux.
    // The key must match the one that vivaSinEnfoque names for the same copy.
    vivaSinTty = elegir("The session is alive but has no controlling terminal; there is nowhere to "
                        "focus. " TESSARY_TECLA "C copies its id.",
                        "La sesi\u00F3n est\u00E1 viva pero sin terminal de control; no hay a "
                        "d\u00F3nde enfocar. " TESSARY_TECLA "C copia su id.");
    sinSalida = elegir("(no output)", "(sin salida)");
    seccionAvisos = elegir("NOTIFICATIONS", "AVISOS");
    avisarEspera = elegir("Tell me when a session needs me",
                          "Av\u00EDsame cuando una sesi\u00F3n me necesite");
    maquinasExplicadas =
        elegir("The sessions of these machines are listed too, through your ssh. Each needs "
               "tessary-cli installed and a login that asks for no password.",
               "Tambi\u00E9n se listan las sesiones de estas m\u00E1quinas, a trav\u00E9s de "
               "tu ssh. Cada una necesita tessary-cli instalado y un acceso que no pida "
               "contrase\u00F1a.");
    sinMaquinas = elegir("No other machine yet.", "Todav\u00EDa ninguna otra m\u00E1quina.");
    nuevaMaquina =
        elegir("user@host or a Host of ~/.ssh/config", "usuario@host o un Host de ~/.ssh/config");
    anadirMaquina = elegir("Add", "A\u00F1adir");
    quitarMaquina = elegir("Remove", "Quitar");
    deLaConfiguracionDeSsh = elegir("FROM ~/.ssh/config", "DE ~/.ssh/config");
}

// The detail closes the message as it came: it is not translated and no period is added, so any
// final punctuation has to come with it. The other "could not" texts that end in a colon and `d`
// work the same way.
std::string Textos::noSePudoResolverLaTerminal(std::string_view d) const {
    return unir({idioma == Idioma::es ? "No se pudo resolver la terminal: "
                                      : "Could not resolve the terminal: ",
                 d});
}

// `y` fills the first gap and `n` the second in both languages: "The session is alive on A and B
// cannot bring its window to the front." Both are views, so swapped arguments would compile.
std::string Textos::vivaSinEnfoque(std::string_view y, std::string_view n) const {
    if (idioma == Idioma::es) {
        return unir({"La sesi\u00F3n est\u00E1 viva en ", y, " y ", n,
                     " no puede traer su ventana al frente. " TESSARY_TECLA "C copia su id."});
    }
    return unir({"The session is alive on ", y, " and ", n,
                 " cannot bring its window to the front. " TESSARY_TECLA "C copies its id."});
}

std::string Textos::noSePudoAbrir(std::string_view d) const {
    return unir({idioma == Idioma::es ? "No se pudo abrir la sesi\u00F3n: "
                                      : "Could not open the session: ",
                 d});
}

// With "ssh", 255 and "no route" it gives "ssh exited with code 255: no route". An empty `s` would
// leave the text ending in a colon and a space.
std::string Textos::comandoFallo(std::string_view e, std::int32_t codigo,
                                 std::string_view s) const {
    char cifras[16];
    // The longest value, -2147483648, takes 11 characters, so 16 always suffice and the error code
    // needs no check. to_chars writes no terminating NUL, which is why the digits are passed on
    // with their length.
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, codigo).ptr;
    return unir({e, idioma == Idioma::es ? " sali\u00F3 con c\u00F3digo " : " exited with code ",
                 std::string_view(cifras, static_cast<std::size_t>(fin - cifras)), ": ", s});
}

// Signal 9 reads "was killed by signal 9 (SIGKILL)" with glibc and "was killed by signal 9"
// elsewhere.
std::string Textos::comandoMatado(std::string_view e, std::int32_t senal,
                                  std::string_view s) const {
    char cifras[16];
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, senal).ptr;
    std::string nombre;
#ifdef __GLIBC__
    // glibc gives the name without its prefix, "KILL" for 9, and null for a number it does not
    // know. `nombre` then stays empty; since it carries its own leading space, no gap is left
    // before the colon.
    if (const char* abreviado = ::sigabbrev_np(senal)) {
        nombre = std::string(" (SIG") + abreviado + ")";
    }
#endif
    return unir(
        {e, idioma == Idioma::es ? " fue terminado por la se\u00F1al " : " was killed by signal ",
         std::string_view(cifras, static_cast<std::size_t>(fin - cifras)), nombre, ": ", s});
}

std::string Textos::noSePudoLanzar(std::string_view e, std::string_view d) const {
    return unir({idioma == Idioma::es ? "No se pudo lanzar " : "Could not launch ", e, ": ", d});
}

// With "xterm" this gives "today: xterm, the system's": a fragment without a final period, like
// hoyLaUnica.
std::string Textos::hoyLaDelSistema(std::string_view n) const {
    if (idioma == Idioma::es) {
        return unir({"hoy: ", n, ", la del sistema"});
    }
    return unir({"today: ", n, ", the system's"});
}

std::string Textos::hoyLaUnica(std::string_view n) const {
    if (idioma == Idioma::es) {
        return unir({"hoy: ", n, ", la \u00FAnica"});
    }
    return unir({"today: ", n, ", the only one"});
}

// A period and the usual cause follow `d`, so a detail that already ends in a period would show
// two.
std::string Textos::noSePudoCambiarArranque(std::string_view d) const {
    if (idioma == Idioma::es) {
        return unir(
            {"No se pudo cambiar el arranque autom\u00E1tico: ", d, ". ", porQueArranqueEs});
    }
    return unir({"Could not change the launch-at-login setting: ", d, ". ", porQueArranqueEn});
}

std::string Textos::noSePudoGuardarLaTerminal(std::string_view d) const {
    return unir({idioma == Idioma::es ? "No se pudo guardar la terminal elegida: "
                                      : "Could not save the chosen terminal: ",
                 d});
}

std::string Textos::noSePudoGuardarElAjuste(std::string_view d) const {
    return unir(
        {idioma == Idioma::es ? "No se pudo guardar el ajuste: " : "Could not save the setting: ",
         d});
}

// `conocidas` is a list already joined into one text, placed inside parentheses; its separators
// are the caller's choice.
std::string Textos::ningunaTerminalInstalada(std::string_view conocidas) const {
    if (idioma == Idioma::es) {
        return unir({"Tessary no encontr\u00F3 ninguna terminal conocida instalada (busca ",
                     conocidas, "). Sin una terminal no hay d\u00F3nde abrir la sesi\u00F3n."});
    }
    return unir({"Tessary found no known terminal installed (it looks for ", conocidas,
                 "). Without a terminal there is nowhere to open the session."});
}

// `eleccion` comes first and `instaladas` second. The period is added here, so the list should not
// bring one.
std::string Textos::terminalElegidaNoInstalada(std::string_view eleccion,
                                               std::string_view instaladas) const {
    if (idioma == Idioma::es) {
        return unir({"La terminal elegida (", eleccion,
                     ") no est\u00E1 instalada. Instaladas: ", instaladas, "."});
    }
    return unir(
        {"The chosen terminal (", eleccion, ") is not installed. Installed: ", instaladas, "."});
}

// `comando` ends the message with no period after it, so the command can be copied as it stands.
std::string Textos::variasTerminales(std::string_view instaladas, std::string_view comando) const {
    if (idioma == Idioma::es) {
        return unir({"Hay varias terminales instaladas (", instaladas, ") y ", sinManejadorEs,
                     ". Elige una: ", comando});
    }
    return unir({"Several terminals are installed (", instaladas, ") and ", sinManejadorEn,
                 ". Pick one: ", comando});
}

// Replaces the decoder's code words with plain ones and returns any other message unchanged.
// "a.json: typeMismatch pid: expected a number, found a string" becomes "a.json: wrong type of
// pid: expected a number, found a string"; in Spanish the expected and found parts are translated
// too. Only the first keyNotFound and the first typeMismatch are replaced.
std::string Textos::enPalabrasDelUsuario(std::string_view problema) const {
    const bool es = idioma == Idioma::es;
    std::string r(problema);
    // Replaces every `de` from `desde` onward. Each search resumes after the text just inserted,
    // so a replacement is not examined again and the loop ends even if `a` contained `de`.
    const auto cambiarDesde = [&r](std::size_t desde, std::string_view de, std::string_view a) {
        for (std::size_t i = r.find(de, desde); i != std::string::npos;
             i = r.find(de, i + a.size())) {
            r.replace(i, de.size(), a);
        }
    };
    // 12 is the length of "keyNotFound " with its space. The space is part of the search, so the
    // word without one after it is left alone.
    if (const std::size_t clave = r.find("keyNotFound "); clave != std::string::npos) {
        r.replace(clave, 12, es ? "falta la clave " : "missing key ");
    }
    // Searched for after the replacement above, which changes the length of the text: a position
    // taken earlier could be off by a few characters.
    const std::size_t tipo = r.find("typeMismatch");
    if (tipo == std::string::npos) {
        return r;
    }
    // 13 counts the space after the 12 letters of "typeMismatch". When the message ends right at
    // the word, compare sees a shorter piece and gives false, so no dangling "of" is written.
    const bool conClave = r.compare(tipo, 13, "typeMismatch ") == 0;
    r.replace(tipo, conClave ? 13 : 12,
              es ? (conClave ? "tipo equivocado de " : "tipo equivocado")
                 : (conClave ? "wrong type of " : "wrong type"));
    // English needs nothing more, as the decoder's own phrases are already English.
    if (es) {
        // The decoder's words only, after it: paths and texts before it stay.
        static constexpr std::pair<std::string_view, std::string_view> palabras[] = {
            {": expected ", ": se esperaba "},
            {", found ", ", se encontr\u00F3 "},
            {"a signed 32-bit integer", "un entero de 32 bits con signo"},
            {"an array", "una lista"},
            {"an object", "un objeto"},
            {"a number", "un n\u00FAmero"},
            {"a string", "un texto"},
            {"a boolean", "un booleano"},
            {"a value", "un valor"},
        };
        // `tipo` stays a valid start through all these passes, because each replacement happens at
        // or after it.
        for (const auto& [de, a] : palabras) {
            cambiarDesde(tipo, de, a);
        }
    }
    return r;
}

// Starts in lower case and has no final period, so it can follow a prefix ending in a colon, such
// as the one noSePudoAbrir writes. The flag separates a path that exists as something else from
// one that is gone.
std::string Textos::directorioQueFalta(std::string_view cwd, bool noEsDirectorio) const {
    if (idioma == Idioma::es) {
        return unir({"el directorio ", cwd,
                     noEsDirectorio ? " ya no es un directorio" : " ya no existe",
                     "; la sesi\u00F3n no se puede reanudar desde all\u00ED"});
    }
    return unir({"the directory ", cwd,
                 noEsDirectorio ? " is not a directory any more" : " no longer exists",
                 "; the session cannot be resumed from there"});
}

// `raiz` is the path reported as missing and `programa` the word the user is told to run; both
// appear exactly as given.
std::string Textos::sinEstadoDeClaude(std::string_view raiz, std::string_view programa) const {
    if (idioma == Idioma::es) {
        return unir({"Todav\u00EDa no hay sesiones de Claude Code en ", dondeEs, ": ", raiz,
                     " no existe. Ejecuta ", programa,
                     " una vez en una terminal y Tessary mostrar\u00E1 sus sesiones aqu\u00ED."});
    }
    return unir({"No Claude Code sessions on ", dondeEn, " yet: ", raiz, " does not exist. Run ",
                 programa, " once in a terminal and Tessary will list its sessions here."});
}

std::string Textos::conteoDePrompts(std::int64_t n) const {
    // The same loanword in both languages; only one takes the singular.
    char cifras[24];
    // A 64-bit value needs at most 20 characters with its sign, so 24 cannot overflow. Zero takes
    // the plural: "0 prompts".
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, n).ptr;
    return unir({std::string_view(cifras, static_cast<std::size_t>(fin - cifras)),
                 n == 1 ? " prompt" : " prompts"});
}

std::string Textos::copiado(std::string_view identificador) const {
    return unir({idioma == Idioma::es ? "Copiado: " : "Copied: ", identificador});
}

std::string Textos::noSePudoAbrirEnNavegador(std::string_view d) const {
    if (idioma == Idioma::es) {
        return unir({"No se pudo abrir ", d,
                     " en un navegador: el escritorio no tiene ninguno para ella."});
    }
    return unir({"Could not open ", d, " in a web browser: the desktop has no browser for it."});
}

// The consequence comes before the cause: `d` is placed last, after the colon, so a long system
// message does not hide what will happen at the next start.
std::string Textos::idiomaSinGuardar(std::string_view d) const {
    if (idioma == Idioma::es) {
        return unir({"No se pudo guardar el idioma, que volver\u00E1 al anterior al abrir Tessary "
                     "de nuevo: ",
                     d});
    }
    return unir({"The language could not be saved, and the next start will be back to the old "
                 "one: ",
                 d});
}

std::string Textos::yMas(long long cuantas) const {
    const std::string n = std::to_string(cuantas);
    return idioma == Idioma::es ? unir({"\u2026 y ", n, " m\u00E1s"})
                                : unir({"\u2026 and ", n, " more"});
}

// The title opens the sentence in both languages and is neither quoted nor cut; an empty one would
// leave the text starting with a space.
std::string Textos::necesitaTitulo(std::string_view titulo) const {
    return unir({titulo, idioma == Idioma::es ? " te necesita" : " needs you"});
}

std::string Textos::yOtrasMas(std::size_t cuantas) const {
    const std::string n = std::to_string(cuantas);
    return unir(
        {idioma == Idioma::es ? "y " : "and ", n, idioma == Idioma::es ? " m\u00E1s" : " more"});
}

} // namespace tessary
