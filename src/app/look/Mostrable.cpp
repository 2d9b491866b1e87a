#include "app/look/Mostrable.hpp"

namespace tessary::app {

namespace {

bool seOculta(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A tab or a line break reads as the space it stands for on one line.
bool esSalto(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85;
}

} // namespace

QString mostrable(std::string_view texto) {
    QString r = QString::fromUtf8(texto.data(), qsizetype(texto.size()));
    for (QChar& c : r) {
        if (esSalto(c.unicode())) {
            c = QLatin1Char(' ');
        } else if (seOculta(c.unicode())) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return r;
}

} // namespace tessary::app
