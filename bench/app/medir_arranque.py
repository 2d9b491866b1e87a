#!/usr/bin/env python3
"""tessary itself, on a virtual X display with openbox and trayer: the time
from starting the process to its icon being embedded in the tray, the resident
size with 10,000 sessions loaded and the panel shown once and after refreshes
(Ctrl+R), and the CPU time and wake-ups of the hidden, idle application.

usage: medir_arranque.py <path to tessary> [--runs N] [--idle SECONDS] [--refreshes N]
                         [--panel BENCH] [--state DIR]
With --panel, also runs the panel's benchmark (tessary-bench-app-panel) on
the same display, so that it paints through X11.
With --state, the resident size is also measured over that generated state
(the heavy preset; only read), after the panel's first refresh (no cache:
every transcript read whole) and after a second one (from the cache).
Runs on the CPUs it is given (taskset -c 0,1 ... for two).
"""

import json
import os
import subprocess
import sys
import time

aqui = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(aqui, "..", "..", "tests", "app", "vistas"))
import e2e_bandeja as e2e  # noqa: E402  (the same desktop as the end-to-end test)


def escribirEstado(claude, cuantas):
    """A Claude Code state with `cuantas` sessions, each in the history and with a transcript."""
    os.makedirs(os.path.join(claude, "projects"), exist_ok=True)
    with open(os.path.join(claude, "history.jsonl"), "w") as h:
        for i in range(cuantas):
            sid = "%08x-0000-4000-8000-%012x" % (i, i)
            cwd = "/home/dev/code/project-%d" % (i % 300)
            texto = "session %d: fix the café menu and the niño page" % i
            h.write(json.dumps({"display": texto, "timestamp": 1717000000000 + i * 1000,
                                "project": cwd, "sessionId": sid}) + "\n")
            proyecto = os.path.join(claude, "projects", cwd.replace("/", "-"))
            os.makedirs(proyecto, exist_ok=True)
            with open(os.path.join(proyecto, sid + ".jsonl"), "w") as t:
                t.write(json.dumps({"type": "user", "cwd": cwd, "sessionId": sid,
                                    "message": {"role": "user", "content": texto}}) + "\n")


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        campos = f.read().rsplit(")", 1)[1].split()
    return int(campos[11]) + int(campos[12])  # utime + stime


def despertares(pid):
    total = 0
    for t in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, t)) as f:
            for linea in f:
                if linea.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(linea.split()[1])
    return total


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for linea in f:
            if linea.startswith("VmRSS:"):
                return int(linea.split()[1]) / 1024.0
    return 0.0


def quieto(pid, segundos=1.0, plazo=60.0):
    """Waits until the process used no CPU for `segundos`."""
    fin = time.monotonic() + plazo
    antes = ticks(pid)
    desde = time.monotonic()
    while time.monotonic() < fin:
        time.sleep(0.1)
        ahora = ticks(pid)
        if ahora != antes:
            antes, desde = ahora, time.monotonic()
        elif time.monotonic() - desde >= segundos:
            return
    raise AssertionError("tessary never went quiet")


def principal():
    tessary = sys.argv[1]
    corridas = 5
    reposo = 10.0
    refrescos = 50
    panel = None
    estado = None
    args = sys.argv[2:]
    while args:
        if args[0] == "--runs":
            corridas = int(args[1])
        elif args[0] == "--idle":
            reposo = float(args[1])
        elif args[0] == "--refreshes":
            refrescos = int(args[1])
        elif args[0] == "--panel":
            panel = args[1]
        elif args[0] == "--state":
            estado = os.path.abspath(args[1])
        args = args[2:]
    faltan = [p for p in e2e.NECESARIOS if e2e.shutil.which(p) is None]
    if faltan:
        print("tessary itself: skipped, %s not installed" % ", ".join(faltan))
        return 0
    e = e2e.Escritorio(tessary)
    try:
        # Not the first launch: the panel does not open by itself.
        e.preferencias({"tessary.terminalElegida": "debian-xterm",
                        "lumbrack.panelMostradoEnPrimerArranque": True})
        escribirEstado(e.env["CLAUDE_CONFIG_DIR"], 10000)
        e.arrancarX()

        tiempos = []
        for _ in range(corridas):
            t0 = time.monotonic()
            app = e.lanzar([tessary])
            e2e.esperar(e.icono, "the tray icon", 20)
            tiempos.append((time.monotonic() - t0) * 1000)
            app.terminate()
            app.wait(timeout=10)
            e2e.esperar(lambda: e.icono() is None, "the icon to go", 10)
        tiempos.sort()

        app = e.lanzar([tessary])
        e2e.esperar(e.icono, "the tray icon", 20)
        quieto(app.pid)
        alArrancar = rss(app.pid)
        subprocess.run([tessary], env=e.env, timeout=20, check=True)  # a second launch: the panel
        e2e.esperar(e.panel, "the panel", 20)
        quieto(app.pid)
        memoria = rss(app.pid)
        # Refreshes with the panel shown; each waited for until tessary is quiet.
        trasRefrescos = {}
        for n in range(1, refrescos + 1):
            e.x("xdotool", "key", "ctrl+r")
            quieto(app.pid, 0.5)
            if n in (1, 10, refrescos):
                trasRefrescos[n] = rss(app.pid)
        e.x("xdotool", "key", "Escape")
        e2e.esperar(lambda: e.panel() is None, "the panel to hide")
        quieto(app.pid)
        t0, d0 = ticks(app.pid), despertares(app.pid)
        time.sleep(reposo)
        t1, d1 = ticks(app.pid), despertares(app.pid)
        hz = os.sysconf("SC_CLK_TCK")

        print("tessary itself (Xvfb, openbox, trayer), %d CPUs" % len(os.sched_getaffinity(0)))
        print("  start -> tray icon shown         median %6.0f ms   max %6.0f ms   (limit 500 ms, "
              "%d runs)" % (tiempos[len(tiempos) // 2], tiempos[-1], corridas))
        print("  resident, 10,000 sessions, started            %6.1f MB" % alArrancar)
        print("  resident, 10,000 sessions, panel shown once   %6.1f MB   (limit 60 MB)" % memoria)
        for n, m in sorted(trasRefrescos.items()):
            print("  resident after %3d refreshes                  %6.1f MB   (%.2f x after the "
                  "first; limit 1.2 x and 60 MB)" % (n, m, m / trasRefrescos[1]))
        print("  hidden and idle for %.0f s: CPU %.2f s, %d wake-ups" %
              (reposo, (t1 - t0) / hz, d1 - d0))
        app.terminate()
        app.wait(timeout=10)
        if estado:
            e.env["CLAUDE_CONFIG_DIR"] = estado
            app = e.lanzar([tessary])
            e2e.esperar(e.icono, "the tray icon", 20)
            medidas = []
            for _ in range(2):
                subprocess.run([tessary], env=e.env, timeout=20, check=True)
                e2e.esperar(e.panel, "the panel", 20)
                quieto(app.pid, plazo=300.0)
                medidas.append(rss(app.pid))
                e.x("xdotool", "key", "Escape")
                e2e.esperar(lambda: e.panel() is None, "the panel to hide")
            print("  resident, %s, after the first refresh %6.1f MB, after the second %6.1f MB   "
                  "(limit 60 MB)" % (os.path.basename(estado), medidas[0], medidas[1]))
            app.terminate()
            app.wait(timeout=10)
        if panel:
            sys.stdout.flush()
            subprocess.run([panel], env=e.env, timeout=300, check=True)
        return 0
    finally:
        e.cerrar()


if __name__ == "__main__":
    sys.exit(principal())
