#!/bin/bash
# Faults once found by running tessary-cli on hand-made Claude Code states,
# checked the way a user met them. Each case prints "ok" or "FAULT" with what
# was seen and what is expected; any FAULT fails the run. CTest runs it as
# test_qa_core_faults; the tmux cases are skipped where tmux is missing.
#
#   tests/qa/core-faults.sh build/test/src/cli/tessary-cli
set -u
CLI=$(realpath "${1:?usage: core-faults.sh PATH-TO-tessary-cli}")
RAIZ=$(mktemp -d)
trap 'rm -rf "$RAIZ"' EXIT
fallos=0

# A fresh state: HOME, CLAUDE_CONFIG_DIR and XDG_CONFIG_HOME inside $RAIZ/$1.
estado() {
    export HOME=$RAIZ/$1/home CLAUDE_CONFIG_DIR=$RAIZ/$1/home/.claude
    export XDG_CONFIG_HOME=$RAIZ/$1/home/.config
    C=$CLAUDE_CONFIG_DIR
    mkdir -p "$C/projects/p" "$XDG_CONFIG_HOME"
}
# A transcript for session id $1 with no cwd of its own.
transcripcion() { printf '{"type":"user"}\n' >"$C/projects/p/$1.jsonl"; }
informar() { # name, seen, expected, ok?
    if [ "$4" = 1 ]; then echo "ok     $1"; else
        fallos=$((fallos + 1))
        printf 'FAULT  %s\n       seen:     %s\n       expected: %s\n' "$1" "$2" "$3"
    fi
}
# A state whose session $U2 runs in a detached tmux session named $1, its own
# server under $RAIZ; sets $panel to the pane's pid.
sesionEnTmux() {
    estado "$1"; transcripcion $U2
    printf '{"display":"p","timestamp":1760000000000,"project":"/tmp","sessionId":"%s"}\n' $U2 >"$C/history.jsonl"
    export TMUX_TMPDIR=$RAIZ/$1-tmux; mkdir -p "$TMUX_TMPDIR"
    tmux new-session -d -s "$1" "sleep 60"
    sleep 0.3
    panel=$(tmux list-panes -t "$1" -F '#{pane_pid}')
    mkdir -p "$C/sessions"
    printf '{"pid":%s,"sessionId":"%s","cwd":"/tmp","status":"idle"}' "$panel" $U2 >"$C/sessions/$panel.json"
}
U1=3f2a1c9e-8d4b-4e6f-9a7b-1c2d3e4f5a6b
U2=5e1f0000-1111-4222-8333-444455556666

# 0 and 0b. Shell injection under fish and resuming under tcsh: the window now
# runs /bin/sh with the directory as an argument of its own; every hostile
# directory is run for real through bash, dash, zsh, fish and tcsh by the
# terminal tests (tests/core/terminals), which replace the checks that stood here.

# 0c. The launched terminal inherits the variables that name the caller's
# terminal, pane and Claude Code (a stand-in xterm records its environment).
estado entorno; transcripcion $U1
printf '{"display":"p","timestamp":1760000000000,"project":"/tmp","sessionId":"%s"}\n' $U1 >"$C/history.jsonl"
mkdir -p "$RAIZ/bin"
printf '#!/bin/sh\nenv >"%s/entorno.txt"\n' "$RAIZ" >"$RAIZ/bin/xterm"; chmod +x "$RAIZ/bin/xterm"
PATH=$RAIZ/bin:$PATH TMUX=/tmp/s,1,0 TMUX_PANE=%1 KITTY_WINDOW_ID=3 CLAUDECODE=1 WINDOWID=42 \
    DISPLAY=:99 "$CLI" open 3f2a --terminal xterm >/dev/null 2>&1
visto=$(grep -E '^(TMUX|TMUX_PANE|KITTY_WINDOW_ID|CLAUDECODE|WINDOWID)=' "$RAIZ/entorno.txt" 2>/dev/null | tr '\n' ' ')
informar "the launched terminal gets no TMUX, TMUX_PANE, WINDOWID, KITTY_WINDOW_ID, CLAUDECODE" \
    "$visto" "(none of them)" "$([ -z "$visto" ] && echo 1)"

# 1. An integral millisecond timestamp loses a millisecond.
estado ms; transcripcion $U1
printf '{"display":"p","timestamp":1760000000002,"project":"/tmp","sessionId":"%s"}\n' $U1 >"$C/history.jsonl"
visto=$("$CLI" list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["sesiones"][0]["ultimaActividad"])')
informar "timestamp 1760000000002 keeps its millisecond" "$visto" "2025-10-09T08:53:20.002Z" \
    "$([ "$visto" = 2025-10-09T08:53:20.002Z ] && echo 1)"

# 2. A history line of an old Claude Code, without sessionId, is called unreadable.
estado nosid; transcripcion $U1
{ printf '{"display":"old","timestamp":1700000000000,"project":"/tmp"}\n'
  printf '{"display":"p","timestamp":1760000000000,"project":"/tmp","sessionId":"%s"}\n' $U1; } >"$C/history.jsonl"
visto=$("$CLI" list 2>&1 >/dev/null)
informar "a line without sessionId is skipped without a message" "$visto" "(nothing on stderr)" \
    "$([ -z "$visto" ] && echo 1)"

# 3. A lone surrogate escape makes the line unreadable and the session drops out.
estado surrogate; transcripcion $U1
printf '{"display":"cut \\ud83d","timestamp":1760000000000,"project":"/tmp/s","sessionId":"%s"}\n' $U1 >"$C/history.jsonl"
visto=$("$CLI" list --json | python3 -c 'import json,sys; d=json.load(sys.stdin); print(len(d["sesiones"]), [e["mensaje"][:60] for e in d["errores"]])')
informar "a lone surrogate decodes as U+FFFD and the session is listed" "$visto" "1 []" \
    "$([ "$visto" = "1 []" ] && echo 1)"

# 4. Three NUL bytes are described as an empty document.
estado nul; transcripcion $U1
{ printf '\0\0\0\n'; printf '{"display":"p","timestamp":1760000000000,"project":"/tmp","sessionId":"%s"}\n' $U1; } >"$C/history.jsonl"
visto=$("$CLI" list 2>&1 >/dev/null)
informar "a line of NUL bytes is not called empty" "$visto" "line 1: invalid JSON at byte 0: (anything but 'the document is empty')" \
    "$(case "$visto" in *"document is empty"*) ;; *) echo 1 ;; esac)"

# 5. A valid JSON number too large for an integer makes the line unreadable.
estado bignum; transcripcion $U1
printf '{"display":"p","timestamp":17660000000000000000000000,"project":"/tmp","sessionId":"%s"}\n' $U1 >"$C/history.jsonl"
visto=$("$CLI" list 2>&1 >/dev/null)
informar "a 26-digit timestamp is a number like any other" "$visto" "(nothing on stderr; the session listed, time clamped)" \
    "$([ -z "$visto" ] && echo 1)"

# 6. A query of hexadecimal digits matched sessions by any part of their id;
# ids are now matched from their start, as they are typed.
estado hexquery
for i in $(seq 1 40); do
    id=$(python3 -c 'import uuid; print(uuid.uuid4())'); transcripcion "$id"
    printf '{"display":"work","timestamp":1760000000000,"project":"/tmp/w","sessionId":"%s"}\n' "$id" >>"$C/history.jsonl"
done
visto=$("$CLI" list 4 2>/dev/null | wc -l)
esperado=$(grep -c '"sessionId":"4' "$C/history.jsonl" || true)
informar "'list 4' lists only sessions whose id starts with 4" "$visto of 40 listed" "$esperado of 40" \
    "$([ "$visto" = "$esperado" ] && echo 1)"

# 7. A history line beyond 64 MiB is decoded (and held in memory) anyway.
estado huge; transcripcion $U1
python3 -c "
import json,sys
sys.stdout.write(json.dumps({'display':'a'*70_000_000,'timestamp':1760000000000,'project':'/tmp','sessionId':'$U1'})+'\n')" >"$C/history.jsonl"
visto=$("$CLI" list 2>&1 >/dev/null)
informar "a 70 MB line is counted unreadable" "${visto:-(nothing on stderr)}" "1 of 1 lines are unreadable ... line 1: longer than 64 MiB" \
    "$(case "$visto" in *"64 MiB"*) echo 1 ;; esac)"

# 8. A session whose directory no longer exists is planned as if it did.
estado gone; transcripcion $U1
printf '{"display":"p","timestamp":1760000000000,"project":"%s/deleted-worktree","sessionId":"%s"}\n' "$RAIZ" $U1 >"$C/history.jsonl"
visto=$("$CLI" plan 3f2a --terminal xterm 2>&1; echo " (exit $?)")
informar "a directory that no longer exists is refused" "$visto" "... no longer exists; the session cannot be resumed from there (exit 1)" \
    "$(case "$visto" in *"no longer exists"*) echo 1 ;; esac)"

# 9. A running session in a tmux session that no client shows blames the terminal.
if command -v tmux >/dev/null; then
    sesionEnTmux qa-hidden
    visto=$("$CLI" plan 5e1f --terminal xterm 2>&1)
    tmux kill-server
    informar "a detached tmux session is named with the command to attach to it" "$visto" "... tmux attach -t qa-hidden ..." \
        "$(case "$visto" in *"tmux attach -t qa-hidden"*) echo 1 ;; esac)"
fi

# 10. A transcript modified after 2262 overflows the nanosecond clock (signed
# overflow): it sorts as the oldest session and shows a time in 1861.
estado futuro
printf '{"cwd":"/tmp/f"}\n' >"$C/projects/p/$U1.jsonl"
printf '{"cwd":"/tmp/now"}\n' >"$C/projects/p/$U2.jsonl"
touch -d @15000000000 "$C/projects/p/$U1.jsonl" # 2445, within what ext4 keeps
visto=$("$CLI" list --json 2>/dev/null | python3 -c 'import json,sys; s=json.load(sys.stdin)["sesiones"]; print(s[0]["sessionId"][:4], s[-1]["ultimaActividad"] if s[-1]["sessionId"]==sys.argv[1] else s[0]["ultimaActividad"])' $U1)
informar "a transcript dated 2445 sorts first, its time clamped, not wrapped" "$visto" "3f2a 2262-04-11T23:47:16.854Z (the clock's last instant)" \
    "$([ "$visto" = "3f2a 2262-04-11T23:47:16.854Z" ] && echo 1)"

# 11. A stopped tmux server hangs plan for ever: the helper has no deadline.
if command -v tmux >/dev/null; then
    sesionEnTmux qa-stopped
    servidor=$(tmux display -p -t qa-stopped '#{pid}')
    mkdir -p "$C/sessions"
    printf '{"pid":%s,"sessionId":"%s","cwd":"/tmp","status":"idle"}' "$panel" $U2 >"$C/sessions/$panel.json"
    kill -STOP "$servidor"
    timeout 10 "$CLI" plan 5e1f --terminal xterm >/dev/null 2>&1
    codigo=$?
    kill -CONT "$servidor"; tmux kill-server
    informar "plan answers within a few seconds when the tmux server is stopped" \
        "$([ $codigo = 124 ] && echo "still running after 10 s")" "an answer naming tmux within a few seconds" \
        "$([ $codigo != 124 ] && echo 1)"
fi

echo "$fallos fault(s)"
[ "$fallos" = 0 ]
