#!/usr/bin/env bash
# End-to-end check of the real program: starts it under a virtual X server with
# a JACK dummy server, an empty data folder and a small SFZ instrument on its
# command line, checks what it writes and that it plays into JACK, then asks it
# to quit and checks that it stopped in order with the library written.
#
# Usage: app_smoke.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: app_smoke.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
for tool in xvfb-run jackd jack_wait jack_lsp; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kzr-e2e.XXXXXX")"
jack_pid=""
app_pid=""
xvfb_pid=""

cleanup() {
    set +e
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && { timeout 10 tail --pid="$xvfb_pid" -f /dev/null; kill -TERM "$xvfb_pid" 2>/dev/null; }
    [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program output"; cat "$work/app.out" 2>/dev/null | tail -n 40
    exit 1
}

# A home of our own: data folder, runtime folder and JACK server nobody else uses.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$work/run"
export JACK_DEFAULT_SERVER="kzr-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
data="$HOME/.config/Application Support/Korvala/Player"

# --- fixture: one SFZ region on a short 16-bit mono square-wave WAV
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
fixture="$work/sounds"
mkdir -p "$fixture"
frames=4800
bytes=$((frames * 2))
{
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '
    le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
    printf 'data'; le32 "$bytes"
    # 100 Hz square wave, 240 frames high and 240 low, at about a quarter of
    # full scale; sample bytes without NUL so that printf formats can hold them
    half_period=$(printf '%.0s\\x20\\x20' $(seq 240))
    other_half=$(printf '%.0s\\xe0\\xe0' $(seq 240))
    for _ in $(seq $((frames / 480))); do printf "$half_period$other_half"; done
} > "$fixture/tone.wav"
[ "$(stat -c %s "$fixture/tone.wav")" -eq $((44 + bytes)) ] || fail "fixture WAV has the wrong size"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous\n' \
    > "$fixture/Tone Test.sfz"
cp "$fixture/Tone Test.sfz" "$fixture/Second Tone.sfz"

# --- JACK dummy server
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.out" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -w > /dev/null 2>&1 || { cat "$work/jackd.out"; fail "JACK dummy server did not start"; }

# --- the program. The toolkit allows one running instance per machine: when
# another run of it holds the lock, this launch ends at once; wait and retry.
# xvfb-run's own process is a shell script: the program's pid comes from the
# inner shell that replaces itself with the program.
xvfb_pid=""
start_app() { # the command-line path
    rm -f "$work/app.pid"
    xvfb-run -a -s "-screen 0 1600x1000x24" \
        bash -c 'echo "$DISPLAY" > "$0.display"; echo $$ > "$0"; exec "$1" "$2"' \
        "$work/app.pid" "$app" "$1" \
        > "$work/app.out" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/app.pid" ] && break
        sleep 0.1
    done
    app_pid="$(cat "$work/app.pid" 2>/dev/null || true)"
    [ -n "$app_pid" ] || fail "xvfb-run did not start the program"
}

log="$data/diagnostico.txt"

# Starts the program with the path; waits until this start's header is in the log.
launch() {
    local path="$1" headers_before
    headers_before="$(grep -c '^=== Korvala Player' "$log" 2>/dev/null || true)"
    for attempt in $(seq 30); do
        start_app "$path"
        for _ in $(seq 100); do
            [ "$(grep -c '^=== Korvala Player' "$log" 2>/dev/null || true)" -gt "${headers_before:-0}" ] && return 0
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$app_pid" 2>/dev/null && fail "the program runs but wrote no report header"
        wait "$xvfb_pid" 2>/dev/null || true
        app_pid=""
        xvfb_pid=""
        echo "another instance seems to run; retrying ($attempt)"
        sleep 2
    done
    fail "the program never started"
}

# Asks the program to quit and checks that it ended cleanly.
quit_app() {
    kill -TERM "$app_pid"
    for _ in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit within 20 s"
    app_pid=""
    # xvfb-run ends with the program's exit status
    local status=0
    wait "$xvfb_pid" || status=$?
    xvfb_pid=""
    [ "$status" -eq 0 ] || fail "the program quit with status $status"
}

wait_for() { # seconds, description, command...
    local seconds="$1" what="$2"; shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" > /dev/null 2>&1 && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for: $what"
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}

in_log() { grep -q -- "$1" "$log"; }

# The toolkit's JACK client; the system's own ports are the server's.
program_ports() { jack_lsp 2>/dev/null | grep -v '^system:' | grep -E ':out_[0-9]+$'; }

# --- first start: empty data folder, an SFZ file on the command line
launch "$fixture/Tone Test.sfz"

wait_for 20 "settings.json" test -f "$data/settings.json"
wait_for 20 "layer 1 ready" in_log 'KZR layer: layer=1 pronto "Tone Test"'
wait_for 20 "the program's JACK output ports" program_ports
[ "$(program_ports | wc -l)" -eq 2 ] || fail "expected two output ports: $(program_ports)"
program_ports | sed 's/^/port: /'

head -n 1 "$log" | grep -q '^=== Korvala Player 1.1.0 (build 40) ===$' || fail "log does not start with the report header"
in_log 'KZR diagnostico: arquivo em ' || fail "no log-file line"
in_log 'KZR audio: ok device=' || fail "audio device not running: $(grep 'KZR audio' "$log")"
[ -d "$data/Presets" ] || fail "no Presets folder"
[ -f "$data/library.json" ] || fail "library.json not written after the command-line import"
grep -q '"kzr-library"' "$data/library.json" || fail "library.json has no format tag"
grep -q 'Tone Test.sfz' "$data/library.json" || fail "the SFZ is not in the library"

# --- a second launch hands its file (a relative path) to the running program and ends
second_status=0
( cd "$fixture" && DISPLAY="$(cat "$work/app.pid.display")" timeout 30 "$app" "Second Tone.sfz" ) \
    > "$work/second.out" 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || { cat "$work/second.out"; fail "the second launch ended with status $second_status"; }
wait_for 20 "the second launch's file in layer 1" in_log 'KZR layer: layer=1 pronto "Second Tone"'
[ "$(grep -c '^=== Korvala Player' "$log")" -eq 1 ] || fail "the second launch started a program of its own"

# --- quit request: the library is written at every quit
rm -f "$data/library.json"
quit_app
[ -f "$data/library.json" ] || fail "library.json not written at quit"
grep -q 'Second Tone.sfz' "$data/library.json" || fail "library written at quit lost an entry"

# --- next start: a folder on the command line goes into the library with its subfolders
mkdir -p "$fixture/more"
cp "$fixture/Tone Test.sfz" "$fixture/more/Third Tone.sfz"
launch "$fixture"
wait_for 20 "the folder import" in_log 'KZR importPasta: '
grep -q 'Third Tone.sfz' "$data/library.json" || fail "the folder import did not reach library.json"
grep -q '"folder": "sounds/more"' "$data/library.json" || fail "the imported subfolder has no folder label"
quit_app

# --- without any audio device the program starts, says why and keeps running
kill -TERM "$jack_pid"
wait "$jack_pid" 2>/dev/null || true
jack_pid=""
launch ""
wait_for 20 "the stopped-audio line" in_log 'KZR audio: PARADO device= sr=0 buffer=0 outs=0 erro='
wait_for 20 "the device error line" in_log 'Audio device error: '
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without an audio device"
quit_app
[ "$(grep -c '^=== Korvala Player' "$log")" -eq 3 ] || fail "expected one report header per start"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: started, loaded layer 1, played into JACK, took a second launch's file, imported a folder, ran without audio and quit in order"
