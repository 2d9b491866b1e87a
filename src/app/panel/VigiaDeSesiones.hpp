#pragma once
// Watches Claude Code's live-session directory (inotify) and says, shortly
// after something in it changed, that the live states may have changed. While
// nothing changes it does nothing at all: no timer runs, nothing is read.

#include <QObject>

#include <string>

class QSocketNotifier;
class QTimer;

namespace tessary::app {

class VigiaDeSesiones : public QObject {
    Q_OBJECT

public:
    // How long after the first change of a burst `cambio` is emitted: the
    // burst's other writes land in the same read.
    static constexpr int espera = 80;

    // Watches `directorio`; while it does not exist, its parent, for its
    // creation. Neither existing, nothing is watched until `vigilar()`.
    explicit VigiaDeSesiones(std::string directorio, QObject* parent = nullptr);
    ~VigiaDeSesiones() override;

    // Watches again whatever can be watched now (a refresh calls it: the
    // directories may have appeared since).
    void vigilar();
    // Whether the directory itself is watched (not only its parent).
    bool vigilaElDirectorio() const { return dir_ >= 0; }

signals:
    // A live-session file (a name ending in ".json") was written, renamed or
    // removed, or the directory came or went.
    void cambio();

private:
    void leerEventos();
    void avisar();
    void soltar();

    std::string directorio_;
    std::string padre_;
    std::string nombre_; // the directory's last component, looked for in the parent
    int fd_ = -1;
    int dir_ = -1;    // watch descriptor of the directory
    int padreW_ = -1; // of the parent, while the directory is missing
    QSocketNotifier* notificador_ = nullptr;
    QTimer* demora_ = nullptr;
};

} // namespace tessary::app
