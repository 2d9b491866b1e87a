#!/usr/bin/env python3
"""The tray application end to end, for real, on a virtual X display.

Xvfb with openbox and trayer (an XEmbed tray); tessary over a small Claude
Code state, with a stand-in `claude` and xterm as the chosen terminal. It
checks: the first-launch panel (out of the taskbar and the pager), the
settings window's fixed size hints, Escape, a tray click placing the panel under
the icon, two words and Return resuming the right session in the right
directory, a second launch, the context menu, and Ctrl+Q; then, without any
tray, the panel at every launch, and the icon once a tray appears; and, under
xcompmgr, that no text of a window behind the card shows through it.

usage: e2e_bandeja.py <path to tessary> [--bus]. Without --bus no session bus
can be reached (as on a bare machine); with it the test starts a session bus
of its own, as every desktop has, and checks that tessary is connected to it.
Exits 77 (skipped) when a program it needs is not installed.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NECESARIOS = ["Xvfb", "openbox", "trayer", "xdotool", "xterm", "xprop", "xwininfo"]
ALFA = "aaaaaaaa-1111-4111-8111-111111111111"
BETA = "bbbbbbbb-2222-4222-8222-222222222222"


def sinInstalar(programas):
    """77 (skipped), said in one line, when one of `programas` is not installed; else None."""
    faltan = [p for p in programas if shutil.which(p) is None]
    if faltan:
        print("skipped: %s not installed (scripts/install-deps installs them)" % ", ".join(faltan))
        return 77
    return None


def esperar(cumple, que, plazo=15.0):
    """Polls `cumple` every 50 ms until it answers something true, or fails."""
    fin = time.monotonic() + plazo
    while True:
        r = cumple()
        if r:
            return r
        if time.monotonic() > fin:
            raise AssertionError("timed out waiting for " + que)
        time.sleep(0.05)


class Escritorio:
    def __init__(self, tessary):
        self.tessary = tessary
        self.dir = tempfile.mkdtemp(prefix="tessary-e2e-")
        self.procesos = []
        self.env = dict(os.environ)
        for v in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "TERMINAL",
                  "XDG_SESSION_TYPE"):
            self.env.pop(v, None)
        d = self.dir
        for sub in ("home", "run", "stub", "config/tessary", "alfa", "beta dir"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        os.chmod(os.path.join(d, "run"), 0o700)
        self.env.update(HOME=os.path.join(d, "home"), XDG_CONFIG_HOME=os.path.join(d, "config"),
                        XDG_CACHE_HOME=os.path.join(d, "cache"),
                        XDG_RUNTIME_DIR=os.path.join(d, "run"),
                        CLAUDE_CONFIG_DIR=os.path.join(d, "claude"), SHELL="/bin/sh",
                        LANG="C.UTF-8")
        self.preferencias({"tessary.terminalElegida": "debian-xterm"})
        self.registro = os.path.join(d, "claude.reg")
        stub = os.path.join(d, "stub/claude")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$PWD" "$@" > "%s.tmp"\nmv "%s.tmp" "%s"\n'
                    "exec sleep 600\n" % (self.registro, self.registro, self.registro))
        os.chmod(stub, 0o755)
        with open(os.path.join(d, "home/.profile"), "w") as f:
            f.write("PATH='%s':$PATH; export PATH\n" % os.path.join(d, "stub"))
        self.cwdAlfa = os.path.join(d, "alfa")
        self.cwdBeta = os.path.join(d, "beta dir")
        claude = os.path.join(d, "claude")
        historia = []
        for n, (sid, cwd, texto) in enumerate([(ALFA, self.cwdAlfa, "polish the alpha notes"),
                                               (BETA, self.cwdBeta, "plan the beta migration")]):
            historia.append(json.dumps({"display": texto, "timestamp": 1717000000000 + n * 60000,
                                        "project": cwd, "sessionId": sid}))
            proyecto = os.path.join(claude, "projects", cwd.replace("/", "-").replace(" ", "-"))
            os.makedirs(proyecto, exist_ok=True)
            with open(os.path.join(proyecto, sid + ".jsonl"), "w") as f:
                f.write(json.dumps({"type": "user", "cwd": cwd, "sessionId": sid,
                                    "message": {"role": "user", "content": texto}}) + "\n")
        with open(os.path.join(claude, "history.jsonl"), "w") as f:
            f.write("\n".join(historia) + "\n")

    def lanzar(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL,
                             stdout=kw.get("stdout", subprocess.DEVNULL),
                             stderr=kw.get("stderr", subprocess.DEVNULL), start_new_session=True)
        self.procesos.append(p)
        return p

    def preferencias(self, valores):
        """Replaces the stored preferences with `valores`."""
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "tessary/preferencias.json"), "w") as f:
            json.dump(valores, f)

    def x(self, *args):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=10)
        return r.stdout.strip() if r.returncode == 0 else ""

    def arrancarX(self, bandeja=True):
        leer, escribir = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(escribir), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"], pass_fds=(escribir,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.procesos.append(xvfb)
        os.close(escribir)
        numero = b""
        while not numero.endswith(b"\n"):
            trozo = os.read(leer, 16)
            if not trozo:
                raise AssertionError("Xvfb gave no display number")
            numero += trozo
        os.close(leer)
        self.env["DISPLAY"] = ":" + numero.decode().strip()
        # xprop answers 0 also when the property is missing: wait for its value,
        # or clients started meanwhile meet a window manager still starting.
        # Like trayer, openbox that gave up on the new display is started again.
        for _ in range(3):
            p = self.lanzar(["openbox"])
            esperar(lambda: p.poll() is not None or
                    "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                    "openbox", plazo=30.0)
            if p.poll() is None:
                break
        else:
            raise AssertionError("openbox exited at every start")
        if bandeja:
            self.arrancarBandeja()

    def arrancarBus(self):
        bus = self.lanzar(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE)
        direccion = bus.stdout.readline().decode().strip()
        assert direccion, "dbus-daemon gave no address"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = direccion

    def enElBus(self, pid):
        """Whether process `pid` holds a connection to the test's session bus."""
        def llamar(metodo, *args):
            return self.x("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus." + metodo, *args)
        nombres = [l.split('"')[1] for l in llamar("ListNames").splitlines() if '":' in l]
        for n in nombres:
            r = llamar("GetConnectionUnixProcessID", "string:" + n).split()
            if r and r[-1] == str(pid):
                return True
        return False

    def arrancarBandeja(self):
        # trayer (GTK) now and then fails to open a display that has just come
        # up on a loaded machine; it is started again rather than waited for.
        for _ in range(5):
            p = self.lanzar(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "24", "--SetDockType", "true", "--expand",
                             "true"])
            visto = esperar(lambda: p.poll() is not None or
                            self.x("xdotool", "search", "--class", "trayer"), "trayer")
            if p.poll() is None and visto is not True:
                return
        raise AssertionError("trayer exited at every start")

    def ventanas(self):
        """tessary's visible windows, with their geometry."""
        r = []
        for w in self.x("xdotool", "search", "--onlyvisible", "--classname", "tessary").split():
            try:
                r.append((w, self.geometria(w)))
            except KeyError:
                pass  # gone meanwhile
        return r

    def panel(self):
        """The visible panel window's id, or None."""
        for w, g in self.ventanas():
            if g[2:] == (440, 560):
                return w
        return None

    def ajustes(self):
        """The visible settings window's id, or None."""
        for w, g in self.ventanas():
            if g[2:] == (620, 460):
                return w
        return None

    def menu(self):
        """The visible context menu (a popup of tessary's that is neither the
        panel nor the tray icon), or None."""
        for w, g in self.ventanas():
            if g[2:] != (440, 560) and g[2] > 64:
                return w
        return None

    def geometria(self, w):
        out = self.x("xwininfo", "-id", w)
        valores = {}
        for linea in out.splitlines():
            linea = linea.strip()
            for clave in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if linea.startswith(clave + ":"):
                    valores[clave] = int(linea.split(":")[1])
        return (valores["Absolute upper-left X"], valores["Absolute upper-left Y"],
                valores["Width"], valores["Height"])

    def icono(self):
        """The tray icon's window: tessary's small window embedded in the tray."""
        for linea in self.x("xwininfo", "-root", "-tree").splitlines():
            partes = linea.split()
            if '("tessary"' in linea and len(partes) > 1:
                tamano = [p for p in partes if "x" in p and "+" in p]
                if tamano:
                    ancho, alto = tamano[0].split("+")[0].split("x")
                    if 16 <= int(ancho) <= 64 and 16 <= int(alto) <= 64:
                        return partes[0]
        return None

    def foco(self):
        return self.x("xdotool", "getwindowfocus")

    def cerrar(self):
        for p in reversed(self.procesos):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procesos):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        # Everything the test started (xterm and the stand-in claude with it).
        marca = self.dir
        for pid in os.listdir("/proc"):
            if pid.isdigit() and int(pid) != os.getpid():
                try:
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        if ("XDG_RUNTIME_DIR=%s/run" % marca).encode() in f.read():
                            os.kill(int(pid), signal.SIGKILL)
                except (OSError, ProcessLookupError):
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)


def tarjetaSobre(tessary, ocupado, png):
    """Under xcompmgr, a first-launch panel over a white xterm, blank or full
    of text: the part of the list with no rows, saved as `png`."""
    e = Escritorio(tessary)
    try:
        e.arrancarX(bandeja=False)
        e.lanzar(["xcompmgr"])
        texto = ("yes 'the quick brown fox jumps over the lazy dog 0123456789 THE QUICK BROWN FOX "
                 "JUMPS OVER THE LAZY DOG 0123456789' | head -120" if ocupado else "true")
        e.lanzar(["xterm", "-geometry", "180x60+0+0", "-bg", "white", "-fg", "black", "-fa",
                  "DejaVu Sans Mono", "-fs", "12", "-e", "sh", "-c", texto + "; sleep 600"])
        esperar(lambda: e.x("xdotool", "search", "--onlyvisible", "--class", "xterm"), "xterm")
        time.sleep(1)
        e.lanzar([tessary])
        w = esperar(e.panel, "the panel under a compositor")
        time.sleep(0.5)
        x, y, _, _ = e.geometria(w)
        r = subprocess.run(["import", "-window", "root", "-crop",
                            "400x280+%d+%d" % (x + 20, y + 200), "+repage", png], env=e.env)
        assert r.returncode == 0, r
    finally:
        e.cerrar()


def principal(tessary, conBus):
    if saltar := sinInstalar(NECESARIOS + (["dbus-daemon", "dbus-send"] if conBus else [])):
        return saltar
    e = Escritorio(tessary)
    try:
        # Without a display: one line that says so, and status 1 (not Qt's abort).
        for display in (None, ":65000"):
            env = dict(e.env)
            env.pop("DISPLAY", None)
            if display:
                env["DISPLAY"] = display
            r = subprocess.run([tessary], env=env, timeout=10, capture_output=True, text=True)
            assert r.returncode == 1, r
            assert r.stderr.count("\n") == 1 and "needs a graphical session" in r.stderr, r.stderr
        print("ok: without a display it says it needs a graphical session and exits 1")

        e.arrancarX()
        if conBus:
            e.arrancarBus()
        app = e.lanzar([tessary], stderr=subprocess.PIPE)

        # The very first launch opens the panel by itself, with the focus.
        w = esperar(e.panel, "the first-launch panel")
        x, y, ancho, alto = e.geometria(w)
        assert (ancho, alto) == (440, 560), (ancho, alto)
        esperar(lambda: e.foco() == str(int(w, 0)) or e.foco() == w, "the panel's focus")
        print("ok: first-launch panel, 440x560, focused")
        estado = e.x("xprop", "-id", w, "_NET_WM_STATE")
        for atomo in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            assert atomo in estado, ("the panel shows in taskbars and pagers", estado)
        print("ok: the panel skips the taskbar and the pager")

        # Ctrl+, opens the settings: a fixed size, so no window manager offers to maximise it.
        e.x("xdotool", "key", "ctrl+comma")
        ajustes = esperar(e.ajustes, "the settings window")
        pistas = e.x("xprop", "-id", ajustes, "WM_NORMAL_HINTS")
        assert "minimum size: 620 by 460" in pistas and "maximum size: 620 by 460" in pistas, pistas
        acciones = esperar(lambda: e.x("xprop", "-id", ajustes, "_NET_WM_ALLOWED_ACTIONS"),
                           "openbox to list the settings window's actions")
        assert "_NET_WM_ACTION_CLOSE" in acciones, acciones
        for accion in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
            assert "_NET_WM_ACTION_" + accion not in acciones, acciones
        e.x("xdotool", "key", "ctrl+w")
        esperar(lambda: e.ajustes() is None, "Ctrl+W to close the settings")
        print("ok: the settings window has a fixed size: no maximise, no resize")
        if conBus:
            esperar(lambda: e.enElBus(app.pid), "tessary on the session bus")
            print("ok: tessary is connected to the session bus")

        e.x("xdotool", "key", "Escape")
        esperar(lambda: e.panel() is None, "Escape to hide the panel")
        print("ok: Escape hides it")

        icono = esperar(e.icono, "the tray icon")
        ix, iy, iw, ih = e.geometria(icono)
        e.x("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        w = esperar(e.panel, "the panel after a tray click")
        x, y, _, _ = e.geometria(w)
        assert iy + ih <= y <= iy + ih + 12, ("not under the icon", (ix, iy, iw, ih), (x, y))
        assert x <= ix + iw // 2 <= x + 440, ("not under the icon", (ix, iy), (x, y))
        esperar(lambda: e.foco() in (w, str(int(w, 0))), "the focus after a tray click")
        # (Window managers drop the state when a window is withdrawn.)
        assert "_NET_WM_STATE_SKIP_TASKBAR" in e.x("xprop", "-id", w, "_NET_WM_STATE")
        print("ok: a tray click shows it under the icon, focused, out of the taskbar")

        e.x("xdotool", "type", "--delay", "20", "beta plan")
        e.x("xdotool", "key", "Return")
        esperar(lambda: os.path.exists(e.registro), "claude to be started", 20)
        with open(e.registro) as f:
            lineas = f.read().splitlines()
        assert lineas == [e.cwdBeta, "-r", BETA], lineas
        esperar(lambda: e.panel() is None, "the panel to hide after opening")
        print("ok: two words and Return resume the right session in xterm, in its directory")

        segunda = subprocess.run([tessary], env=e.env, timeout=10, capture_output=True)
        assert segunda.returncode == 0, segunda
        esperar(e.panel, "the panel after a second launch")
        print("ok: a second launch shows the panel and exits 0")

        e.x("xdotool", "key", "Escape")
        esperar(lambda: e.panel() is None, "Escape")
        version = subprocess.run([tessary, "--version"], env=e.env, timeout=10,
                                 capture_output=True, text=True)
        assert version.returncode == 0 and version.stdout.startswith("Tessary "), version
        mala = subprocess.run([tessary, "--no-such-option"], env=e.env, timeout=10,
                              capture_output=True, text=True)
        assert mala.returncode != 0 and "no-such-option" in mala.stderr, mala
        time.sleep(0.5)
        assert e.panel() is None, "an option raised the panel"
        print("ok: --version answers and a wrong option fails, neither shows the panel")
        e.x("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        esperar(e.panel, "the panel after a tray click")

        e.x("xdotool", "key", "Escape")
        esperar(lambda: e.panel() is None, "Escape")
        e.x("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "3")
        m = esperar(e.menu, "the context menu on a right click")
        # Beside the icon (under it, the tray being at the top), not over it at the pointer.
        mx, my, mw, mh = esperar(lambda: (lambda g: g if g[1] >= iy + ih else None)(
            e.geometria(m)), "the menu to go under the icon", 5)
        assert my <= iy + ih + 12 and mx <= ix + iw and mx + mw >= ix, \
            ("not beside the icon", (ix, iy, iw, ih), (mx, my, mw, mh))
        if shutil.which("import"):
            brillo = float(e.x("import", "-window", m, "-colorspace", "gray", "-format",
                               "%[fx:mean]", "info:") or "1")
            assert brillo < 0.3, ("the menu is not in the card's dark look", brillo)
        e.x("xdotool", "key", "Escape")
        esperar(lambda: e.menu() is None, "the menu to close")
        print("ok: a right click opens the context menu beside the icon, dark")

        e.x("xdotool", "mousemove", str(ix + iw // 2), str(iy + ih // 2), "click", "1")
        esperar(e.panel, "the panel")
        e.x("xdotool", "key", "ctrl+q")
        codigo = app.wait(timeout=10)
        assert codigo == 0, (codigo, app.stderr.read())
        print("ok: Ctrl+Q ends tessary with status 0")
    finally:
        e.cerrar()

    # Under a compositor nothing behind the card can be read through it.
    if shutil.which("xcompmgr") and shutil.which("import") and shutil.which("compare"):
        dir = tempfile.mkdtemp(prefix="tessary-e2e-vidrio-")
        try:
            blanco, ocupado = os.path.join(dir, "blanco.png"), os.path.join(dir, "ocupado.png")
            tarjetaSobre(tessary, False, blanco)
            tarjetaSobre(tessary, True, ocupado)
            r = subprocess.run(["compare", "-metric", "PAE", blanco, ocupado, "null:"],
                               capture_output=True, text=True)
            diferencia = float(r.stderr.split()[0])
            assert diferencia <= 2 * 257, ("the window behind shows through the card", r.stderr)
        finally:
            shutil.rmtree(dir, ignore_errors=True)
        print("ok: under a compositor the window behind does not show through the card")
    else:
        print("skipped: the card under a compositor (xcompmgr or ImageMagick missing)")

    # No tray at all: the panel is how the application is reached.
    e = Escritorio(tessary)
    try:
        e.preferencias({"lumbrack.panelMostradoEnPrimerArranque": True})
        e.arrancarX(bandeja=False)
        if conBus:
            e.arrancarBus()
        app = e.lanzar([tessary])
        w = esperar(e.panel, "the panel without a tray (not a first launch)")
        esperar(lambda: e.foco() in (w, str(int(w, 0))), "the panel's focus without a tray")
        e.x("xdotool", "key", "Escape")
        esperar(lambda: e.panel() is None, "Escape to hide the panel")
        assert subprocess.run([tessary], env=e.env, timeout=10).returncode == 0
        esperar(e.panel, "the panel after a second launch without a tray")
        print("ok: without a tray the panel opens at every launch")
        e.x("xdotool", "key", "Escape")
        e.arrancarBandeja()
        esperar(e.icono, "the icon once a tray appears")
        print("ok: a tray that appears later gets the icon")
        assert subprocess.run([tessary], env=e.env, timeout=10).returncode == 0
        esperar(e.panel, "the panel")
        e.x("xdotool", "key", "ctrl+q")
        assert app.wait(timeout=10) == 0
    finally:
        e.cerrar()
    return 0


if __name__ == "__main__":
    sys.exit(principal(sys.argv[1], sys.argv[2:] == ["--bus"]))
