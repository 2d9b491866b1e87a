/*
 * Keeps a copy of what the settings window shows and tells listeners by signals as it changes.
 * Values stay at their defaults until cargar() reads them from the sources; alternarArranque()
 * changes the login item and reads its state back. Both go through private setters, which decide
 * whether a signal goes out. The two share one failure slot, so the latest outcome replaces the
 * earlier one. A language change rewrites only a stored failure of terminal resolution.
 */
#include "app/settings/ModeloDeAjustes.hpp"

#include "app/Asignar.hpp"

#include "app/Identidad.hpp"

#include <algorithm>
#include <utility>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace tessary::app {

namespace {

// Compares the terminal and its origin only. Two empty results are equal; an empty and a full one
// differ.
bool mismaResuelta(const std::optional<TerminalResuelta>& a,
                   const std::optional<TerminalResuelta>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return a->terminal == b->terminal && a->origen == b->origen;
}

// Fills the null members once, at construction, so the other methods dereference both pointers
// without a check. The language preference is a plain pointer and has to outlive its use by the
// model.
FuentesDeAjustes completar(FuentesDeAjustes f) {
    if (!f.arranque) {
        f.arranque = arranqueDelSistema();
    }
    if (f.idioma == nullptr) {
        f.idioma = &PreferenciaDeIdioma::compartida();
    }
    return f;
}

} // namespace

std::string textoDelFallo(const FalloDeAjustes& fallo, const Textos& textos) {
    switch (fallo.caso) {
    case FalloDeAjustes::Caso::deNucleo:
        return fallo.texto;
    case FalloDeAjustes::Caso::terminalDesconocida:
        return textos.noSePudoResolverLaTerminal(fallo.texto);
    case FalloDeAjustes::Caso::arranque:
        return textos.noSePudoCambiarArranque(fallo.texto);
    }
    return fallo.texto;
}

SeccionDeAjustes seccionDelFallo(const FalloDeAjustes& fallo) {
    return fallo.caso == FalloDeAjustes::Caso::arranque ? SeccionDeAjustes::general
                                                        : SeccionDeAjustes::terminal;
}

std::optional<std::string> FuentesDeAjustes::versionEmpaquetada() {
#ifdef __APPLE__
    // The bundle's short version string; none outside a bundle.
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) {
        return std::nullopt;
    }
    CFTypeRef valor =
        CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleShortVersionString"));
    // An Info.plist value can be of another property-list type, so the type is checked before the
    // cast. The value is borrowed from the bundle and must not be released here.
    if (valor == nullptr || CFGetTypeID(valor) != CFStringGetTypeID()) {
        return std::nullopt;
    }
    const auto texto = static_cast<CFStringRef>(valor);
    // Room for the worst case plus the final zero; the resize below cuts it to the real length, 3
    // for "1.4".
    const CFIndex largo =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(texto), kCFStringEncodingUTF8) + 1;
    std::string r(static_cast<std::size_t>(largo), '\0');
    if (!CFStringGetCString(texto, r.data(), largo, kCFStringEncodingUTF8)) {
        return std::nullopt;
    }
    r.resize(std::char_traits<char>::length(r.c_str()));
    return r;
#else
    // Linux has no bundle: the build's version is the package's.
    return versionDeAplicacion().toStdString();
#endif
}

ModeloDeAjustes::ModeloDeAjustes(QObject* parent) : ModeloDeAjustes(FuentesDeAjustes{}, parent) {}

ModeloDeAjustes::ModeloDeAjustes(FuentesDeAjustes fuentes, QObject* parent)
    : QObject(parent), fuentes_(completar(std::move(fuentes))) {
    // The resolution's failure is told again in the new language.
    connect(fuentes_.idioma, &PreferenciaDeIdioma::idiomaCambiado, this, [this] {
        if (fallo_ && fallo_->caso == FalloDeAjustes::Caso::deNucleo) {
            // Only this kind stores a finished sentence; the others are worded by textoDelFallo()
            // when asked. A resolution that succeeds here is not taken in: that is left to
            // cargar().
            if (auto r = catalogo().resolver(idioma().textos()); !r) {
                setFallo(FalloDeAjustes{FalloDeAjustes::Caso::deNucleo, r.error().mensaje});
            }
        }
    });
}

void ModeloDeAjustes::setSeccion(SeccionDeAjustes seccion) {
    if (asignar(seccion_, seccion)) {
        emit seccionCambiada();
    }
}

std::string ModeloDeAjustes::version() const {
    if (fuentes_.versionDelPaquete) {
        return *fuentes_.versionDelPaquete;
    }
    return std::string(idioma().textos().sinEmpaquetar);
}

void ModeloDeAjustes::cargar() {
    // The preferences may have been changed from outside since the last showing.
    idioma().releer();
    // Setters signal at once, so a directly connected listener sees the values set further down
    // still as they were. The language has to be reread before resolver(), which is given its
    // texts.
    setInstaladas(catalogo().instaladas());
    setEleccion(fuentes_.leerEleccion());
    setArranqueActivo(fuentes_.arranque->estado() == EstadoDeArranque::activado);
    auto resuelta = catalogo().resolver(idioma().textos());
    if (resuelta) {
        setResuelta(std::move(*resuelta));
        // Clears a login-item failure too.
        setFallo(std::nullopt);
    } else {
        // The catalogue fails only with its own messages; an error of another
        // kind would be a terminalDesconocida.
        setResuelta(std::nullopt);
        setFallo(FalloDeAjustes{FalloDeAjustes::Caso::deNucleo, resuelta.error().mensaje});
    }
}

void ModeloDeAjustes::alternarArranque() {
    auto& arranque = *fuentes_.arranque;
    const auto hecho = arranqueActivo_ ? arranque.desregistrar() : arranque.registrar();
    if (hecho) {
        setFallo(std::nullopt);
    } else {
        setFallo(FalloDeAjustes{FalloDeAjustes::Caso::arranque, hecho.error()});
    }
    // Read back whether or not the change worked: if registrar() fails and the item is still off,
    // the value stays false and only the failure changes.
    setArranqueActivo(arranque.estado() == EstadoDeArranque::activado);
}

void ModeloDeAjustes::setInstaladas(ListaDeTerminales instaladas) {
    if (asignar(instaladas_, std::move(instaladas))) {
        emit instaladasCambiadas();
    }
}

void ModeloDeAjustes::setEleccion(std::optional<std::string> eleccion) {
    if (asignar(eleccion_, std::move(eleccion))) {
        emit eleccionCambiada();
    }
}

void ModeloDeAjustes::setResuelta(std::optional<TerminalResuelta> resuelta) {
    // Equal results keep the stored object and send no signal.
    if (mismaResuelta(resuelta, resuelta_)) {
        return;
    }
    resuelta_ = std::move(resuelta);
    emit resueltaCambiada();
}

void ModeloDeAjustes::setArranqueActivo(bool activo) {
    if (asignar(arranqueActivo_, activo)) {
        emit arranqueActivoCambiado();
    }
}

void ModeloDeAjustes::setFallo(std::optional<FalloDeAjustes> fallo) {
    if (asignar(fallo_, std::move(fallo))) {
        emit falloCambiado();
    }
}

} // namespace tessary::app
