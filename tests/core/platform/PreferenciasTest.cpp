/*
 * Checks the preference stores: a contract shared by the in-memory and file versions, then what is
 * particular to the JSON file. Reads go to the file each time, and an absent or unusable file
 * reads as empty. A write has to keep members it does not understand, set a corrupt file aside,
 * follow links, replace the file atomically and hold off other writers. The helpers write, read
 * and decode the file without going through the store, so that its results are judged
 * independently.
 */
#include "core/platform/Preferencias.hpp"

#include "core/json/Json.hpp"

#include "support/Temporal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary::json {
// Readable failure messages.
void PrintTo(const Crudo& crudo, std::ostream* os) {
    *os << "Crudo(" << crudo.json << ")";
}
} // namespace tessary::json

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Miembros = std::vector<std::pair<std::string, json::ValorLibre>>;

using prueba::DirectorioTemporal;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. Binary mode keeps them exactly as given.
void guardar(const fs::path& ruta, std::string_view texto) {
    std::ofstream(ruta, std::ios::binary) << texto;
}

std::string contenido(const fs::path& ruta) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

// Decodes the file apart from the store under test and keeps the members in file order. Gives none
// when the text is not a valid JSON object.
std::optional<Miembros> miembrosDe(const fs::path& ruta) {
    json::Decodificador decodificador;
    auto r = decodificador.miembros(contenido(ruta));
    return r ? std::optional(std::move(*r)) : std::nullopt;
}

// Lists the copies of corrupt files that a write has set aside in this directory, sorted because
// directory iteration has no set order.
std::vector<fs::path> apartados(const fs::path& dir) {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with("preferencias.json.corrupt-")) {
            r.push_back(e.path());
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

// The same contract for every store.
enum class Tipo { enMemoria, enArchivo };
// The text also becomes part of the test names through the generator below, so it may hold only
// letters, digits and underscores.
void PrintTo(Tipo tipo, std::ostream* os) {
    *os << (tipo == Tipo::enMemoria ? "EnMemoria" : "EnArchivo");
}

// GoogleTest builds a new fixture for each test, so each run starts with its own temporary
// directory.
class ContratoDelAlmacen : public testing::TestWithParam<Tipo> {
protected:
    std::unique_ptr<AlmacenDePreferencias> crear() const {
        if (GetParam() == Tipo::enMemoria) {
            return std::make_unique<PreferenciasEnMemoria>();
        }
        // The tessary directory does not exist yet, so the first write of the file version must
        // create it.
        return std::make_unique<PreferenciasEnArchivo>(tmp.ruta() / "tessary" /
                                                       "preferencias.json");
    }
    DirectorioTemporal tmp;
};

TEST_P(ContratoDelAlmacen, KeepsTypesAndDeletes) {
    auto almacen = crear();
    EXPECT_EQ(almacen->leer(claveIdioma), std::nullopt);
    EXPECT_EQ(almacen->texto(claveIdioma), std::nullopt);
    // booleano() gives false for a missing key, so it cannot tell that apart from a stored false;
    // leer() can.
    EXPECT_FALSE(almacen->booleano("bandera"));

    // Covers what JSON must escape, a quote, a backslash and control characters, together with a
    // character outside ASCII.
    const std::string raro = "a \"b\"\\ \n\t ñ \x01";
    ASSERT_TRUE(almacen->escribir(claveIdioma, std::string("es")));
    ASSERT_TRUE(almacen->escribir("comoTexto", std::string("true")));
    ASSERT_TRUE(almacen->escribir("bandera", true));
    ASSERT_TRUE(almacen->escribir("apagada", false));
    ASSERT_TRUE(almacen->escribir("raro", raro));

    EXPECT_EQ(almacen->leer(claveIdioma), ValorDePreferencia(std::string("es")));
    EXPECT_EQ(almacen->leer("comoTexto"), ValorDePreferencia(std::string("true")));
    // The string "true" is not converted: booleano() accepts only a stored boolean, just as
    // texto() accepts only a stored string.
    EXPECT_FALSE(almacen->booleano("comoTexto"));
    EXPECT_EQ(almacen->leer("bandera"), ValorDePreferencia(true));
    EXPECT_EQ(almacen->texto("bandera"), std::nullopt);
    EXPECT_TRUE(almacen->booleano("bandera"));
    EXPECT_EQ(almacen->leer("apagada"), ValorDePreferencia(false));
    EXPECT_EQ(almacen->texto("raro"), raro);

    // A key can change kind.
    ASSERT_TRUE(almacen->escribir("bandera", std::string("no")));
    EXPECT_EQ(almacen->texto("bandera"), "no");
    EXPECT_FALSE(almacen->booleano("bandera"));

    ASSERT_TRUE(almacen->borrar(claveIdioma));
    // Deleting a key that is not there succeeds.
    ASSERT_TRUE(almacen->borrar("nunca-estuvo"));
    EXPECT_EQ(almacen->leer(claveIdioma), std::nullopt);
    EXPECT_EQ(almacen->texto("comoTexto"), "true");
}

// Runs the contract once for each kind of store; the last argument names the runs EnMemoria and
// EnArchivo instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Almacenes, ContratoDelAlmacen,
                         testing::Values(Tipo::enMemoria, Tipo::enArchivo),
                         [](const auto& info) { return testing::PrintToString(info.param); });

TEST(PreferenciasEnArchivo, AnotherInstanceSeesEveryChangeWithoutACache) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    PreferenciasEnArchivo cli(archivo);
    PreferenciasEnArchivo gui(archivo);
    // Reads before the file exists, so an instance that remembered the absence would fail the next
    // check.
    EXPECT_EQ(gui.texto(claveTerminalElegida), std::nullopt);
    ASSERT_TRUE(cli.escribir(claveTerminalElegida, std::string("kitty")));
    EXPECT_EQ(gui.texto(claveTerminalElegida), "kitty");
    ASSERT_TRUE(gui.escribir(claveTerminalElegida, std::string("alacritty")));
    ASSERT_TRUE(gui.escribir(claveIdioma, std::string("en")));
    EXPECT_EQ(cli.texto(claveTerminalElegida), "alacritty");
    // Deletes through the instance that did not write the key, so deletion too has to work from
    // the file's current contents.
    ASSERT_TRUE(cli.borrar(claveIdioma));
    EXPECT_EQ(gui.texto(claveIdioma), std::nullopt);
}

TEST(PreferenciasEnArchivo, WithoutFileOrDirectoryIsEmptyAndReadingCreatesNothing) {
    DirectorioTemporal tmp;
    // Two missing levels: a read that prepared its directory would leave config behind.
    const fs::path dir = tmp.ruta() / "config" / "tessary";
    PreferenciasEnArchivo almacen(dir / "preferencias.json");
    EXPECT_EQ(almacen.leer(claveIdioma), std::nullopt);
    EXPECT_FALSE(almacen.booleano("x"));
    EXPECT_FALSE(fs::exists(tmp.ruta() / "config"));
    // Removing from an empty store has nothing to write.
    ASSERT_TRUE(almacen.borrar(claveIdioma));
    // Only the file is checked; whether deleting may create the directory is left open.
    EXPECT_FALSE(fs::exists(dir / "preferencias.json"));
}

TEST(PreferenciasEnArchivo, CreatesTheDirectoriesAndTheFileForItsUserOnly) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "a" / "b" / "preferencias.json";
    PreferenciasEnArchivo almacen(archivo);
    ASSERT_TRUE(almacen.escribir(claveIdioma, std::string("es")));
    // Both created levels are checked, not just the innermost: directories need 0700 and the file
    // 0600.
    for (const fs::path& p : {tmp.ruta() / "a", tmp.ruta() / "a" / "b", archivo}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, p == archivo ? 0600u : 0700u) << p;
    }
    auto miembros = miembrosDe(archivo);
    ASSERT_TRUE(miembros);
    EXPECT_EQ(*miembros, (Miembros{{"tessary.idioma", std::string("es")}}));
}

TEST(PreferenciasEnArchivo, ACorruptFileIsMovedAsideIntactAndWritingStartsAfresh) {
    // None of these is exactly one valid JSON object: there are other top-level values, a byte
    // order mark, text after the object, invalid UTF-8, an empty file and malformed numbers.
    // Several hold a readable tessary.idioma, and that must not be salvaged.
    const std::vector<std::string> corruptos = {
        "{not json",
        "[1, 2]",
        "\"tessary.idioma\"",
        "\xEF\xBB\xBF{\"tessary.idioma\": \"es\"}",
        "{\"tessary.idioma\": \"es\"} basura",
        "{\"tessary.idioma\": \"es\"}{}",
        "{\"tessary.idioma\": \"\xff\"}",
        "",
        // Not numbers, whatever their size.
        "{\"n\": 01}",
        "{\"n\": 1.}",
        "{\"n\": .5}",
        "{\"n\": +1}",
        "{\"n\": 1e}",
        "{\"n\": -}",
        "{\"n\": 1 2}",
        "{\"n\": [1, 2-3]}",
        "{\"n\": 0x10}",
    };
    for (const auto& texto : corruptos) {
        // The write must detect the damage by itself, so it is tried both with and without a read
        // before it.
        for (bool leerPrimero : {true, false}) {
            SCOPED_TRACE(testing::Message() << "texto " << testing::PrintToString(texto)
                                            << (leerPrimero ? ", read first" : ", write first"));
            DirectorioTemporal tmp;
            const fs::path archivo = tmp.ruta() / "preferencias.json";
            guardar(archivo, texto);
            PreferenciasEnArchivo almacen(archivo);
            if (leerPrimero) {
                // A read finds nothing and moves nothing.
                EXPECT_EQ(almacen.leer(claveIdioma), std::nullopt);
                EXPECT_EQ(contenido(archivo), texto);
                EXPECT_TRUE(apartados(tmp.ruta()).empty());
            }
            ASSERT_TRUE(almacen.escribir("nueva", true));

            auto lista = apartados(tmp.ruta());
            ASSERT_EQ(lista.size(), 1u);
            // The copy set aside must hold the original bytes, including those that are not valid
            // text.
            EXPECT_EQ(contenido(lista[0]), texto);
            auto miembros = miembrosDe(archivo);
            ASSERT_TRUE(miembros);
            // The new file holds the written key alone; nothing is carried over from the corrupt
            // text.
            EXPECT_EQ(*miembros, (Miembros{{"nueva", true}}));
        }
    }
}

TEST(PreferenciasEnArchivo, TheNameSetAsideCarriesTheUtcTimeAndSparesAnEarlierOne) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    PreferenciasEnArchivo almacen(archivo);
    // The three writes will usually fall within one second and so share a time stamp. Unless a
    // suffix told the names apart, a later copy would replace an earlier one.
    for (const char* texto : {"uno", "dos", "tres"}) {
        guardar(archivo, texto);
        ASSERT_TRUE(almacen.escribir("x", true));
    }

    std::vector<std::string> textos;
    for (const auto& p : apartados(tmp.ruta())) {
        textos.push_back(contenido(p));
        // preferencias.json.corrupt-YYYYMMDDTHHMMSSZ, then maybe -N
        const std::string sufijo = p.filename().string().substr(26);
        // The time stamp takes 16 characters: 8 for the date, T, 6 for the time and Z. The 26 cut
        // off before it is the length of "preferencias.json.corrupt-".
        ASSERT_GE(sufijo.size(), 16u) << p;
        std::tm tm{};
        // strptime returns the first character it did not use, or null on a mismatch, so what
        // follows must be the end or the dash of a counter.
        const char* fin = ::strptime(sufijo.c_str(), "%Y%m%dT%H%M%SZ", &tm);
        ASSERT_NE(fin, nullptr) << p;
        EXPECT_TRUE(*fin == '\0' || *fin == '-') << p;
    }
    // Names need not sort in the order of writing, so the contents are compared as a sorted list.
    std::sort(textos.begin(), textos.end());
    EXPECT_EQ(textos, (std::vector<std::string>{"dos", "tres", "uno"}));
}

TEST(PreferenciasEnArchivo, MembersItDoesNotUnderstandSurviveAWrite) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    guardar(archivo, R"({
        "numero": 42.5,
        "anidado": {"a": [1, 2, {"b": null}], "c": "d"},
        "nulo": null,
        "tessary.idioma": "es",
        "lista": []
    })");
    auto antes = miembrosDe(archivo);
    ASSERT_TRUE(antes);
    PreferenciasEnArchivo almacen(archivo);
    // Numbers and nested values are kept in the file but not handed out: leer() yields strings and
    // booleans.
    EXPECT_EQ(almacen.leer("numero"), std::nullopt);
    EXPECT_EQ(almacen.texto("anidado"), std::nullopt);

    ASSERT_TRUE(almacen.escribir(claveTerminalElegida, std::string("kitty")));
    ASSERT_TRUE(almacen.escribir(claveIdioma, std::string("en")));
    Miembros esperado = *antes;
    // An existing key keeps its place: tessary.idioma is the fourth member, index 3. A new key
    // goes to the end.
    esperado[3].second = std::string("en");
    esperado.emplace_back("tessary.terminalElegida", std::string("kitty"));
    EXPECT_EQ(miembrosDe(archivo), esperado);
    // A nested value is held as raw JSON with the white space between its tokens removed.
    EXPECT_EQ(std::get<json::Crudo>(esperado[1].second).json, R"({"a":[1,2,{"b":null}],"c":"d"})");
    EXPECT_TRUE(apartados(tmp.ruta()).empty());
}

// Numbers the decoder cannot hold are valid JSON all the same: the file is
// read, not taken for corrupt, and a write keeps every value as written.
TEST(PreferenciasEnArchivo, NumbersOfAnySizeStayAsWritten) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    // Passing through a double would change these: 1e400 overflows, 1.50 loses its zero and the
    // long integer loses digits.
    const std::string texto = R"({
        "grande": 123456789012345678901234567890,
        "enorme": 1e400,
        "decimal": 1.50,
        "negativo": -0,
        "tessary.idioma": "es",
        "anidado": {"n": [ 1.0E+2, -99999999999999999999 ], "s": "a 1 b"}
    })";
    guardar(archivo, texto);
    PreferenciasEnArchivo almacen(archivo);
    EXPECT_EQ(almacen.texto(claveIdioma), "es");
    // Reading must not rewrite the file, not even to normalise its layout.
    EXPECT_EQ(contenido(archivo), texto);
    ASSERT_TRUE(almacen.escribir(claveTerminalElegida, std::string("kitty")));
    EXPECT_TRUE(apartados(tmp.ruta()).empty());
    // Pins the whole layout: one member per line, two spaces of indent and a final newline. Inside
    // the nested value the spaces between tokens go, while 1.0E+2 and the spaces in "a 1 b" stay.
    EXPECT_EQ(contenido(archivo), R"({
  "grande": 123456789012345678901234567890,
  "enorme": 1e400,
  "decimal": 1.50,
  "negativo": -0,
  "tessary.idioma": "es",
  "anidado": {"n":[1.0E+2,-99999999999999999999],"s":"a 1 b"},
  "tessary.terminalElegida": "kitty"
}
)");
}

// A preferences file kept elsewhere behind a link (a dotfiles manager's) is
// written where it lives: the link stays a link, the file keeps its mode, and
// nothing is left behind in either directory.
TEST(PreferenciasEnArchivo, WritesThroughALinkAndKeepsTheMode) {
    struct Caso {
        std::string nombre;
        std::vector<std::pair<std::string, std::string>> enlaces; // link (in config) → its text
        std::string destino;                                      // the file, relative to the root
        std::optional<std::string> antes;                         // its contents; none: absent
        mode_t modo;                                              // its mode before
        // Equal to the mode before for a file that existed, even a corrupt one; 0600 for one that
        // the write creates.
        mode_t modoDespues;
    };
    const std::string valido = "{\"otra\": 1}";
    // The target is reached directly, through an absolute or a relative link, and through two
    // links in a row. A link may also point to a file that does not exist yet, in which case the
    // write creates the target.
    const std::vector<Caso> casos = {
        {"no link", {}, "config/preferencias.json", valido, 0644, 0644},
        {"absolute link",
         {{"preferencias.json", "ROOT/dotfiles/prefs.json"}},
         "dotfiles/prefs.json",
         valido,
         0640,
         0640},
        {"relative link",
         {{"preferencias.json", "../dotfiles/prefs.json"}},
         "dotfiles/prefs.json",
         valido,
         0604,
         0604},
        {"a link to a link",
         {{"preferencias.json", "otro"}, {"otro", "../dotfiles/prefs.json"}},
         "dotfiles/prefs.json",
         valido,
         0644,
         0644},
        {"a link to nothing yet",
         {{"preferencias.json", "../dotfiles/prefs.json"}},
         "dotfiles/prefs.json",
         std::nullopt,
         0,
         0600},
        {"a link to a corrupt file",
         {{"preferencias.json", "../dotfiles/prefs.json"}},
         "dotfiles/prefs.json",
         "{roto",
         0640,
         0640},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        DirectorioTemporal tmp;
        const fs::path config = tmp.ruta() / "config";
        fs::create_directories(config);
        fs::create_directories(tmp.ruta() / "dotfiles");
        const fs::path destino = tmp.ruta() / c.destino;
        if (c.antes) {
            guardar(destino, *c.antes);
            // Set explicitly, because the mode given at creation depends on the umask of whoever
            // runs the tests.
            ASSERT_EQ(::chmod(destino.c_str(), c.modo), 0);
        }
        std::vector<std::pair<fs::path, fs::path>> enlaces;
        // Taken by value, since the text is edited: ROOT stands for the temporary directory, which
        // is known only at run time.
        for (auto [enlace, texto] : c.enlaces) {
            if (texto.starts_with("ROOT")) {
                texto.replace(0, 4, tmp.ruta().string());
            }
            fs::create_symlink(texto, config / enlace);
            enlaces.emplace_back(config / enlace, texto);
        }
        PreferenciasEnArchivo almacen(config / "preferencias.json");
        const auto real = almacen.archivoReal();
        ASSERT_TRUE(real) << real.error();
        // weakly_canonical accepts a target that does not exist yet and also resolves links in the
        // path to the temporary directory.
        EXPECT_EQ(fs::weakly_canonical(*real), fs::weakly_canonical(destino));
        ASSERT_TRUE(almacen.escribir(claveIdioma, std::string("es")));
        EXPECT_EQ(almacen.texto(claveIdioma), "es");

        for (const auto& [enlace, texto] : enlaces) {
            // A rename onto the path as given would have turned the link into a regular file.
            ASSERT_TRUE(fs::is_symlink(enlace)) << enlace;
            EXPECT_EQ(fs::read_symlink(enlace), texto);
        }
        // symlink_status does not follow links, so this shows that the target itself is a plain
        // file.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(destino)));
        struct stat st {};
        ASSERT_EQ(::stat(destino.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.modoDespues);
        auto miembros = miembrosDe(destino);
        ASSERT_TRUE(miembros);
        // The new key is last in each case: after "otra" where the old file was valid, and alone
        // where it was absent or corrupt.
        EXPECT_EQ(miembros->back(),
                  (std::pair<std::string, json::ValorLibre>{"tessary.idioma", std::string("es")}));
        // The corrupt copy lies next to the file it was; no temporary file anywhere.
        std::vector<std::string> sueltos;
        for (const fs::path& dir : {config, tmp.ruta() / "dotfiles"}) {
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string n = e.path().filename().string();
                if (n.find(".tmp-") != std::string::npos) {
                    sueltos.push_back(n);
                }
                if (n.find(".corrupt-") != std::string::npos) {
                    EXPECT_EQ(dir, destino.parent_path());
                    EXPECT_EQ(contenido(e.path()), *c.antes);
                    sueltos.push_back("corrupt");
                }
            }
        }
        // Exactly one leftover is allowed, the copy of the corrupt file. In the row without an
        // earlier file the optional is empty and compares unequal.
        EXPECT_EQ(sueltos, c.antes == "{roto" ? std::vector<std::string>{"corrupt"}
                                              : std::vector<std::string>{});
    }
}

TEST(PreferenciasEnArchivo, WithRepeatedKeysTheLastCountsAndAWriteLeavesOne) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    guardar(archivo, R"({"k": "primera", "otra": 1, "k": "segunda"})");
    PreferenciasEnArchivo almacen(archivo);
    EXPECT_EQ(almacen.texto("k"), "segunda");
    ASSERT_TRUE(almacen.escribir("k", std::string("tercera")));
    // The new value takes the place of the first "k", ahead of "otra", and the second "k"
    // disappears.
    EXPECT_EQ(miembrosDe(archivo),
              (Miembros{{"k", std::string("tercera")}, {"otra", json::Crudo{"1"}}}));
}

// A reader never sees a partial or invalid file while another thread rewrites it.
TEST(PreferenciasEnArchivo, TheReplacementIsAtomic) {
    DirectorioTemporal tmp;
    const fs::path archivo = tmp.ruta() / "preferencias.json";
    PreferenciasEnArchivo escritor(archivo);
    // Long enough to differ plainly from the one-character value it alternates with, so a mixed or
    // cut read shows up as some other length.
    const std::string largo(20000, 'x');
    ASSERT_TRUE(escritor.escribir("relleno", largo));

    // Atomic because both threads use it. The count and the failures below are touched by the
    // reader alone until join(), so they need no lock.
    std::atomic<bool> terminado{false};
    int lecturas = 0;
    std::vector<std::string> fallos;
    std::thread lector([&] {
        PreferenciasEnArchivo almacen(archivo);
        json::Decodificador decodificador;
        // The second condition guarantees at least one read, even if the writer finishes before
        // this thread gets going.
        while (!terminado.load() || lecturas == 0) {
            // Checks the raw file as well as the store, because the store answers damage with "no
            // value" and would hide what was seen.
            std::string texto = contenido(archivo);
            auto miembros = decodificador.miembros(texto);
            if (!miembros || miembros->empty() || miembros->front().first != "relleno") {
                fallos.push_back(texto.substr(0, 80));
            }
            auto valor = almacen.texto("relleno");
            // Only the two written lengths, 1 and 20000, are valid; a missing value means that the
            // file was absent or unreadable for a moment.
            if (!valor || (valor->size() != 1 && valor->size() != largo.size())) {
                fallos.push_back("leer: " + valor.value_or("<none>").substr(0, 80));
            }
            ++lecturas;
        }
    });
    bool escrito = true;
    for (int i = 0; i < 300 && escrito; ++i) {
        escrito = escritor.escribir("relleno", i % 2 ? largo : std::string("y")).has_value();
    }
    // The thread is stopped and joined before any assertion, since leaving the test with it still
    // joinable would end the program.
    terminado = true;
    lector.join();
    ASSERT_TRUE(escrito);
    EXPECT_GT(lecturas, 0);
    EXPECT_TRUE(fallos.empty()) << fallos.size() << " bad reads, first: " << fallos.front();
    // Nothing was ever taken for corrupt, and no temporary file is left behind.
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(tmp.ruta())) {
        nombres.push_back(e.path().filename().string());
    }
    std::sort(nombres.begin(), nombres.end());
    // The lock file stays beside the preferences after the writes and is the one extra name
    // expected.
    EXPECT_EQ(nombres, (std::vector<std::string>{".preferencias.json.lock", "preferencias.json"}));
}

// Two processes writing at once keep each other's keys.
TEST(PreferenciasEnArchivo, TwoProcessesWritingAtOnceLoseNoKeys) {
    DirectorioTemporal tmp;
    // The tessary directory is missing, so the two processes may also race to create it.
    const fs::path archivo = tmp.ruta() / "tessary" / "preferencias.json";
    constexpr int porProceso = 60;
    std::vector<pid_t> hijos;
    for (const std::string nombre : {"a", "b"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0) << std::strerror(errno);
        // The child leaves through _exit, which skips destructors and exit handlers; otherwise it
        // would delete the shared temporary directory and go on into the parent's tests.
        if (pid == 0) {
            PreferenciasEnArchivo almacen(archivo);
            for (int i = 0; i < porProceso; ++i) {
                const std::string clave = nombre + "." + std::to_string(i);
                // Writes a key of its own for each step and toggles one key again and again, so
                // both adding and replacing members are exercised under contention.
                if (!almacen.escribir(clave, clave) || !almacen.escribir(nombre, i % 2 == 0)) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        hijos.push_back(pid);
    }
    // Both children must have finished before the file is examined, and a write that failed in
    // either shows as a non-zero exit code.
    for (pid_t pid : hijos) {
        int estado = 0;
        ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
    }
    PreferenciasEnArchivo almacen(archivo);
    int faltan = 0;
    for (const std::string nombre : {"a", "b"}) {
        for (int i = 0; i < porProceso; ++i) {
            const std::string clave = nombre + "." + std::to_string(i);
            // A missing key gives an empty optional, which is unequal to the string and so adds 1.
            faltan += almacen.texto(clave) != clave;
        }
        // The last step is i = 59, which is odd, so the toggled value ends as false.
        EXPECT_EQ(almacen.leer(nombre), ValorDePreferencia(false)) << nombre;
    }
    EXPECT_EQ(faltan, 0);
}

TEST(PreferenciasEnArchivo, AnImpossibleDirectoryGivesAnErrorNamingThePath) {
    DirectorioTemporal tmp;
    // A regular file where a directory should be: fails for root too.
    const fs::path bloqueo = tmp.ruta() / "bloqueo";
    guardar(bloqueo, "soy un archivo");
    const fs::path dir = bloqueo / "tessary";
    PreferenciasEnArchivo almacen(dir / "preferencias.json");

    // A read reports no cause and just finds nothing; the error text comes from the write.
    EXPECT_EQ(almacen.leer(claveIdioma), std::nullopt);
    auto r = almacen.escribir(claveIdioma, std::string("es"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(dir.string()), std::string::npos) << r.error();
    // The message must end with the system's text for ENOTDIR, so the cause has to survive any
    // clean-up before it is formatted.
    EXPECT_TRUE(r.error().ends_with(std::string(": ") + std::strerror(ENOTDIR))) << r.error();
    EXPECT_EQ(contenido(bloqueo), "soy un archivo");
}

// Leaves a socket entry at the path: bind() creates it, and it remains after the descriptor is
// closed. Returns void because the ASSERT macros need that.
void crearSocket(const fs::path& ruta) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0) << std::strerror(errno);
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    // sun_path is a small fixed array, and the strict comparison leaves room for the closing NUL.
    ASSERT_LT(ruta.string().size(), sizeof direccion.sun_path);
    std::strcpy(direccion.sun_path, ruta.c_str());
    const int r = ::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion);
    // Saved before close(), which may change errno.
    const int error = errno;
    ::close(s);
    ASSERT_EQ(r, 0) << std::strerror(error);
}

// Something at the path that cannot be read as a file is neither an empty store
// to overwrite nor a corrupt file to move: a write fails and leaves it. A socket
// cannot be opened even by root, yet a rename would replace it; a FIFO would
// block a plain open and then read as empty.
TEST(PreferenciasEnArchivo, WhatCannotBeReadIsNeitherReplacedNorMovedAside) {
    struct Caso {
        const char* nombre;
        std::function<void(const fs::path&)> crear;
        fs::file_type tipo;
    };
    const std::vector<Caso> casos = {
        {"socket", crearSocket, fs::file_type::socket},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        DirectorioTemporal tmp;
        const fs::path archivo = tmp.ruta() / "preferencias.json";
        // An ASSERT that fails inside crear leaves only that function; this wrapper stops the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(c.crear(archivo));
        PreferenciasEnArchivo almacen(archivo);
        EXPECT_EQ(almacen.leer(claveIdioma), std::nullopt);
        auto r = almacen.escribir(claveIdioma, std::string("es"));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(archivo.string()), std::string::npos) << r.error();
        // The entry must still be what it was: a socket or fifo could have been replaced by a
        // rename.
        EXPECT_EQ(fs::status(archivo).type(), c.tipo);
        EXPECT_TRUE(apartados(tmp.ruta()).empty());
    }
}

// Sets or unsets one environment variable for the life of the object and then restores what was
// there, so that a row of the table does not affect the next.
class Entorno {
public:
    Entorno(const char* nombre, const char* valor) : nombre_(nombre) {
        // Copied into a string, because the memory getenv() points to may change with the setenv()
        // that follows.
        if (const char* v = std::getenv(nombre)) {
            antes_ = v;
        }
        valor ? ::setenv(nombre, valor, 1) : ::unsetenv(nombre);
    }
    // A variable that was unset is unset again and not left empty, which programs can tell apart.
    ~Entorno() { antes_ ? ::setenv(nombre_, antes_->c_str(), 1) : ::unsetenv(nombre_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* nombre_;
    std::optional<std::string> antes_;
};

TEST(PreferenciasEnArchivo, DefaultPath) {
    // The home directory in the user database is what remains when HOME is of no use, so the
    // expected path has to come from there.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string deLaBase = std::string(pw->pw_dir) + "/.config/tessary/preferencias.json";
    struct Caso {
        const char* xdg;
        const char* home;
        std::string esperada;
    };
    // XDG_CONFIG_HOME counts only if it is absolute, then HOME with .config under the same
    // condition, then the user database. Unset, empty and relative values are passed over alike:
    // "relativa/conf" with HOME=/h gives /h/.config/tessary/preferencias.json.
    const std::vector<Caso> casos = {
        {"/x/conf", "/h", "/x/conf/tessary/preferencias.json"},
        {"/x/conf/", "/h", "/x/conf/tessary/preferencias.json"},
        {"", "/h", "/h/.config/tessary/preferencias.json"},
        {"relativa/conf", "/h", "/h/.config/tessary/preferencias.json"},
        {nullptr, "/h", "/h/.config/tessary/preferencias.json"},
        {nullptr, nullptr, deLaBase},
        {nullptr, "", deLaBase},
        {nullptr, "relativo", deLaBase},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "<unset>")
                                        << " HOME=" << (c.home ? c.home : "<unset>"));
        // Both are restored at the end of the iteration, in reverse order, even when an assertion
        // leaves the test early.
        Entorno xdg("XDG_CONFIG_HOME", c.xdg);
        Entorno home("HOME", c.home);
        auto ruta = PreferenciasEnArchivo::rutaPorDefecto();
        ASSERT_TRUE(ruta) << ruta.error();
        EXPECT_EQ(ruta->lexically_normal(), fs::path(c.esperada));
    }
}

} // namespace
} // namespace tessary
