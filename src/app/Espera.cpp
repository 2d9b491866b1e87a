/*
 * Picks the waiting sessions out of a list and words them for the tray icon's tooltip. queEsperan
 * returns pointers into the caller's vector, which must outlive them unchanged while
 * consejoDelIcono reads the titles.
 */
#include "app/Espera.hpp"

#include "app/look/Mostrable.hpp"
#include "core/text/Graficos.hpp"
#include "core/text/UnaLinea.hpp"

namespace tessary::app {

std::vector<const Session*> queEsperan(const std::vector<Session>& sesiones) {
    std::vector<const Session*> r;
    for (const Session& s : sesiones) {
        if (s.liveState == LiveState::waiting) {
            r.push_back(&s);
        }
    }
    return r;
}

QString tituloCorto(const Session& s, std::size_t largo) {
    // Put on one line before the cut, so `largo` applies to the joined text.
    return mostrable(texto::truncarGraficos(texto::unaLinea(s.titulo), largo));
}

QString consejoDelIcono(const std::vector<const Session*>& esperan, const Textos& t) {
    QString r = QStringLiteral("Tessary");
    for (std::size_t i = 0; i < esperan.size() && i < nombradasEnElIcono; ++i) {
        // (The title is made safe first, then the language's words go around it.)
        const std::string marca = "\x01";
        const QString linea = QString::fromStdString(t.necesitaTitulo(marca));
        r += QLatin1Char('\n') +
             QString(linea).replace(QLatin1Char('\x01'), tituloCorto(*esperan[i]));
    }
    // With 7 waiting, five are named and yOtrasMas gets 2; with exactly 5 this line is left out.
    if (esperan.size() > nombradasEnElIcono) {
        r += QLatin1Char('\n') +
             QString::fromStdString(t.yOtrasMas(esperan.size() - nombradasEnElIcono));
    }
    return r;
}

} // namespace tessary::app
