#!/usr/bin/env python3
"""The desktops' search, end to end, over a session bus of the test's own:
GNOME Shell's org.gnome.Shell.SearchProvider2 and KRunner's org.kde.krunner1,
called with gdbus as the desktops would. tessary is not running at first: the
first call starts it by D-Bus activation (a .service file in the bus's own
service directory). Two words find a session, its result opens it (resumed in
xterm, in its directory), ids that are not sessions are ignored, and several
Match calls may be in flight at once.

usage: e2e_busqueda.py <path to tessary>. Exits 77 (skipped) when a program
it needs is not installed.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bandeja as e2e  # noqa: E402  (the same desktop)

NECESARIOS = e2e.NECESARIOS + ["dbus-daemon", "gdbus"]
NOMBRE = "dev.tessary.Tessary"
RUTA = "/dev/tessary/Tessary"


def principal(tessary):
    if saltar := e2e.sinInstalar(NECESARIOS):
        return saltar
    e = e2e.Escritorio(tessary)
    try:
        e.preferencias({"tessary.terminalElegida": "debian-xterm",
                        "lumbrack.panelMostradoEnPrimerArranque": True})
        e.arrancarX()
        servicios = os.path.join(e.dir, "dbus-services")
        os.makedirs(servicios)
        with open(os.path.join(servicios, NOMBRE + ".service"), "w") as f:
            f.write("[D-BUS Service]\nName=%s\nExec=%s\n" % (NOMBRE, tessary))
        configuracion = os.path.join(e.dir, "bus.conf")
        with open(configuracion, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0'
                    '//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>session</type><keep_umask/>"
                    "<listen>unix:tmpdir=%s</listen><auth>EXTERNAL</auth>"
                    "<servicedir>%s</servicedir><policy context=\"default\">"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"
                    % (e.dir, servicios))
        bus = e.lanzar(["dbus-daemon", "--config-file", configuracion, "--nofork",
                        "--nopidfile", "--print-address"], stdout=subprocess.PIPE)
        e.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

        def llamar(objeto, metodo, *args):
            r = subprocess.run(["gdbus", "call", "--session", "--dest", NOMBRE, "--object-path",
                                RUTA + "/" + objeto, "--method", metodo] + list(args),
                               env=e.env, capture_output=True, text=True, timeout=30)
            assert r.returncode == 0, (metodo, r.stderr)
            return r.stdout.strip()

        sp = "org.gnome.Shell.SearchProvider2."
        # tessary is not running: the call starts it, and its answer waits for the list.
        r = llamar("SearchProvider", sp + "GetInitialResultSet", "['beta', 'PLAN']")
        assert r == "(['claude:%s'],)" % e2e.BETA, r
        assert e.icono() or e2e.esperar(e.icono, "the icon of the activated tessary")
        print("ok: a search starts tessary by D-Bus activation and two words find the session")
        r = llamar("SearchProvider", sp + "GetSubsearchResultSet",
                   "['claude:%s', 'claude:x']" % e2e.BETA, "['beta', 'plan', 'migration']")
        assert r == "(['claude:%s'],)" % e2e.BETA, r
        r = llamar("SearchProvider", sp + "GetInitialResultSet", "['notes']")
        assert r == "(['claude:%s'],)" % e2e.ALFA, r
        assert llamar("SearchProvider", sp + "GetInitialResultSet", "['']") == "(@as [],)"
        r = llamar("SearchProvider", sp + "GetResultMetas",
                   "['claude:%s', 'claude:nope', '../etc']" % e2e.BETA)
        assert r.count("'id'") == 1 and "'name': <'plan the beta migration'>" in r, r
        assert "'gicon': <'%s'>" % NOMBRE in r and "beta dir" in r, r
        print("ok: GetResultMetas names the session, its directory and the glyph's icon;"
              " unknown ids are left out")

        llamar("SearchProvider", sp + "ActivateResult", "claude:nope; touch /tmp/x", "[]", "0")
        time.sleep(1)
        assert not os.path.exists(e.registro), "an unknown id opened something"
        llamar("SearchProvider", sp + "ActivateResult", "claude:" + e2e.BETA, "['beta']", "0")
        e2e.esperar(lambda: os.path.exists(e.registro), "claude to be started", 20)
        with open(e.registro) as f:
            assert f.read().splitlines() == [e.cwdBeta, "-r", e2e.BETA]
        os.remove(e.registro)
        print("ok: ActivateResult resumes the right session in xterm; an unknown id is ignored")

        kr = "org.kde.krunner1."
        acciones = llamar("KRunner", kr + "Actions")
        for a in ("'resume', 'Resume'", "'copy-id', 'Copy id'", "'open-folder', 'Open folder'"):
            assert a in acciones, acciones
        # Several Match calls at once, each answered for its own words.
        consultas = {"alpha polish": e2e.ALFA, "beta migration": e2e.BETA, "notes": e2e.ALFA}
        procesos = {}
        for _ in range(3):
            for q in consultas:
                procesos.setdefault(q, []).append(subprocess.Popen(
                    ["gdbus", "call", "--session", "--dest", NOMBRE, "--object-path",
                     RUTA + "/KRunner", "--method", kr + "Match", q], env=e.env,
                    stdout=subprocess.PIPE, text=True))
        for q, ps in procesos.items():
            for p in ps:
                salida, _ = p.communicate(timeout=30)
                assert p.returncode == 0 and ("'claude:%s'" % consultas[q]) in salida, (q, salida)
                assert salida.count("'claude:") == 1, (q, salida)
        assert "'subtext': <'" in salida and "'actions': <['resume'" in salida, salida
        assert llamar("KRunner", kr + "Match", "zzz qqq") == "(@a(sssida{sv}) [],)"
        print("ok: KRunner's Match finds the session, with concurrent calls")

        llamar("KRunner", kr + "Run", "claude:" + e2e.ALFA + "'", "")
        llamar("KRunner", kr + "Run", "claude:" + e2e.ALFA, "rm -rf")
        time.sleep(1)
        assert not os.path.exists(e.registro), "an unknown id or action opened something"
        llamar("KRunner", kr + "Run", "claude:" + e2e.ALFA, "")
        e2e.esperar(lambda: os.path.exists(e.registro), "claude to be started", 20)
        with open(e.registro) as f:
            assert f.read().splitlines() == [e.cwdAlfa, "-r", e2e.ALFA]
        llamar("KRunner", kr + "Teardown")
        print("ok: KRunner's Run resumes the right session; unknown ids and actions are ignored")

        llamar("SearchProvider", sp + "LaunchSearch", "['beta', 'plan']", "0")
        e2e.esperar(e.panel, "the panel after LaunchSearch")
        print("ok: LaunchSearch shows the panel")
        e.x("xdotool", "key", "ctrl+q")
    finally:
        e.cerrar()
    return 0


if __name__ == "__main__":
    sys.exit(principal(sys.argv[1]))
