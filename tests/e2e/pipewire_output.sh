#!/usr/bin/env bash
# End-to-end check of the program on a PipeWire desktop: it runs under
# `pw-jack` (PipeWire's JACK layer) with a PipeWire server and WirePlumber of
# the script's own (own runtime folder, own D-Bus session, no device of the
# machine), and a 2-channel null-sink node "usbif", standing in for a USB
# interface, is the stored choice of output. "Sounds" means: both of the
# program's outputs are linked to usbif's two inputs and a held key of the
# on-screen keyboard is recorded on usbif's monitor ports. Then:
# - at start it sounds through usbif;
# - usbif is removed and created again 1 s later (a replug): within 10 s it
#   sounds through usbif again;
# - PipeWire and WirePlumber are restarted (usbif with them), five times:
#   each time within 10 s it sounds through usbif again, and after the five
#   the program has at most 2 threads and 6 open files more than before the
#   first (each restart left a dead JACK client behind: 2 threads and 17
#   files);
# - three more replugs 1 s apart: each sounds through usbif within 10 s;
# - started again with a usbif of four channels, in the settings sheet's list
#   of active outputs the pair 3+4 is ticked, then 1+2, ten times each, with
#   clicks as a user makes them: each time the program's outputs are linked
#   to exactly that pair within 10 s and settings.json stores the pair ticked
#   (PipeWire makes a pair's two links one after the other: the choice was
#   stored as one output, 3 of 20); then it sounds through usbif.
# WirePlumber ends on its own now and then; the script starts it again, as a
# desktop's session does, and says so.
#
# Usage: pipewire_output.sh <path to korvala-player>
set -euo pipefail

program="$(readlink -f "${1:?usage: pipewire_output.sh <korvala-player>}")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pipewire.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): PipeWire runs in the script's runtime folder"
e2e_require xvfb-run pw-jack pipewire wireplumber dbus-run-session pw-cli pw-link jack_lsp jack_rec xdotool perl
total=420
e2e_begin pipewire "$total"
app_pid=""
xvfb_pid=""
pipewire_pid=""
keeper_pid=""
# The program runs under PipeWire's JACK layer: start_app runs "$app" "$@".
app="$(command -v pw-jack)"
# The script's own server: its socket in the script's runtime folder under a
# name nobody else uses; PipeWire's tools and its JACK layer look there.
export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
export PIPEWIRE_REMOTE="$JACK_DEFAULT_SERVER"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME WIREPLUMBER_CONFIG_DIR
# The JACK tools of the script (jack_lsp, jack_rec) go through PipeWire's JACK
# layer too, exactly as pw-jack sets it.
LD_LIBRARY_PATH="$(run_step "read pw-jack's library path" 10 pw-jack printenv LD_LIBRARY_PATH)"
export LD_LIBRARY_PATH
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null
    echo "--- PipeWire"; tail -n 15 "$work/pipewire.out" 2>/dev/null
    echo "--- WirePlumber"; tail -n 15 "$work/wireplumber.out" 2>/dev/null
    echo "--- links"; timeout 10 pw-link -l 2>/dev/null
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"

# Stored as the settings sheet's selector stores a choice of output pair,
# byte for byte.
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"usbif\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'
mkdir -p "$data"
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"

pipewire_config "$work/pipewire.conf"
wireplumber_without_devices

start_pipewire() {
    timeout -k 3 "$total" pipewire -c "$work/pipewire.conf" >> "$work/pipewire.out" 2>&1 8>&- &
    pipewire_pid=$!
    local _
    for _ in $(seq 100); do
        run_step "ask PipeWire" 10 pw-cli info 0 > /dev/null 2>&1 && return 0
        kill -0 "$pipewire_pid" 2> /dev/null || fail "PipeWire ended at start: $(tail -n 5 "$work/pipewire.out")"
        sleep 0.1
    done
    fail "PipeWire did not answer within 10 s"
}

stop_pipewire() {
    kill -TERM "$pipewire_pid"
    e2e_wait_end "$pipewire_pid" 10 || fail "PipeWire did not stop within 10 s"
    wait "$pipewire_pid" 2> /dev/null || true
    pipewire_pid=""
}

usbif_port_count() { run_step "list the PipeWire ports" 10 pw-link -i -o 2> /dev/null | grep -c '^usbif:' || true; }
usbif_ports_are() { [ "$(usbif_port_count)" -eq "$1" ]; }

# The node usbif (kept when pw-cli ends) of two channels (or four) and its
# ports (inputs and as many monitors); WirePlumber gives a node its ports.
plug_usbif() { # [4]
    local channels="${1:-2}" positions="[FL FR]"
    [ "$channels" -eq 4 ] && positions="[FL FR RL RR]"
    plugged_at="$EPOCHREALTIME"
    run_step "create the node usbif" 10 pw-cli create-node adapter \
        "{ factory.name=support.null-audio-sink node.name=usbif node.description=usbif media.class=Audio/Sink audio.channels=$channels audio.position=$positions object.linger=true }" \
        > /dev/null 2>&1 || fail "pw-cli could not create the node usbif"
    local _
    for _ in $(seq 100); do
        usbif_ports_are $((2 * channels)) && return 0
        sleep 0.1
    done
    fail "usbif has no $((2 * channels)) ports after 10 s: $(run_step "list the PipeWire ports" 10 pw-link -i -o 2> /dev/null | grep '^usbif:' | tr '\n' ' ')"
}

unplug_usbif() {
    run_step "remove the node usbif" 10 pw-cli destroy usbif > /dev/null 2>&1 || fail "pw-cli could not remove usbif"
    e2e_wait_for 10 "the ports of usbif to go after it was removed" usbif_ports_are 0
}

connected="out_1>usbif:playback_FL out_2>usbif:playback_FR"

# Both outputs linked to usbif within 10 s (with "since-plug", of usbif's
# creation) and a held key recorded on its monitor ports.
sounds_through_usbif() { # name, what, [since-plug]
    expect_connections "$connected" "$2: both outputs linked to usbif"
    if [ "${3:-}" = since-plug ]; then
        local seconds
        seconds="$(perl -e 'printf "%.1f", $ARGV[1] - $ARGV[0]' "$plugged_at" "$EPOCHREALTIME")"
        echo "$2: linked $seconds s after usbif was created"
        perl -e 'exit !($ARGV[0] <= 10)' "$seconds" || fail "$2: linked only $seconds s after usbif was created"
    fi
    key_down
    expect_sound "$1" "$2: key recorded on usbif's monitor" usbif:monitor_FL usbif:monitor_FR
    key_up
}

replug() { # round
    unplug_usbif
    sleep 1
    plug_usbif
    sounds_through_usbif "replug-$1" "$1" since-plug
}

start_bus
start_pipewire
start_wireplumber
plug_usbif
[ -z "$(run_step "list the PipeWire devices" 10 pw-cli ls Device)" ] ||
    fail "PipeWire holds devices of the machine: $(timeout 10 pw-cli ls Device)"
start_app "$program" "$work/Tone.sfz"
sounds_through_usbif start "at start"

replug "replug 1 s apart, before a restart of PipeWire"

# The program's threads and open files, as "threads files".
weight() { echo "$(ls "/proc/$app_pid/task" | wc -l) $(ls "/proc/$app_pid/fd" | wc -l)"; }
read -r threads_before files_before <<< "$(weight)"
echo "before the restarts: $threads_before threads, $files_before open files"

for restart in 1 2 3 4 5; do
    stop_wireplumber
    stop_pipewire
    echo "PipeWire and WirePlumber stopped ($restart of 5)"
    sleep 1
    start_pipewire
    start_wireplumber
    plug_usbif
    echo "PipeWire and WirePlumber started again"
    sounds_through_usbif "restarted-$restart" "after restart $restart of PipeWire" since-plug
    read -r threads files <<< "$(weight)"
    echo "after restart $restart: $threads threads, $files open files"
done
[ "$threads" -le $((threads_before + 2)) ] && [ "$files" -le $((files_before + 6)) ] ||
    fail "5 restarts of PipeWire left $((threads - threads_before)) threads and $((files - files_before)) open files more"

for round in 1 2 3; do
    replug "replug $round of 3 after the restart"
done

# --- a usbif of four channels: pairs ticked in the settings sheet
e2e_quit
unplug_usbif
plug_usbif 4
start_app "$program" "$work/Tone.sfz"
expect_connections "$connected" "a usbif of four channels at start"
run_step "click the settings button" 10 xdotool mousemove --window "$wid" 664 87 click 1
sleep 1
# Ticks the pair given (1: outputs 1+2, 2: outputs 3+4) in the list of
# active outputs (the tick boxes of its rows, in the portrait window), waits
# for its links and reads what settings.json stores; wrong ones are listed in
# stored_wrong.
stored_wrong=""
choose_pair() { # pair, links, outputs as stored, what
    run_step "tick pair $1 of the active outputs" 10 xdotool mousemove --window "$wid" 272 $((381 + 22 * $1)) click 1
    expect_connections "$2" "$4: linked"
    local stored
    stored="$(stored_state)"
    case "$stored" in
        *"audioDeviceOutChans=\\\"$3\\\""*) echo "$4: stored as ticked" ;;
        *) stored_wrong="$stored_wrong
$4: $stored" ;;
    esac
}
for round in $(seq 10); do
    choose_pair 2 "out_3>usbif:playback_RL out_4>usbif:playback_RR" 1100 "outputs 3+4 ticked ($round of 10)"
    sleep 1
    choose_pair 1 "$connected" 11 "outputs 1+2 ticked ($round of 10)"
    sleep 1
done
[ -z "$stored_wrong" ] || fail "choices not stored as ticked:$stored_wrong"
run_step "press Escape" 10 xdotool key Escape
sleep 1
sounds_through_usbif chosen-12 "outputs 1+2 ticked again"

echo "--- what the log tells"
grep 'KZR audio' "$log" || true
e2e_quit
stop_wireplumber
stop_pipewire
ends=0
[ ! -f "$work/wireplumber.ends" ] || ends="$(wc -l < "$work/wireplumber.ends")"
echo "PASS (WirePlumber ended on its own $ends times and was started again)"
