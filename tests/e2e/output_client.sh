#!/usr/bin/env bash
# End-to-end check of an output that is a client of the running JACK server
# (an interface bridged in), which ends and starts again while the server
# runs: `jack_thru` stands for it, chosen as the program's output device. The
# program plays the on-screen keyboard through it. Then:
# - ten times in a row `jack_thru` ends (asked to, or killed) and starts again
#   3 s later: while it is gone the log gets one loss line; within 10 s of its
#   return the program's two outputs are connected to it again, a held key
#   sounds through it, the log gets one recovery line with both outputs, and
#   the stored choice stays as it was. The program neither scans the server
#   nor joins it again meanwhile: it follows the server's graph;
# - a connection made by hand from the program's first output to
#   system:playback_1 stays through all that follows;
# - six times `jack_thru` ends and starts again at once, three times one
#   second later: each time the same within 10 s, one loss and one recovery
#   line each;
# - in its place a client of the tests' own (kzr_late_client) joins under its
#   name but takes connections only 10 s later: one line says it is waited
#   for, and within 10 s of its taking them the key sounds through it;
# - five times in its place a client of the tests' own joins under its name,
#   becomes active and only then registers its two inputs 10 ms apart: each
#   time within 10 s both outputs are connected to it, its right channel
#   sounds, one recovery line names both outputs, none says it is waited for;
# - while that client stays, its first input is unregistered and registered
#   again 5 s later, three times (the second time in a later place of the
#   server's list): while it is away the program's first output is connected
#   to none of its ports, and once it is back the program's connections are
#   exactly those before, and both channels sound through it;
# - the settings sheet is opened and closed while `jack_thru` is away: on its
#   return the program connects to it without opening the device again (it
#   does not join the server again), the connection made by hand stays, and
#   the log gets one recovery line;
# - the program starts while `jack_thru` is absent, plays on system meanwhile,
#   and plays through `jack_thru` within 10 s of its arrival;
# - with outputs 3+4 chosen, the program starts on a client of the tests' own
#   under the name with four inputs, which then leaves and comes back five
#   times, registering its inputs 10 ms apart: each time within 10 s the
#   program's connections are exactly out_3 to its third input and out_4 to
#   its fourth, the key sounds on its third and fourth outputs and not on its
#   first two, and one recovery line names two outputs;
# - with a client of the tests' own, "palco" (inputs playback_1 and
#   playback_2), chosen, and the program's outputs linked by hand to a second
#   one, "monitor" (a recorder, a monitor mix): palco leaves and comes back 17
#   times (KZR_PALCO_RETURNS), each time active first and registering its
#   inputs 1 ms apart; each time within 10 s out_1 and out_2 are linked to
#   exactly playback_1 and playback_2, the links to monitor stay, and once the
#   recovery line with both outputs is written both links to palco are there;
# - with a client "keys" (inputs in_L and in_R) chosen, it comes back with
#   in_L and in_X, with in_A and in_B, then with in_L and in_R: each time
#   within 10 s out_1 and out_2 are linked to its first and second input, one
#   recovery line names both outputs, and with in_X the key sounds on both of
#   its channels.
#
# Usage: output_client.sh <path to korvala-player> <path to kzr_late_client>
set -euo pipefail

app="$(readlink -f "${1:?usage: output_client.sh <korvala-player> <kzr_late_client>}")"
late_client="$(readlink -f "${2:?usage: output_client.sh <korvala-player> <kzr_late_client>}")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec jack_thru jack_connect xdotool perl import convert
returns="${KZR_CLIENT_RETURNS:-10}"
[[ "$returns" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: KZR_CLIENT_RETURNS must be a whole number from 1"; exit 1; }
palco_returns="${KZR_PALCO_RETURNS:-17}"
[[ "$palco_returns" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: KZR_PALCO_RETURNS must be a whole number from 1"; exit 1; }
e2e_begin client $((420 + 25 * returns + 12 * palco_returns))
app_pid=""
xvfb_pid=""
thru_pid=""
# The server names every client that joins it.
jack_options=-v
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null
    echo "--- JACK clients"; grep 'ClientExternalOpen' "$work/jackd.out" 2>/dev/null | tail -n 20
    echo "--- connections"; timeout 10 jack_lsp -c 2>/dev/null
    echo "--- the tests' own client"; tail -n 10 "$work/late.out" 2>/dev/null
    echo "--- the tests' own named clients"; tail -n 5 "$work/palco.out" "$work/monitor.out" "$work/keys.out" 2>/dev/null
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"

# Stored as the settings sheet's selector stores a choice of output pair,
# byte for byte.
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"jack_thru\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'
mkdir -p "$data"
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"

thru_ports() { run_step "list the ports of jack_thru" 10 jack_lsp 2> /dev/null | grep -c '^jack_thru:' || true; }
thru_ports_are() { [ "$(thru_ports)" -eq "$1" ]; }

# jack_thru (bounded in time like every tool here) and its four ports; with
# "late", the tests' own client under its name, which takes connections 10 s
# after it joined; with "inputs-late", that client active at once, its inputs
# (two, or as many as given) registered 10 ms apart after that.
start_thru() { # [late | inputs-late [inputs]]
    local inputs="${2:-2}" out="$work/thru.out"
    if [ "${1:-}" = late ]; then
        out="$work/late.out"
        timeout -k 3 120 "$late_client" jack_thru 10 > "$out" 2>&1 8>&- &
    elif [ "${1:-}" = inputs-late ]; then
        out="$work/late.out"
        timeout -k 3 120 "$late_client" jack_thru --inputs-after 10 "$inputs" > "$out" 2>&1 8>&- &
    else
        timeout -k 3 $((360 + 20 * returns)) jack_thru >> "$out" 2>&1 8>&- &
    fi
    thru_pid=$!
    local _
    for _ in $(seq 100); do
        [ "$(thru_ports)" -eq $((2 * inputs)) ] && return 0
        kill -0 "$thru_pid" 2>/dev/null || fail "jack_thru ended at start: $(tail -n 5 "$out")"
        sleep 0.1
    done
    fail "jack_thru has no ports after 10 s"
}

# Ends jack_thru with the signal given (through timeout, which passes TERM on;
# KILL goes to jack_thru itself, as a crash would) and waits for its ports to go.
end_thru() { # signal
    if [ "$1" = KILL ]; then
        local children=()
        mapfile -t children < <(e2e_descendants "$thru_pid")
        [ "${#children[@]}" -gt 0 ] || fail "no jack_thru under its timeout to kill"
        kill -KILL "${children[@]}"
    else
        kill -TERM "$thru_pid"
    fi
    e2e_wait_end "$thru_pid" 10 || fail "jack_thru did not end within 10 s"
    wait "$thru_pid" 2> /dev/null || true
    thru_pid=""
    e2e_wait_for 10 "the ports of jack_thru to go after it ended" thru_ports_are 0
}

connected="out_1>jack_thru:input_1 out_2>jack_thru:input_2"

# A held key, recorded where jack_thru sends it.
key_sounds_through() { # name, what
    key_down
    expect_sound "$1" "$2" jack_thru:output_1 jack_thru:output_2
    key_up
}

recovery_line='KZR audio: dispositivo recuperado device=jack_thru sr=48000 buffer=256 outs=2$'
loss_line='KZR audio: dispositivo perdido: jack_thru (JACK); agora nenhum$'

# A key is held only once the return is counted (wait_for_lines): until its
# links carry sound, a note held across them is cut.

start_jack
start_thru
start_app "$work/Tone.sfz"
expect_connections "$connected" "at start"
[ "$(count_in_log 'KZR audio: ok device=jack_thru sr=48000 buffer=256 outs=2$')" -eq 1 ] ||
    fail "no start-up line with both outputs of jack_thru: $(grep 'KZR audio' "$log")"
key_sounds_through start "key through jack_thru at start"
state_before="$(stored_state)"
case "$state_before" in
    *'audioOutputDeviceName=\"jack_thru\"'*'audioDeviceOutChans=\"11\"'*) ;;
    *) fail "the stored choice changed at start: $state_before" ;;
esac

for round in $(seq "$returns"); do
    signal=TERM
    [ $((round % 2)) -eq 0 ] && signal=KILL
    mark="$(server_mark)"
    end_thru "$signal"
    for _ in $(seq 50); do [ "$(count_in_log 'KZR audio: dispositivo perdido')" -ge "$round" ] && break; sleep 0.1; done
    [ "$(count_in_log "$loss_line")" -eq "$round" ] ||
        fail "return $round: expected $round loss lines: $(grep 'KZR audio' "$log")"
    sleep 3 # a check or two find it gone
    [ "$(program_connections)" = "" ] || fail "return $round: connected while jack_thru is gone: $(program_connections)"

    start_thru
    expect_connections "$connected" "return $round ($signal)"
    wait_for_lines 'KZR audio: dispositivo recuperado' "$round"
    key_sounds_through "return-$round" "key through jack_thru after return $round"
    scans="$(joins_since "$mark" JuceJackDummy)"
    joins="$(joins_since "$mark" "Korvala Player")"
    if [ "$scans" -ne 0 ] || [ "$joins" -ne 0 ]; then
        fail "return $round: the program scanned the server $scans times and joined it $joins times"
    fi
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$round" ] ||
        fail "return $round: expected $round recovery lines: $(grep 'recuperado' "$log")"
    [ "$(count_in_log "$recovery_line")" -eq "$round" ] ||
        fail "return $round: a recovery line lacks jack_thru or its two outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log "$loss_line")" -eq "$round" ] || fail "return $round: another loss line: $(grep 'perdido' "$log")"
    [ "$(stored_state)" = "$state_before" ] || fail "return $round changed the stored choice: $(stored_state)"
done

# --- a connection made by hand from the program's first output to the system's first playback port
run_step "connect out_1 to system:playback_1 by hand" 10 jack_connect "Korvala Player:out_1" system:playback_1 \
    > /dev/null 2>&1 ||
    fail "jack_connect could not connect out_1 to system:playback_1"
by_hand="out_1>jack_thru:input_1 out_1>system:playback_1 out_2>jack_thru:input_2"
expect_connections "$by_hand" "with a connection made by hand"

# --- quick returns: at once six times, after one second three times
done_returns="$returns"
for pause in 0 0 0 0 0 0 1 1 1; do
    round=$((done_returns + 1))
    signal=TERM
    [ $((round % 2)) -eq 0 ] && signal=KILL
    end_thru "$signal"
    sleep "$pause"
    start_thru
    expect_connections "$by_hand" "return $round ($signal, back after $pause s)"
    wait_for_lines 'KZR audio: dispositivo recuperado' "$round"
    key_sounds_through "return-$round" "key through jack_thru after return $round"
    [ "$(count_in_log "$loss_line")" -eq "$round" ] ||
        fail "return $round: expected $round loss lines: $(grep 'perdido' "$log")"
    [ "$(count_in_log "$recovery_line")" -eq "$round" ] ||
        fail "return $round: expected $round recovery lines with both outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$round" ] ||
        fail "return $round: another recovery line: $(grep 'recuperado' "$log")"
    [ "$(stored_state)" = "$state_before" ] || fail "return $round changed the stored choice: $(stored_state)"
    done_returns="$round"
done

# --- a client that joins under the name long before it takes connections
round=$((done_returns + 1))
# (jack_thru itself may have been caught before it took connections, for a moment)
waiting_line='KZR audio: jack_thru (JACK) ainda nao aceita conexoes; nova tentativa a cada 2 s$'
waits=$(($(count_in_log "$waiting_line") + 1))
end_thru TERM
start_thru late
for _ in $(seq 100); do grep -q '^registered' "$work/late.out" 2> /dev/null && break; sleep 0.1; done
for _ in $(seq 80); do [ "$(count_in_log "$waiting_line")" -ge "$waits" ] && break; sleep 0.1; done
[ "$(count_in_log "$waiting_line")" -eq "$waits" ] ||
    fail "no line says the late client is waited for: $(grep 'KZR audio' "$log")"
[ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$done_returns" ] ||
    fail "a return was counted before the late client took connections: $(grep 'recuperado' "$log")"
for _ in $(seq 150); do grep -q '^active' "$work/late.out" 2> /dev/null && break; sleep 0.1; done
grep -q '^active' "$work/late.out" || fail "the late client did not become active: $(cat "$work/late.out")"
expect_connections "$by_hand" "the late client, once it takes connections"
wait_for_lines 'KZR audio: dispositivo recuperado' "$round"
key_sounds_through late "key through the late client"
[ "$(count_in_log "$recovery_line")" -eq "$round" ] ||
    fail "the late client's return lacks its recovery line: $(grep 'recuperado' "$log")"
[ "$(count_in_log "$waiting_line")" -eq "$waits" ] || fail "the wait was told more than once: $(grep 'aceita' "$log")"
[ "$(count_in_log 'outs=0')" -eq 0 ] || fail "a line counts no output: $(grep 'outs=0' "$log")"
end_thru TERM
start_thru
expect_connections "$by_hand" "jack_thru again after the late client"

# --- a client that becomes active first and registers its inputs 10 ms apart
for return in 1 2 3 4 5; do
    losses=$(($(count_in_log 'KZR audio: dispositivo perdido') + 1))
    recoveries=$(($(count_in_log 'KZR audio: dispositivo recuperado') + 1))
    complete=$(($(count_in_log "$recovery_line") + 1))
    waits="$(count_in_log 'ainda nao aceita conexoes')"
    end_thru TERM
    wait_for_lines 'KZR audio: dispositivo perdido' "$losses"
    sleep 1
    start_thru inputs-late
    expect_connections "$by_hand" "inputs 10 ms apart, return $return"
    wait_for_lines 'KZR audio: dispositivo recuperado' "$recoveries"
    key_down
    expect_sound "inputs-late-$return" "inputs 10 ms apart, return $return: key through the right channel" \
        jack_thru:output_2
    key_up
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
        fail "inputs 10 ms apart, return $return: expected one more recovery line: $(grep 'recuperado' "$log")"
    [ "$(count_in_log "$recovery_line")" -eq "$complete" ] ||
        fail "inputs 10 ms apart, return $return: the recovery line lacks both outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log 'ainda nao aceita conexoes')" -eq "$waits" ] ||
        fail "inputs 10 ms apart, return $return: told as not taking connections: $(grep 'aceita' "$log")"
done

# --- the first input of that client unregistered and registered again while it stays
# The tests' own client (under its timeout) is told with a signal.
late_client_pid() {
    local children=()
    mapfile -t children < <(e2e_descendants "$thru_pid")
    [ "${#children[@]}" -eq 1 ] || fail "expected the tests' own client under its timeout: ${children[*]:-none}"
    echo "${children[0]}"
}
lines_of_late() { grep -c "^$1\$" "$work/late.out" 2> /dev/null || true; }
losses="$(count_in_log 'KZR audio: dispositivo perdido')"
recoveries="$(count_in_log 'KZR audio: dispositivo recuperado')"
for again in 1 2 3; do
    signal=USR1
    where="in its place"
    if [ "$again" -eq 2 ]; then
        signal=USR2
        where="after the second input in the server's list"
    fi
    kill "-$signal" "$(late_client_pid)"
    for _ in $(seq 50); do [ "$(lines_of_late away)" -ge "$again" ] && break; sleep 0.1; done
    [ "$(lines_of_late away)" -eq "$again" ] || fail "the first input did not go ($again): $(cat "$work/late.out")"
    expect_connections "out_1>system:playback_1 out_2>jack_thru:input_2" "first input away ($again)"
    for _ in $(seq 150); do [ "$(lines_of_late again)" -ge "$again" ] && break; sleep 0.1; done
    [ "$(lines_of_late again)" -eq "$again" ] || fail "the first input did not come back ($again): $(cat "$work/late.out")"
    expect_connections "$by_hand" "first input registered again $where ($again)"
    key_down
    expect_sound "again-left-$again" "first input again ($again): key through its left channel" jack_thru:output_1
    expect_sound "again-right-$again" "first input again ($again): key through its right channel" jack_thru:output_2
    key_up
done
[ "$(count_in_log 'KZR audio: dispositivo perdido')" -eq "$losses" ] ||
    fail "an input registered again was told as a loss: $(grep 'perdido' "$log")"
[ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
    fail "an input registered again was told as a return: $(grep 'recuperado' "$log")"
end_thru TERM
start_thru
expect_connections "$by_hand" "jack_thru again after the client with late inputs"

# --- the settings sheet opened and closed while jack_thru is away
losses=$(($(count_in_log 'KZR audio: dispositivo perdido') + 1))
recoveries=$(($(count_in_log 'KZR audio: dispositivo recuperado') + 1))
end_thru TERM
wait_for_lines 'KZR audio: dispositivo perdido' "$losses"
mark="$(server_mark)"
open_and_close_settings
sleep 2 # a check finds it still away
start_thru
expect_connections "$by_hand" "back after the settings sheet was opened while it was away"
wait_for_lines 'KZR audio: dispositivo recuperado' "$recoveries"
key_sounds_through sheet "key through jack_thru after the settings sheet was opened while it was away"
sleep 3 # a second return (through another device) would be done by now
[ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
    fail "the return after the settings sheet was told other than once: $(grep 'recuperado' "$log")"
grep 'recuperado' "$log" | tail -n 1 | grep -q "$recovery_line" ||
    fail "the return after the settings sheet lacks jack_thru or its two outputs: $(grep 'recuperado' "$log")"
reopens="$(joins_since "$mark" "Korvala Player")"
[ "$reopens" -eq 0 ] || fail "the return after the settings sheet opened the device again ($reopens joins)"
expect_connections "$by_hand" "the connection made by hand after the return"
[ "$(stored_state)" = "$state_before" ] || fail "the returns changed the stored choice: $(stored_state)"
e2e_quit

# --- started while jack_thru is absent: system meanwhile, then jack_thru
end_thru TERM
start_app "$work/Tone.sfz"
expect_connections "out_1>system:playback_1 out_2>system:playback_2" "started without jack_thru"
[ "$(count_in_log 'KZR audio: dispositivo salvo indisponivel: jack_thru (JACK); usando system (JACK)$')" -eq 1 ] ||
    fail "no line tells the start without jack_thru: $(grep 'KZR audio' "$log")"
sleep 3 # checks find it still absent
recoveries="$(count_in_log "$recovery_line")"
start_thru
expect_connections "$connected" "jack_thru arrived after the start"
wait_for_lines "$recovery_line" $((recoveries + 1))
key_sounds_through arrived "key through jack_thru once it arrived"
[ "$(count_in_log "$recovery_line")" -eq $((recoveries + 1)) ] ||
    fail "the move to jack_thru was not told once: $(grep 'recuperado' "$log")"
e2e_quit
[ "$(stored_state)" = "$state_before" ] || fail "the stored choice changed: $(stored_state)"

# --- outputs 3+4 chosen of a client with four inputs, registered 10 ms apart at each return
end_thru TERM
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"jack_thru\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"1100\"/>\r\n'
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"
state_before="$(stored_state)"
connected="out_3>jack_thru:input_3 out_4>jack_thru:input_4"

# A held key sounds on the client's third and fourth outputs, never on its first two.
key_sounds_on_3_4() { # name, what
    key_down
    expect_sound "$1-3" "$2: key on its third output" jack_thru:output_3
    expect_sound "$1-4" "$2: key on its fourth output" jack_thru:output_4
    expect_silence "$1-12" "$2: nothing on its first two outputs" jack_thru:output_1 jack_thru:output_2
    key_up
}

starts=$(($(count_in_log 'KZR audio: ok device=jack_thru sr=48000 buffer=256 outs=2$') + 1))
start_thru inputs-late 4
start_app "$work/Tone.sfz"
expect_connections "$connected" "outputs 3+4 at start"
[ "$(count_in_log 'KZR audio: ok device=jack_thru sr=48000 buffer=256 outs=2$')" -eq "$starts" ] ||
    fail "no start-up line with two outputs of jack_thru: $(grep 'KZR audio' "$log")"
key_sounds_on_3_4 start-34 "outputs 3+4 at start"
for return in 1 2 3 4 5; do
    losses=$(($(count_in_log 'KZR audio: dispositivo perdido') + 1))
    recoveries=$(($(count_in_log 'KZR audio: dispositivo recuperado') + 1))
    complete=$(($(count_in_log "$recovery_line") + 1))
    end_thru TERM
    wait_for_lines 'KZR audio: dispositivo perdido' "$losses"
    sleep 1
    start_thru inputs-late 4
    expect_connections "$connected" "outputs 3+4, inputs 10 ms apart, return $return"
    wait_for_lines 'KZR audio: dispositivo recuperado' "$recoveries"
    key_sounds_on_3_4 "return-34-$return" "outputs 3+4, inputs 10 ms apart, return $return"
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
        fail "outputs 3+4, return $return: expected one more recovery line: $(grep 'recuperado' "$log")"
    [ "$(count_in_log "$recovery_line")" -eq "$complete" ] ||
        fail "outputs 3+4, return $return: the recovery line lacks its two outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log 'KZR audio: dispositivo perdido')" -eq "$losses" ] ||
        fail "outputs 3+4, return $return: expected one more loss line: $(grep 'perdido' "$log")"
done
expect_connections "$connected" "outputs 3+4 after the returns"
e2e_quit
end_thru TERM
[ "$(stored_state)" = "$state_before" ] || fail "the stored choice of outputs 3+4 changed: $(stored_state)"

# --- the tests' own clients under names of their own
# Stores the choice of outputs 1+2 of the client named, as the sheet does.
choose_client() { # name
    local state='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"'"$1"'\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'
    printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$state" > "$data/settings.json"
}
client_ports() { run_step "list the ports of $1" 10 jack_lsp 2> /dev/null | grep -c "^$1:" || true; }
client_ports_are() { [ "$(client_ports "$1")" -eq "$2" ]; }
declare -A own_pid=()
# The tests' own client under the name given, with its other arguments, and
# its ports (inputs and outputs) all there, bounded so as to outlast every
# return of palco (monitor stays through them all).
start_own() { # name, ports, client arguments...
    local name="$1" count="$2"
    shift 2
    timeout -k 3 $((300 + 12 * palco_returns)) "$late_client" "$name" "$@" >> "$work/$name.out" 2>&1 8>&- &
    own_pid[$name]=$!
    e2e_wait_for 10 "the $count ports of $name" client_ports_are "$name" "$count"
}
end_own() { # name
    kill -TERM "${own_pid[$1]}"
    e2e_wait_end "${own_pid[$1]}" 10 || fail "$1 did not end within 10 s"
    wait "${own_pid[$1]}" 2> /dev/null || true
    e2e_wait_for 10 "the ports of $1 to go after it ended" client_ports_are "$1" 0
}

# --- palco, with the program's outputs linked by hand to monitor; palco's inputs registered 1 ms apart
choose_client palco
state_before="$(stored_state)"
start_own monitor 4 0
start_own palco 4 --inputs-after 1 --names playback_1,playback_2
start_app "$work/Tone.sfz"
expect_connections "out_1>palco:playback_1 out_2>palco:playback_2" "palco at start"
for output in 1 2; do
    run_step "link out_$output to monitor by hand" 10 jack_connect "Korvala Player:out_$output" "monitor:input_$output" \
        > /dev/null 2>&1 || fail "jack_connect could not link out_$output to monitor:input_$output"
done
with_monitor="out_1>monitor:input_1 out_1>palco:playback_1 out_2>monitor:input_2 out_2>palco:playback_2"
expect_connections "$with_monitor" "palco with the links to monitor made by hand"
palco_line='KZR audio: dispositivo recuperado device=palco sr=48000 buffer=256 outs=2$'
for return in $(seq "$palco_returns"); do
    losses=$(($(count_in_log 'KZR audio: dispositivo perdido') + 1))
    recoveries=$(($(count_in_log 'KZR audio: dispositivo recuperado') + 1))
    end_own palco
    wait_for_lines 'KZR audio: dispositivo perdido' "$losses"
    [ "$(count_in_log 'KZR audio: dispositivo perdido: palco (JACK); agora nenhum$')" -eq "$return" ] ||
        fail "palco, return $return: expected $return loss lines: $(grep 'perdido' "$log")"
    sleep 1
    start_own palco 4 --inputs-after 1 --names playback_1,playback_2
    wait_for_lines 'KZR audio: dispositivo recuperado' "$recoveries"
    # The line is true when written: both links to palco are there.
    now="$(program_connections)"
    [ "$now" = "$with_monitor" ] ||
        fail "palco, return $return: counted back with the connections \"$now\": $(grep 'recuperado' "$log" | tail -n 1)"
    [ "$(count_in_log "$palco_line")" -eq "$return" ] ||
        fail "palco, return $return: expected $return recovery lines with both outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
        fail "palco, return $return: another recovery line: $(grep 'recuperado' "$log")"
    echo "palco, return $return: counted back with $now"
done
sleep 3 # a check or two after the last return
expect_connections "$with_monitor" "palco after $palco_returns returns"
key_down
expect_sound palco-right "palco after its returns: key through its right channel" palco:output_2
key_up
e2e_quit
end_own palco
end_own monitor
[ "$(stored_state)" = "$state_before" ] || fail "the returns of palco changed the stored choice: $(stored_state)"

# --- keys, back with one input renamed, both renamed, then as before
choose_client keys
state_before="$(stored_state)"
start_own keys 4 0 --names in_L,in_R
start_app "$work/Tone.sfz"
expect_connections "out_1>keys:in_L out_2>keys:in_R" "keys at start"
keys_line='KZR audio: dispositivo recuperado device=keys sr=48000 buffer=256 outs=2$'
round=0
for names in in_L,in_X in_A,in_B in_L,in_R; do
    round=$((round + 1))
    first="${names%%,*}"
    second="${names##*,}"
    losses=$(($(count_in_log 'KZR audio: dispositivo perdido') + 1))
    recoveries=$(($(count_in_log 'KZR audio: dispositivo recuperado') + 1))
    end_own keys
    wait_for_lines 'KZR audio: dispositivo perdido' "$losses"
    start_own keys 4 0 --names "$names"
    expect_connections "out_1>keys:$first out_2>keys:$second" "keys back with inputs $names"
    wait_for_lines "$keys_line" "$round"
    [ "$(count_in_log "$keys_line")" -eq "$round" ] ||
        fail "keys back with inputs $names: expected $round recovery lines with both outputs: $(grep 'recuperado' "$log")"
    [ "$(count_in_log 'KZR audio: dispositivo recuperado')" -eq "$recoveries" ] ||
        fail "keys back with inputs $names: another recovery line: $(grep 'recuperado' "$log")"
    if [ "$names" = in_L,in_X ]; then
        key_down
        expect_sound keys-left "keys back with inputs $names: key through its left channel" keys:output_1
        expect_sound keys-right "keys back with inputs $names: key through its right channel" keys:output_2
        key_up
    fi
done
e2e_quit
end_own keys
stop_jack
[ "$(stored_state)" = "$state_before" ] || fail "the returns of keys changed the stored choice: $(stored_state)"

echo "PASS"
