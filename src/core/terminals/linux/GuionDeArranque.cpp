#include "core/terminals/linux/GuionDeArranque.hpp"

#include "core/opening/Comillas.hpp"

namespace tessary {

namespace arranque {

// The window's first program is /bin/sh with this fixed script; every value
// is one of its arguments, so no other parser ever reads one:
// $1 the directory, $2 the session id, $3 the login shell (empty: $SHELL),
// $4 what the second sh runs, $5 the login shell's command, $6 the same for
// the csh family, which refuses -l together with -c, $7 a notice to show
// first (why $SHELL was passed over), or nothing. After the cd, the login
// shell is started (its profile sets PATH) with a command of fixed text that
// runs $4 in /bin/sh again. The id and the shell travel in the environment;
// the directory does not (fish re-encodes what is not ASCII in a C locale),
// only its inode, to tell whether a profile has moved elsewhere.
// A login shell that ends at once (a broken profile, an account without a
// shell) would close the window before anyone could read why: then the
// window waits for Return. The trap keeps this sh waiting through Ctrl+C,
// which the shell and claude still get with its default action.
constexpr std::string_view entrada =
    "l=${3:-${SHELL:-/bin/sh}}; [ -z \"$7\" ] || echo \"$7\" >&2; "
    "cd -- \"$1\" || exec \"$l\" -l; "
    "TESSARY_DIR=$(ls -di .) TESSARY_SESSION_ID=$2 TESSARY_LOGIN_SHELL=$l TESSARY_RESUME=$4; "
    "export TESSARY_DIR TESSARY_SESSION_ID TESSARY_LOGIN_SHELL TESSARY_RESUME; "
    "trap : INT QUIT; t=$(date +%s); "
    "case ${l##*/} in *csh) \"$l\" -c \"$6\";; *) \"$l\" -l -c \"$5\";; esac; s=$?; "
    "if [ $(($(date +%s) - t)) -lt 2 ]; then echo >&2; "
    "echo \"tessary: the login shell $l ended at once (status $s); "
    "press Return to close this window\" >&2; read -r t; fi; exit $s";
constexpr std::string_view login = "exec /bin/sh -c \"$TESSARY_RESUME\"";
// What a login csh would read before its command: the system's and the user's .login.
constexpr std::string_view loginCsh =
    "if ( -r /etc/csh.login ) source /etc/csh.login; "
    "if ( -r ~/.login ) source ~/.login; exec /bin/sh -c \"$TESSARY_RESUME\"";

// Back in /bin/sh with the login shell's environment: the values are taken
// out of it, the command run where the profile left us if that is still the
// directory, and then the user's shell kept as a login shell.
std::string segunda(std::string_view codigo) {
    return "d=$TESSARY_DIR i=$TESSARY_SESSION_ID l=$TESSARY_LOGIN_SHELL; "
           "unset TESSARY_DIR TESSARY_SESSION_ID TESSARY_LOGIN_SHELL TESSARY_RESUME; "
           "if [ \"$(ls -di .)\" = \"$d\" ]; then " +
           std::string(codigo) +
           "; else echo \"tessary: the login shell left the session directory, so the "
           "session was not resumed\" >&2; fi; exec \"$l\" -l";
}

} // namespace arranque

namespace {

// The notice is shown as it is; in the one-string form it is single-quoted
// fixed text, so what single quotes would not keep is replaced.
std::string avisoLlano(std::string aviso) {
    for (char& c : aviso) {
        if (c == '\'' || c == '\\' || c == '!' || static_cast<unsigned char>(c) < 0x20 ||
            c == 0x7f) {
            c = '?';
        }
    }
    return aviso;
}

} // namespace

std::vector<std::string> palabrasDeArranque(const std::string& cwd, const std::string& sessionId,
                                            const std::string& shell, std::string_view codigo,
                                            const std::string& aviso) {
    return {"/bin/sh",
            "-c",
            std::string(arranque::entrada),
            "sh",
            cwd,
            sessionId,
            shell,
            arranque::segunda(codigo),
            std::string(arranque::login),
            std::string(arranque::loginCsh),
            aviso};
}

std::string cadenaDeArranque(const std::string& sessionId, const std::string& shell,
                             std::string_view codigo, const std::string& aviso) {
    // Single quotes read alike in every shell (fish and csh included) around
    // text without a single quote, backslash, '!' or line end, as the fixed
    // texts are. The directory is the terminal's own option here; "." keeps the cd harmless.
    const auto entreComillas = [](std::string_view s) { return comillasDeShell(s); };
    return "/bin/sh -c " + entreComillas(arranque::entrada) + " sh . " +
           (esPalabraLlana(sessionId) ? sessionId : entreComillas(sessionId)) + " " +
           (esPalabraLlana(shell) ? shell : "''") + " " + entreComillas(arranque::segunda(codigo)) +
           " " + entreComillas(arranque::login) + " " + entreComillas(arranque::loginCsh) + " " +
           entreComillas(avisoLlano(aviso));
}

} // namespace tessary
