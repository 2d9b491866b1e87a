#!/usr/bin/python3
"""What a screen reader gets: tessary's panel through AT-SPI, on Xvfb with
openbox and trayer, on a private D-Bus session bus.

usage: e2e_accesibilidad.py <path to tessary> [--tree]
Exits 77 (skipped) where AT-SPI, its Python bindings or a program of the
desktop are missing.
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bandeja as e2e  # noqa: E402

LANZADOR = "/usr/libexec/at-spi-bus-launcher"


def nodos(n, profundidad=0):
    yield n, profundidad
    for i in range(n.get_child_count()):
        hijo = n.get_child_at_index(i)
        if hijo is not None:
            yield from nodos(hijo, profundidad + 1)


def principal(tessary, arbol):
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError):
        print("skipped: the AT-SPI Python bindings (gir1.2-atspi-2.0, python3-gi) are missing")
        return 77
    faltan = [p for p in e2e.NECESARIOS + ["dbus-daemon"] if shutil.which(p) is None]
    if faltan or not os.access(LANZADOR, os.X_OK):
        print("skipped: %s not installed" % ", ".join(faltan or [LANZADOR]))
        return 77
    e = e2e.Escritorio(tessary)
    try:
        e.arrancarX()
        bus = e.lanzar(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                       stdout=subprocess.PIPE)
        e.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        e.lanzar([LANZADOR, "--launch-immediately"])
        e.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        os.environ.update(DISPLAY=e.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=e.env["DBUS_SESSION_BUS_ADDRESS"])
        e.lanzar([tessary])
        e2e.esperar(e.panel, "the first-launch panel")

        def aplicacion():
            escritorio = Atspi.get_desktop(0)
            for i in range(escritorio.get_child_count()):
                a = escritorio.get_child_at_index(i)
                if a is not None and a.get_name().lower() == "tessary":
                    return a
            return None

        def todo():
            a = aplicacion()
            if a is None:
                return None
            lista = [(n.get_role_name(), n.get_name(), n.get_description(), p)
                     for n, p in nodos(a)]
            return lista if any(r == "list item" for r, _, _, _ in lista) else None
        lista = e2e.esperar(todo, "the panel's rows through AT-SPI", 20)
        if arbol:
            for rol, nombre, descripcion, p in lista:
                print("  " * p + "%s %r %s" % (rol, nombre, ("(" + descripcion + ")") if descripcion else ""))

        def hay(rol, nombre=None, contiene=None):
            return any(r == rol and (nombre is None or n == nombre) and
                       (contiene is None or contiene in n) for r, n, _, _ in lista)
        assert hay("frame", "Tessary") or hay("window", "Tessary"), "the panel's window"
        assert hay("text", "Search sessions"), "the search field"
        assert hay("list", "Sessions"), "the list"
        assert hay("list item", contiene="plan the beta migration"), "a row's text"
        for boton in ("Settings (Ctrl+,)", "Settings", "Quit"):
            assert hay("push button", boton), "the button " + boton
        assert hay("label", "2/2"), "the counter, named by its text"
        print("ok: the panel, its field, list, rows, buttons and counter reach AT-SPI")
        return 0
    finally:
        e.cerrar()


if __name__ == "__main__":
    sys.exit(principal(sys.argv[1], "--tree" in sys.argv))
