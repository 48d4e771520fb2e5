#!/usr/bin/env bash
# A soak of the whole audio recovery (it runs for minutes, so it is no CTest
# test): the real program under a virtual display on a JACK dummy server,
# its stored choice a client of the tests' own, "palco" (four inputs,
# playback_1 to playback_4, passed on to its outputs), and all four of its
# outputs linked by hand to a second one, "monitor" (a recorder, a monitor
# mix): out_1 and out_3 to monitor:input_1, out_2 and out_4 to
# monitor:input_2, the chosen ones and the others alike.
# Events in random order until the minutes given have passed:
# - the server stopped: SIGKILL, SIGTERM, SIGINT, SIGTERM with its stop held
#   5 s after it told its clients of its end (KZR_SOAK_HELD_MS; the whole
#   server stopped there, as a driver slow to close), or SIGSTOP for 3 s or
#   10 s and then SIGCONT, the settings sheet opened by a click meanwhile; a
#   server that ended starts again 0.5 to 3 s later, with palco and monitor;
# - the program quit (in order, or 1 s into a SIGSTOP of the server: within
#   5 s, with status 0, its library saved) and started again, the server
#   stopped (SIGKILL or SIGTERM) 0 to 1.5 s after the program's start and
#   back 1 s later with palco and monitor;
# - palco ends (asked to, or killed) and comes back 0 to 3 s later: its ports
#   registered before it becomes active (at once, or 1 s later), or after it
#   (1 or 10 ms apart);
# - palco comes back with two inputs (playback_1, playback_2), then with four
#   again, and outputs 3+4 ticked in the settings sheet sound at palco within
#   10 s of the click (1+2 ticked first when 3+4 were ticked already);
# - the other pair of palco's inputs ticked in the settings sheet (outputs
#   1+2, 3+4); the hand links to monitor stay as they are.
# After each event, once the program is back: its links are exactly the
# chosen outputs to palco's own ports (outputs 1+2 while palco has two
# inputs) and the hand links to monitor; a held key sounds on each chosen
# channel at palco; each log line is true (one loss line for each departure
# of palco or of its server, one recovery line for each with both outputs,
# written only once both links to palco are there; at a start the server
# stopped, one start-up line, and one loss line only when that line came
# before the server's end, else none: the start-up line naming palco with
# both outputs on the new server, or "PARADO" with the stored device said
# unavailable and one recovery line; in those two, the server's default
# device (system) may stand in until palco comes, with a start-up or recovery
# line of its own and no loss line as it gives way; at
# most one "aguardando o fechamento" line for each end of the server; at most
# one line of a JACK that does not answer for each stop or held stop of the
# server and each quit in a stop; the stored choice is the one ticked last);
# the settings sheet opens within 2 s of a click (8 s for a build under a
# sanitizer; also twice during each held stop and once during each SIGSTOP);
# and the program runs. A close of the program's clients for a wake-up libjack
# kept (said in the log) is waited through and counted with the lines. Last,
# the program is asked to quit 1 s into a held stop (under PipeWire: into a
# SIGSTOP of the server) and must end within 5 s with status 0, its library
# saved. One line per event; a summary at the end.
#
# With --pipewire, the same under PipeWire's JACK layer: a PipeWire server
# and WirePlumber of the script's own (own runtime folder, own D-Bus session,
# no device of the machine, a dummy driver at 48000 Hz and 256 frames), the
# program, palco, monitor and the JACK tools run under `pw-jack`; SIGKILL and
# SIGTERM of the PipeWire server (WirePlumber stopped and started with it)
# stand for the server's stops. Left out there, as PipeWire cannot do them:
# the held stop (the library that holds it is jackd's) and SIGINT (the same
# as SIGTERM to PipeWire); there are no wake-ups libjack kept either.
#
# KZR_SOAK_EVENTS="restart inputs" draws only the events named (KILL TERM
# INT HELD STOP restart palco inputs pair).
#
# The tests' own client (kzr_late_client) and the library that holds a
# server's stop (libkzr_held_stop.so) are taken from the program's build
# folder, or from KZR_LATE_CLIENT and KZR_HELD_STOP_LIBRARY.
#
# Usage: recovery_soak.sh [--pipewire] <path to korvala-player> [minutes, 30 by default]
set -euo pipefail

arguments=("$@")
pipewire=""
if [ "${1:-}" = --pipewire ]; then
    pipewire=1
    shift
fi
program="$(readlink -f "${1:?usage: recovery_soak.sh [--pipewire] <korvala-player> [minutes]}")"
minutes="${2:-30}"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: the minutes must be a whole number from 1"; exit 1; }
build="$(dirname "$program")"
late_client="$(readlink -f "${KZR_LATE_CLIENT:-$build/tests/kzr_late_client}")"
held_stop="$(readlink -f "${KZR_HELD_STOP_LIBRARY:-$build/tests/libkzr_held_stop.so}")"
held_ms="${KZR_SOAK_HELD_MS:-5000}"
[ -x "$late_client" ] || { echo "FAIL: no kzr_late_client at $late_client"; exit 1; }
[ -n "$pipewire" ] || [ -f "$held_stop" ] || { echo "FAIL: no libkzr_held_stop.so at $held_stop"; exit 1; }
[[ "$held_ms" =~ ^[1-9][0-9]*$ ]] || { echo "FAIL: KZR_SOAK_HELD_MS must be a whole number from 1"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pipewire.sh"
e2e_isolate "$0" "${arguments[@]}" ||
    echo "NOTE: no namespace of our own (unshare refused): the server runs in the shared /dev/shm and runtime folder"
total=$((minutes * 60 + 600))
if [ -n "$pipewire" ]; then
    e2e_require xvfb-run readelf pw-jack pipewire wireplumber dbus-run-session pw-cli jack_lsp jack_rec jack_connect \
        jack_disconnect xdotool perl import convert
else
    e2e_require xvfb-run readelf jackd jack_wait jack_lsp jack_rec jack_connect jack_disconnect xdotool perl import convert
fi
e2e_begin soak "$total"
# The settings sheet's bound: the program's 2 s; a build under a sanitizer
# runs several times slower and keeps the tests' margin of 4 over it. The
# summary counts the checks whose picture of the open sheet ended over 2 s
# after the click either way.
sheet_ms=2000
! readelf -d "$program" | grep -Eq 'NEEDED.*lib(a|t|ub)san' || sheet_ms=8000
# The clients would start a server of their own while ours is away.
export JACK_NO_START_SERVER=1
app_pid=""
xvfb_pid=""
keeper_pid=""
# start_app runs "$app" with the program's arguments.
app="$program"
program_arguments=()
if [ -n "$pipewire" ]; then
    app="$(command -v pw-jack)"
    program_arguments=("$program")
    # The script's own server: its socket in the script's runtime folder under
    # a name nobody else uses; PipeWire's tools and its JACK layer look there.
    export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
    export PIPEWIRE_REMOTE="$JACK_DEFAULT_SERVER"
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME WIREPLUMBER_CONFIG_DIR
    # The tests' clients and the JACK tools go through PipeWire's JACK layer
    # too, exactly as pw-jack sets it.
    LD_LIBRARY_PATH="$(run_step "read pw-jack's library path" 10 pw-jack printenv LD_LIBRARY_PATH)"
    export LD_LIBRARY_PATH
fi
e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; grep -v '^ALSA' "$work/app.out" 2>/dev/null | tail -n 30
    echo "--- log"; grep 'KZR audio\|Audio device' "$log" 2>/dev/null | tail -n 40
    if [ -n "$pipewire" ]; then
        echo "--- PipeWire"; tail -n 20 "$work/pipewire.out" 2>/dev/null
        echo "--- WirePlumber"; tail -n 10 "$work/wireplumber.out" 2>/dev/null
    else
        echo "--- JACK server"; grep -v '^JackEngine::XRun\|ProcessGraphAsyncMaster' "$work/jackd.out" 2>/dev/null | tail -n 30
    fi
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

# --- the server, held at its stop only when the hold file says so; jack_pid
# is what is waited for (under PipeWire its timeout), server_process what is
# signalled (jackd, or PipeWire itself)
echo 0 > "$work/hold_ms"
if [ -n "$pipewire" ]; then
    pipewire_config "$work/pipewire.conf" "default.clock.quantum = 256" "default.clock.min-quantum = 256" \
        "default.clock.max-quantum = 256"
    wireplumber_without_devices
    start_bus
fi
pipewire_answers() { run_step "ask PipeWire" 10 pw-cli info 0 > /dev/null 2>&1; }
server() {
    if [ -n "$pipewire" ]; then
        timeout -k 3 "$total" pipewire -c "$work/pipewire.conf" >> "$work/pipewire.out" 2>&1 8>&- &
        jack_pid=$!
        e2e_wait_for 10 "PipeWire to answer" pipewire_answers
        server_process="$(e2e_descendants "$jack_pid" | head -n 1)"
        [ -n "$server_process" ] || fail "PipeWire ended at start: $(tail -n 5 "$work/pipewire.out")"
        start_wireplumber
    else
        LD_PRELOAD="$held_stop" KZR_HELD_STOP_FILE="$work/hold_ms" start_jack
        server_process="$jack_pid"
    fi
}
server_ended() { ! e2e_running "$jack_pid"; }
# With "sent", the signal was sent already (the server may have ended since).
end_server() { # signal, [sent]
    if [ "${2:-}" != sent ]; then
        e2e_running "$jack_pid" || fail "the server ended by itself before SIG$1"
        kill "-$1" "$server_process"
    fi
    e2e_wait_for $((held_ms / 1000 + 20)) "the server to end after SIG$1" server_ended
    wait "$jack_pid" 2> /dev/null || true
    if [ -n "$pipewire" ]; then
        stop_wireplumber
    else
        e2e_remove_jack_files
    fi
    jack_pid=""
    server_process=""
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
inputs=4 # palco's inputs: 4, or 2 for a while
# palco in one of its ways of coming (its ports before or after it becomes
# active), with the inputs given (4 by default).
start_palco() { # [mode], [inputs]
    inputs="${2:-4}"
    local names=playback_1,playback_2,playback_3,playback_4
    [ "$inputs" = 4 ] || names=playback_1,playback_2
    local modes=("0" "1" "--inputs-after 1 $inputs" "--inputs-after 10 $inputs")
    local mode="${1:-${modes[$(random ${#modes[@]})]}}"
    # shellcheck disable=SC2086 # the mode is words
    start_own palco $((2 * inputs)) $mode --names "$names"
    palco_mode="$mode, $inputs inputs"
}
start_monitor() { start_own monitor 4 0; }

# --- what is chosen, and what the program's links must be
pair=1 # outputs 1+2; 2: outputs 3+4
# The pair played: the one chosen, or 1+2 while palco has two inputs only.
played() { if [ "$inputs" = 4 ]; then echo "$pair"; else echo 1; fi; }
# The hand link of an output: out_1 and out_3 to monitor:input_1, out_2 and
# out_4 to monitor:input_2.
monitor_input() { echo $((($1 - 1) % 2 + 1)); }
# The program's ports: one per input palco had when the device opened (they
# stay while palco is away, and while it comes back with fewer inputs).
port_count() { { program_ports || true; } | wc -l; }
chosen_links() {
    local a=$((2 * $(played) - 1)) b=$((2 * $(played))) output
    {
        for output in $(seq "$(port_count)"); do echo "out_$output>monitor:input_$(monitor_input "$output")"; done
        echo "out_$a>palco:playback_$a"
        echo "out_$b>palco:playback_$b"
    } | sort | paste -s -d ' ' -
}
# One output linked by hand to monitor, unless it is linked already. The link
# may fail only for a close for a kept wake-up past the count given: the
# program's ports go with it (made again once it is back: relink_monitor).
hand_link() { # output, closes
    local to
    to="monitor:input_$(monitor_input "$1")"
    program_connections | tr ' ' '\n' | grep -qx "out_$1>$to" ||
        run_step "jack_connect out_$1 and monitor" 10 jack_connect "Korvala Player:out_$1" "$to" > /dev/null 2>&1 ||
        [ "$(stale_closes)" -gt "$2" ] || fail "jack_connect out_$1 $to failed"
}
# The outputs of the program linked by hand to monitor as they came (all of
# them after a server's return), as a user links a port new to him; those
# there before keep their links.
hand_linked=0 # the outputs linked by hand so far (out_1 on)
link_monitor() { # [all]
    local output count
    [ "${1:-}" != all ] || hand_linked=0
    count="$(port_count)"
    [ "$count" -ge "$hand_linked" ] || hand_linked="$count"
    for output in $(seq $((hand_linked + 1)) "$count"); do hand_link "$output" "$stale_linked"; done
    hand_linked="$count"
}
# The hand links to monitor that the program's ports lost with a close for a
# kept wake-up (the count given), made again, as after a server's return.
relink_monitor() { # closes
    local output
    for output in $(seq "$(port_count)"); do hand_link "$output" "$1"; done
}
# The program's links to palco alone, as program_connections writes them.
links_to_palco() { program_connections | tr ' ' '\n' | grep '>palco:' | paste -s -d ' ' - || true; }
palco_links_are_chosen() {
    local a=$((2 * $(played) - 1)) b=$((2 * $(played)))
    [ "$(links_to_palco)" = "out_$a>palco:playback_$a out_$b>palco:playback_$b" ]
}
program_has_ports() { [ "$(program_ports | wc -l)" -eq "$inputs" ]; }

# --- the log's lines
losses() { count_in_log 'KZR audio: dispositivo perdido'; }
recoveries() { count_in_log 'KZR audio: dispositivo recuperado'; }
true_recoveries() { count_in_log 'KZR audio: dispositivo recuperado device=palco sr=48000 buffer=256 outs=2$'; }
unavailable_lines() { count_in_log 'KZR audio: dispositivo salvo indisponivel: palco (JACK); usando nenhum$'; }
close_waits() { count_in_log 'KZR audio: aguardando o fechamento de um cliente JACK do programa; nova tentativa a cada 2 s$'; }
no_answers() { count_in_log 'KZR audio: o JACK nao responde: .* aguarda ha mais de 3 s; saida parada$'; }
# Closes of the program's clients for a wake-up libjack kept (a jack_lsp of
# the script's that left as the program opened one), stale_closes: maybe a
# wait for the close each; those while the device counted, one loss and one
# recovery line more each (counted_stale_closes).
recoveries_are() { [ "$(recoveries)" -eq "$(($1 + $(counted_stale_closes)))" ]; }
losses_are() { [ "$(losses)" -eq "$(($1 + $(counted_stale_closes)))" ]; }

# --- the window
# The settings sheet opened by a click within sheet_ms and closed again
# (sheet_answers); what it took, at most, is added to window_ms.
window_answers() { # what
    sheet_answers "$sheet_ms" || fail "$1: $why"
    window_ms+=("$sheet_open_ms")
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
# Whether a second recorded at palco's outputs of the pair played holds sound
# on both channels; the peaks in peaks.
palco_sounds() { # what
    local a=$((2 * $(played) - 1)) b=$((2 * $(played)))
    run_step "record palco ($1)" 15 jack_rec -f "$work/palco.wav" -d 1 -b 16 "palco:output_$a" "palco:output_$b" \
        > /dev/null 2>&1 || fail "$1: jack_rec could not record palco"
    mapfile -t peaks < <(wav_peaks "$work/palco.wav")
    [ "${peaks[0]:-0}" -gt 1000 ] && [ "${peaks[1]:-0}" -gt 1000 ]
}
# A held key sounds on each chosen channel at palco (its outputs pass its inputs on).
sounds_at_palco() { # what
    key_down
    palco_sounds "$1" || { key_up; fail "$1: a held key does not sound on both chosen channels at palco (peaks ${peaks[*]})"; }
    key_up
}

# --- the checks after an event
expected_losses=0
expected_recoveries=0
ends=0
hangs=0        # stops and held stops of the server, quits in a stop: a line of a JACK that does not answer each at most
stale_linked=0 # closes for a kept wake-up the hand links were made again after
# Waits for the program back on palco with the chosen links (the hand links
# made again by the script after a server's return), then checks every
# condition. Gone: the event took palco (or its server) away, so the program
# owes one loss line and one recovery line; "start": the program started
# meanwhile, owing one of each or none, as its device opened before the
# server's end or not.
settled() { # what, gone, [server back]
    local what="$1" gone="$2"
    if [ "$gone" = 1 ]; then
        expected_losses=$((expected_losses + 1))
        expected_recoveries=$((expected_recoveries + 1))
        e2e_wait_for 15 "$what: the loss line" losses_are "$expected_losses"
    fi
    if [ "${3:-}" = 1 ]; then
        e2e_wait_for 20 "$what: the program's ports on the new server" program_has_ports
        link_monitor all
    fi
    if [ "$gone" = start ]; then
        e2e_wait_for 20 "$what: the program's links to palco" palco_links_are_chosen
        sleep 2.5
        start_lines_true "$what"
    fi
    e2e_wait_for 20 "$what: the recovery line" recoveries_are "$expected_recoveries"
    # Past the program's next check, and back each time it closed its
    # clients for a kept wake-up (three times in a row at most).
    # The hand links are made then, again too after such a close (they went
    # with the ports); a close while they are made is waited for likewise.
    local closes round
    for round in 1 2 3 4; do
        closes="$(stale_closes)"
        sleep 2.5
        if [ "$(stale_closes)" -eq "$closes" ]; then
            if [ "$closes" -gt "$stale_linked" ]; then
                relink_monitor "$closes"
                stale_linked="$closes"
            fi
            link_monitor
            [ "$(stale_closes)" -eq "$closes" ] && break
        fi
        [ "$round" -lt 4 ] || fail "$what: the program went on closing its clients: $(grep 'guardou' "$log")"
        echo "$what: the program closed its clients for a wake-up libjack kept ($(stale_closes) so far)"
        e2e_wait_for 20 "$what: the program's ports after a close for a kept wake-up" program_has_ports
        e2e_wait_for 20 "$what: the recovery line after a close for a kept wake-up" recoveries_are "$expected_recoveries"
    done
    # The line is true when written: both links to palco are there.
    palco_links_are_chosen || fail "$what: counted back with \"$(program_connections)\": $(grep 'recuperado' "$log" | tail -n 1)"
    [ "$(true_recoveries)" -eq "$((expected_recoveries + $(counted_stale_closes) - standin_lines))" ] ||
        fail "$what: a recovery line other than palco with both outputs: $(grep 'recuperado' "$log" | tail -n 3)"
    expect_connections "$(chosen_links)" "$what" > /dev/null
    losses_are "$expected_losses" || fail "$what: $(losses) loss lines, expected $expected_losses and $(counted_stale_closes)"
    [ "$(close_waits)" -le "$((ends + $(stale_closes)))" ] ||
        fail "$what: $(close_waits) lines of a close waited for, $ends ends of the server, $(stale_closes) closes for a wake-up"
    [ "$(no_answers)" -le "$hangs" ] ||
        fail "$what: $(no_answers) lines of a JACK that does not answer, $hangs stops of the server: $(grep 'nao responde' "$log" | tail -n 2)"
    stored_is_ticked "$what"
    sounds_at_palco "$what"
    window_answers "$what"
    e2e_running "$app_pid" || fail "$what: the program ended"
}
# The lines of a start with the server stopped 0 to 1.5 s later (from the
# log's line start_mark on; back_mark: the log's length as the server came
# back), counted into the expected ones. One start-up line for the start.
# Counted before the server's end (palco sounded): one loss and one recovery
# line, the start-up line naming palco with both outputs. Nothing sounded
# before the end: no loss line, and either
# - palco opened but gone before it sounded: its start-up line, palco with
#   both outputs, written on the new server (the device that sounds first
#   has it);
# - none opened (the start-up line "PARADO", the stored device said
#   unavailable): one recovery line, palco with both outputs;
# - the same two, but with a stand-in: while the stored choice is absent and
#   nothing played since start, the recovery takes the server's default
#   device (system, there before palco comes back) and gives it up for palco
#   as palco comes: the stand-in's start-up line (without a line of the
#   stored device unavailable) or recovery line (after one) naming system,
#   then one recovery line of palco with both outputs. A stand-in that gives
#   way to the stored choice is no loss: no loss line. A close for a kept
#   wake-up meanwhile (its loss and recovery lines counted apart) may open
#   palco itself in place of the stand-in: then no recovery line of its own.
standin_lines=0 # recovery lines of the stand-in (system): no palco with both outputs
start_lines_true() { # what
    local what="$1" lines told start_line start_at starts standin_starts standin_backs
    lines="$(tail -n "+$((start_mark + 1))" "$log" | grep -n 'KZR audio: ' || true)"
    local lost=$(($(losses) - expected_losses - $(counted_stale_closes)))
    local back=$(($(recoveries) - expected_recoveries - $(counted_stale_closes)))
    local unavailable=$(($(unavailable_lines) - unavailable_before))
    local closes=$(($(stale_closes) - stale_before))
    starts="$(grep -c 'KZR audio: \(ok\|PARADO\) ' <<< "$lines" || true)"
    standin_starts="$(grep -c 'KZR audio: ok device=system sr=48000 buffer=256 outs=2$' <<< "$lines" || true)"
    standin_backs="$(grep -c 'KZR audio: dispositivo recuperado device=system sr=48000 buffer=256 outs=2$' <<< "$lines" || true)"
    told="$lost loss lines, $unavailable lines of the stored device unavailable, $back recovery lines,"
    told="$told $closes closes for a kept wake-up: $(cut -d: -f2- <<< "$lines" | tail -n 8)"
    [ "$starts" -eq 1 ] || fail "$what: $starts start-up lines, $told"
    start_line="$(grep -m 1 'KZR audio: \(ok\|PARADO\) ' <<< "$lines")"
    # Whether the start-up line came after the server's return (start_at is
    # counted from the line after start_mark).
    start_at="${start_line%%:*}"
    local after_return=0
    [ "$((start_mark + start_at))" -le "$back_mark" ] || after_return=1
    if [ "$standin_starts" -eq 0 ] && [ "$standin_backs" -eq 0 ]; then
        if ! { [ "$lost" -le 1 ] && [ "$unavailable" -le 1 ] && [ "$((lost + unavailable))" -le 1 ] &&
            [ "$back" -eq "$((lost + unavailable))" ]; }; then
            fail "$what: $told"
        fi
        if [ "$unavailable" = 1 ]; then
            [[ "$start_line" == *"KZR audio: PARADO "* ]] || fail "$what: the stored device unavailable, but the start-up line: $told"
        else
            [[ "$start_line" == *"KZR audio: ok device=palco sr=48000 buffer=256 outs=2" ]] ||
                fail "$what: a start-up line other than palco with both outputs: $told"
            # A loss line only for a device that sounded before the server's end.
            [ "$lost" = "$((1 - after_return))" ] ||
                fail "$what: $lost loss lines, the start-up line written $([ "$after_return" = 1 ] && echo after || echo before) the server's return: $told"
        fi
    elif [ "$standin_starts" -eq 0 ]; then
        if ! { [ "$unavailable" = 1 ] && [[ "$start_line" == *"KZR audio: PARADO "* ]]; }; then
            fail "$what: a stand-in's recovery line without the stored device unavailable at start: $told"
        fi
        if ! { [ "$lost" = 0 ] && [ "$standin_backs" -le "$((1 + closes))" ] &&
            { [ "$back" -eq 2 ] || { [ "$closes" -gt 0 ] && [ "$back" -eq 1 ]; }; }; }; then
            fail "$what: a stand-in (system), then palco: expected no loss line and 2 recovery lines (1 after a close for a kept wake-up); $told"
        fi
    elif [ "$standin_starts" = 1 ] && [ "$standin_backs" -le "$closes" ]; then
        if ! { [ "$unavailable" = 0 ] && [ "$lost" = 0 ] && [ "$after_return" = 1 ]; }; then
            fail "$what: the stand-in's start-up line (system) with the stored device told unavailable, a loss line, or before the server's return: $told"
        fi
        if ! { [ "$back" -eq 1 ] || { [ "$closes" -gt 0 ] && [ "$back" -eq 0 ]; }; }; then
            fail "$what: a stand-in's start-up line (system), then palco: expected no loss line and 1 recovery line (none after a close for a kept wake-up); $told"
        fi
    else
        fail "$what: a stand-in's start-up line and recovery lines: $told"
    fi
    [ "$standin_starts" -eq 0 ] && [ "$standin_backs" -eq 0 ] ||
        echo "$what: a stand-in (system) until palco came: $(grep 'device=system' <<< "$lines" | cut -d: -f2- | paste -s -d '|' -)"
    expected_losses=$((expected_losses + lost))
    expected_recoveries=$((expected_recoveries + back))
    standin_lines=$((standin_lines + standin_backs))
}
stored_is_ticked() { # what
    case "$(stored_state)" in
        *"audioDeviceOutChans=\\\"$([ "$pair" = 1 ] && echo 11 || echo 1100)\\\""*) ;;
        *) fail "$1: the stored choice is not the one ticked last: $(stored_state)" ;;
    esac
}

# --- events
server_stops() { # kind
    local kind="$1" signal="$1" back stopped
    case "$kind" in
        HELD)
            signal=TERM
            echo "$held_ms" > "$work/hold_ms"
            ;;
        STOP)
            stopped=3
            [ "$(random 2)" = 0 ] || stopped=10
            hangs=$((hangs + 1))
            kill -STOP "$server_process"
            # The window answers the while, the sheet too.
            sleep 1
            window_answers "server stopped (SIGSTOP), at 1 s"
            sleep "$(perl -e 'my $s = $ARGV[0] - 1 - $ARGV[1] / 1000; printf "%.1f", $s > 0 ? $s : 0' "$stopped" "${window_ms[-1]}")"
            kill -CONT "$server_process"
            settled "server stopped ${stopped} s (SIGSTOP)" 0
            return
            ;;
    esac
    ends=$((ends + 1))
    if [ "$kind" = HELD ]; then
        hangs=$((hangs + 1))
        kill -TERM "$server_process"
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
    start_palco "" "$next_inputs"
    settled "server ended (SIG$kind), back ${back} s later, palco $palco_mode" 1 1
}

# The program asked to quit (SIGTERM), in order or 1 s into a SIGSTOP of the
# server: it ends within 5 s (20 in order) with status 0, and its library was
# saved at the quit. The server goes on (SIGCONT) once the program ended.
library_file="$data/library.json"
quits() { # in order, or "in a stop"
    [ -f "$library_file" ] || fail "no library at $library_file before the quit"
    touch -d @0 "$library_file"
    local start took
    if [ "$1" = "in a stop" ]; then
        hangs=$((hangs + 1))
        kill -STOP "$server_process"
        sleep 1
        start="$(now_ms)"
        e2e_quit TERM 5
        took=$(($(now_ms) - start))
        kill -CONT "$server_process"
        quit_stop_ms+=("$took")
    else
        e2e_quit TERM 20
    fi
    [ "$(stat -c %Y "$library_file")" -gt 0 ] || fail "quit $1: the library was not saved"
    grep -q 'Tone\.sfz' "$library_file" || fail "quit $1: the saved library holds no Tone.sfz: $(head -c 300 "$library_file")"
    stored_is_ticked "quit $1"
}

# The program quit and started again; the server stopped 0 to 1.5 s after
# the program's start, back 1 s later with palco and monitor.
program_restarts() {
    local how="in order" signal=TERM delay timer
    [ "$(random 2)" = 0 ] || how="in a stop"
    [ "$(random 2)" = 0 ] || signal=KILL
    delay="$(seconds_between 0 1.5)"
    quits "$how"
    unavailable_before="$(unavailable_lines)"
    stale_before="$(stale_closes)"
    start_mark="$(wc -l < "$log")"
    rm -f "$work/app.pid"
    (
        trap - EXIT ERR INT HUP TERM
        for _ in $(seq 300); do
            [ -s "$work/app.pid" ] && break
            sleep 0.05
        done
        sleep "$delay"
        kill "-$signal" "$server_process"
    ) &
    timer=$!
    start_app "${program_arguments[@]}" "$work/Tone.sfz"
    wait "$timer"
    bright="$(edge_brightness start)"
    ends=$((ends + 1))
    end_server "$signal" sent
    end_own palco KILL
    end_own monitor KILL
    sleep 1
    back_mark="$(wc -l < "$log")"
    server
    start_monitor
    start_palco "" "$next_inputs"
    settled "program quit $how and started again, the server ended (SIG$signal) ${delay} s later, palco $palco_mode" start 1
}

palco_comes_back() { # [inputs]
    local how="TERM" back
    [ "$(random 2)" = 0 ] || how=KILL
    back="$(seconds_between 0 3)"
    end_own palco "$how"
    sleep "$back"
    start_palco "" "${1:-4}"
    settled "palco ended ($how), back ${back} s later, $palco_mode" 1
}

# Ticks the other pair of palco's inputs in the settings sheet's list of
# active outputs; the hand links to monitor stay as they were.
other_pair_ticked() { # [seconds to sound within]
    pair=$((3 - pair))
    local start took
    run_step "click the settings button (tick pair $pair)" 10 xdotool mousemove --window "$wid" 664 87 click 1
    sleep 1
    run_step "tick pair $pair of the active outputs" 10 xdotool mousemove --window "$wid" 272 $((381 + 22 * pair)) click 1
    start="$(now_ms)"
    sleep 1
    run_step "press Escape (tick pair $pair)" 10 xdotool key Escape
    if [ -n "${1:-}" ]; then
        # A held key sounds at palco on the pair ticked within the seconds given.
        e2e_wait_for "$1" "outputs $((2 * pair - 1))+$((2 * pair)) ticked: the program's links to palco" palco_links_are_chosen
        key_down
        while ! palco_sounds "outputs $((2 * pair - 1))+$((2 * pair)) ticked"; do
            [ $(($(now_ms) - start)) -le $(($1 * 1000)) ] ||
                { key_up; fail "outputs $((2 * pair - 1))+$((2 * pair)) ticked: no sound at palco $1 s after the click (peaks ${peaks[*]})"; }
        done
        took=$(($(now_ms) - start))
        key_up
        [ "$took" -le $(($1 * 1000 + 1500)) ] || fail "outputs $((2 * pair - 1))+$((2 * pair)) ticked: sounding at palco only $took ms after the click"
        tick_ms+=("$took")
    else
        sleep 1
    fi
    settled "outputs $((2 * pair - 1))+$((2 * pair)) ticked" 0
}

# palco back with two inputs (by itself, or with its server: the device then
# opens on two), then with four; then 3+4 ticked sound at palco within 10 s.
next_inputs=4 # palco's inputs when it comes back with its server
palco_inputs_change() {
    case "$(random 3)" in
        0) palco_comes_back 2 ;;
        1)
            next_inputs=2
            server_stops KILL
            ;;
        *)
            next_inputs=2
            server_stops TERM
            ;;
    esac
    next_inputs=4
    palco_comes_back 4
    [ "$pair" = 1 ] || other_pair_ticked
    other_pair_ticked 10
}

# --- the start
server
start_monitor
start_palco 0
start_app "${program_arguments[@]}" "$work/Tone.sfz"
bright="$(edge_brightness start)"
expect_connections "out_1>palco:playback_1 out_2>palco:playback_2" "palco at start"
link_monitor all
window_ms=()
quit_stop_ms=()
tick_ms=()
settled "start" 0

kinds=(KILL TERM INT HELD STOP restart palco inputs pair)
[ -z "$pipewire" ] || kinds=(KILL TERM STOP restart palco inputs pair)
# KZR_SOAK_EVENTS="restart inputs" draws only the events named.
read -r -a only <<< "${KZR_SOAK_EVENTS:-}"
for kind in "${only[@]}"; do
    [[ " ${kinds[*]} " == *" $kind "* ]] || fail "KZR_SOAK_EVENTS: no event $kind here (${kinds[*]})"
done
declare -A done_events=()
end_at=$(($(date +%s) + minutes * 60))
events=0
while [ "$(date +%s)" -lt "$end_at" ]; do
    events=$((events + 1))
    case "$(random 14)" in
        0) kind=KILL ;;
        1) kind=TERM ;;
        2) kind=INT ;;
        3 | 4) kind=HELD ;;
        5 | 6) kind=STOP ;;
        7 | 8) kind=restart ;;
        9 | 10) kind=palco ;;
        11) kind=inputs ;;
        *) kind=pair ;;
    esac
    if [ -n "$pipewire" ]; then
        case "$kind" in
            INT) kind=TERM ;;
            HELD) kind=KILL ;;
        esac
    fi
    [ "${#only[@]}" -eq 0 ] || kind="${only[$(random ${#only[@]})]}"
    case "$kind" in
        palco) palco_comes_back ;;
        pair) other_pair_ticked ;;
        restart) program_restarts ;;
        inputs) palco_inputs_change ;;
        *) server_stops "$kind" ;;
    esac
    done_events[$kind]=$((${done_events[$kind]:-0} + 1))
    echo "event $events ($kind) at $(($(date +%s) - end_at + minutes * 60)) s: ok"
done

# --- a quit 1 s into a held stop (a stop under PipeWire) waits for no close
end_own palco KILL
end_own monitor KILL
[ -f "$library_file" ] || fail "no library at $library_file before the last quit"
touch -d @0 "$library_file"
if [ -n "$pipewire" ]; then
    kill -STOP "$server_process"
else
    echo "$held_ms" > "$work/hold_ms"
    kill -TERM "$server_process"
fi
sleep 1
quit_start="$(now_ms)"
e2e_quit TERM 5
quit_took=$(($(now_ms) - quit_start))
[ "$(stat -c %Y "$library_file")" -gt 0 ] || fail "the last quit: the library was not saved"
if [ -n "$pipewire" ]; then
    end_server KILL
else
    end_server TERM sent
fi

summary=""
for kind in "${kinds[@]}"; do summary="$summary $kind=${done_events[$kind]:-0}"; done
longest() { printf '%s\n' "$@" | sort -n | tail -n 1; }
wireplumber_ends=0
[ ! -f "$work/wireplumber.ends" ] || wireplumber_ends="$(wc -l < "$work/wireplumber.ends")"
echo "events=$events$summary losses=$expected_losses recoveries=$expected_recoveries close_wait_lines=$(close_waits)" \
    "no_answer_lines=$(no_answers) stale_closes=$(stale_closes) window_ms_max=$(longest "${window_ms[@]}")" \
    "window_checks=${#window_ms[@]} window_unsure=$(printf '%s\n' "${window_ms[@]}" | awk '$1 > 2000' | wc -l)" \
    "sheet_bound_ms=$sheet_ms tick_to_sound_ms_max=$(longest "${tick_ms[@]}") quits_in_stop=${#quit_stop_ms[@]}" \
    "quit_in_stop_ms_max=$(longest "${quit_stop_ms[@]}") last_quit_ms=$quit_took" \
    "wireplumber_ends=$wireplumber_ends server=$([ -n "$pipewire" ] && echo pipewire || echo jackd) minutes=$minutes"
echo PASS
