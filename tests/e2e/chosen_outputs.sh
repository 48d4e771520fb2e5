#!/usr/bin/env bash
# End-to-end check of outputs chosen on a device that later lacks them: the
# stored choice names outputs 3+4 of the JACK device "system". On a dummy
# server with 4 playback ports the program plays on 3+4. The server stops and
# comes back with 2 ports: within 25 s the program joins it at most twice,
# plays the on-screen keyboard on outputs 1+2, logs one recovery line with both
# outputs and one line naming the chosen and the used outputs, and keeps the
# choice stored. Started again on that server with that choice, it connects
# outputs 1+2 and sounds; once the server has 4 ports again, it plays on 3+4.
#
# Usage: chosen_outputs.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: chosen_outputs.sh <korvala-player>}")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl
e2e_begin outputs 240
app_pid=""
xvfb_pid=""
# The server names every client that joins it.
jack_options=-v
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null
    echo "--- JACK clients"; grep 'ClientExternalOpen' "$work/jackd.out" 2>/dev/null | tail -n 20
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"

chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\" audioDeviceOutChans=\"1100\"/>\r\n'
mkdir -p "$data"
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"

# The program's connections, one word each: "out_3>playback_3".
program_connections() {
    run_step "list the JACK connections" 10 jack_lsp -c 2> /dev/null | awk '
        /^[^ \t]/ { port = $0; next }
        port ~ /:out_[0-9]+$/ && port !~ /^system:/ {
            from = port; sub (/^.*:/, "", from); to = $1; sub (/^.*:/, "", to); words = words " " from ">" to }
        END { sub (/^ /, "", words); print words }'
}

key_sounds_on() { # name, what, ports...
    key_down
    expect_sound "$@"
    key_up
}

standin_line='KZR audio: saidas escolhidas 3+4 ausentes em system (JACK); tocando em 1+2$'
start_line='KZR audio: ok device=system sr=48000 buffer=256 outs=2$'

# --- a server with 4 playback ports: the chosen outputs
start_jack -P 4
start_app "$work/Tone.sfz"
expect_connections "out_3>playback_3 out_4>playback_4" "at start on 4 ports"
wait_for_lines "$start_line" 1
[ "$(count_in_log "$start_line")" -eq 1 ] || fail "the start-up line lacks its two outputs: $(grep 'KZR audio' "$log")"
key_sounds_on four "key on outputs 3+4" "Korvala Player:out_3" "Korvala Player:out_4"
state_before="$(stored_state)"
case "$state_before" in
    *'audioDeviceOutChans=\"1100\"'*) ;;
    *) fail "the stored choice lost its outputs at start: $state_before" ;;
esac

# --- the server comes back with 2 ports
stop_jack
for _ in $(seq 100); do [ "$(count_in_log 'KZR audio: dispositivo perdido')" -ge 1 ] && break; sleep 0.1; done
[ "$(count_in_log 'KZR audio: dispositivo perdido: system (JACK); agora nenhum')" -eq 1 ] || fail "no lost-device line"
sleep 3 # a retry or two find no server
mark="$(server_mark)"
start_jack
back_at=$SECONDS
expect_connections "out_1>playback_1 out_2>playback_2" "back on 2 ports"
key_sounds_on two "key on outputs 1+2 after the return"
while [ $((SECONDS - back_at)) -lt 25 ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    sleep 1
done
joins="$(joins_since "$mark" "Korvala Player")"
scans="$(joins_since "$mark" JuceJackDummy)"
echo "in $((SECONDS - back_at)) s the program joined the returned server $joins times (and scanned it $scans times)"
if [ "$joins" -lt 1 ] || [ "$joins" -gt 2 ]; then fail "the program joined the returned server $joins times"; fi
[ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq 1 ] || fail "expected one recovery line"
[ "$(count_in_log 'KZR audio: dispositivo recuperado device=system sr=48000 buffer=256 outs=2$')" -eq 1 ] ||
    fail "the recovery line lacks its two outputs: $(grep 'recuperado' "$log")"
[ "$(count_in_log "$standin_line")" -eq 1 ] || fail "expected one line naming the chosen and the used outputs"
[ "$(stored_state)" = "$state_before" ] || fail "the return changed the stored choice: $(stored_state)"

# --- started again with that choice on that server
e2e_quit
mark="$(server_mark)"
start_app "$work/Tone.sfz"
expect_connections "out_1>playback_1 out_2>playback_2" "started on 2 ports"
wait_for_lines "$start_line" 2
[ "$(count_in_log "$start_line")" -eq 2 ] || fail "the second start-up line lacks its two outputs: $(grep 'KZR audio' "$log")"
[ "$(count_in_log "$standin_line")" -eq 2 ] || fail "the start did not name the chosen and the used outputs"
key_sounds_on started "key on outputs 1+2 after a start on 2 ports"
echo "the start joined the server $(joins_since "$mark" "Korvala Player") times"
[ "$(stored_state)" = "$state_before" ] || fail "the start changed the stored choice: $(stored_state)"

# --- the server has 4 ports again: the chosen outputs again
stop_jack
sleep 3
start_jack -P 4
expect_connections "out_3>playback_3 out_4>playback_4" "back on 4 ports"
key_sounds_on four-again "key on outputs 3+4 again" "Korvala Player:out_3" "Korvala Player:out_4"
[ "$(count_in_log "$standin_line")" -eq 2 ] || fail "the chosen outputs were named missing on 4 ports"
e2e_quit
stop_jack
[ "$(stored_state)" = "$state_before" ] || fail "the stored choice changed: $(stored_state)"

echo "PASS"
