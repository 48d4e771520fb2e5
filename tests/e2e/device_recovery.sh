#!/usr/bin/env bash
# End-to-end check that the sound comes back by itself when the JACK server
# does: starts the program under a virtual X server with a JACK dummy server
# and a small SFZ instrument, opens the settings sheet with its button and
# closes it with Escape (its page must not go on working behind the closed
# sheet), holds a key of the on-screen keyboard, stops the server and starts it
# again. Within 10 s the program's ports are back; the
# key held through the loss stays silent, a key pressed again sounds and falls
# silent after its release; the log has one recovery line and the stored
# device state did not change. Then the program starts with no server at all,
# and a server started later gives it sound the same way.
#
# The stop and start come three times after the one opening of the settings
# sheet (KZR_RECOVERY_CYCLES=N: N times); each return must bring the ports, the
# sound and one more recovery line, which names both outputs (about 15 s a
# cycle). A sheet that went on working behind its closing lost the sound at the
# second return.
#
# Then a server whose stop holds 5 s after it told its clients of its end (a
# driver slow to close; the library given, loaded into jackd, stops the whole
# server there): 2 s into the stall the settings sheet opens and closes, the
# program lives through it, says at most once that it waits for a close of its
# own, and the sound comes back with the next server, with one recovery line.
# Before, the program froze for the whole stall, or ended with SIGSEGV at its
# end.
#
# libjack may keep the wake-up of a jack_lsp of the script's that left as the
# program opened a client; the program then closes its clients and opens them
# again at its next check and says so, with one more loss and recovery line:
# each return is looked at once that check is past, and the lines are
# counted with those closes.
#
# Usage: device_recovery.sh <path to korvala-player> <path to libkzr_held_stop.so>
set -euo pipefail

app="$(readlink -f "${1:?usage: device_recovery.sh <korvala-player> <libkzr_held_stop.so>}")"
held_stop="$(readlink -f "${2:?usage: device_recovery.sh <korvala-player> <libkzr_held_stop.so>}")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl import convert
cycles="${KZR_RECOVERY_CYCLES:-3}"
[[ "$cycles" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: KZR_RECOVERY_CYCLES must be a whole number from 1"; exit 1; }
e2e_begin recover $((200 + 40 * cycles))
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null
    echo "--- JACK server"; tail -n 10 "$work/jackd.out" 2>/dev/null
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"

# Seconds (with tenths) until the program's two ports are there, at most 10.
ports_back_within_10s() {
    local tenths
    for tenths in $(seq 0 100); do
        if [ "$(program_ports | wc -l)" -eq 2 ]; then
            echo "ports back after $((tenths / 10)).$((tenths % 10)) s"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
        sleep 0.1
    done
    fail "the program's JACK ports were not back within 10 s (ports: $(program_ports | tr '\n' ' '))"
}

# Once the ports are back: past the program's next check (2 s), and back
# again as often as it closed its clients for a wake-up libjack kept (three
# times in a row at most), with its recovery line each time the device
# counted before the close.
settled_return() {
    local closes round
    for round in 1 2 3 4; do
        closes="$(stale_closes)"
        sleep 2.5
        [ "$(stale_closes)" -eq "$closes" ] && return 0
        echo "the program closed its clients for a wake-up libjack kept ($(stale_closes) so far)"
        ports_back_within_10s
        for _ in $(seq 100); do
            [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -ge "$(($1 + $(counted_stale_closes)))" ] && break
            sleep 0.1
        done
    done
    fail "the program went on closing its clients: $(grep 'guardou' "$log")"
}

# --- the settings sheet was opened and closed; the server stops and starts
# again while a key is held
start_jack
start_app "$work/Tone.sfz"
[ "$(program_ports | wc -l)" -eq 2 ] || fail "the program has no JACK ports at start"
open_and_close_settings
state_before="$(stored_state)"

# --- the settings sheet open for 20 s: the program joins the server with no
# client (its lists come from its one client), save a reopen for a kept wake-up
mark="$(server_mark)"
closes="$(stale_closes)"
run_step "click the settings button (open for 20 s)" 10 xdotool mousemove --window "$wid" 664 87 click 1
sleep 20
run_step "press Escape (open for 20 s)" 10 xdotool key Escape
sleep 1
joined="$(tail -n +"$((mark + 1))" "$work/jackd.out" | grep -c 'ClientExternalOpen' || true)"
[ "$joined" -le "$(($(stale_closes) - closes))" ] ||
    fail "the settings sheet open for 20 s joined the server $joined times: $(tail -n +"$((mark + 1))" "$work/jackd.out" | grep 'ClientExternalOpen')"
echo "settings sheet open for 20 s: $joined clients joined the server"

key_down
expect_sound before "key held before the loss"

for cycle in $(seq "$cycles"); do
    stop_jack
    lost=$((cycle + $(counted_stale_closes)))
    for _ in $(seq 100); do [ "$(count_in_log 'KZR audio: dispositivo perdido')" -ge "$lost" ] && break; sleep 0.1; done
    [ "$(count_in_log 'KZR audio: dispositivo perdido: system (JACK); agora nenhum')" -eq "$lost" ] ||
        fail "cycle $cycle: expected $lost lost-device lines ($(counted_stale_closes) for a kept wake-up)"
    sleep 3 # a retry or two find no server
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended without its server"

    start_jack
    ports_back_within_10s
    settled_return "$cycle"
    if [ "$cycle" -eq 1 ]; then
        expect_silence held-through "key held through the loss, after the return"
        key_up
    fi
    key_down
    expect_sound "again-$cycle" "key pressed again after return $cycle"
    key_up
    expect_silence "released-$cycle" "after the release"

    back=$((cycle + $(counted_stale_closes)))
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$back" ] ||
        fail "cycle $cycle: expected $back recovery lines, found $(count_in_log 'KZR audio: dispositivo recuperado')"
    # A return counts only once both outputs are connected (see docs/platform.md).
    [ "$(count_in_log 'KZR audio: dispositivo recuperado device=system sr=48000 buffer=256 outs=2$')" -eq "$back" ] ||
        fail "a recovery line lacks the device's fields or its two outputs: $(grep 'recuperado' "$log")"
    [ "$(stored_state)" = "$state_before" ] || fail "the loss or the retries changed the stored state: $(stored_state)"
    echo "cycle $cycle of $cycles: ports, sound and one recovery line back"
done

# --- a server whose stop holds 5 s after its end notice
stop_jack
LD_PRELOAD="$held_stop" KZR_HELD_STOP_MS=5000 start_jack
ports_back_within_10s
returns=$((cycles + 1))
for _ in $(seq 100); do [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -ge "$((returns + $(counted_stale_closes)))" ] && break; sleep 0.1; done
settled_return "$returns"
kill -TERM "$jack_pid"
sleep 2
open_and_close_settings
e2e_wait_end "$jack_pid" 20 || fail "the held server did not end within 20 s"
wait "$jack_pid" 2> /dev/null || true
e2e_remove_jack_files
jack_pid=""
kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the held server's stop"
start_jack
ports_back_within_10s
returns=$((returns + 1))
settled_return "$returns"
key_down
expect_sound after-held "key pressed after the held stop"
key_up
[ "$(count_in_log 'KZR audio: dispositivo recuperado device=system sr=48000 buffer=256 outs=2$')" -eq "$((returns + $(counted_stale_closes)))" ] ||
    fail "expected $returns recovery lines with two outputs after the held stop: $(grep 'recuperado\|perdido' "$log")"
# At most one for the held stop, and one for each close for a kept wake-up.
[ "$(count_in_log 'KZR audio: aguardando o fechamento de um cliente JACK do programa')" -le $((1 + $(stale_closes))) ] ||
    fail "the wait for a close was told more than once: $(grep 'aguardando' "$log")"
echo "held stop: the sheet opened during it, ports, sound and one recovery line back"
e2e_quit
stop_jack

# --- the program starts before any server; the server comes later
start_app "$work/Tone.sfz"
grep -q 'KZR audio: PARADO' "$log" || fail "the program found a device without a server"
sleep 3
start_jack
ports_back_within_10s
settled_return $((returns + 1))
key_down
expect_sound late-server "key held once a server started after the program"
key_up
expect_silence late-released "after the release"
[ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq $((returns + 1 + $(counted_stale_closes))) ] ||
    fail "expected one more recovery line"
[ "$(count_in_log 'KZR audio: dispositivo recuperado device=system sr=48000 buffer=256 outs=2$')" -eq $((returns + 1 + $(counted_stale_closes))) ] ||
    fail "the late server's recovery line lacks its two outputs: $(grep 'recuperado' "$log")"
e2e_quit

echo "PASS"
