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
# Then the program, copied into a folder whose name is not UTF-8, starts from
# the odd folder with "../inst/x.sf2" (loaded: the path is resolved before it
# is checked) and says once why it found no included pads; a second launch
# hands "./../inst/x.sf2" over the same way, and one from a deleted folder is
# refused as such. Last, a home whose name is not UTF-8 refuses the start
# (standard error, an alert answered with Return, status 1) and creates no
# folder anywhere.
#
# Usage: unreadable_names.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: unreadable_names.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait xdotool perl
e2e_begin unreadable 300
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
in_log "KZR pasta: 1 nome fora de UTF-8 ignorado em $presets: \"Ruim\\xc0\\xaf.kzrpreset\"" ||
    fail "the odd preset was not passed over with one line naming it"
in_log "KZR pasta: 1 nome fora de UTF-8 ignorado em $bin/Pads: \"D \\x80x.wav\"" ||
    fail "the odd pad was not passed over with one line naming it"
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

# --- from the odd folder, "../inst/x.sf2" loads; the program itself in a folder so named
inst="$work/inst"
mkdir -p "$inst"
cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$inst/x.sf2"
odd_bin="$work/bin"$'\xe9'
mkdir -p "$odd_bin"
cp "$app" "$odd_bin/korvala-player"
app="$odd_bin/korvala-player"
loaded='KZR load: layer=1 "x.sf2"'
start_checked "$start_folder" "../inst/x.sf2"
e2e_wait_for 60 "x.sf2 loaded into layer 1" in_log_times 1 "$loaded"
e2e_wait_for 60 "layer 1 ready with x.sf2" in_log_times 1 'KZR layer: layer=1 pronto'
in_log_times 1 "KZR pads: nenhum pad incluido encontrado; a pasta do programa, $work/bin\\xe9, tem um nome fora de UTF-8" ||
    fail "no single line for the program folder whose name is not UTF-8"

# --- a second launch from the odd folder hands the resolved path over
status=0
( cd "$start_folder" && run_step "second launch with ./../inst/x.sf2" 30 "$app" "./../inst/x.sf2" ) \
    > "$work/launch.out" 2> "$work/launch.err" || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with status $status: $(cat "$work/launch.err")"
e2e_wait_for 60 "x.sf2 handed over and loaded again" in_log_times 2 "$loaded"

# --- a second launch from a deleted working folder: a relative name is refused as such
gone="$work/apagada"
mkdir -p "$gone"
status=0
( cd "$gone" && rmdir "$gone" && run_step "second launch from a deleted folder" 30 "$app" "x.sf2" ) \
    > "$work/launch.out" 2> "$work/launch.err" || status=$?
[ "$status" -eq 1 ] || fail "the launch from a deleted folder ended with status $status"
grep -qF "Korvala Player: a pasta de onde o programa foi aberto não existe mais; abra o arquivo pelo caminho completo: x.sf2" \
    "$work/launch.err" || fail "the launch from a deleted folder said: $(cat "$work/launch.err")"
in_log_times 2 "$loaded" || fail "something was loaded from a deleted folder"
e2e_quit

# --- a home whose name is not UTF-8: refused at start, nothing created anywhere
odd_home="$work/casa"$'\xe9'
mkdir -p "$odd_home"
refusal="Korvala Player: O caminho da pasta de dados do programa não está em UTF-8: $work/casa\\xe9/.config/Application Support/Korvala/Player."
status=0
HOME="$odd_home" DISPLAY="" run_step "start without a screen and an odd home" 30 "$app" \
    > "$work/refusal.out" 2> "$work/refusal.err" || status=$?
[ "$status" -eq 1 ] || fail "without a screen the odd home ended with status $status"
grep -qF "$refusal" "$work/refusal.err" || fail "without a screen the refusal said: $(cat "$work/refusal.err")"

HOME="$odd_home" e2e_launch 1600x1000x24
# The alert is the program's only window (a refused start builds no main
# window). It shows from its map until it is answered, so it can take the
# focus: one found by its name alone could still be unmapped (BadMatch).
wid="$(e2e_window "find the refusal's alert" 20 '^Korvala Player$')"
e2e_running "$app_pid" || fail "the program ended before its alert was answered"
run_step "focus the alert" 10 xdotool windowfocus --sync "$wid"
# The program ends as the key goes down, and xvfb-run then ends the X server
# while xdotool may still be sending the key's release on its own connection,
# which then breaks: xdotool's status counts only while the program runs.
key_status=0
run_step "answer the alert" 10 xdotool key Return 2> "$work/key.err" || key_status=$?
[ "$key_status" -eq 0 ] || ! e2e_running "$app_pid" ||
    fail "Return could not be pressed (status $key_status): $(cat "$work/key.err")"
e2e_wait_end "$app_pid" 20 || fail "the program did not end once its alert was answered"
app_pid=""
status=0
wait "$xvfb_pid" || status=$?
xvfb_pid=""
[ "$status" -eq 1 ] || fail "the refused start ended with status $status"
grep -qF "$refusal" "$work/app.out" || fail "the refusal was not on standard error: $(cat "$work/app.out")"
[ -z "$(ls -A "$odd_home")" ] || fail "the refused start wrote into the odd home: $(ls -A "$odd_home")"
[ -z "$(find "$work" -name $'*\xef\xbf\xbd*' -print -quit)" ] || fail "a folder named with U+FFFD was made"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: names that are not UTF-8 refused by name at start and from a second launch, passed over in Presets, pads and a folder import with one line each naming them, under glibc's allocator checks; settings.json kept; ../inst/x.sf2 from a folder so named loaded at start and handed over; a deleted working folder refused; a program folder so named said once; a home so named refused at start"
