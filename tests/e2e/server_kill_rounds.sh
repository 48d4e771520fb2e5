#!/usr/bin/env bash
# Rounds of a JACK server killed while the program starts: a soak for the
# program built with a sanitizer (it takes long, so it is no CTest test). The
# stored choice of output is `jack_thru`, a client that comes and goes on its
# own (up 0.5 to 2 s, away 0.5 to 1.5 s). Each round starts the JACK dummy
# server and the program, SIGKILLs the server 0 to 3.9 s after the program
# started, starts it again 1 to 3 s later and waits 6 s. A round passes when
# the program is still running then; it is then asked to quit. Per round one
# line: the kill and return times, whether the program's ports were back, its
# quit status (66: ThreadSanitizer reported something) and the reports' first
# frames of our own code or the toolkit's. With KZR_ROUNDS_OUTPUT naming a
# folder, each round's program output is kept there.
#
# Usage: server_kill_rounds.sh <path to korvala-player> [rounds, 20 by default]
set -euo pipefail

app="$(readlink -f "${1:?usage: server_kill_rounds.sh <korvala-player> [rounds]}")"
rounds="${2:-20}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: the rounds must be a whole number from 1"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_thru perl
e2e_begin kill-rounds $((60 + 45 * rounds))
# jack_thru would start a server of its own while ours is away (libjack's
# autostart), which ours then finds in its place.
export JACK_NO_START_SERVER=1
app_pid=""
xvfb_pid=""
keeper_pid=""
e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; grep -v '^ \|^$' "$work/app.out" 2>/dev/null | tail -n 20
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null | tail -n 20
    echo "--- JACK server"; tail -n 20 "$work/jackd.out" 2>/dev/null
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous\n' > "$work/Tone.sfz"
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"jack_thru\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'

# jack_thru up and away by turns, for as long as the round lasts.
thru_keeper() {
    trap - EXIT ERR INT HUP
    set +e
    local thru=""
    trap '[ -z "$thru" ] || kill -TERM "$thru" 2> /dev/null; exit 0' TERM
    while :; do
        timeout -k 3 10 jack_thru >> "$work/thru.out" 2>&1 8>&- &
        thru=$!
        sleep "$(perl -e 'printf "%.1f", 0.5 + rand 1.5')"
        kill -TERM "$thru" 2> /dev/null
        wait "$thru" 2> /dev/null
        thru=""
        sleep "$(perl -e 'printf "%.1f", 0.5 + rand 1.0')"
    done
}

kill_jack() {
    kill -KILL "$jack_pid" 2> /dev/null || true
    wait "$jack_pid" 2> /dev/null || true
    e2e_remove_jack_files
    jack_pid=""
}

alive=0
for round in $(seq "$rounds"); do
    rm -rf "$HOME/.config"
    mkdir -p "$data"
    printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"
    kill_at="$(perl -e 'printf "%.1f", rand 3.9')"
    back_after="$(perl -e 'printf "%.1f", 1 + rand 2')"

    start_jack
    thru_keeper &
    keeper_pid=$!
    e2e_launch 1600x1000x24 "$work/Tone.sfz"
    sleep "$kill_at"
    kill_jack
    sleep "$back_after"
    start_jack
    sleep 6

    if e2e_running "$app_pid"; then
        alive=$((alive + 1))
        ports="$(run_step "list the JACK ports" 10 jack_lsp 2> /dev/null | grep -c '^Korvala Player:out_' || true)"
        kill -TERM "$app_pid"
        e2e_wait_end "$app_pid" 30 || fail "round $round: the program did not quit within 30 s"
        status=0
        wait "$xvfb_pid" || status=$?
        outcome="alive, ports back: $ports, quit status $status"
    else
        status=0
        wait "$xvfb_pid" || status=$?
        outcome="ENDED with status $status"
        echo "--- round $round: the program's last output"
        tail -n 30 "$work/app.out"
    fi
    app_pid=""
    xvfb_pid=""

    # The first frame of ours or of the toolkit's in each report.
    reports="$(grep -c '^WARNING: ThreadSanitizer' "$work/app.out" || true)"
    frames="$(perl -ne 'if (/^WARNING: ThreadSanitizer: (.*?) \(/) { $kind = $1; $want = 1 }
        elsif ($want && /^    #\d+ (\S+) .*(src\/|juce_modules|patched_juce|modules\/juce)/) { $seen{"$kind in $1"}++; $want = 0 }
        END { print join ("; ", map { "$_ x$seen{$_}" } sort keys %seen) }' "$work/app.out")"
    echo "round $round: killed at ${kill_at} s, back ${back_after} s later: $outcome; ${reports:-0} reports${frames:+: $frames}"
    if [ -n "${KZR_ROUNDS_OUTPUT:-}" ]; then cp "$work/app.out" "$KZR_ROUNDS_OUTPUT/round-$round.out"; fi

    kill -TERM "$keeper_pid" 2> /dev/null || true
    wait "$keeper_pid" 2> /dev/null || true
    keeper_pid=""
    kill_jack
done

echo "the program was alive at the end of $alive of $rounds rounds"
[ "$alive" -eq "$rounds" ] || fail "the program ended in $((rounds - alive)) of $rounds rounds"
echo PASS
