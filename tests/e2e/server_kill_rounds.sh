#!/usr/bin/env bash
# Rounds of a JACK server stopped while the program starts: a soak (it takes
# long, so it is no CTest test), also for the program built with a sanitizer.
# The stored choice of output is "system", the dummy server's own playback
# ports, which are there again whenever the server is. Each round starts the
# JACK dummy server and the program, stops the server 0 to 1.5 s after the
# program started (SIGKILL in odd rounds, SIGTERM in even ones, so half each),
# starts it again 1 s after it ended, and passes when:
# - within 20 s the program's ports are linked back to the chosen client,
#   exactly out_1>system:playback_1 and out_2>system:playback_2, while the
#   log's last audio line is a start or recovery line of system with both
#   outputs; every start or recovery line of the round says exactly that,
#   there is one start-up line ("ok" or "PARADO"), a loss line only after a
#   start or recovery line said the device sounds (a device that went before
#   it sounded was never lost), a recovery line only after a loss line, and
#   at most one loss line for the server's end (and one more for each close
#   of the program's client for a wake-up libjack kept);
# - the window answers: a click on the settings button opens the sheet
#   within 2 s (no picture begun later shows it closed), and Escape closes it;
# - asked to quit (SIGTERM), the program ends within 5 s with status 0
#   (else it froze).
# The threads' backtraces of a program that failed its round while running
# are taken with gdb, when there.
# A failed round is said with its reason, the program's last output and the
# log's audio lines, and the rounds go on; the script fails at the end when
# any round failed. Per round one line: the signal, when it was sent, how long
# the program took to be linked back, to open the sheet and to quit, and the
# sanitizer reports with their first frames of our own code or the toolkit's.
# With KZR_ROUNDS_OUTPUT naming a folder, each round's program output is kept
# there (and the log and the backtraces of a failed round).
#
# Usage: server_kill_rounds.sh <path to korvala-player> [rounds, 20 by default]
set -euo pipefail

app="$(readlink -f "${1:?usage: server_kill_rounds.sh <korvala-player> [rounds]}")"
rounds="${2:-20}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: the rounds must be a whole number from 1"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp xdotool import convert perl
e2e_begin kill-rounds $((120 + 180 * rounds))
# A JACK tool of the script would start a server of its own while ours is away
# (libjack's autostart), which ours would then find in its place.
export JACK_NO_START_SERVER=1
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; grep -v '^ALSA\|^$' "$work/app.out" 2>/dev/null | tail -n 20
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null | tail -n 20
    echo "--- JACK server"; grep -v '^JackEngine::XRun' "$work/jackd.out" 2>/dev/null | tail -n 20
}
if [ -n "${KZR_ROUNDS_OUTPUT:-}" ]; then mkdir -p "$KZR_ROUNDS_OUTPUT"; fi

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous\n' > "$work/Tone.sfz"
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'

# --- the server
server_ended() { ! e2e_running "$jack_pid"; }
# Stops the server with the signal and waits at most 10 s for its end;
# returns 1 when it did not end.
stop_server() { # signal
    kill "-$1" "$jack_pid" 2> /dev/null || true
    local _
    for _ in $(seq 100); do
        server_ended && break
        sleep 0.1
    done
    server_ended || return 1
    wait "$jack_pid" 2> /dev/null || true
    e2e_remove_jack_files
    jack_pid=""
}
# At a round's end, whatever state the server is in.
end_server() {
    [ -n "$jack_pid" ] || return 0
    kill -KILL "$jack_pid" 2> /dev/null || true
    wait "$jack_pid" 2> /dev/null || true
    e2e_remove_jack_files
    jack_pid=""
}

# --- the links and the log
# The links of every port of the program's clients, "client:port>to", sorted.
program_links() {
    run_step "list the JACK connections" 10 jack_lsp -c 2> /dev/null | awk '
        /^[^ \t]/ { port = $0; next }
        port ~ /^Korvala Player/ { to = $1; print port ">" to }' | sort | paste -s -d ' ' - || true
}
chosen_links='Korvala Player:out_1>system:playback_1 Korvala Player:out_2>system:playback_2'
audio_line='KZR audio: \(ok\|PARADO\|dispositivo recuperado\|dispositivo perdido\|dispositivo salvo indisponivel\)'
true_line='KZR audio: \(ok\|dispositivo recuperado\) device=system sr=48000 buffer=256 outs=2$'
last_audio_line() { grep -- "$audio_line" "$log" 2> /dev/null | tail -n 1; }
linked_back() {
    links="$(program_links)"
    [ "$links" = "$chosen_links" ] && last_audio_line | grep -q -- "$true_line"
}

# --- the window
# The id of the program's window, once the X server shows it (a freeze may
# keep it from showing: looked for again every 0.2 s for 20 s).
find_window() {
    local ids _
    for _ in $(seq 100); do
        ids="$(run_step "look for the window" 10 xdotool search --onlyvisible --name '^Korvala Player$' 2> /dev/null || true)"
        if [ "$(grep -c . <<< "$ids")" -eq 1 ]; then
            echo "$ids"
            return 0
        fi
        e2e_running "$app_pid" || return 1
        sleep 0.2
    done
    return 1
}
# The settings sheet opened by a click on its button within 2 s, and closed
# again with Escape (sheet_answers). The window is made portrait first, where
# the button is the last of the action bar.
window_answers() {
    local _
    closed_ms=0
    wid="$(find_window)" || { why="the window did not show within 20 s"; return 1; }
    for _ in $(seq 100); do
        e2e_has_focus "$wid" && break
        sleep 0.1
    done
    e2e_has_focus "$wid" || { why="the window did not take the input focus within 10 s"; return 1; }
    run_step "make the window portrait" 10 xdotool windowsize "$wid" 700 1000
    sleep 1
    grab_edge before
    bright="$edge"
    local answered=0
    sheet_answers 2000 || answered=1
    closed_ms="$sheet_closed_ms"
    window_ms="${sheet_open_ms:-}"
    return "$answered"
}

# --- the program's end
# Every thread's backtrace of the running program, when gdb is there.
backtrace() {
    command -v gdb > /dev/null || { echo "(no gdb)"; return 0; }
    run_step "take the program's backtraces" 120 gdb -p "$app_pid" -batch -ex 'thread apply all bt' 2>&1 |
        grep -v '^\[New LWP\|^$' || true
}
# Asks the program to quit; it must end within 5 s by the clock (not by a
# count of waits, which a loaded machine stretches), with status 0. quit_ms:
# when its end was seen.
quits() {
    local start status=0
    start="$(now_ms)"
    kill -TERM "$app_pid"
    while e2e_running "$app_pid"; do
        if [ $(($(now_ms) - start)) -gt 5000 ]; then
            why="the program did not quit within 5 s"
            backtrace > "$work/backtrace.txt"
            return 1
        fi
        sleep 0.05
    done
    quit_ms=$(($(now_ms) - start))
    app_pid=""
    e2e_wait_end "$xvfb_pid" 10 || { why="xvfb-run did not end within 10 s after the program"; return 1; }
    wait "$xvfb_pid" || status=$? # xvfb-run ends with the program's status
    xvfb_pid=""
    [ "$status" -eq 0 ] || { why="the program quit with status $status"; return 1; }
}
# The program's status when it ended by itself, or "running".
ended_status() {
    if [ -n "$app_pid" ] && e2e_running "$app_pid"; then
        echo running
        return
    fi
    local status=0
    e2e_wait_end "$xvfb_pid" 10 || true
    wait "$xvfb_pid" || status=$?
    app_pid=""
    xvfb_pid=""
    echo "$status"
}
# At a round's end: whatever of the program still runs is killed.
end_program() {
    if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2> /dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        e2e_wait_end "$xvfb_pid" 10 || kill -KILL "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
    fi
    app_pid=""
    xvfb_pid=""
}

# --- a round
# Sets why (and returns 1) when the round fails; linked_ms, window_ms,
# closed_ms and quit_ms when it passes.
round() {
    local start status
    start_jack
    e2e_launch 1920x1200x24 "$work/Tone.sfz"
    sleep "$stop_at"
    stop_server "$signal" || { why="the JACK server did not end within 10 s of SIG$signal"; return 1; }
    sleep 1
    start_jack
    start="$(now_ms)"
    until linked_back; do
        status="$(ended_status)"
        [ "$status" = running ] || { why="the program ended with status $status before it was linked back"; return 1; }
        if [ $(($(now_ms) - start)) -gt 20000 ]; then
            why="not linked back within 20 s of the server's return: links \"$links\", last audio line \"$(last_audio_line)\""
            return 1
        fi
        sleep 0.1
    done
    linked_ms=$(($(now_ms) - start))
    local wrong
    wrong="$(grep -- 'KZR audio: \(ok\|dispositivo recuperado\)' "$log" | grep -v -- "$true_line" || true)"
    [ -z "$wrong" ] || { why="a start or recovery line other than system with both outputs: $wrong"; return 1; }
    # In the log's order: what says the device sounds, and what says it went.
    wrong="$(perl -ne '
        if (/KZR audio: (ok|PARADO) /) { $starts++ }
        if (/KZR audio: (ok|dispositivo recuperado) /) { $out .= "told sounding twice: $_" if $sounding; $sounding = 1 }
        elsif (/KZR audio: dispositivo perdido/) { $out .= "a loss before it sounded: $_" unless $sounding; $sounding = 0 }
        END { $out .= ($starts // 0) . " start-up lines\n" if ($starts // 0) != 1; print $out }' "$log")"
    [ -z "$wrong" ] || { why="a false line in the log: $(paste -s -d ';' <<< "$wrong")"; return 1; }
    local losses stale
    losses="$(count_in_log 'KZR audio: dispositivo perdido')"
    stale="$(count_in_log 'fechado: o JACK guardou o sinal de um cliente que ja saiu')"
    [ "$losses" -le $((1 + stale)) ] ||
        { why="$losses loss lines for one end of the server and $stale closes for a kept wake-up"; return 1; }
    window_answers || return 1
    status="$(ended_status)"
    [ "$status" = running ] || { why="the program ended with status $status after the window answered"; return 1; }
    quits
}

passes=0
failures=0
declare -A by_signal=()
failed_lines=()
linked_max=0
window_max=0
quit_max=0
window_unsure=0 # passed rounds whose picture of the open sheet ended more than 2 s after the click
for number in $(seq "$rounds"); do
    rm -rf "$HOME/.config"
    mkdir -p "$data"
    printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"
    rm -f "$work/backtrace.txt"
    stop_at="$(perl -e 'printf "%.2f", rand 1.5')"
    signal=KILL
    [ $((number % 2)) -eq 1 ] || signal=TERM
    by_signal[$signal]=$((${by_signal[$signal]:-0} + 1))
    why=""
    linked_ms=""
    window_ms=""
    closed_ms=""
    quit_ms=""

    if round; then
        passes=$((passes + 1))
        [ "$linked_ms" -le "$linked_max" ] || linked_max="$linked_ms"
        [ "$window_ms" -le "$window_max" ] || window_max="$window_ms"
        [ "$quit_ms" -le "$quit_max" ] || quit_max="$quit_ms"
        [ "$window_ms" -le 2000 ] || window_unsure=$((window_unsure + 1))
        outcome="linked back ${linked_ms} ms after the server's return, sheet open ${closed_ms}..${window_ms} ms after the click, quit in ${quit_ms} ms with status 0"
    else
        failures=$((failures + 1))
        outcome="FAILED: $why"
    fi
    # A program that failed its round while it runs: its threads, as it stands.
    if [ -n "$why" ] && [ ! -s "$work/backtrace.txt" ] && [ -n "$app_pid" ] && e2e_running "$app_pid"; then
        backtrace > "$work/backtrace.txt"
    fi
    end_program
    end_server

    # Each sanitizer report, and its first frame of ours or of the toolkit's.
    reports="$(grep -c '^WARNING: ThreadSanitizer\|^==[0-9]*==ERROR: [A-Za-z]*Sanitizer\|: runtime error: ' "$work/app.out" || true)"
    frames="$(perl -ne 'if (/^WARNING: ThreadSanitizer: (.*?) \(/ || /^==\d+==ERROR: \w+Sanitizer: (\S+)/) { $kind = $1; $want = 1 }
        elsif (/^(\S+): runtime error: (.*)$/) { $seen{"$2 at $1"}++ }
        elsif ($want && /^    #\d+ (?:0x[0-9a-f]+ in )?(\S+) .*(src\/|juce_modules|patched_juce|modules\/juce)/) { $seen{"$kind in $1"}++; $want = 0 }
        END { print join ("; ", map { "$_ x$seen{$_}" } sort keys %seen) }' "$work/app.out")"
    line="round $number: SIG$signal at ${stop_at} s, back 1 s later: $outcome; ${reports:-0} reports${frames:+: $frames}"
    echo "$line"
    if [ -n "$why" ]; then
        failed_lines+=("$line")
        echo "--- round $number: the program's last output"
        grep -v '^ALSA\|^$' "$work/app.out" | tail -n 30 || true
        echo "--- round $number: the log's audio lines"
        grep 'KZR audio\|Audio device' "$log" 2> /dev/null | tail -n 20 || true
        if [ -s "$work/backtrace.txt" ]; then
            echo "--- round $number: the program's threads"
            cat "$work/backtrace.txt"
        fi
    fi
    if [ -n "${KZR_ROUNDS_OUTPUT:-}" ]; then
        cp "$work/app.out" "$KZR_ROUNDS_OUTPUT/round-$number.out"
        if [ -n "$why" ]; then
            cp "$log" "$KZR_ROUNDS_OUTPUT/round-$number.log" 2> /dev/null || true
            cp "$work/backtrace.txt" "$KZR_ROUNDS_OUTPUT/round-$number.backtrace" 2> /dev/null || true
        fi
    fi
done

echo "rounds=$rounds SIGKILL=${by_signal[KILL]:-0} SIGTERM=${by_signal[TERM]:-0} passes=$passes failures=$failures" \
    "linked_ms_max=$linked_max window_ms_max=$window_max window_bound_over_2s=$window_unsure quit_ms_max=$quit_max"
for line in "${failed_lines[@]}"; do echo "failed: $line"; done
[ "$failures" -eq 0 ] || fail "$failures of $rounds rounds failed"
echo PASS
