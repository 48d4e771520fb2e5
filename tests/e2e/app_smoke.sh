#!/usr/bin/env bash
# End-to-end check of the real program: starts it under a virtual X server with
# a JACK dummy server, an empty data folder and a small SFZ instrument on its
# command line, checks what it writes and that it plays into JACK, how further
# launches end, that a lost audio device keeps the stored choice, then asks it
# to quit (SIGHUP and SIGTERM) and checks that it stopped in order with the
# library written.
#
# Usage: app_smoke.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: app_smoke.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp perl
e2e_begin e2e 200
app_pid=""
xvfb_pid=""
other_pid=""
lock_pid=""

# Whatever still runs at the end is ended by the common clean-up; the program
# and the other user's instance are not asked to quit in order first.
e2e_quit_gently() {
    [ -n "$other_pid" ] && kill -KILL "$other_pid" 2>/dev/null
    e2e_kill_launched
}
e2e_diagnostics() {
    echo "--- program output"; tail -n 40 "$work/app.out" 2>/dev/null
}

# --- fixture: one SFZ region on a short 16-bit mono square-wave WAV
fixture="$work/sounds"
mkdir -p "$fixture"
e2e_tone_wav "$fixture/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous\n' \
    > "$fixture/Tone Test.sfz"
cp "$fixture/Tone Test.sfz" "$fixture/Second Tone.sfz"

# --- no display: the program says so and ends with status 1 (it crashed before)
nodisplay_home="$work/no-display-home"
mkdir -p "$nodisplay_home"
nodisplay_status=0
( unset DISPLAY; HOME="$nodisplay_home" XDG_CONFIG_HOME="$nodisplay_home/.config" \
    run_step "start without a display" 30 "$app" ) > "$work/no-display.out" 2>&1 || nodisplay_status=$?
[ "$nodisplay_status" -eq 1 ] ||
    fail "without a display the program ended with status $nodisplay_status: $(tail -n 5 "$work/no-display.out")"
grep -q 'KZR erro: nenhuma tela encontrada' \
    "$nodisplay_home/.config/Application Support/Korvala/Player/diagnostico.txt" ||
    fail "without a display the log does not say why the program ended"

# --- JACK dummy server
start_jack

# --- the program
in_log() { grep -q -- "$1" "$log"; }

# The program's JACK client; the system's own ports are the server's.

# JUCE's own single-instance lock: one file for the whole machine.
toolkit_lock="/var/tmp/juceAppLock_Korvala Player"
[ -d /var/tmp ] || toolkit_lock="/tmp/juceAppLock_Korvala Player"

# Tries to take the toolkit's lock (an fcntl write lock, as the toolkit takes
# it). With "hold", keeps it until killed. Exits 0 when it could, 1 when
# another process holds it.
toolkit_lock_perl='
    use Fcntl qw(:DEFAULT :seek F_SETLK F_WRLCK);
    $| = 1;
    sysopen (my $fh, $ARGV[0], O_RDWR | O_CREAT) or exit 2;
    # struct flock on 64-bit Linux: type, whence, padding, start, length, pid, padding
    my $lock = pack ("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
    fcntl ($fh, F_SETLK, $lock) or exit 1;
    if (($ARGV[1] // "") eq "hold") { print "held\n"; sleep 3600; }
    exit 0;'

# --- another user's instance runs (its own home and runtime folder, no audio)
# and somebody holds the toolkit's machine-wide lock: this user's launches must
# neither give way to it nor hand their paths to it.
other_home="$work/other-home"
mkdir -p "$other_home" "$work/other-run"
chmod 700 "$work/other-run"
other_log="$other_home/.config/Application Support/Korvala/Player/diagnostico.txt"
HOME="$other_home" XDG_RUNTIME_DIR="$work/other-run" JACK_DEFAULT_SERVER="kzr-e2e-none-$$" \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash -c 'echo $$ > "$0"; exec "$1"' "$work/other.pid" "$app" > "$work/other.out" 2>&1 8>&- &
for _ in $(seq 200); do
    [ -s "$other_log" ] && break
    sleep 0.1
done
other_pid="$(cat "$work/other.pid" 2>/dev/null || true)"
[ -n "$other_pid" ] && [ -s "$other_log" ] || fail "the other user's instance did not start: $(cat "$work/other.out")"

perl -e "$toolkit_lock_perl" "$toolkit_lock" hold > "$work/lock.out" 2>&1 8>&- &
lock_pid=$!
for _ in $(seq 50); do
    grep -q held "$work/lock.out" 2>/dev/null && break
    kill -0 "$lock_pid" 2>/dev/null || break # held by somebody else already
    sleep 0.1
done
lock_probe=0
perl -e "$toolkit_lock_perl" "$toolkit_lock" || lock_probe=$?
[ "$lock_probe" -eq 1 ] || fail "the toolkit's lock is not held (probe status $lock_probe): the test would prove nothing"

# --- first start: empty data folder, an SFZ file on the command line
e2e_start "$fixture/Tone Test.sfz"

e2e_wait_for 20 "settings.json" test -f "$data/settings.json"
e2e_wait_for 20 "layer 1 ready" in_log 'KZR layer: layer=1 pronto "Tone Test"'
e2e_wait_for 20 "the program's JACK output ports" program_ports
[ "$(program_ports | sort | tr '\n' ' ')" = "Korvala Player:out_1 Korvala Player:out_2 " ] ||
    fail "expected the program's two output ports under its own name: $(program_ports)"
program_ports | sed 's/^/port: /'

head -n 1 "$log" | grep -q '^=== Korvala Player 1.1.0 (build 40) ===$' || fail "log does not start with the report header"
in_log 'KZR diagnostico: arquivo em ' || fail "no log-file line"
# The start-up line counts both outputs, however late their connections show.
e2e_wait_for 10 "the start-up line with both outputs" in_log 'KZR audio: ok device=system sr=48000 buffer=256 outs=2$'
[ -d "$data/Presets" ] || fail "no Presets folder"
[ -f "$data/library.json" ] || fail "library.json not written after the command-line import"
grep -q '"kzr-library"' "$data/library.json" || fail "library.json has no format tag"
grep -q 'Tone Test.sfz' "$data/library.json" || fail "the SFZ is not in the library"
[ -S "$XDG_RUNTIME_DIR/korvala-player.sock" ] || fail "no second-launch socket"

# --- further launches while the program runs: each ends at once with a status
# and says what became of its path. Columns: command-line argument (run from the
# fixture folder; "-" for none), exit status, text expected on standard error
# ("" for none).
already='Korvala Player: o programa já está aberto'
launch_table=(
    "Second Tone.sfz|0|"
    "more|1|$already; uma pasta só é importada quando o programa começa com ela: $fixture/more"
    "Missing.sfz|1|Korvala Player: arquivo não encontrado: $fixture/Missing.sfz"
    "-|0|$already."
)
mkdir -p "$fixture/more"
display="$(cat "$work/app.pid.display")"
for row in "${launch_table[@]}"; do
    IFS='|' read -r argument expected_status expected_text <<< "$row"
    args=()
    [ "$argument" = "-" ] || args=("$argument")
    status=0
    ( cd "$fixture" && DISPLAY="$display" run_step "launch '$argument' beside the running program" 30 "$app" "${args[@]}" ) \
        > "$work/launch.out" 2> "$work/launch.err" || status=$?
    [ "$status" -eq "$expected_status" ] ||
        fail "launch '$argument' ended with status $status, expected $expected_status: $(cat "$work/launch.err")"
    if [ -n "$expected_text" ]; then
        grep -qxF -- "$expected_text" "$work/launch.err" ||
            fail "launch '$argument' said '$(cat "$work/launch.err")', expected '$expected_text'"
    else
        [ ! -s "$work/launch.err" ] || fail "launch '$argument' said '$(cat "$work/launch.err")'"
    fi
    echo "launch '$argument': status $status"
done
e2e_wait_for 20 "the second launch's file in layer 1" in_log 'KZR layer: layer=1 pronto "Second Tone"'
[ "$(grep -c '^=== Korvala Player' "$log")" -eq 1 ] || fail "a further launch started a program of its own"
[ "$(grep -c '^=== Korvala Player' "$other_log")" -eq 1 ] || fail "the other user's instance was touched"
grep -q 'KZR layer' "$other_log" && fail "the other user's instance received a path"
kill -0 "$other_pid" 2>/dev/null || fail "the other user's instance ended"

kill -TERM "$lock_pid" 2>/dev/null || true
wait "$lock_pid" 2>/dev/null || true
lock_pid=""
kill -TERM "$other_pid"
e2e_wait_end "$other_pid" 20 || fail "the other user's instance did not quit"
other_pid=""

# --- the terminal closes (SIGHUP): the program quits in order, writes the
# library and removes its socket
rm -f "$data/library.json"
e2e_quit HUP
[ -f "$data/library.json" ] || fail "library.json not written at quit"
grep -q 'Second Tone.sfz' "$data/library.json" || fail "library written at quit lost an entry"
[ ! -e "$XDG_RUNTIME_DIR/korvala-player.sock" ] || fail "the socket stayed behind"

# --- the user's chosen device is the JACK output; the server dies while the
# program runs: the choice stays stored and the log says what happened
chosen_state='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\"/>\r\n'
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen_state" > "$data/settings.json"

# next start: a folder on the command line goes into the library with its subfolders
cp "$fixture/Tone Test.sfz" "$fixture/more/Third Tone.sfz"
e2e_start "$fixture"
e2e_wait_for 20 "the folder import" in_log 'KZR importPasta: '
# The import's line is written before the library is saved.
e2e_wait_for 10 "the folder import in library.json" grep -q 'Third Tone.sfz' "$data/library.json"
grep -q '"folder": "sounds/more"' "$data/library.json" || fail "the imported subfolder has no folder label"
in_log 'KZR audio: ok device=system' || fail "the chosen JACK output was not restored"
# the start saved the settings in the program's own format
state_before="$(stored_state)"
case "$state_before" in
    *'deviceType=\"JACK\"'*'audioOutputDeviceName=\"system\"'*) ;;
    *) fail "the seeded device choice did not survive the start: $state_before" ;;
esac
in_log 'dispositivo salvo indisponivel' && fail "the restore was reported as failed"

stop_jack
e2e_wait_for 20 "the lost-device line" in_log 'KZR audio: dispositivo perdido: system (JACK); agora nenhum'
sleep 1
[ "$(stored_state)" = "$state_before" ] || fail "the lost device overwrote the stored choice: $(stored_state)"
e2e_quit
[ "$(stored_state)" = "$state_before" ] || fail "the stored choice changed at quit: $(stored_state)"

# --- without any audio device the program starts, says why and keeps running;
# the stored choice is reported as unavailable and kept for the next start
e2e_start ""
e2e_wait_for 20 "the stopped-audio line" in_log 'KZR audio: PARADO device= sr=0 buffer=0 outs=0 erro='
e2e_wait_for 20 "the device error line" in_log 'Audio device error: '
e2e_wait_for 20 "the failed-restore line" in_log 'KZR audio: dispositivo salvo indisponivel: system (JACK); usando nenhum'
sleep 3 # past a MIDI poll
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without an audio device"
e2e_quit
[ "$(stored_state)" = "$state_before" ] || fail "the start without the device lost the stored choice: $(stored_state)"
[ "$(grep -c '^=== Korvala Player' "$log")" -eq 3 ] || fail "expected one report header per start"
[ "$(grep -c 'dispositivo perdido' "$log")" -eq 1 ] || fail "expected one lost-device line"
# A MIDI system that cannot be opened is said once per start, not at every poll.
[ "$(grep -c 'KZR midi: sistema MIDI indisponivel' "$log")" -le 3 ] || fail "the MIDI line repeats at every poll"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: started beside another user's instance and the toolkit's lock, loaded layer 1, played into JACK under its own name, answered further launches with their status, quit on SIGHUP in order, kept the chosen device when JACK died, imported a folder, ran without audio and quit in order"
