#!/usr/bin/env bash
# A soak of the whole audio recovery (it runs for minutes, so it is no CTest
# test): the real program under a virtual display on a JACK dummy server,
# its stored choice a client of the tests' own, "palco" (four inputs,
# playback_1 to playback_4, passed on to its outputs), and its chosen outputs
# linked by hand to a second one, "monitor" (a recorder, a monitor mix).
# Events in random order until the minutes given have passed:
# - the server stopped: SIGKILL, SIGTERM, SIGINT, SIGTERM with its stop held
#   5 s after it told its clients of its end (KZR_SOAK_HELD_MS; the whole
#   server stopped there, as a driver slow to close), or SIGSTOP for 3 s and
#   then SIGCONT; a server that ended starts again 0.5 to 3 s later, with
#   palco and monitor;
# - palco ends (asked to, or killed) and comes back 0 to 3 s later: its ports
#   registered before it becomes active (at once, or 1 s later), or after it
#   (1 or 10 ms apart);
# - the other pair of palco's inputs ticked in the settings sheet (outputs
#   1+2, 3+4), the links to monitor moved along by hand.
# After each event, once the program is back: its links are exactly the
# chosen outputs to palco's own ports and the hand links to monitor; a held
# key sounds on each chosen channel at palco; each log line is true (one
# loss line for each departure of palco or of its server, one recovery line
# for each with both outputs, written only once both links to palco are
# there, at most one "aguardando o fechamento" line for each end of the
# server (sure after a held stop; a stop in order on a loaded machine may
# outlast a check too); the
# stored choice is the one ticked last); the settings sheet opens within 2 s
# of a click (also twice during each held stop); and the program runs. A
# close of the program's clients for a wake-up libjack kept (said in the log)
# is waited through and counted with the lines. Last,
# the program is asked to quit 1 s into a held stop and must end within 5 s
# with status 0. One line per event; a summary at the end.
#
# The tests' own client (kzr_late_client) and the library that holds a
# server's stop (libkzr_held_stop.so) are taken from the program's build
# folder, or from KZR_LATE_CLIENT and KZR_HELD_STOP_LIBRARY.
#
# Usage: recovery_soak.sh <path to korvala-player> [minutes, 30 by default]
set -euo pipefail

app="$(readlink -f "${1:?usage: recovery_soak.sh <korvala-player> [minutes]}")"
minutes="${2:-30}"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: the minutes must be a whole number from 1"; exit 1; }
build="$(dirname "$app")"
late_client="$(readlink -f "${KZR_LATE_CLIENT:-$build/tests/kzr_late_client}")"
held_stop="$(readlink -f "${KZR_HELD_STOP_LIBRARY:-$build/tests/libkzr_held_stop.so}")"
held_ms="${KZR_SOAK_HELD_MS:-5000}"
[ -x "$late_client" ] || { echo "FAIL: no kzr_late_client at $late_client"; exit 1; }
[ -f "$held_stop" ] || { echo "FAIL: no libkzr_held_stop.so at $held_stop"; exit 1; }
[[ "$held_ms" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: KZR_SOAK_HELD_MS must be a whole number from 1"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec jack_connect jack_disconnect xdotool perl import convert
e2e_begin soak $((minutes * 60 + 600))
# The clients would start a server of their own while ours is away.
export JACK_NO_START_SERVER=1
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; grep -v '^ALSA' "$work/app.out" 2>/dev/null | tail -n 30
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null | tail -n 40
    echo "--- JACK server"; grep -v '^JackEngine::XRun\|ProcessGraphAsyncMaster' "$work/jackd.out" 2>/dev/null | tail -n 30
    echo "--- connections"; timeout 10 jack_lsp -c 2>/dev/null
    echo "--- the tests' own clients"; tail -n 5 "$work/palco.out" "$work/monitor.out" 2>/dev/null
}

e2e_tone_wav "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"
chosen='<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"palco\" audioInputDeviceName=\"\"\r\n             audioDeviceRate=\"48000.0\" audioDeviceOutChans=\"11\"/>\r\n'
mkdir -p "$data"
printf '{\n  "values": {\n    "audioDeviceState": "%s"\n  }\n}\n' "$chosen" > "$data/settings.json"

random() { perl -e 'printf "%d", rand $ARGV[0]' "$1"; }           # 0 .. n-1
seconds_between() { perl -e 'printf "%.1f", $ARGV[0] + rand ($ARGV[1] - $ARGV[0])' "$1" "$2"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- the server, held at its stop only when the hold file says so
echo 0 > "$work/hold_ms"
server() { LD_PRELOAD="$held_stop" KZR_HELD_STOP_FILE="$work/hold_ms" start_jack; }
server_ended() { ! e2e_running "$jack_pid"; }
# With "sent", the signal was sent already (the server may have ended since).
end_server() { # signal, [sent]
    if [ "${2:-}" != sent ]; then
        e2e_running "$jack_pid" || fail "the JACK server ended by itself before SIG$1"
        kill "-$1" "$jack_pid"
    fi
    e2e_wait_for $((held_ms / 1000 + 20)) "the JACK server to end after SIG$1" server_ended
    wait "$jack_pid" 2> /dev/null || true
    e2e_remove_jack_files
    jack_pid=""
    echo 0 > "$work/hold_ms"
}

# --- the tests' own clients
declare -A own_pid=()
client_ports() { run_step "list the ports of $1" 10 jack_lsp 2> /dev/null | grep -c "^$1:" || true; }
client_ports_are() { [ "$(client_ports "$1")" -eq "$2" ]; }
start_own() { # name, ports, client arguments...
    local name="$1" count="$2"
    shift 2
    timeout -k 3 $((minutes * 60 + 300)) "$late_client" "$name" "$@" >> "$work/$name.out" 2>&1 8>&- &
    own_pid[$name]=$!
    e2e_wait_for 10 "the $count ports of $name" client_ports_are "$name" "$count"
}
# Ends the client (TERM through its timeout, or KILL to itself as a crash).
end_own() { # name, [KILL]
    local pid="${own_pid[$1]:-}"
    [ -n "$pid" ] || return 0
    if [ "${2:-}" = KILL ]; then
        local children=()
        mapfile -t children < <(e2e_descendants "$pid")
        [ "${#children[@]}" -eq 0 ] || kill -KILL "${children[@]}" 2> /dev/null || true
    else
        kill -TERM "$pid" 2> /dev/null || true
    fi
    e2e_wait_end "$pid" 10 || fail "$1 did not end within 10 s"
    wait "$pid" 2> /dev/null || true
    own_pid[$1]=""
}
palco_names=playback_1,playback_2,playback_3,playback_4
palco_modes=("0" "1" "--inputs-after 1 4" "--inputs-after 10 4")
# palco in one of its ways of coming (its ports before or after it becomes active).
start_palco() { # [mode]
    local mode="${1:-${palco_modes[$(random ${#palco_modes[@]})]}}"
    # shellcheck disable=SC2086 # the mode is words
    start_own palco 8 $mode --names "$palco_names"
    palco_mode="$mode"
}
start_monitor() { start_own monitor 4 0; }

# --- what is chosen, and what the program's links must be
pair=1 # outputs 1+2; 2: outputs 3+4
chosen_links() {
    local a=$((2 * pair - 1)) b=$((2 * pair))
    echo "out_$a>monitor:input_1 out_$a>palco:playback_$a out_$b>monitor:input_2 out_$b>palco:playback_$b"
}
# A device opened again (a choice) starts without them: a disconnection
# may find nothing to take away.
# A link fails while the program's ports are gone for a close for a kept
# wake-up (said in the log since the last settled event): made again once
# the program is back (relink_monitor).
link_monitor() { # pair, jack_connect or jack_disconnect
    local a=$((2 * $1 - 1)) b=$((2 * $1)) output
    for output in "$a:1" "$b:2"; do
        run_step "$2 out_${output%:*} and monitor" 10 "$2" "Korvala Player:out_${output%:*}" "monitor:input_${output#*:}" \
            > /dev/null 2>&1 || [ "$2" = jack_disconnect ] || [ "$(stale_closes)" -gt "$stale_linked" ] ||
            fail "$2 out_${output%:*} monitor:input_${output#*:} failed"
    done
}
# The hand links to monitor that the program's ports lost with a close for a
# kept wake-up, made again, as after a server's return.
relink_monitor() { # pair
    local a=$((2 * $1 - 1)) b=$((2 * $1)) output
    for output in "$a:1" "$b:2"; do
        program_connections | tr ' ' '\n' | grep -qx "out_${output%:*}>monitor:input_${output#*:}" ||
            run_step "jack_connect out_${output%:*} and monitor again" 10 jack_connect "Korvala Player:out_${output%:*}" \
                "monitor:input_${output#*:}" > /dev/null 2>&1 || fail "out_${output%:*} monitor:input_${output#*:} not linked again"
    done
}
# The program's links to palco alone, as program_connections writes them.
links_to_palco() { program_connections | tr ' ' '\n' | grep '>palco:' | paste -s -d ' ' - || true; }
palco_links_are_chosen() {
    [ "$(links_to_palco)" = "out_$((2 * pair - 1))>palco:playback_$((2 * pair - 1)) out_$((2 * pair))>palco:playback_$((2 * pair))" ]
}
program_has_ports() { [ "$(program_ports | wc -l)" -eq 4 ]; }

# --- the log's lines
losses() { count_in_log 'KZR audio: dispositivo perdido'; }
recoveries() { count_in_log 'KZR audio: dispositivo recuperado'; }
true_recoveries() { count_in_log 'KZR audio: dispositivo recuperado device=palco sr=48000 buffer=256 outs=2$'; }
close_waits() { count_in_log 'KZR audio: aguardando o fechamento de um cliente JACK do programa; nova tentativa a cada 2 s$'; }
# Closes of the program's clients for a wake-up libjack kept (a jack_lsp of
# the script's that left as the program opened one): one loss and one
# recovery line more each, maybe a wait for the close.
stale_closes() { count_in_log 'fechado: o JACK guardou o sinal de um cliente que ja saiu'; }
recoveries_are() { [ "$(recoveries)" -eq "$(($1 + $(stale_closes)))" ]; }
losses_are() { [ "$(losses)" -eq "$(($1 + $(stale_closes)))" ]; }

# --- the window
# Whether the sheet dims the window's left edge (edge_brightness), by its mean.
dimmed() { perl -e 'exit !($ARGV[1] < 0.75 * $ARGV[0])' "$bright" "$1"; }
# The settings sheet opened by a click on its button within 2 s, and closed
# again with Escape; the time it took is added to window_ms.
window_answers() { # what
    local start took edge=""
    start="$(now_ms)"
    run_step "click the settings button ($1)" 10 xdotool mousemove --window "$wid" 664 87 click 1
    while :; do
        edge="$(edge_brightness answer)"
        took=$(($(now_ms) - start))
        dimmed "$edge" && break
        [ "$took" -le 2000 ] || fail "$1: the settings sheet was not open 2 s after the click (edge $bright, now $edge)"
        sleep 0.1
    done
    [ "$took" -le 2000 ] || fail "$1: the settings sheet opened only $took ms after the click"
    window_ms+=("$took")
    run_step "press Escape ($1)" 10 xdotool key Escape
    local _
    for _ in $(seq 50); do
        dimmed "$(edge_brightness closed)" || return 0
        sleep 0.1
    done
    fail "$1: Escape did not close the settings sheet"
}

# --- sound at palco
# Peak of each channel (0..32768) of a 16-bit WAV, one a line.
wav_peaks() { # file
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my $channels = unpack ("v", substr ($d, index ($d, "fmt ") + 10, 2));
        my $at = index ($d, "data"); my $n = unpack ("V", substr ($d, $at + 4, 4));
        my @s = unpack ("s<*", substr ($d, $at + 8, $n)); my @max = (0) x $channels;
        for my $i (0 .. $#s) { my $a = abs ($s[$i]); my $c = $i % $channels; $max[$c] = $a if $a > $max[$c]; }
        print join ("\n", @max), "\n";' "$1"
}
# A held key sounds on each chosen channel at palco (its outputs pass its inputs on).
sounds_at_palco() { # what
    local a=$((2 * pair - 1)) b=$((2 * pair)) peaks
    key_down
    run_step "record palco ($1)" 15 jack_rec -f "$work/palco.wav" -d 1 -b 16 "palco:output_$a" "palco:output_$b" \
        > /dev/null 2>&1 || fail "$1: jack_rec could not record palco"
    key_up
    mapfile -t peaks < <(wav_peaks "$work/palco.wav")
    [ "${peaks[0]:-0}" -gt 1000 ] && [ "${peaks[1]:-0}" -gt 1000 ] ||
        fail "$1: a held key does not sound on both chosen channels at palco (peaks ${peaks[*]})"
}

# --- the checks after an event
expected_losses=0
expected_recoveries=0
ends=0
stale_linked=0 # closes for a kept wake-up the hand links were made again after
# Waits for the program back on palco with the chosen links (the hand links
# made again by the script after a server's return), then checks every
# condition. Gone: the event took palco (or its server) away, so the program
# owes one loss line and one recovery line.
settled() { # what, gone, [server back]
    local what="$1" gone="$2"
    if [ "$gone" = 1 ]; then
        expected_losses=$((expected_losses + 1))
        expected_recoveries=$((expected_recoveries + 1))
        e2e_wait_for 15 "$what: the loss line" losses_are "$expected_losses"
    fi
    if [ "${3:-}" = 1 ]; then
        e2e_wait_for 20 "$what: the program's ports on the new server" program_has_ports
        link_monitor "$pair" jack_connect
    fi
    e2e_wait_for 20 "$what: the recovery line" recoveries_are "$expected_recoveries"
    # Past the program's next check, and back each time it closed its
    # clients for a kept wake-up (three times in a row at most).
    local closes round
    for round in 1 2 3 4; do
        closes="$(stale_closes)"
        sleep 2.5
        [ "$(stale_closes)" -eq "$closes" ] && break
        [ "$round" -lt 4 ] || fail "$what: the program went on closing its clients: $(grep 'guardou' "$log")"
        echo "$what: the program closed its clients for a wake-up libjack kept ($(stale_closes) so far)"
        e2e_wait_for 20 "$what: the program's ports after a close for a kept wake-up" program_has_ports
        e2e_wait_for 20 "$what: the recovery line after a close for a kept wake-up" recoveries_are "$expected_recoveries"
    done
    if [ "$(stale_closes)" -gt "$stale_linked" ]; then
        relink_monitor "$pair"
        stale_linked="$(stale_closes)"
    fi
    # The line is true when written: both links to palco are there.
    palco_links_are_chosen || fail "$what: counted back with \"$(program_connections)\": $(grep 'recuperado' "$log" | tail -n 1)"
    [ "$(true_recoveries)" -eq "$((expected_recoveries + $(stale_closes)))" ] ||
        fail "$what: a recovery line other than palco with both outputs: $(grep 'recuperado' "$log" | tail -n 3)"
    expect_connections "$(chosen_links)" "$what" > /dev/null
    losses_are "$expected_losses" || fail "$what: $(losses) loss lines, expected $expected_losses and $(stale_closes)"
    [ "$(close_waits)" -le "$((ends + $(stale_closes)))" ] ||
        fail "$what: $(close_waits) lines of a close waited for, $ends ends of the server, $(stale_closes) closes for a wake-up"
    case "$(stored_state)" in
        *"audioDeviceOutChans=\\\"$([ "$pair" = 1 ] && echo 11 || echo 1100)\\\""*) ;;
        *) fail "$what: the stored choice is not the one ticked last: $(stored_state)" ;;
    esac
    sounds_at_palco "$what"
    window_answers "$what"
    e2e_running "$app_pid" || fail "$what: the program ended"
}

# --- events
server_stops() { # kind
    local kind="$1" signal="$1" back
    case "$kind" in
        HELD)
            signal=TERM
            echo "$held_ms" > "$work/hold_ms"
            ;;
        STOP)
            kill -STOP "$jack_pid"
            sleep 3
            kill -CONT "$jack_pid"
            settled "server stopped 3 s (SIGSTOP)" 0
            return
            ;;
    esac
    ends=$((ends + 1))
    if [ "$kind" = HELD ]; then
        kill -TERM "$jack_pid"
        # During the stall the window answers.
        sleep "$(perl -e 'printf "%.1f", $ARGV[0] * 0.3 / 1000' "$held_ms")"
        window_answers "server's stop held, at 30 %"
        sleep "$(perl -e 'printf "%.1f", $ARGV[0] * 0.3 / 1000' "$held_ms")"
        window_answers "server's stop held, at 70 %"
        end_server TERM sent
    else
        end_server "$signal"
    fi
    # The clients of a server that ended stay until they are ended.
    end_own palco KILL
    end_own monitor KILL
    back="$(seconds_between 0.5 3)"
    sleep "$back"
    server
    start_monitor
    start_palco
    settled "server ended (SIG$kind), back ${back} s later, palco $palco_mode" 1 1
}

palco_comes_back() {
    local how="TERM" back
    [ "$(random 2)" = 0 ] || how=KILL
    back="$(seconds_between 0 3)"
    end_own palco "$how"
    sleep "$back"
    start_palco
    settled "palco ended ($how), back ${back} s later, $palco_mode" 1
}

# Ticks the other pair of palco's inputs in the settings sheet's list of
# active outputs, and moves the hand links to monitor along.
other_pair_ticked() {
    local from="$pair"
    pair=$((3 - pair))
    run_step "click the settings button (tick pair $pair)" 10 xdotool mousemove --window "$wid" 664 87 click 1
    sleep 1
    run_step "tick pair $pair of the active outputs" 10 xdotool mousemove --window "$wid" 272 $((381 + 22 * pair)) click 1
    sleep 1
    run_step "press Escape (tick pair $pair)" 10 xdotool key Escape
    sleep 1
    link_monitor "$from" jack_disconnect
    link_monitor "$pair" jack_connect
    settled "outputs $((2 * pair - 1))+$((2 * pair)) ticked" 0
}

# --- the start
server
start_monitor
start_palco 0
start_app "$work/Tone.sfz"
bright="$(edge_brightness start)"
expect_connections "out_1>palco:playback_1 out_2>palco:playback_2" "palco at start"
link_monitor 1 jack_connect
window_ms=()
settled "start" 0

declare -A done_events=()
end_at=$(($(date +%s) + minutes * 60))
events=0
while [ "$(date +%s)" -lt "$end_at" ]; do
    events=$((events + 1))
    case "$(random 10)" in
        0) kind=KILL ;;
        1) kind=TERM ;;
        2) kind=INT ;;
        3 | 4) kind=HELD ;;
        5) kind=STOP ;;
        6 | 7 | 8) kind=palco ;;
        *) kind=pair ;;
    esac
    case "$kind" in
        palco) palco_comes_back ;;
        pair) other_pair_ticked ;;
        *) server_stops "$kind" ;;
    esac
    done_events[$kind]=$((${done_events[$kind]:-0} + 1))
    echo "event $events ($kind) at $(($(date +%s) - end_at + minutes * 60)) s: ok"
done

# --- a quit 1 s into a held stop waits for no close
echo "$held_ms" > "$work/hold_ms"
end_own palco KILL
end_own monitor KILL
kill -TERM "$jack_pid"
sleep 1
quit_start="$(now_ms)"
e2e_quit TERM 5
quit_took=$(($(now_ms) - quit_start))
end_server TERM sent

summary=""
for kind in KILL TERM INT HELD STOP palco pair; do summary="$summary $kind=${done_events[$kind]:-0}"; done
longest="$(printf '%s\n' "${window_ms[@]}" | sort -n | tail -n 1)"
echo "events=$events$summary losses=$expected_losses recoveries=$expected_recoveries close_wait_lines=$(close_waits) stale_closes=$(stale_closes)" \
    "window_ms_max=$longest window_checks=${#window_ms[@]} quit_in_held_stop_ms=$quit_took minutes=$minutes"
echo PASS
