#pragma once
// A real OpenSSH server of the test's own on loopback ports, standing for
// other machines: its own host key, a key made for the test, a known_hosts
// and an ssh configuration handed to ssh with -F by an `ssh` first on PATH,
// so that nothing of the real ~/.ssh is read or written. Each port is a
// machine with its own PATH (and so its own tessary-cli, or none) and its
// own Claude Code state. No test framework in it: the benchmarks use it too.

#include "core/processes/EjecutorDeProcesos.hpp"
#include "support/Temporal.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessary::prueba {

inline bool haySshd() {
    return ::access("/usr/sbin/sshd", X_OK) == 0 && ::access("/usr/bin/ssh", X_OK) == 0 &&
           ::access("/usr/bin/ssh-keygen", X_OK) == 0;
}

// A loopback port that nothing listens on at the time of asking.
inline int puertoLibre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    int puerto = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo) == 0) {
        puerto = ntohs(a.sin_port);
    }
    ::close(s);
    return puerto;
}

// A listener that accepts connections (the kernel does) and never says a word.
class Mudo {
public:
    Mudo() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo) == 0) {
            puerto_ = ntohs(a.sin_port);
        }
    }
    ~Mudo() { ::close(fd_); }
    Mudo(const Mudo&) = delete;
    Mudo& operator=(const Mudo&) = delete;
    int puerto() const { return puerto_; }

private:
    int fd_ = -1;
    int puerto_ = -1;
};

inline bool aceptaConexiones(int puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    const bool si = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return si;
}

class ServidorSsh {
public:
    // One machine: a port of the server, what its sessions see.
    struct Maquina {
        std::string alias;            // the Host of the test's ssh configuration
        std::filesystem::path bin;    // first on its PATH
        std::filesystem::path estado; // its CLAUDE_CONFIG_DIR
        std::filesystem::path hogar;  // its HOME
        int puerto = -1;
    };

    explicit ServidorSsh(const std::filesystem::path& raiz) : raiz_(raiz) {
        std::filesystem::create_directories(raiz_ / "cliente");
        generarClave(raiz_ / "host_ed25519");
        generarClave(raiz_ / "cliente" / "id_ed25519");
        generarClave(raiz_ / "cliente" / "otra_ed25519");
        std::filesystem::copy_file(raiz_ / "cliente" / "id_ed25519.pub", raiz_ / "authorized_keys");
        // sshd wants its privilege-separation directory when run as root.
        if (::geteuid() == 0) {
            std::filesystem::create_directories("/run/sshd");
        }
        const passwd* pw = ::getpwuid(::geteuid());
        usuario_ = pw != nullptr ? pw->pw_name : "root";
        // The ssh that the code under test finds first on PATH: the real one
        // with the test's configuration.
        std::filesystem::create_directories(raiz_ / "path");
        std::ofstream(raiz_ / "path" / "ssh")
            << "#!/bin/sh\nexec /usr/bin/ssh -F '" << (raiz_ / "cliente" / "config").string()
            << "' \"$@\"\n";
        std::filesystem::permissions(raiz_ / "path" / "ssh", std::filesystem::perms::owner_all);
    }

    ~ServidorSsh() { parar(); }
    ServidorSsh(const ServidorSsh&) = delete;
    ServidorSsh& operator=(const ServidorSsh&) = delete;

    // A machine served on a port of its own, with `bin` first on its PATH.
    Maquina& maquina(const std::string& alias) {
        Maquina m;
        m.alias = alias;
        m.bin = raiz_ / alias / "bin";
        m.estado = raiz_ / alias / "claude";
        m.hogar = raiz_ / alias / "hogar";
        std::filesystem::create_directories(m.bin);
        std::filesystem::create_directories(m.estado);
        std::filesystem::create_directories(m.hogar);
        m.puerto = puertoLibre();
        maquinas_.push_back(std::move(m));
        return maquinas_.back();
    }

    // A destination that ssh reaches on `puerto` with something else amiss;
    // `clave` is the key it offers (the authorized one by default).
    void alias(const std::string& alias, int puerto, const std::string& mas = "",
               const std::string& clave = "id_ed25519") {
        otros_ += "Host " + alias + "\n  HostName 127.0.0.1\n  Port " + std::to_string(puerto) +
                  "\n  IdentityFile " + (raiz_ / "cliente" / clave).string() + "\n" + mas;
    }

    // tessary-cli itself, on the machine's PATH.
    static void conTessary(const Maquina& m) {
        std::filesystem::create_symlink(TESSARY_CLI, m.bin / "tessary-cli");
    }

    // Starts the server on every machine's port; false when it does not listen.
    bool arrancar() {
        std::string c = "ListenAddress 127.0.0.1\nHostKey " + (raiz_ / "host_ed25519").string() +
                        "\nPidFile none\nAuthorizedKeysFile " +
                        (raiz_ / "authorized_keys").string() +
                        "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                        "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
                        "PrintMotd no\nPrintLastLog no\nLogLevel ERROR\n";
        for (const auto& m : maquinas_) {
            c += "Port " + std::to_string(m.puerto) + "\n";
        }
        for (const auto& m : maquinas_) {
            c += "Match LocalPort " + std::to_string(m.puerto) +
                 "\n  SetEnv PATH=" + m.bin.string() +
                 ":/usr/bin:/bin CLAUDE_CONFIG_DIR=" + m.estado.string() +
                 " HOME=" + m.hogar.string() + " XDG_CONFIG_HOME=" + m.hogar.string() +
                 "/.config\n";
        }
        std::ofstream(raiz_ / "sshd_config") << c;

        std::string known;
        std::string cliente;
        const std::string clave = leerArchivo(raiz_ / "host_ed25519.pub");
        for (const auto& m : maquinas_) {
            known += "[127.0.0.1]:" + std::to_string(m.puerto) + " " + clave;
            cliente += "Host " + m.alias + "\n  HostName 127.0.0.1\n  Port " +
                       std::to_string(m.puerto) + "\n  IdentityFile " +
                       (raiz_ / "cliente" / "id_ed25519").string() + "\n";
        }
        std::ofstream(raiz_ / "cliente" / "known_hosts") << known;
        cliente += otros_;
        cliente += "Host *\n  User " + usuario_ +
                   "\n  IdentitiesOnly yes\n  IdentityAgent none\n  UserKnownHostsFile " +
                   (raiz_ / "cliente" / "known_hosts").string() +
                   "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n"
                   "  UpdateHostKeys no\n  ControlMaster no\n  ControlPath none\n"
                   "  LogLevel ERROR\n";
        std::ofstream(raiz_ / "cliente" / "config") << cliente;

        std::string sshd = "/usr/sbin/sshd";
        std::string config = (raiz_ / "sshd_config").string();
        std::vector<char*> argv = {sshd.data(),
                                   const_cast<char*>("-D"),
                                   const_cast<char*>("-e"),
                                   const_cast<char*>("-f"),
                                   config.data(),
                                   nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string registro = (raiz_ / "sshd.log").string();
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, registro.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int r = ::posix_spawn(&pid_, sshd.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (r != 0) {
            pid_ = -1;
            return false;
        }
        const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < hasta) {
            bool todos = true;
            for (const auto& m : maquinas_) {
                todos = todos && aceptaConexiones(m.puerto);
            }
            if (todos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void parar() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // The directory to put first on PATH: its ssh uses the test's configuration.
    std::filesystem::path path() const { return raiz_ / "path"; }
    std::filesystem::path ssh() const { return raiz_ / "path" / "ssh"; }
    std::filesystem::path clienteDir() const { return raiz_ / "cliente"; }
    std::string registro() const { return leerArchivo(raiz_ / "sshd.log"); }

private:
    static void generarClave(const std::filesystem::path& ruta) {
        const auto r = EjecutorDeProcesos(std::chrono::seconds(30))
                           .correr("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C",
                                                           "tessary-test", "-f", ruta.string()});
        if (!r || r->codigo != 0) {
            throw std::runtime_error("ssh-keygen: " + (r ? r->salida : r.error().descripcion));
        }
    }

    std::filesystem::path raiz_;
    std::string usuario_;
    std::deque<Maquina> maquinas_; // handed out by reference
    std::string otros_;
    pid_t pid_ = -1;
};

} // namespace tessary::prueba
