#!/usr/bin/env bash
# A rehearsal with the real program, in real time: starts it under a virtual
# X server with a JACK dummy server (in namespaces of its own, as the
# end-to-end scripts do), four presets over four SFZ instruments (and
# TimGM6mb's presets when Debian's file is there) and a folder of twelve pads,
# then plays it through the window with xdotool at 1366x768 with the keyboard
# row shown: a computer key every second, the next preset every 30 s with
# the key held, a pad arrow every 20 s, every 60 s the pads sheet (a key, its
# stop, the same key again, then a pad arrow once the sheet is closed) and
# every 45 s another sheet opened and closed by Escape. Every minute it
# prints the program's resident anonymous and file-backed memory (RssAnon and
# RssFile of /proc/PID/status); the last line is for scripts:
#   anon_start_mb=X anon_end_mb=X anon_mb_per_minute=X minutes=N
# where the start is taken after the first four minutes (every preset's
# instruments and several pads loaded once).
#
# Usage: rehearsal_app.sh <path to korvala-player> [minutes, default 12]
set -euo pipefail

app="$(readlink -f "${1:?usage: rehearsal_app.sh <korvala-player> [minutes]}")"
minutes="${2:-12}"
warm_up=4
[ "$minutes" -gt "$warm_up" ] || { echo "usage: rehearsal_app.sh <korvala-player> [minutes above $warm_up]"; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait xdotool perl
e2e_begin rehearsal $((minutes * 60 + 300))
app_pid=""
xvfb_pid=""
e2e_quit_gently() {
    [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && e2e_wait_end "$app_pid" 10 &&
        [ -n "$xvfb_pid" ] && e2e_wait_end "$xvfb_pid" 10
}
e2e_diagnostics() { tail -n 30 "$work/app.out" 2>/dev/null; }

# A 16-bit stereo sine of `period` frames per cycle, `frames` long.
sine_wav() { # path, frames, period
    perl -e '
        my ($frames, $period) = @ARGV[1, 2];
        my $cycle = join "", map { my $s = int (6000 * sin (6.283185307 * $_ / $period)); pack ("s<s<", $s, $s) } 0 .. $period - 1;
        my $data = substr ($cycle x (int ($frames / $period) + 1), 0, $frames * 4);
        open (my $f, ">:raw", $ARGV[0]) or die;
        print $f "RIFF", pack ("V", 36 + length $data), "WAVEfmt ", pack ("VvvVVvv", 16, 1, 2, 48000, 192000, 4, 16);
        print $f "data", pack ("V", length $data), $data;' "$@"
}

# --- fixture: four SFZ instruments (eight 1.5 s samples each, copied into
# memory), twelve pads of 6 s, four presets.
sounds="$work/sounds"
for n in 0 1 2 3; do
    mkdir -p "$sounds/Set $n"
    for r in 0 1 2 3 4 5 6 7; do
        sine_wav "$sounds/Set $n/s$r.wav" 72000 $((100 + 7 * r + n))
        echo "<region> sample=s$r.wav lokey=$((r * 16)) hikey=$((r * 16 + 15)) pitch_keycenter=$((r * 16 + 8)) ampeg_release=0.3"
    done > "$sounds/Set $n/Set $n.sfz"
done
pads="$sounds/Pads"
mkdir -p "$pads"
names=(C C# D D# E F F# G G# A A# B)
pad_map=""
for k in "${!names[@]}"; do
    sine_wav "$pads/Pad ${names[$k]}.wav" 288000 $((200 + 11 * k))
    pad_map="$pad_map${pad_map:+\\n}$k=$pads/Pad ${names[$k]}.wav"
done

sf2=/usr/share/sounds/sf2/TimGM6mb.sf2
layer() { # path, preset index
    printf '{"file": {"path": "%s", "fileName": "%s"}, "presetIndex": %d, "instrumentName": "%s"}' \
        "$1" "$(basename "$1")" "$2" "$(basename "$1" | sed 's/\.[^.]*$//')"
}
sfz() { layer "$sounds/Set $1/Set $1.sfz" 0; }
gm() { [ -f "$sf2" ] && printf ', %s' "$(layer "$sf2" "$1")" || true; }
mkdir -p "$data/Presets"
preset() { # name, layers
    printf '{"format": "kzr-preset", "version": 1, "name": "%s", "description": "", "layerCount": 5, "layers": [%s], "master": {}}\n' \
        "$1" "$2" > "$data/Presets/$1.kzrpreset"
}
preset "A Piano" "$(sfz 0)$(gm 0)"
preset "B Strings" "$(sfz 1)$(gm 48)$(gm 20)"
preset "C Organ" "$(sfz 2)$(gm 16)"
preset "D Mix" "$(sfz 3), $(sfz 0)$(gm 4)$(gm 88)"
printf '{"recentFiles": [], "searchDirectories": [], "values": {"pads.folder": "%s", "pads.map": "%s", "pads.lastKey": 0}}\n' \
    "$pads" "$pad_map" > "$data/settings.json"

# --- JACK and the program
start_jack
e2e_launch 1920x1200x24
wid="$(e2e_window "find the window" 20 '^Korvala Player$')"
# The keys go where the input focus is: the program gives it to its window.
e2e_wait_for 10 "the window to take the input focus" e2e_has_focus "$wid"

click() { run_step "click at $1,$2" 10 xdotool mousemove --window "$wid" "$1" "$2" click 1; }
key() { run_step "key $*" 10 xdotool "$@"; }
memory() { awk '/^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } END { printf "%.2f %.2f\n", a / 1024, f / 1024 }' "/proc/$app_pid/status"; }

# Positions in the 1366x768 window once the keyboard row shows.
next_preset=(984 86)
pad_next=(1127 189)
pads_button=(1284 86)
tone_d=(405 233)
stop_pads=(266 304)
other_sheets=("1238 86" "1330 86" "538 86" "36 86" "1089 86") # devices, settings, presets, library, transpose

run_step "resize the window" 10 xdotool windowsize "$wid" 1366 768
sleep 2
click 1192 126 # the keyboard button, before the row shows
sleep 1
click 46 129 # the first preset's chip
for _ in $(seq 100); do grep -q 'KZR layer: layer=2 pronto' "$log" 2>/dev/null && break; sleep 0.1; done
click "${pad_next[@]}"
sleep 2

echo "minute anon_mb file_mb"
echo "0 $(memory)"
keys=(a s d f g h j k)
start=$(date +%s)
t=0
last=0
anon_start=""
while [ "$t" -lt $((minutes * 60)) ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    key keydown "${keys[$((t % 8))]}"
    sleep 0.4
    if [ $((t / 30)) -ne $((last / 30)) ]; then
        click "${next_preset[@]}"
        sleep 0.3
    fi
    key keyup "${keys[$((t % 8))]}"
    if [ $((t / 20)) -ne $((last / 20)) ]; then click "${pad_next[@]}"; fi
    if [ $((t / 60)) -ne $((last / 60)) ]; then
        click "${pads_button[@]}"; sleep 1
        click "${tone_d[@]}"; sleep 1.5
        click "${stop_pads[@]}"; sleep 1
        click "${tone_d[@]}"; sleep 1.5
        key key Escape; sleep 0.5
        click "${pad_next[@]}"
        minute=$((t / 60))
        echo "$minute $(memory)"
        if [ "$minute" -eq "$warm_up" ]; then anon_start="$(memory | cut -d' ' -f1)"; fi
    elif [ $((t / 45)) -ne $((last / 45)) ]; then
        read -r x y <<< "${other_sheets[$(((t / 45) % ${#other_sheets[@]}))]}"
        click "$x" "$y"; sleep 1.5
        key key Escape; sleep 0.3
    fi
    last=$t
    sleep 0.4
    t=$(($(date +%s) - start))
done
anon_end="$(memory | cut -d' ' -f1)"
echo "$minutes $(memory)"
perl -e 'printf "anon_start_mb=%.2f anon_end_mb=%.2f anon_mb_per_minute=%.3f minutes=%d\n",
    $ARGV[0], $ARGV[1], ($ARGV[1] - $ARGV[0]) / ($ARGV[2] - $ARGV[3]), $ARGV[2] - $ARGV[3]' \
    "${anon_start:-0}" "$anon_end" "$minutes" "$warm_up"
