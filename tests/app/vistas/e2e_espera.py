#!/usr/bin/env python3
"""A session that needs the user, end to end, on a desktop of the test's own:
Xvfb, openbox, trayer, a session bus (dbus-daemon) and a notification server
(dunst) on it, and tessary. A live-session file is rewritten from "busy" to
"waiting" and back while tessary runs; the test checks the tray icon's pixels,
the open panel's row, the Notify call on the bus and, after dunst invokes the
notification's default action, the focus on the session's own xterm.

usage: e2e_espera.py <path to tessary> [<directory for screenshots>]
Exits 77 (skipped) when a program it needs is not installed.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bandeja as e2e  # noqa: E402  (the same desktop)

NECESARIOS = e2e.NECESARIOS + ["dbus-daemon", "dbus-monitor", "dunst", "dunstctl", "import"]
VIOLETA = (196, 140, 255)  # Estilo::espera


def violetas(e, ventana):
    """How many pixels of the window are the waiting violet."""
    r = subprocess.run(["import", "-window", ventana, "-depth", "8", "rgb:-"], env=e.env, capture_output=True,
                       timeout=10)
    if r.returncode != 0:
        return -1
    datos = r.stdout
    n = 0
    for i in range(0, len(datos) - 2, 3):
        if (abs(datos[i] - VIOLETA[0]) < 30 and abs(datos[i + 1] - VIOLETA[1]) < 30
                and abs(datos[i + 2] - VIOLETA[2]) < 30):
            n += 1
    return n


def escribirViva(ruta, pid, sid, cwd, status):
    with open(ruta + ".tmp", "w") as f:
        f.write('{"pid":%d,"sessionId":"%s","cwd":"%s","status":"%s"}' % (pid, sid, cwd, status))
    os.rename(ruta + ".tmp", ruta)


def principal(tessary, capturas=None):
    if saltar := e2e.sinInstalar(NECESARIOS):
        return saltar
    e = e2e.Escritorio(tessary)
    try:
        e.preferencias({"tessary.terminalElegida": "debian-xterm",
                        "lumbrack.panelMostradoEnPrimerArranque": True})
        e.arrancarX()
        bus = e.lanzar(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                        "--print-address"], stdout=subprocess.PIPE)
        e.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        dunstrc = os.path.join(e.dir, "dunstrc")
        with open(dunstrc, "w") as f:
            f.write("[global]\n    font = DejaVu Sans 10\n    geometry = \"400x5-20+40\"\n"
                    "[urgency_normal]\n    timeout = 0\n")
        e.lanzar(["dunst", "-conf", dunstrc])
        monitor = e.lanzar(["dbus-monitor", "--address", e.env["DBUS_SESSION_BUS_ADDRESS"],
                            "interface='org.freedesktop.Notifications',member='Notify'"],
                           stdout=open(os.path.join(e.dir, "monitor.log"), "w"))
        assert monitor
        e2e.esperar(lambda: subprocess.run(["dunstctl", "is-paused"], env=e.env,
                                           capture_output=True).returncode == 0, "dunst")

        # The session runs in an xterm of its own: its process is the live file's pid.
        xterm = e.lanzar(["xterm", "-title", "alfa-session", "-e", "sleep", "600"])
        hijo = e2e.esperar(lambda: open("/proc/%d/task/%d/children" % (xterm.pid, xterm.pid))
                           .read().split(), "the session's process")
        pid = int(hijo[0])
        ventanaXterm = e2e.esperar(lambda: e.x("xdotool", "search", "--name", "alfa-session"),
                                   "the session's xterm").split()[0]
        sesiones = os.path.join(e.env["CLAUDE_CONFIG_DIR"], "sessions")
        os.makedirs(sesiones)
        viva = os.path.join(sesiones, "%d.json" % pid)
        escribirViva(viva, pid, e2e.ALFA, e.cwdAlfa, "busy")

        app = e.lanzar([tessary])
        icono = e2e.esperar(e.icono, "the tray icon")
        time.sleep(1)
        assert violetas(e, icono) == 0, "a badge while nothing waits"

        escribirViva(viva, pid, e2e.ALFA, e.cwdAlfa, "waiting")
        e2e.esperar(lambda: violetas(e, icono) > 5, "the badge")
        print("ok: the icon carries the badge while the session waits")
        registro = os.path.join(e.dir, "monitor.log")
        e2e.esperar(lambda: "polish the alpha notes needs you" in open(registro).read(),
                    "the Notify call")
        texto = open(registro).read()
        assert e.cwdAlfa.replace(e.env["HOME"], "~") in texto, texto
        print("ok: one notification, \"<title> needs you\" and its directory")
        if capturas:
            time.sleep(0.5)
            # dunst's corner (geometry 400x5-20+40 on a 1280-wide screen).
            subprocess.run(["import", "-window", "root", "-crop", "440x110+840+30", "+repage",
                            os.path.join(capturas, "notificacion-espera.png")], env=e.env)

        ix, iy, iw, ih = e.geometria(icono)
        e.x("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        panel = e2e.esperar(e.panel, "the panel")
        e2e.esperar(lambda: violetas(e, panel) > 10, "the waiting row in the open panel")
        escribirViva(viva, pid, e2e.ALFA, e.cwdAlfa, "busy")
        e2e.esperar(lambda: violetas(e, panel) == 0, "the row back to busy")
        e2e.esperar(lambda: violetas(e, icono) == 0, "the badge to go")
        print("ok: the open panel's row and the icon follow the session back to busy")
        escribirViva(viva, pid, e2e.ALFA, e.cwdAlfa, "waiting")
        e2e.esperar(lambda: violetas(e, panel) > 10, "the waiting row again")
        time.sleep(0.5)
        assert open(registro).read().count("needs you") == 1, "a second notice within a minute"
        print("ok: waiting again within the minute brings no second notification")

        e.x("xdotool", "key", "Escape")
        e2e.esperar(lambda: e.panel() is None, "Escape")
        # Another window in front, then the click on the notification.
        e.lanzar(["xterm", "-title", "another-window", "-e", "sleep", "600"])
        otra = e2e.esperar(lambda: e.x("xdotool", "search", "--name", "another-window"),
                           "another window").split()[0]
        e.x("xdotool", "windowactivate", otra)
        e2e.esperar(lambda: e.foco() == otra, "the other window's focus")
        subprocess.run(["dunstctl", "action", "0"], env=e.env, timeout=10)
        e2e.esperar(lambda: e.foco() == ventanaXterm,
                    "the session's xterm in front after the notification's click")
        print("ok: the notification's click brings the session's terminal forward")
        app.terminate()
        app.wait(timeout=10)
    finally:
        e.cerrar()
    return 0


if __name__ == "__main__":
    sys.exit(principal(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None))
