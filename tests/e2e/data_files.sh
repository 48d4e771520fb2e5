#!/usr/bin/env bash
# End-to-end check of the data files an older build left and of a sample
# folder that comes back: the real program under a virtual X server with a
# JACK dummy server starts with a library.json and a settings.json that each
# hold strings an older build wrote unchecked (a surrogate form, ED A0 BD ED
# B8 80, as some tools store an emoji) beside good entries and settings, and
# with the folder of one library instrument moved away. It keeps every other
# entry and setting, sets nothing aside and says one line per file; once the
# folder is back, the instrument auditions with sound from the library sheet
# ("OUVIR"), and after the quit both files hold the old bytes as they were.
# With KZR_SCREENSHOT_DIR set it also writes pictures of the library sheet.
#
# Usage: data_files.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: data_files.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl import
e2e_begin datafiles 240
app_pid=""
xvfb_pid=""

e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 40 "$work/app.out" 2>/dev/null
    echo "--- diagnostico.txt"; cat "$log" 2>/dev/null
    # A picture only of a window that still shows (the program may have ended).
    if [ -n "${KZR_SCREENSHOT_DIR:-}" ] && [ -n "${wid:-}" ] &&
        timeout -k 3 10 xwininfo -id "$wid" 2> /dev/null | grep -q 'Map State: IsViewable'; then
        mkdir -p "$KZR_SCREENSHOT_DIR"
        timeout -k 3 20 import -window "$wid" "$KZR_SCREENSHOT_DIR/data-files-failed.png" 2>/dev/null || true
    fi
}

in_log() { grep -qF -- "$1" "$log"; }
recording=""

click() { # what, x, y
    run_step "click $1" 10 xdotool mousemove --window "$wid" "$2" "$3" click 1
    sleep 0.5
}

# --- instruments: one that stays, one whose folder goes away until the program runs
odd=$'\xed\xa0\xbd\xed\xb8\x80' # U+1F600 as a surrogate form (CESU-8), not UTF-8
keep="$work/keep"
away="$work/inst"
mkdir -p "$keep" "$away"
e2e_tone_wav "$keep/tone.wav"
e2e_tone_wav "$away/tone.wav"
region='<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05'
printf '%s\n' "$region" > "$keep/Good.sfz"
printf '%s\n' "$region" > "$away/Aaa Tone.sfz"

# --- library.json and settings.json as an older build wrote them
mkdir -p "$data"
# An entry as the program writes one (its name is the file name's stem).
entry() { # id, path, file name
    printf '{"id": "%s", "path": "%s", "fileName": "%s", "format": "sfz", "name": "%s", "sizeBytes": 0, "modifiedMs": 0, "addedMs": 1, "missing": false, "instruments": [{"index": 0, "bank": 0, "program": 0, "name": "%s"}]}' \
        "$1" "$2" "$3" "${3%.sfz}" "${3%.sfz}"
}
{
    printf '{"format": "kzr-library", "version": 1, "entries": [\n'
    entry 00000000000000000000000000000001 "$away/Aaa Tone.sfz" "Aaa Tone.sfz"
    printf ',\n'
    entry 00000000000000000000000000000002 "$keep/Good.sfz" "Good.sfz"
    printf ',\n'
    entry 00000000000000000000000000000003 "$keep/Teclas $odd.sfz" "Teclas $odd.sfz"
    printf '\n]}\n'
} > "$data/library.json"
printf '{"recentFiles": ["%s", "%s"], "searchDirectories": ["%s"], "values": {"ui.presetBar": false, "midi.velocityCurve": 2, "midi.disabledDevices": "usb-%s", "pads.lastKey": 7}}\n' \
    "$keep/Teclas $odd.sfz" "$keep/Good.sfz" "$keep" "$odd" > "$data/settings.json"

# --- the folder is away when the program starts
mv "$away" "$work/inst.away"
start_jack
start_app "$keep/Good.sfz"
e2e_wait_for 20 "the audio device" in_log 'KZR audio: ok device='
in_log "KZR biblioteca: library.json: 4 textos fora de UTF-8 lidos com U+FFFD, o resto mantido" ||
    fail "no one line for library.json"
in_log "KZR ajustes: settings.json: 2 textos fora de UTF-8 lidos com U+FFFD, o resto mantido" ||
    fail "no one line for settings.json"
! in_log "ilegivel" || fail "a data file was refused whole"

# --- the folder comes back; the library sheet opens from the action bar
mv "$work/inst.away" "$away"
shot main 0.5
click "the library button" 36 87
shot library-open 0.5
click "the first file" 150 367
shot library-selected 0.5
# Recorded from before the click: the phrase lasts 1.5 s from its load.
wait_program_ports
record_start audition 6
click "OUVIR" 204 691
e2e_wait_for 20 "the audition's load" in_log "KZR load: layer=11 \"Aaa Tone.sfz\""
record_end audition
peak="$(wav_peak "$work/audition.wav")"
echo "the instrument whose folder came back, auditioned: peak $peak"
[ "$peak" -gt 1000 ] || fail "the instrument whose folder came back auditions without sound (peak $peak)"
shot library-auditioned 0.5
e2e_quit

# --- nothing set aside; every entry and setting kept, the old bytes as they were
for name in library.json settings.json; do
    [ ! -e "$data/$name.bad" ] || fail "$name was set aside"
    grep -qF "$odd" "$data/$name" || fail "$name lost the old bytes"
    ! grep -qF $'\xef\xbf\xbd' "$data/$name" || fail "$name holds U+FFFD in place of the old bytes"
done
perl -e '
    open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $t = <$f>;
    my @ids = $t =~ /"id": "(\d+)"/g;
    die "library entries: @ids\n" unless "@ids" eq "00000000000000000000000000000001 00000000000000000000000000000002 00000000000000000000000000000003";
    die "the instrument that came back is still missing\n" unless $t =~ /"Aaa Tone.sfz",[^}]*"missing": false/s;
    die "the odd entry is not missing\n" unless $t =~ /Teclas [^"]*\.sfz",[^}]*"missing": true/s;' "$data/library.json" ||
    fail "library.json does not hold every entry as expected"
perl -e '
    open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $t = <$f>;
    for my $want ("\"ui.presetBar\": false", "\"midi.velocityCurve\": 2", "\"pads.lastKey\": 7", "\"" . $ARGV[1] . "/Good.sfz\"") {
        die "settings.json lost $want\n" unless index ($t, $want) >= 0;
    }' "$data/settings.json" "$keep" || fail "settings.json does not hold every setting"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: library.json and settings.json with strings that are not UTF-8 kept whole (one line each, nothing set aside, the old bytes written back); an instrument whose folder came back after the start auditioned with sound from the library sheet"
