#!/usr/bin/env bash
# End-to-end check of names that are not UTF-8 (archives made on older
# systems), with glibc's allocator checks on, so that a write past a buffer
# ends the program: the real program, copied beside a folder of included pads
# that holds such a name, starts from a folder whose own name holds such a
# byte with such a file on its command line (refused by that name, alive),
# with such a file in its Presets folder (passed over, one line); a second
# launch hands over such a file (refused by that name, not "not found"); a
# restart with a folder holding one beside a good instrument imports the good
# one and says one line of the other; settings.json is never set aside.
#
# Usage: unreadable_names.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: unreadable_names.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait perl
e2e_begin unreadable 240
app_pid=""
xvfb_pid=""

malloc_debug=/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0
[ -e "$malloc_debug" ] || malloc_debug="$(ldconfig -p | awk '/libc_malloc_debug.so.0/ { print $NF; exit }')"
[ -n "$malloc_debug" ] && [ -e "$malloc_debug" ] || fail "glibc's libc_malloc_debug.so.0 is not installed"

e2e_quit_gently() { e2e_quit_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 40 "$work/app.out" 2>/dev/null
    echo "--- diagnostico.txt"; cat "$log" 2>/dev/null
}

in_log() { grep -qF -- "$1" "$log"; }
# The log holds the text on exactly the number of lines given.
in_log_times() { [ "$(grep -cF -- "$2" "$log")" -eq "$1" ]; }

# --- the program beside its included pads: C plays, D's name is not UTF-8
bin="$work/bin"
mkdir -p "$bin/Pads"
cp "$app" "$bin/korvala-player"
app="$bin/korvala-player"
e2e_tone_wav "$bin/Pads/C.wav"
cp "$bin/Pads/C.wav" "$bin/Pads/D "$'\x80'"x.wav"

# --- a working folder so named, holding such an instrument
start_folder="$work/pasta"$'\xe9'
mkdir -p "$start_folder"
e2e_tone_wav "$start_folder/tone.wav"
bad_start="Piano 5"$'\x80'" 000.sfz"
printf '<region> sample=tone.wav\n' > "$start_folder/$bad_start"

# --- the Presets folder: a good preset and one whose name is not UTF-8
presets="$data/Presets"
mkdir -p "$presets"
for name in "Bom" $'Ruim\xc0\xaf'; do
    printf '{"format": "kzr-preset", "version": 1, "name": "%s", "description": "", "layerCount": 5, "layers": [], "master": {}}\n' \
        "$name" > "$presets/$name.kzrpreset"
done

# --- a folder of instruments: a good one beside one so named
sounds="$work/sons"
mkdir -p "$sounds"
e2e_tone_wav "$sounds/tone.wav"
printf '<region> sample=tone.wav\n' > "$sounds/Bom.sfz"
printf '<region> sample=tone.wav\n' > "$sounds/Ruim"$'\xff\xfe'".sfz"

# Runs the program with the allocator's checks, from the folder given.
start_checked() { # folder, program arguments...
    local folder="$1"
    shift
    cd "$folder"
    LD_PRELOAD="$malloc_debug" GLIBC_TUNABLES=glibc.malloc.check=3 e2e_start "$@"
    cd "$work"
}

start_jack

# --- first start: from the odd folder, with the odd name (relative) on the command line
start_checked "$start_folder" "$bad_start"
e2e_wait_for 20 "the refusal by name" in_log "KZR erro: $work/pasta\\xe9/Piano 5\\x80 000.sfz: O nome do arquivo (ou de uma pasta acima dele) não está em UTF-8"
e2e_wait_for 20 "the audio device" in_log 'KZR audio: ok device='
in_log "KZR pasta: 1 nome fora de UTF-8 ignorado em $presets" || fail "the odd preset was not passed over with one line"
in_log "KZR pasta: 1 nome fora de UTF-8 ignorado em $bin/Pads" || fail "the odd pad was not passed over with one line"
! in_log "não encontrado" || fail "a name was looked for under another name"

# --- a second launch hands over such a file: refused by that name
status=0
( cd "$start_folder" && DISPLAY="$(cat "$work/app.pid.display")" \
    run_step "second launch with a name that is not UTF-8" 30 "$app" "$bad_start" ) \
    > "$work/launch.out" 2> "$work/launch.err" || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with status $status: $(cat "$work/launch.err")"
e2e_wait_for 20 "the refusal of the handed-over name" \
    in_log_times 2 "KZR erro: $work/pasta\\xe9/Piano 5\\x80 000.sfz: O nome"
e2e_quit

# --- the pads were stored as they are: settings.json reads back, no U+FFFD or NUL in it
perl -MJSON::PP -e '
    open (my $f, "<:raw", $ARGV[0]) or die "settings.json: $!"; local $/; my $j = JSON::PP->new->utf8->decode (<$f>);
    my $map = $j->{values}{"pads.map"} // die "no pads.map";
    die "changed name stored: $map" if $map =~ /[\x{0}\x{fffd}]/ || $map =~ /D /;
    die "C missing from the pads: $map" unless $map =~ m{/Pads/C\.wav};' "$data/settings.json" ||
    fail "settings.json does not hold the pads as they are"

# --- a restart with the folder: the good one imported, one line for the other
start_checked "$work" "$sounds"
e2e_wait_for 20 "the folder's line" in_log "KZR pasta: 1 nome fora de UTF-8 ignorado em $sounds"
e2e_wait_for 20 "the audio device after the restart" in_log_times 2 'KZR audio: ok device='
e2e_quit
perl -MJSON::PP -e '
    open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $j = JSON::PP->new->utf8->decode (<$f>);
    my @paths = map { $_->{path} } @{$j->{entries}};
    die "library: @paths" unless @paths == 1 && $paths[0] eq $ARGV[1];' "$data/library.json" "$sounds/Bom.sfz" ||
    fail "the library does not hold exactly the good instrument"
[ ! -e "$data/settings.json.bad" ] || fail "settings.json was set aside"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: names that are not UTF-8 refused by name at start and from a second launch, passed over in Presets, pads and a folder import with one line each, under glibc's allocator checks; settings.json kept"
