#!/usr/bin/env python3
"""Screenshots of tessary's icon in a real tray (trayer on Xvfb), at scale 1
(a 24-pixel tray) and at scale 2 (QT_SCALE_FACTOR=2, a 48-pixel tray).

usage: captura_bandeja.py <path to tessary> <directory>
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bandeja as e2e  # noqa: E402


def captura(tessary, escala, destino):
    e = e2e.Escritorio(tessary)
    try:
        alto = 24 * escala
        e.arrancarX(bandeja=False)
        e.lanzar(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                  "--height", str(alto), "--SetDockType", "true", "--expand", "true",
                  "--transparent", "false", "--tint", "0x202124"])
        e2e.esperar(lambda: e.x("xdotool", "search", "--class", "trayer"), "trayer")
        e.preferencias({"lumbrack.panelMostradoEnPrimerArranque": True})
        e.env["QT_SCALE_FACTOR"] = str(escala)
        e.lanzar([tessary])
        icono = e2e.esperar(e.icono, "the icon")
        # Embedded at the tray's size, and drawn.
        e2e.esperar(lambda: e.geometria(icono)[3] >= alto - 4, "the icon at tray size")
        e2e.time.sleep(0.3)
        ancho = 3 * alto
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+0" % (ancho, alto, 1280 - ancho), destino],
                       env=e.env, check=True, timeout=20)
        print(destino)
    finally:
        e.cerrar()


if __name__ == "__main__":
    for escala in (1, 2):
        captura(sys.argv[1], escala, os.path.join(sys.argv[2], "bandeja-real-%dx.png" % escala))
