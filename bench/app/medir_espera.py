#!/usr/bin/env python3
"""tessary watching 20 live sessions, on a virtual X display with openbox and
trayer: the wake-ups of the idle application over a minute (nothing changes,
so nothing should run), and the time from a live-session file's change to the
tray icon's new state (the badge seen in the icon's pixels, and gone again).

usage: medir_espera.py <path to tessary> [--idle SECONDS] [--runs N]
The icon is read back with ImageMagick's `import`; each reading takes some
milliseconds, reported too: the times are upper bounds by that much.
"""

import os
import subprocess
import sys
import time

aqui = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(aqui, "..", "..", "tests", "app", "vistas"))
import e2e_bandeja as e2e  # noqa: E402
import e2e_espera  # noqa: E402
import medir_arranque  # noqa: E402

VIVAS = 20


def porHilo(pid):
    """Each thread's context switches (voluntary and not), by thread id."""
    r = {}
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, t)) as f:
                r[t] = sum(int(linea.split()[1]) for linea in f
                           if linea.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        except OSError:
            pass
    return r


def principal():
    tessary = sys.argv[1]
    reposo, corridas = 60.0, 10
    args = sys.argv[2:]
    while args:
        if args[0] == "--idle":
            reposo = float(args[1])
        elif args[0] == "--runs":
            corridas = int(args[1])
        args = args[2:]
    faltan = [p for p in e2e.NECESARIOS + ["import"] if e2e.shutil.which(p) is None]
    if faltan:
        print("waiting sessions: skipped, %s not installed" % ", ".join(faltan))
        return 0
    e = e2e.Escritorio(tessary)
    try:
        e.preferencias({"lumbrack.panelMostradoEnPrimerArranque": True})
        claude = e.env["CLAUDE_CONFIG_DIR"]
        medir_arranque.escribirEstado(claude, 200)
        e.arrancarX()
        # One live process stands for the twenty sessions' own.
        vivo = e.lanzar(["sleep", "3600"])
        sesiones = os.path.join(claude, "sessions")
        os.makedirs(sesiones, exist_ok=True)
        rutas = []
        for i in range(VIVAS):
            sid = "%08x-0000-4000-8000-%012x" % (i, i)
            ruta = os.path.join(sesiones, "%d.json" % (100000 + i))
            e2e_espera.escribirViva(ruta, vivo.pid, sid, "/home/dev/code/project-%d" % i, "busy")
            rutas.append((ruta, sid, "/home/dev/code/project-%d" % i))
        app = e.lanzar([tessary])
        icono = e2e.esperar(e.icono, "the tray icon", 20)
        medir_arranque.quieto(app.pid, 2.0)
        # The first reading's worker threads end 30 s after their last task
        # (Qt's thread pools): one wake-up each, once; measured after it.
        time.sleep(32)

        t0, d0 = medir_arranque.ticks(app.pid), porHilo(app.pid)
        time.sleep(reposo)
        t1, d1 = medir_arranque.ticks(app.pid), porHilo(app.pid)
        hz = os.sysconf("SC_CLK_TCK")
        despertares = sum(d1[t] - d0.get(t, 0) for t in d1)
        hilos = (len(d0), len(set(d0) - set(d1)), len(set(d1) - set(d0)))

        def cambio(status, ver):
            ruta, sid, cwd = rutas[7]
            inicio = time.monotonic()
            e2e_espera.escribirViva(ruta, vivo.pid, sid, cwd, status)
            lecturas = 0
            while True:
                n = e2e_espera.violetas(e, icono)
                lecturas += 1
                if ver(n):
                    return (time.monotonic() - inicio) * 1000, lecturas
                if time.monotonic() - inicio > 10:
                    raise AssertionError("the icon never changed")

        entrada, salida, lectura = [], [], []
        for _ in range(corridas):
            ms, n = cambio("waiting", lambda v: v > 5)
            entrada.append(ms)
            medir_arranque.quieto(app.pid, 0.5)
            ms, n = cambio("busy", lambda v: v == 0)
            salida.append(ms)
            medir_arranque.quieto(app.pid, 0.5)
        for _ in range(10):
            t = time.monotonic()
            e2e_espera.violetas(e, icono)
            lectura.append((time.monotonic() - t) * 1000)
        for lista in (entrada, salida, lectura):
            lista.sort()

        print("tessary watching %d live sessions (Xvfb, openbox, trayer), %d CPUs" %
              (VIVAS, len(os.sched_getaffinity(0))))
        print("  idle for %.0f s: CPU %.2f s, %d wake-ups   (goal 0; %d threads, %d ended, %d "
              "started)" % ((reposo, (t1 - t0) / hz, despertares) + hilos))
        print("  busy -> waiting, file written -> badge seen   median %4.0f ms   max %4.0f ms"
              "   (goal 300 ms, %d runs)" % (entrada[len(entrada) // 2], entrada[-1], corridas))
        print("  waiting -> busy, file written -> badge gone   median %4.0f ms   max %4.0f ms" %
              (salida[len(salida) // 2], salida[-1]))
        print("  one reading of the icon's pixels              median %4.0f ms" %
              lectura[len(lectura) // 2])
        app.terminate()
        app.wait(timeout=10)
        return 0
    finally:
        e.cerrar()


if __name__ == "__main__":
    sys.exit(principal())
