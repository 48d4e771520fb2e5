#!/usr/bin/env bash
# End-to-end check of the real program under a file-size limit ("ulimit -f 1",
# 1024 bytes): with a settings file larger than that already in its data folder
# it starts, opens its window and keeps running; the settings write that no
# longer fits is logged as failed, the old settings file stays as it was and no
# temporary file is left behind, also after it quits in order. The file named
# on its command line is no instrument: the log says so and an alert shows the
# loader's message over the window.
#
# No JACK server is started: the program runs without an audio device.
#
# Usage: file_size_limit.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: file_size_limit.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_require xvfb-run xdotool jack_lsp
e2e_home e2e-fsize
app_pid=""
xvfb_pid=""

cleanup() {
    set +e
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && { timeout 10 tail --pid="$xvfb_pid" -f /dev/null; kill -TERM "$xvfb_pid" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program output"; tail -n 40 "$work/app.pid.out" 2>/dev/null
    exit 1
}

# The home's JACK server name is one nobody runs, and none is started.
export JACK_NO_START_SERVER=1
mkdir -p "$data"

# Settings of about 3 KiB: every rewrite of them passes the limit.
{
    printf '{\r\n  "recentFiles": [\r\n'
    for i in $(seq 1 40); do
        printf '    "/home/musico/Instrumentos/Colecao de pianos e orgaos/Piano de cauda %02d.sf2"' "$i"
        [ "$i" -lt 40 ] && printf ','
        printf '\r\n'
    done
    printf '  ],\r\n  "values": {\r\n    "midi.velocityCurve": 2\r\n  }\r\n}\r\n'
} > "$data/settings.json"
cp "$data/settings.json" "$work/settings.before"
[ "$(stat -c %s "$data/settings.json")" -gt 2048 ] || fail "the seeded settings file is too small to prove anything"

# Not an instrument: a few bytes of text with a sound file's name.
printf 'nada de som aqui\n' > "$work/Nada.wav"

temporaries() { find "$data" -name '*.tmp-*' -print; }

# Every JACK client, ours included, opens the user's JACK metadata database in
# /dev/shm before it looks for a server. A client that creates that database
# under the limit leaves an empty region file behind, and from then on every
# JACK client of this user (the dummy servers of the other end-to-end tests too)
# waits forever to join it. So the database is made here, without the limit,
# by a client of JACK's own; the program under the limit only joins it. An
# empty region file is such a leftover and can never be joined: it goes first.
jack_db="/dev/shm/jack_db-$(id -u)"
if [ -f "$jack_db/__db.001" ] && [ ! -s "$jack_db/__db.001" ]; then
    rm -rf "$jack_db"
fi
timeout 20 jack_lsp > /dev/null 2>&1 || true
[ -s "$jack_db/__db.001" ] || fail "JACK's metadata database was not made in $jack_db"

# The limit applies to the program alone: the inner shell sets it, then
# replaces itself with the program. The program's output goes through a pipe
# to a reader started before the limit (a file would be limited too).
xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash -c 'echo "$XAUTHORITY" > "$0.auth"; echo "$DISPLAY" > "$0.display"
             exec 3> >(exec cat > "$0.out"); echo $$ > "$0"
             ulimit -f 1; exec "$1" "$2" >&3 2>&3 3>&-' \
    "$work/app.pid" "$app" "$work/Nada.wav" \
    > "$work/xvfb.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/app.pid" ] && break
    sleep 0.1
done
app_pid="$(cat "$work/app.pid" 2>/dev/null || true)"
[ -n "$app_pid" ] || fail "xvfb-run did not start the program: $(cat "$work/xvfb.out")"
export DISPLAY="$(cat "$work/app.pid.display")"
XAUTHORITY="$(cat "$work/app.pid.auth")"
export XAUTHORITY

wait_for() { # seconds, description, command...
    local seconds="$1" what="$2"; shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" > /dev/null 2>&1 && return 0
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$xvfb_pid" || status=$?
            app_pid=""
            xvfb_pid=""
            fail "the program ended (status $status) while waiting for: $what"
        fi
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}

# The diagnostics log itself soon passes the limit: its lines are read where
# the logger echoes them, on standard error.
said() { grep -qF -- "$1" "$work/app.pid.out"; }

wait_for 20 "the failed settings write in the log" \
    said "KZR erro: nao foi possivel gravar $data/settings.json: limite de tamanho de arquivo atingido"
wait_for 20 "the main window" xdotool search --name '^Korvala Player$'
wait_for 20 "the line about the file on the command line" \
    said "KZR erro: Nada.wav: O arquivo não é um SoundFont SF2 ou SFZ válido."
wait_for 20 "the alert over the window" xdotool search --name '^Nada\.wav$'

sleep 2 # past the first timers and MIDI poll
kill -0 "$app_pid" 2>/dev/null || fail "the program ended under the file-size limit"
said "File size limit exceeded" && fail "the program was ended by the file-size limit"
[ -z "$(temporaries)" ] || fail "temporary files left behind: $(temporaries)"
cmp -s "$data/settings.json" "$work/settings.before" || fail "the settings file changed under the limit"

kill -TERM "$app_pid"
for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit within 20 s"
app_pid=""
status=0
wait "$xvfb_pid" || status=$?
xvfb_pid=""
[ "$status" -eq 0 ] || fail "the program quit with status $status"

[ -z "$(temporaries)" ] || fail "temporary files left behind at quit: $(temporaries)"
cmp -s "$data/settings.json" "$work/settings.before" || fail "the settings file changed at quit"
[ -f "$data/library.json" ] || fail "the library (small enough for the limit) was not written at quit"
[ -s "$jack_db/__db.001" ] || fail "JACK's metadata database was left empty"

echo "PASS: started under a 1 KiB file-size limit, logged the settings write that did not fit, kept the old settings and no temporary file, told of the file that is no instrument in the log and an alert, and quit in order"
