#!/usr/bin/env python3
"""`tessary-cli list --json WORDS` against `tessary-cli list --json` on one
state: wall time and maximum resident size, medians of interleaved runs, as a
user runs them, each a process of its own with its output thrown away.

usage: medir_list_palabras.py <tessary-cli> [<another tessary-cli> ...] --state DIR
                              [--runs N] [--cpus LIST] [--queries Q1,Q2,...]
Several programs (say, one built before a change and one after) are run in
turn, run by run, and each gets its own table.
--state: a Claude Code state (only read), for example the 100k-session one:
    tessary-bench-state --preset tiny --transcripts 100000 --history 300000 \\
        --projects 500 --live 50 --out build/bench-data/s100k
--cpus: run pinned there (taskset -c LIST), for example 6,7 for two CPUs.
--queries: the queries, comma-separated (default: señal,fix the,zzzqqq; the
last finds nothing).

Each query is timed two ways: `--no-cache` (the whole index built) and with
the index cache warm (the normal run), all queries sharing one cache that a
run with words left (so it holds the folded prompts, as it does for anyone who
searched once). The plain list is also timed with a cache of its own that only
plain lists wrote (no prompts in it). Nothing is read or written under
~/.claude: HOME and XDG_CACHE_HOME point into a temporary directory.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def correr(cli, argumentos, entorno, cpus):
    """One run: (seconds, maximum resident MB, bytes written)."""
    orden = ([] if not cpus else ["taskset", "-c", cpus]) + [cli, "list", "--json"] + argumentos
    with tempfile.TemporaryFile() as salida:
        inicio = time.perf_counter()
        proceso = subprocess.Popen(orden, stdout=salida, stderr=subprocess.DEVNULL, env=entorno)
        _, estado, uso = os.wait4(proceso.pid, 0)
        segundos = time.perf_counter() - inicio
        proceso.returncode = os.waitstatus_to_exitcode(estado)
        if proceso.returncode != 0:
            sys.exit("%s failed (%d)" % (" ".join(orden), proceso.returncode))
        return segundos, uso.ru_maxrss / 1024.0, salida.tell()


def sesiones(cli, argumentos, entorno):
    """How many sessions the query finds, and how many through an older prompt."""
    salida = subprocess.run([cli, "list", "--json"] + argumentos, env=entorno, check=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return salida.count(b'"sessionId":'), salida.count(b'"promptCoincidente":')


def carga():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    args = sys.argv[1:]
    programas = []
    while args and not args[0].startswith("-"):
        programas.append(os.path.abspath(args.pop(0)))
    if not programas or "--state" not in args:
        sys.exit(__doc__)
    opciones = {"--runs": "5", "--cpus": "", "--queries": "señal,fix the,zzzqqq"}
    i = 0
    while i < len(args):
        if (args[i] in opciones or args[i] == "--state") and i + 1 < len(args):
            opciones[args[i]] = args[i + 1]
            i += 2
        else:
            sys.exit("unknown option %s\n%s" % (args[i], __doc__))
    estado = os.path.abspath(opciones["--state"])
    if not os.path.isfile(os.path.join(estado, "history.jsonl")):
        sys.exit("%s holds no history.jsonl" % estado)
    consultas = [q for q in opciones["--queries"].split(",") if q.strip()]
    corridas = int(opciones["--runs"])
    cpus = opciones["--cpus"]

    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(home, ".config"))
        base = dict(os.environ, HOME=home, CLAUDE_CONFIG_DIR=estado,
                    XDG_CONFIG_HOME=os.path.join(home, ".config"))
        # What is timed, per program: (label, arguments, environment, reference).
        casos = {}
        for n, cli in enumerate(programas):
            conPrompts = dict(base, XDG_CACHE_HOME=os.path.join(tmp, "cache-words-%d" % n))
            soloList = dict(base, XDG_CACHE_HOME=os.path.join(tmp, "cache-plain-%d" % n))
            c = [("list", ["--no-cache"], base, "list")]
            c += [(q, ["--no-cache"] + q.split(), base, "list") for q in consultas]
            c += [("list, cache", [], conPrompts, "list, cache")]
            c += [(q + ", cache", q.split(), conPrompts, "list, cache") for q in consultas]
            c += [("list, cache of plain lists", [], soloList, "list, cache")]
            casos[cli] = c
            # The caches warmed, unmeasured: one by a search, one by a plain list.
            correr(cli, consultas[0].split() if consultas else [], conPrompts, cpus)
            correr(cli, [], soloList, cpus)
        print("state %s, %s, %d interleaved runs, load before %s"
              % (estado, "CPUs " + cpus if cpus else "all CPUs", corridas, carga()))
        for cli in programas:
            for etiqueta, argumentos, entorno, _ in casos[cli]:
                if argumentos and argumentos != ["--no-cache"]:
                    halladas, porPrompt = sesiones(cli, argumentos, entorno)
                    print("  %-28s finds %d sessions, %d through an older prompt (%s)"
                          % (etiqueta, halladas, porPrompt, cli))
        tiempos = {(cli, c[0]): [] for cli in programas for c in casos[cli]}
        memoria = {(cli, c[0]): [] for cli in programas for c in casos[cli]}
        for _ in range(corridas):
            for cli in programas:
                for etiqueta, argumentos, entorno, _ in casos[cli]:
                    s, mb, _ = correr(cli, argumentos, entorno, cpus)
                    tiempos[(cli, etiqueta)].append(s)
                    memoria[(cli, etiqueta)].append(mb)
        print("load after %s" % carga())
        for cli in programas:
            print("\n%s\n%-30s %9s %9s %10s %9s"
                  % (cli, "", "median s", "× list", "max RSS MB", "× list"))
            for etiqueta, _, _, referencia in casos[cli]:
                t = statistics.median(tiempos[(cli, etiqueta)])
                m = statistics.median(memoria[(cli, etiqueta)])
                print("%-30s %9.3f %9.2f %10.0f %9.2f"
                      % (etiqueta, t, t / statistics.median(tiempos[(cli, referencia)]), m,
                         m / statistics.median(memoria[(cli, referencia)])))
        print("\n(× list: to `list --json --no-cache` for the --no-cache rows, to `list --json`"
              " with the same cache for the cached rows)")


if __name__ == "__main__":
    main()
