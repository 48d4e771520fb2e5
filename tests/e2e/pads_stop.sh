#!/usr/bin/env bash
# End-to-end check of a pad chosen and stopped at once, on stage: the program
# at 1099x700 under a virtual X server with a JACK dummy server, its pad
# folder twelve WAV files (six of two minutes). On the pads sheet five tones,
# each chosen for the first time and followed 0.03 s later by PARAR, each
# leave silence 3 s later (the pad was still being decoded when PARAR came);
# a tone chosen alone sounds. With KZR_SCREENSHOT_DIR set it also writes
# pictures of the sheet.
#
# Usage: pads_stop.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: pads_stop.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl import
e2e_begin pads 180
app_pid=""
xvfb_pid=""
e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 30 "$work/app.out" 2>/dev/null
    echo "--- JACK server"; tail -n 10 "$work/jackd.out" 2>/dev/null
    echo "--- diagnostico.txt"; tail -n 30 "$log" 2>/dev/null
}

# --- twelve pads named by their key, a 100 Hz tone with two overtones at
# about a quarter of full scale, 16-bit mono at 44.1 kHz: one period of 441
# frames written over and over. The six tones of the check last two minutes.
pads="$work/Pads"
mkdir -p "$pads"
long_keys=(C D E F G A)
write_pad() { # path, seconds
    perl -e '
        my ($path, $seconds) = @ARGV;
        my $period = pack ("s<*", map { int (5000 * sin (6.2831853 * $_ / 441) + 2500 * sin (2 * 6.2831853 * $_ / 441)
                                             + 1500 * sin (3 * 6.2831853 * $_ / 441)) } 0 .. 440);
        my $repeats = $seconds * 100; my $bytes = length ($period) * $repeats;
        open (my $f, ">:raw", $path) or die "$path: $!";
        print $f "RIFF", pack ("V", 36 + $bytes), "WAVEfmt ", pack ("VvvVVvv", 16, 1, 1, 44100, 88200, 2, 16);
        print $f "data", pack ("V", $bytes), $period x $repeats;
        close ($f) or die "$path: $!";' "$1" "$2"
}
map_lines=()
index=0
for key in C 'C#' D 'D#' E F 'F#' G 'G#' A 'A#' B; do
    seconds=20
    [[ " ${long_keys[*]} " == *" $key "* ]] && seconds=120
    write_pad "$pads/$key.wav" "$seconds"
    map_lines+=("$index=$pads/$key.wav")
    index=$((index + 1))
done

# The folder as the sheet's chooser leaves it in the settings.
map="$(printf '%s\\n' "${map_lines[@]}")"
mkdir -p "$data"
printf '{\n  "values": {\n    "pads.folder": "%s",\n    "pads.map": "%s"\n  }\n}\n' "$pads" "${map%\\n}" \
    > "$data/settings.json"

start_jack
e2e_start
wait_program_ports

wid="$(e2e_window "find the window" 20 '^Korvala Player$')"
run_step "resize the window to 1099x700" 10 xdotool windowsize "$wid" 1099 700
sleep 1

# A plain click on the pad strip's title opens the sheet. At 1099x700 its
# twelve tones lie in one row, C's middle at (113, 200) and each next key's
# 79 px further right; PARAR's middle is at (131, 271).
run_step "open the pads sheet" 10 xdotool mousemove --window "$wid" 884 100 click 1
sleep 1
shot pads-sheet
names=(C 'C#' D 'D#' E F 'F#' G 'G#' A 'A#' B)
tone_x() { echo $((113 + 79 * $1)); }
# The key a click on a tone chose, as the program keeps it in its settings.
chosen_key_stored() { grep -q "\"pads.lastKey\": $1\b" "$data/settings.json"; }

for key in 0 2 4 5 7; do
    name="${names[key]}"
    run_step "choose $name, then PARAR 0.03 s later" 10 xdotool mousemove --window "$wid" "$(tone_x "$key")" 200 \
        click 1 sleep 0.03 mousemove --window "$wid" 131 271 click 1
    sleep 3
    expect_silence "stopped-$name" "$name chosen, PARAR 0.03 s later, 3 s after"
    chosen_key_stored "$key" || fail "the click on $name did not choose it"
done
shot pads-sheet-stopped

# A tone chosen alone: its two-minute pad is decoded, then fades in over 2 s
# (on a loaded machine the decode may take a few seconds more).
run_step "choose A" 10 xdotool mousemove --window "$wid" "$(tone_x 9)" 200 click 1
sleep 3
for try in 1 2 3 4 5 6; do
    peak="$(record_peak "alone-$try")"
    [ "$peak" -gt 1000 ] && break
done
echo "A chosen alone, from 3 s after, recording $try of 1 s: peak $peak"
[ "$peak" -gt 1000 ] || fail "A chosen alone: no sound in 6 recordings from 3 s after (peak $peak)"
shot pads-sheet-playing
e2e_quit
echo "PASS"
