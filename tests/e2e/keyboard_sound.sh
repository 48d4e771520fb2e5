#!/usr/bin/env bash
# End-to-end check that the on-screen keyboard reaches the audio device: starts
# the program under a virtual X server with a JACK dummy server and a small SFZ
# instrument, makes the window portrait (where the keyboard row always shows)
# and records the program's JACK outputs: the computer key "a" plays at once,
# with no click on the keyboard; a key held with the mouse sounds while held
# and is silent after its release; the computer key "k" held for 3 s with the X
# server's auto-repeat on (a one-shot sound on its note) attacks once. Then,
# still in portrait, the mouse wheel over the strips brings layer 1's buttons
# and then layer 2 into view, and after clicks on layer 1's mute button and on
# a preset chip, and after layer 1's channel box is opened and closed (by
# Escape, by a click outside its list, by choosing an item), the computer key
# "a" still plays the keyboard; the wheel over the strips where layer 1's fader
# passes under the pointer leaves layer 1's level as it was. With
# KZR_SCREENSHOT_DIR set it also writes pictures of the running window at
# several sizes.
#
# Usage: keyboard_sound.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: keyboard_sound.sh <korvala-player>}")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl import convert
e2e_begin keys 240
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- JACK server"; tail -n 10 "$work/jackd.out" 2>/dev/null
    # The picture a check looked at, for a person to see why.
    if [ -n "${KZR_SCREENSHOT_DIR:-}" ] && [ -f "$work/now.png" ]; then
        mkdir -p "$KZR_SCREENSHOT_DIR"
        cp "$work/now.png" "$KZR_SCREENSHOT_DIR/failed-check.png"
    fi
}

e2e_tone_wav "$work/tone.wav"
# Up to B4 a held tone; from C5 on (the computer key "k") a short one-shot
# sound, so that every attack of a held key is heard apart.
printf '%s\n' \
    '<region> sample=tone.wav lokey=0 hikey=71 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05' \
    '<region> sample=tone.wav lokey=72 hikey=127 pitch_keycenter=72 loop_mode=loop_continuous ampeg_decay=0.15 ampeg_sustain=0 ampeg_release=0.05' \
    > "$work/Tone.sfz"

# A preset with the instrument in layer 1 (not muted), so that the preset bar
# shows a chip for it.
presets="$data/Presets"
mkdir -p "$presets"
printf '{"format": "kzr-preset", "version": 1, "name": "Tom", "description": "", "layerCount": 5,
  "layers": [{"file": {"path": "%s", "fileName": "Tone.sfz"}, "presetIndex": 0, "bank": 0, "program": 0,
              "instrumentName": "Tone", "enabled": true, "solo": false, "mute": false, "midiChannel": 0}],
  "master": {}}\n' "$work/Tone.sfz" > "$presets/Tom.kzrpreset"

start_jack
e2e_launch 1920x1200x24 "$work/Tone.sfz"

# What every later step needs: layer 1 loaded and the program's two JACK
# ports (a loaded machine takes its time for both).
for _ in $(seq 600); do
    grep -q 'KZR layer: layer=1 pronto' "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
grep -q 'KZR layer: layer=1 pronto' "$log" || fail "layer 1 never became ready"
wait_program_ports

wid="$(e2e_window "find the window" 20 '^Korvala Player$')"
# The keys go where the input focus is: the program gives it to its window.
e2e_wait_for 10 "the window to take the input focus" e2e_has_focus "$wid"

# The X server resizes the window at once; the program handles the change
# before any later click or key, which come after it in its event queue.
resize() { # width, height
    local size
    run_step "resize the window to $1x$2" 10 xdotool windowsize "$wid" "$1" "$2"
    for _ in $(seq 100); do
        size="$(run_step "read the window's size" 10 xdotool getwindowgeometry --shell "$wid" |
            awk -F= '/WIDTH|HEIGHT/ { printf "%s ", $2 }')"
        [ "$size" = "$1 $2 " ] && return 0
        sleep 0.1
    done
    fail "the window did not take the size $1x$2 (it is ${size:-unknown})"
}

if [ -n "${KZR_SCREENSHOT_DIR:-}" ]; then
    for size in 1536x1024 1200x700 1099x700 800x500; do
        resize "${size%x*}" "${size#*x}"
        shot "window-$size" 1
    done
fi

# Portrait: the keyboard row is the bottom band above the 28-pixel footer, the
# keys start after the two wheels.
resize 700 1000
shot "window-700x1000" 1
read -r width height < <(run_step "read the window's size" 10 xdotool getwindowgeometry --shell "$wid" | awk -F= '/WIDTH|HEIGHT/ { printf "%s ", $2 } END { print "" }')
key_x=300
key_y=$((height - 28 - 30))

# Seconds into a 16-bit WAV until its first sample above 1000, "never" without one.
sound_from() { # file
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my ($channels, $rate) = unpack ("vV", substr ($d, index ($d, "fmt ") + 10, 6));
        my $at = index ($d, "data"); my $n = unpack ("V", substr ($d, $at + 4, 4));
        my @s = unpack ("s<*", substr ($d, $at + 8, $n));
        for my $i (0 .. $#s) { if (abs ($s[$i]) > 1000) { printf "%.2f\n", int ($i / $channels) / $rate; exit; } }
        print "never\n";' "$1"
}
record() { # name, seconds
    record_start "$1" "$2"
    record_end "$1"
}

# Peak of the outputs while the computer key "a" is held: pressed once the
# recording runs, held for the 3 s of it, so that a late key or the xruns of
# a loaded machine cannot leave it silent.
peak_with_key_a() { # name
    record_start "$1" 3
    run_step "hold the key a" 10 xdotool keydown a
    record_end "$1"
    run_step "release the key a" 10 xdotool keyup a
    wav_peak "$work/$1.wav"
}

# The keyboard row appeared with the portrait layout: the computer keys play
# without a click on the keyboard first.
played="$(peak_with_key_a at-start)"
echo "peak with \"a\" held after the change to portrait: $played"
[ "$played" -gt 1000 ] || fail "the computer key \"a\" is silent until the keyboard is clicked (peak $played)"

record_start held 3
run_step "press a key" 10 xdotool mousemove --window "$wid" "$key_x" "$key_y" mousedown 1
record_end held
run_step "release the key" 10 xdotool mouseup 1
# The release may reach the sound late on a loaded machine: the last second
# of the 3 s after it must be silent.
record after 3

held="$(wav_peak "$work/held.wav")"
after="$(wav_peak "$work/after.wav" 2)"
echo "peak while held: $held (sound from $(sound_from "$work/held.wav") s of 3), in the last second of 3 after the release: $after"
[ "$held" -gt 1000 ] || fail "no sound while the key is held (peak $held)"
[ "$after" -lt 50 ] || fail "still sounding after the release (peak $after)"

# Attacks in a WAV: 10 ms stretches loud after a silent one.
attacks() {
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my $at = index ($d, "data"); my $n = unpack ("V", substr ($d, $at + 4, 4));
        my @s = unpack ("s<*", substr ($d, $at + 8, $n));
        my ($count, $silent) = (0, 1);
        for (my $i = 0; $i < @s; $i += 960) {
            my $max = 0;
            for my $j ($i .. ($i + 959 < $#s ? $i + 959 : $#s)) { my $a = abs ($s[$j]); $max = $a if $a > $max; }
            $count++ if $silent && $max > 1000;
            $silent = $max < 100 ? 1 : $max > 1000 ? 0 : $silent;
        }
        print "$count\n";' "$1"
}

# The computer key "k" (C5, the one-shot sound) held for 3 s with the X
# server's auto-repeat on: one attack at the press, none from the repeats.
refusals="$(grep -c 'recusou a repeticao' "$log" || true)"
[ "$refusals" -eq 0 ] || fail "the X server refused detectable auto-repeat"
record_start held-k 5
run_step "hold the key k" 10 xdotool keydown k
sleep 3 # how long the key is held
run_step "release the key k" 10 xdotool keyup k
record_end held-k
held_attacks="$(attacks "$work/held-k.wav")"
echo "attacks of \"k\" held for 3 s: $held_attacks"
[ "$held_attacks" -eq 1 ] || fail "the held key \"k\" attacked $held_attacks times instead of once"

# Checks on pictures of the window: `seen CHECK ARGS` takes pictures until the
# check holds (the program may paint late on a busy machine), 10 s at most.
picture() { run_step "take a picture of the window" 20 import -window "$wid" "$work/now.png"; }
seen() {
    for _ in $(seq 40); do
        picture
        "$@" && return 0
        sleep 0.25
    done
    return 1
}
pixels_of() { # colour x y w h: pixels of one colour (hex RRGGBB) in an area
    run_step "count pixels" 20 convert "$work/now.png" -crop "$4x$5+$2+$3" +repage txt:- | grep -ci "#$1" || true
}
layer2_badge() { # "none" or "shown": layer 2's badge colour in the strips' view
    local n
    n="$(pixels_of 2f6bff 20 "$view_top" 32 $((view_bottom - view_top)))"
    if [ "$1" = none ]; then [ "$n" -eq 0 ]; else [ "$n" -gt 100 ]; fi
}
is_orange() { # x y: a lit mute button
    run_step "read a pixel" 20 convert "$work/now.png" -format '%[fx:int(255*p{'"$1"','"$2"'}.r)] %[fx:int(255*p{'"$1"','"$2"'}.g)] %[fx:int(255*p{'"$1"','"$2"'}.b)]' info: |
        awk '{ exit !($1 > 180 && $2 > 40 && $2 < 150 && $3 < 90) }'
}

# Portrait 700 x 1000: header 60, action bar 54, preset bar 32; the strips'
# view is (8, 150, 684, 280) with strips 440 high every 448 px, 6 px narrower
# for the scroll bar. A wheel notch scrolls 44 px. Layer 2's badge is drawn in
# its colour 2f6bff at x 20..52 of the window.
view_top=150
view_bottom=430
picture
layer2_badge none || fail "layer 2 shows before any scrolling"

run_step "scroll the strips down 4 notches" 10 xdotool mousemove --window "$wid" 12 300 click --repeat 4 --delay 150 5
# Layer 1's buttons (34 px high, 398 px down its strip) are now in view: the
# mute button is the second of four, at x 184..344 of the window (its letter
# in the middle, its lit plate beside it).
mute_x=264
mute_y=$((view_top + 398 + 17 - 4 * 44))
run_step "click layer 1's mute button" 10 xdotool mousemove --window "$wid" "$mute_x" "$mute_y" click 1
seen is_orange $((mute_x - 60)) "$mute_y" ||
    fail "layer 1's mute button was not reached by the wheel (no lit button at $mute_x,$mute_y)"
layer2_badge none || fail "layer 2 in view too early"
muted="$(peak_with_key_a muted)"
echo "peak with \"a\" held, layer 1 muted: $muted"
[ "$muted" -lt 50 ] || fail "layer 1 still sounds after its mute button was clicked (peak $muted)"

run_step "scroll the strips down 2 notches" 10 xdotool mousemove --window "$wid" 12 300 click --repeat 2 --delay 150 5
seen layer2_badge shown || fail "the wheel did not bring layer 2 into view"
shot "window-700x1000-scrolled" 1

# The chip of preset "Tom" (first in the preset bar, y 114..146) loads layer 1
# again, not muted.
ready_before="$(grep -c 'KZR layer: layer=1 pronto' "$log")"
run_step "click the preset chip" 10 xdotool mousemove --window "$wid" 30 130 click 1
for _ in $(seq 100); do
    [ "$(grep -c 'KZR layer: layer=1 pronto' "$log")" -gt "$ready_before" ] && break
    sleep 0.1
done
[ "$(grep -c 'KZR layer: layer=1 pronto' "$log")" -gt "$ready_before" ] || fail "the preset chip did not load layer 1"
played="$(peak_with_key_a after-chip)"
echo "peak with \"a\" held after clicks on mute and a preset chip: $played"
[ "$played" -gt 1000 ] || fail "the computer key \"a\" is silent after clicks on the main screen (peak $played)"

# The wheel at (350, 240) scrolls the strips from the top until layer 2 shows
# (8 notches); layer 1's fader passes under the pointer from the second notch
# on and keeps its level: "a" sounds as loud as before (a wheel step on the
# fader is 0.9 dB, a tenth less).
run_step "scroll the strips to the top" 10 xdotool mousemove --window "$wid" 12 300 click --repeat 8 --delay 150 4
seen layer2_badge none || fail "the strips did not scroll back to the top"
run_step "turn the wheel over the strips" 20 xdotool mousemove --window "$wid" 350 240 click --repeat 8 --delay 150 5
level_after="$(peak_with_key_a after-wheel)"
echo "peak with \"a\" held after the wheel over layer 1's fader: $level_after (before: $played)"
[ $((level_after * 100)) -ge $((played * 97)) ] && [ $((level_after * 100)) -le $((played * 103)) ] ||
    fail "layer 1's level changed under the wheel (peak $played before, $level_after after)"
seen layer2_badge shown || fail "the wheel at (350, 240) did not scroll the strips to layer 2"

# Layer 1's MIDI channel box ("Todos", x 564..640 and y 167..189 of the window
# with the strips' view scrolled to the top) opens its list in a window of its
# own named "menu", right under the box. However the list closes, the computer
# keys stay with the keyboard.
run_step "scroll the strips to the top" 10 xdotool mousemove --window "$wid" 12 300 click --repeat 8 --delay 150 4
menu_shown() { run_step "look for the channel list" 10 xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1; }
for way in Escape outside item; do
    run_step "open the channel box" 10 xdotool mousemove --window "$wid" 602 178 click 1
    for _ in $(seq 40); do menu_shown && break; sleep 0.25; done
    menu_shown || fail "layer 1's channel box did not open its list (before closing it by $way)"
    sleep 0.5
    case "$way" in
        Escape) run_step "press Escape" 10 xdotool key Escape ;;
        outside) run_step "click the header" 10 xdotool mousemove --window "$wid" 350 30 click 1 ;;
        item) run_step "choose \"Todos\"" 10 xdotool mousemove --window "$wid" 602 198 click 1 ;; # the first item
    esac
    for _ in $(seq 40); do menu_shown || break; sleep 0.25; done
    menu_shown && fail "the channel box's list stayed open after closing it by $way"
    played="$(peak_with_key_a "channel-box-$way")"
    echo "peak with \"a\" held after the channel box's list closed by $way: $played"
    [ "$played" -gt 1000 ] || fail "the computer key \"a\" is silent after the channel box's list closed by $way (peak $played)"
done
echo "PASS"
