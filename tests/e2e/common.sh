# Sourced by the end-to-end scripts: a namespace and /dev/shm of their own, the
# tools check, a private home, time-limited steps, a watchdog, the tone
# instrument, the program's launch under a virtual X server and the JACK dummy
# server. A script starts with
#     source .../common.sh
#     e2e_isolate "$0" "$@"
#     e2e_begin NAME SECONDS
# and defines e2e_diagnostics (what fail shows) and e2e_quit_gently (how its
# program is asked to end) when it has any. A script that starts the program
# keeps its pids in app_pid and xvfb_pid (e2e_launch, e2e_start).

e2e_alsa_config="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/alsa.conf"

# Runs the script again in namespaces of its own: mounts (a fresh /dev/shm),
# processes and System V IPC. Every JACK server and client of the script
# (sockets, semaphores, the shared-memory registry and libjack's metadata
# database in /dev/shm/jack_db-<uid>) is then invisible to other JACK users of
# the machine and theirs to it; when the script ends the kernel ends whatever it
# left running and frees its /dev/shm. Root uses the namespaces directly,
# another user through a user namespace. Returns 1 when neither is allowed:
# the script then runs in the shared /dev/shm (e2e_isolated is empty). With
# e2e_keep_user_shm set, e2e_user_shm is a path to the user's /dev/shm.
e2e_isolate() { # script, its arguments...
    local script="$1"
    shift
    if [ "${KZR_E2E_ISOLATED:-}" = 1 ]; then
        unset KZR_E2E_ISOLATED
        # A script that looks at the user's /dev/shm keeps it open (never hand
        # this descriptor to the program).
        if [ -n "${e2e_keep_user_shm:-}" ]; then
            exec {e2e_user_shm_fd}< /dev/shm
            e2e_user_shm="/proc/$$/fd/$e2e_user_shm_fd"
        fi
        mount -t tmpfs -o mode=1777,nosuid,nodev kzr-e2e-shm /dev/shm ||
            { echo "FAIL: no /dev/shm of our own"; exit 1; }
        e2e_isolated=1
        return 0
    fi
    e2e_isolated=""
    local ns=(unshare --mount --pid --ipc --fork --kill-child=SIGTERM --mount-proc)
    local way
    for way in "" "--user --map-root-user"; do
        # shellcheck disable=SC2086 # the options are words
        if "${ns[@]}" $way true > /dev/null 2>&1; then
            export KZR_E2E_ISOLATED=1
            # shellcheck disable=SC2086
            exec "${ns[@]}" $way bash "$script" "$@"
        fi
    done
    return 1
}

e2e_require() { # tools...
    local tool
    for tool; do
        command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
    done
}

# A home of our own (data folder, runtime and temporary folders, a JACK server
# name nobody else uses, ALSA's test configuration), the fail output, the clean-up and a watchdog that
# ends the script when the whole of it takes longer than the seconds given.
# Sets work, data and log.
e2e_begin() { # name, seconds
    exec 8>&1 # fail writes here, also from a command substitution
    work="$(mktemp -d "${TMPDIR:-/tmp}/kzr-$1.XXXXXX")"
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$work/run"
    export TMPDIR="$work/tmp" # xvfb-run's authority file too
    export JACK_DEFAULT_SERVER="kzr-$1-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    # ALSA's configuration of the tests: no device and no plugin, whatever
    # this machine holds, so the program's ALSA types find nothing to open.
    export ALSA_CONFIG_PATH="$e2e_alsa_config"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    data="$HOME/.config/Application Support/Korvala/Player"
    log="$data/diagnostico.txt"
    jack_pid=""
    trap e2e_cleanup EXIT
    trap 'exit 1' TERM INT HUP
    # What set -e ends the script on, said with its line, inside a function
    # too (errtrace); not where set -e does not hold (a command substitution).
    set -E
    trap 'e2e_status=$?; [[ $- != *e* ]] ||
        fail "a command failed (status $e2e_status) at ${BASH_SOURCE[0]##*/}:$LINENO${FUNCNAME[0]:+ in ${FUNCNAME[0]}}: $BASH_COMMAND"' ERR
    e2e_watchdog "$2"
}

# Ends the script with a FAIL line (and the script's e2e_diagnostics). Called in
# a command substitution or a pipeline, it ends the main shell as well.
fail() {
    # The diagnostics show what they can: none of their commands fails the script again.
    trap - ERR
    set +e
    {
        echo "FAIL: $*"
        if [ "$(type -t e2e_diagnostics)" = function ]; then e2e_diagnostics; fi
    } >&8 2>&1
    [ "$BASHPID" = "$$" ] || kill -TERM "$$"
    exit 1
}

# Runs one outside tool (JACK, X, the program itself) with a time limit. A tool
# that does not end in time fails the script at once, naming the step; else the
# tool's own status is returned.
run_step() { # name, seconds, command...
    local name="$1" seconds="$2" status=0
    shift 2
    printf '%s\n' "$name" > "$work/step"
    timeout -k 3 "$seconds" "$@" 8>&- || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        fail "step \"$name\" did not end within $seconds s: $*"
    fi
    return "$status"
}

# Waits until the process is gone, at most the seconds given. No wait for a
# status: the caller may still collect it.
e2e_wait_end() { # pid, seconds
    local _
    for _ in $(seq $(($2 * 10))); do
        kill -0 "$1" 2> /dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$1" 2> /dev/null
}

# Pids of every process below the given one (the script's own, in its
# namespace also whatever was orphaned there), read from /proc without a fork:
# on a loaded machine every process started takes long.
e2e_descendants() { # pid
    local -A children=()
    local file line pid rest queue=("$1") parent child
    for file in /proc/[0-9]*/stat; do
        read -r line 2> /dev/null < "$file" || continue
        pid="${line%% *}"
        rest="${line##*) }" # state, parent, ...
        rest="${rest#* }"
        children[${rest%% *}]+=" $pid"
    done
    while [ "${#queue[@]}" -gt 0 ]; do
        parent="${queue[0]}"
        queue=("${queue[@]:1}")
        for child in ${children[$parent]:-}; do
            echo "$child"
            queue+=("$child")
        done
    done
}

# Whether the process runs (a zombie no longer does).
e2e_running() { # pid
    local line
    read -r line 2> /dev/null < "/proc/$1/stat" || return 1
    line="${line##*) }"
    [ "${line%% *}" != Z ]
}

# Ends every process of the script but the calling one: TERM (and CONT, for a
# stopped one), then KILL to those still running after the seconds given.
e2e_end_processes() { # seconds
    local me="$BASHPID" pids pid left _
    pids="$(e2e_descendants "$$" | grep -vx "$me" || true)"
    [ -n "$pids" ] || return 0
    for pid in $pids; do kill -TERM "$pid" 2> /dev/null && kill -CONT "$pid" 2> /dev/null; done
    for _ in $(seq $(($1 * 10))); do
        left=""
        for pid in $pids; do e2e_running "$pid" && left="$left $pid"; done
        [ -n "$left" ] || return 0
        pids="$left"
        sleep 0.1
    done
    for pid in $pids; do kill -KILL "$pid" 2> /dev/null || true; done
}

# When the whole script runs longer than the seconds given, says so with the
# step it was at and ends every process of it, then the script itself.
e2e_watchdog() { # seconds
    (
        trap - EXIT TERM INT HUP
        set +e
        for _ in $(seq "$1"); do sleep 1; done
        echo "FAIL: the script did not end within $1 s; last step: $(cat "$work/step" 2> /dev/null)" >&8
        e2e_end_processes 3
        kill -TERM "$$"
    ) &
    e2e_watchdog_pid=$!
}

e2e_cleanup() {
    set +e
    trap - TERM INT HUP ERR
    kill -TERM "$e2e_watchdog_pid" 2> /dev/null
    if [ "$(type -t e2e_quit_gently)" = function ]; then e2e_quit_gently; fi
    e2e_end_processes 5
    e2e_remove_jack_files
    rm -rf "$work"
}

# A looped 100 Hz square wave at about a quarter of full scale, 16-bit mono.
e2e_tone_wav() { # path
    perl -e '
        my $frames = 4800; my $bytes = $frames * 2;
        print "RIFF", pack ("V", 36 + $bytes), "WAVEfmt ", pack ("VvvVVvv", 16, 1, 1, 48000, 96000, 2, 16);
        print "data", pack ("V", $bytes);
        print pack ("s<", ($_ % 480) < 240 ? 8224 : -8224) for 0 .. $frames - 1;' > "$1"
}

# Asks the program started by e2e_launch to quit in order, if it runs, and
# waits for it and its X server (xvfb-run ends it); whatever is left is ended
# by the common clean-up. For a script's e2e_quit_gently.
e2e_quit_launched() {
    [ -n "${app_pid:-}" ] && kill -TERM "$app_pid" 2>/dev/null && e2e_wait_end "$app_pid" 10 &&
        [ -n "${xvfb_pid:-}" ] && e2e_wait_end "$xvfb_pid" 10
}

# Ends the program started by e2e_launch at once, if it runs, and waits for
# its X server. For a script's e2e_quit_gently where no quit in order is owed.
e2e_kill_launched() {
    [ -n "${app_pid:-}" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && e2e_wait_end "$xvfb_pid" 10
}

# Starts the program ($app) with the arguments given under a virtual X server
# (xvfb-run on a free display, the screen given as WxHxD), its output in
# $work/app.out. The shell xvfb-run starts writes the display, its authority
# and its own pid, then becomes the program: app_pid is the program's pid,
# xvfb_pid xvfb-run's. Exports DISPLAY and XAUTHORITY for the X tools.
e2e_launch() { # screen, program arguments...
    local screen="$1" _
    shift
    rm -f "$work/app.pid" "$work/app.pid.display" "$work/app.pid.auth"
    xvfb-run -a -s "-screen 0 $screen" \
        bash -c 'echo "$XAUTHORITY" > "$0.auth"; echo "$DISPLAY" > "$0.display"; echo $$ > "$0"; exec "$@"' \
        "$work/app.pid" "$app" "$@" > "$work/app.out" 2>&1 8>&- &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [ -s "$work/app.pid" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    app_pid="$(cat "$work/app.pid" 2>/dev/null || true)"
    [ -n "$app_pid" ] || fail "xvfb-run did not start the program"
    DISPLAY="$(cat "$work/app.pid.display")"
    XAUTHORITY="$(cat "$work/app.pid.auth")"
    export DISPLAY XAUTHORITY
}

# Starts the program ($app) with the arguments given on a 1600x1000 virtual
# screen (e2e_launch) and waits until this start's report header is in the
# log; fails when the program ends first or writes none.
e2e_start() { # program arguments...
    local headers_before _
    headers_before="$(grep -c '^=== Korvala Player' "$log" 2>/dev/null || true)"
    e2e_launch 1600x1000x24 "$@"
    for _ in $(seq 200); do
        [ "$(grep -c '^=== Korvala Player' "$log" 2>/dev/null || true)" -gt "${headers_before:-0}" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program runs but wrote no report header"
    local status=0
    wait "$xvfb_pid" || status=$?
    app_pid=""
    xvfb_pid=""
    fail "the program ended at start with status $status"
}

# Asks the program to quit (SIGTERM unless another signal is named) and checks
# that it ended cleanly, within the seconds given (20 by default).
e2e_quit() { # [signal], [seconds]
    kill "-${1:-TERM}" "$app_pid"
    e2e_wait_end "$app_pid" "${2:-20}" || fail "the program did not quit within ${2:-20} s"
    app_pid=""
    e2e_wait_end "$xvfb_pid" 10 || fail "xvfb-run did not end within 10 s after the program"
    # xvfb-run ends with the program's exit status
    local status=0
    wait "$xvfb_pid" || status=$?
    xvfb_pid=""
    [ "$status" -eq 0 ] || fail "the program quit with status $status"
}

# The id of the program's window whose whole name matches the pattern (an
# extended regular expression), once the X server shows it: viewable, that is
# mapped with every window above it mapped. Waits at most the seconds given;
# fails naming the step when no such window shows in time or when more than
# one does. A window found by its name alone may not show yet: the toolkit
# names a window as it makes it and maps it later, and the X server gives a
# window that is not viewable no input focus (BadMatch), no picture, no click
# and no key. The program puts each window on the screen once, built (its
# main window, an alert), so the window found is the one that stays.
e2e_window() { # step, seconds, name pattern
    local ids
    ids="$(run_step "$1" "$2" xdotool search --sync --onlyvisible --name "$3" 2> "$work/window.err")" ||
        fail "step \"$1\": no window named $3 could be looked for: $(cat "$work/window.err")"
    [ "$(grep -c . <<< "$ids")" -eq 1 ] || fail "step \"$1\": more than one window named $3 shows: $(tr '\n' ' ' <<< "$ids")"
    echo "$ids"
}

# Whether the X input focus is on the window given itself.
e2e_has_focus() { # window id
    [ "$(run_step "read the input focus" 10 xdotool getwindowfocus -f 2> /dev/null)" = "$1" ]
}

# Runs the command (or function) every tenth of a second until it succeeds;
# fails when the seconds given pass first or, once started, the program ends
# meanwhile.
e2e_wait_for() { # seconds, description, command or function...
    local seconds="$1" what="$2" _
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" > /dev/null 2>&1 && return 0
        if [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$xvfb_pid" || status=$?
            app_pid=""
            xvfb_pid=""
            fail "the program ended (status $status) while waiting for: $what"
        fi
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}

# Starts the JACK dummy server (its playback ports: 2 unless the driver option
# "-P N" is given) with the server options in jack_options (say -v), its output
# appended to $work/jackd.out.
# shellcheck disable=SC2120 # the options are optional
start_jack() { # [driver options...]
    # shellcheck disable=SC2086 # the options are words
    jackd ${jack_options:-} --no-realtime -d dummy -r 48000 -p 256 "$@" >> "$work/jackd.out" 2>&1 8>&- &
    jack_pid=$!
    run_step "wait for the JACK server" 20 jack_wait -w > /dev/null 2>&1 ||
        { cat "$work/jackd.out"; fail "JACK dummy server did not start"; }
}

stop_jack() {
    [ -n "$jack_pid" ] || return 0
    kill -TERM "$jack_pid" 2> /dev/null
    e2e_wait_end "$jack_pid" 10 || fail "the JACK server did not stop within 10 s"
    wait "$jack_pid" 2> /dev/null || true
    e2e_remove_jack_files
    jack_pid=""
}

# What a JACK server that did not end in order leaves in /dev/shm under its
# name: its socket and its semaphores. Only our own server's.
e2e_remove_jack_files() {
    rm -f "/dev/shm/jack_${JACK_DEFAULT_SERVER}_"* "/dev/shm/jack_sem.$(id -u)_${JACK_DEFAULT_SERVER}_"*
}

# Peak magnitude (0..32768) of a 16-bit WAV's samples from the second given
# on (0: all of them).
wav_peak() { # file, [from second]
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my ($channels, $rate) = unpack ("vV", substr ($d, index ($d, "fmt ") + 10, 6));
        my $at = index ($d, "data"); my $n = unpack ("V", substr ($d, $at + 4, 4));
        my @s = unpack ("s<*", substr ($d, $at + 8, $n));
        my $max = 0;
        for my $i (int ($ARGV[1] * $rate) * $channels .. $#s) { my $a = abs ($s[$i]); $max = $a if $a > $max; }
        print "$max\n";' "$1" "${2:-0}"
}

# The program's JACK output ports, one a line; fails (status) when it has none.
program_ports() {
    run_step "list the JACK ports" 10 jack_lsp 2> /dev/null | grep -v '^system:' | grep -E ':out_[0-9]+$'
}

# With KZR_SCREENSHOT_DIR set, a picture of the program's window ($wid) there,
# taken once the seconds given (none by default) let it settle.
shot() { # name, [seconds]
    [ -n "${KZR_SCREENSHOT_DIR:-}" ] || return 0
    mkdir -p "$KZR_SCREENSHOT_DIR"
    sleep "${2:-0}"
    run_step "picture $1" 20 import -window "$wid" "$KZR_SCREENSHOT_DIR/$1.png"
}

# Waits up to 20 s for the program's two output ports and puts them in ports.
wait_program_ports() {
    ports=()
    for _ in $(seq 200); do
        mapfile -t ports < <(program_ports || true)
        [ "${#ports[@]}" -eq 2 ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
        sleep 0.1
    done
    fail "expected two program ports, got: ${ports[*]:-none}"
}

# Records the ports in ports (wait_program_ports) for the seconds given into
# "$work/NAME.wav", 16-bit, and returns once the first frames are in the file:
# whatever the script does next is in the recording. record_end waits for the
# rest.
record_start() { # name, seconds
    local file="$work/$1.wav"
    rm -f "$file"
    run_step "record the ports ($1)" $(($2 + 20)) jack_rec -f "$file" -d "$2" -b 16 "${ports[@]}" > /dev/null 2>&1 &
    recording=$!
    for _ in $(seq 400); do
        [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -gt 1024 ] && return 0
        kill -0 "$recording" 2>/dev/null || break
        sleep 0.05
    done
    fail "the recording of the ports ($1) did not start"
}
record_end() { # name
    wait "$recording" || fail "jack_rec could not record the ports ($1)"
}

# Lines of the log holding the text; 0 before the log exists.
count_in_log() {
    local n
    n="$(grep -c -- "$1" "$log" 2>/dev/null || true)"
    echo "${n:-0}"
}

# Closes of the program's client for a wake-up libjack kept; and those that
# came while the device counted (the last of the program's start-up, loss and
# return lines since its start was not a loss): each owes one loss line and
# one return line more. One while the device was lost or not yet counted owes none.
stale_close_line='fechado: o JACK guardou o sinal de um cliente que ja saiu'
stale_closes() { count_in_log "$stale_close_line"; }
counted_stale_closes() {
    awk -v closed="$stale_close_line" '
        /^=== /                                                   { counted = 0 }
        /KZR audio: ok device=|KZR audio: dispositivo recuperado/ { counted = 1 }
        /KZR audio: dispositivo perdido/                          { counted = 0 }
        index ($0, closed) > 0                                    { if (counted) n++ }
        END { print n + 0 }' "$log" 2> /dev/null || echo 0
}

# Waits up to 10 s for the log to hold that many lines of the text; the
# caller checks the count. A return or start-up line follows the links once
# the server's cycle ran on them, a moment after they show.
wait_for_lines() { # text, count
    local _
    for _ in $(seq 100); do
        [ "$(count_in_log "$1")" -ge "$2" ] && return 0
        sleep 0.1
    done
}

# Starts the program ($app) with the arguments given under a virtual X server
# and waits for a new "layer 1 ready" line and for its window to show with
# the input focus (the program gives it the focus as it shows); makes the
# window portrait, where the keyboard row always shows, and sets wid and
# key_x, key_y (a key of the on-screen keyboard).
start_app() { # program arguments...
    local ready_before
    ready_before="$(count_in_log 'KZR layer: layer=1 pronto')"
    e2e_launch 1920x1200x24 "$@"

    for _ in $(seq 300); do
        [ "$(count_in_log 'KZR layer: layer=1 pronto')" -gt "$ready_before" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
        sleep 0.1
    done
    [ "$(count_in_log 'KZR layer: layer=1 pronto')" -gt "$ready_before" ] ||
        fail "layer 1 never became ready"

    wid="$(e2e_window "find the window" 20 '^Korvala Player$')"
    e2e_wait_for 10 "the window to take the input focus" e2e_has_focus "$wid"

    # Portrait: the keyboard row is the bottom band above the 28-pixel footer,
    # the keys start after the two wheels.
    run_step "make the window portrait" 10 xdotool windowsize "$wid" 700 1000
    sleep 1
    local height
    height="$(run_step "read the window's size" 10 xdotool getwindowgeometry --shell "$wid" | awk -F= '/HEIGHT/ { print $2 }')"
    key_x=300
    key_y=$((height - 28 - 30))
}

key_down() { run_step "press a key" 10 xdotool mousemove --window "$wid" "$key_x" "$key_y" mousedown 1; sleep 0.5; }
key_up() { run_step "release the key" 10 xdotool mouseup 1; sleep 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A picture of the window's left 40 pixels, which an open sheet dims: its
# mean brightness (0..1) in edge, and in grab_from and grab_to the times (ms)
# between which the picture was taken (import's start and end).
grab_edge() { # name
    grab_from="$(now_ms)"
    run_step "take a picture of the window ($1)" 20 import -window "$wid" "$work/$1.png" ||
        fail "no picture of the window ($1)"
    grab_to="$(now_ms)"
    edge="$(run_step "measure the picture ($1)" 20 convert "$work/$1.png" -crop 40x1000+0+0 -format '%[fx:mean]' info:)"
}
edge_brightness() { # name
    grab_edge "$1"
    echo "$edge"
}
# Whether the edge given is dimmed against bright, the edge with no sheet.
dimmed() { perl -e 'exit !($ARGV[1] < 0.75 * $ARGV[0])' "$bright" "$1"; }

# The settings sheet opened by a click on its button (the gear, last in the
# action bar of the portrait window) within the bound given, and closed again
# with Escape. A picture is taken some time between import's start and end,
# which on a loaded machine lie far apart: the sheet is late when a picture
# begun more than the bound after the click ended still shows it closed.
# sheet_open_ms: when the picture that showed it open ended, from the click's
# start (at most what it took); sheet_closed_ms: when the last picture that
# showed it closed began, from the click's end (at least what it took). On a
# failure returns 1 with why set.
sheet_answers() { # bound_ms
    local click_from click_to _
    sheet_closed_ms=0
    click_from="$(now_ms)"
    run_step "click the settings button" 10 xdotool mousemove --window "$wid" 664 87 click 1
    click_to="$(now_ms)"
    while :; do
        grab_edge answer
        dimmed "$edge" && break
        sheet_closed_ms=$((grab_from - click_to))
        [ "$sheet_closed_ms" -le "$1" ] ||
            { why="the settings sheet was still closed $sheet_closed_ms ms after the click (edge $bright, then $edge)"; return 1; }
        sleep 0.1
    done
    sheet_open_ms=$((grab_to - click_from))
    run_step "press Escape" 10 xdotool key Escape
    for _ in $(seq 50); do
        grab_edge closed
        dimmed "$edge" || return 0
        sleep 0.1
    done
    why="Escape did not close the settings sheet"
    return 1
}

# The settings sheet opened by its button (the gear, last in the action bar of
# the portrait window start_app makes) and closed again with Escape; needs
# import and convert.
open_and_close_settings() {
    local before open closed
    before="$(edge_brightness settings-before)"
    run_step "click the settings button" 10 xdotool mousemove --window "$wid" 664 87 click 1
    sleep 1
    open="$(edge_brightness settings-open)"
    perl -e 'exit !($ARGV[1] < 0.75 * $ARGV[0])' "$before" "$open" ||
        fail "the settings sheet did not open (edge brightness $before, then $open)"
    run_step "press Escape" 10 xdotool key Escape
    sleep 1
    closed="$(edge_brightness settings-closed)"
    perl -e 'exit !($ARGV[1] > 0.9 * $ARGV[0])' "$before" "$closed" ||
        fail "Escape did not close the settings sheet (edge brightness $before, then $closed)"
    echo "settings sheet opened and closed (edge brightness $before, $open, $closed)"
}

# Peak magnitude (0..32768) of one second recorded from the ports given, by
# default the program's two ports.
record_peak() { # name, [ports...]
    local name="$1" ports=()
    shift
    if [ "$#" -gt 0 ]; then
        ports=("$@")
    else
        while read -r port; do ports+=("$port"); done < <(program_ports || true)
        [ "${#ports[@]}" -eq 2 ] || fail "expected two program ports, got: ${ports[*]:-none}"
    fi
    run_step "record the ports ($name)" 15 jack_rec -f "$work/$name.wav" -d 1 -b 16 "${ports[@]}" > /dev/null 2>&1 ||
        fail "jack_rec could not record the ports ($name)"
    wav_peak "$work/$name.wav"
}

expect_sound() { # name, what, [ports...]
    local peak
    peak="$(record_peak "$1" "${@:3}")"
    echo "$2: peak $peak"
    [ "$peak" -gt 1000 ] || fail "$2: no sound (peak $peak)"
}

expect_silence() { # name, what, [ports...]
    local peak
    peak="$(record_peak "$1" "${@:3}")"
    echo "$2: peak $peak"
    [ "$peak" -lt 50 ] || fail "$2: still sounding (peak $peak)"
}

stored_state() { grep -o '"audioDeviceState": "[^"]*\(\\"[^"]*\)*"' "$data/settings.json" 2> /dev/null || true; }

# The program's connections, one word each, in sorted order:
# "out_1>jack_thru:input_1". A script may define its own form.
program_connections() {
    run_step "list the JACK connections" 10 jack_lsp -c 2> /dev/null | awk '
        /^[^ \t]/ { port = $0; next }
        port ~ /^Korvala Player(-[0-9]+)?:out_[0-9]+$/ {
            from = port; sub (/^.*:/, "", from); to = $1; print from ">" to }' | sort | paste -s -d ' ' -
}

# Waits at most 10 s for the program's connections to be those given, as the
# program_connections writes them.
expect_connections() { # connections, what
    local now="" tenths
    for tenths in $(seq 0 100); do
        now="$(program_connections)"
        if [ "$now" = "$1" ]; then
            echo "$2: $now after $((tenths / 10)).$((tenths % 10)) s"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
        sleep 0.1
    done
    fail "$2: connections \"$now\", expected \"$1\""
}

# Clients of the given name (exactly: the program's graph client "Korvala
# Player vigia" is not "Korvala Player") that joined the server since the mark
# (a line of its output).
joins_since() { # mark, client name
    tail -n +"$(($1 + 1))" "$work/jackd.out" | grep -c "ClientExternalOpen: .*name = $2\$" || true
}
server_mark() { wc -l < "$work/jackd.out"; }
