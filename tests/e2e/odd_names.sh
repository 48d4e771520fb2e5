#!/usr/bin/env bash
# End-to-end check of odd file names: the real program under a virtual X
# server with a JACK dummy server starts with an SFZ whose name is not UTF-8
# (refused: said in an alert and logged), then takes an SFZ whose name holds a
# line break from a second launch (loaded into layer 1 and imported). After it
# quits, and again after a restart, the library and the recent files name that
# very file, and every line of the log after a report header starts with a
# time.
#
# Usage: odd_names.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: odd_names.sh <korvala-player>}")"
[ -x "$app" ] || { echo "FAIL: no program at $app"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
e2e_isolate "$0" "$@" || echo "NOTE: no namespace of our own (unshare refused): JACK runs in the shared /dev/shm"
e2e_require xvfb-run jackd jack_wait perl
e2e_begin odd 200
app_pid=""
xvfb_pid=""

e2e_quit_gently() { e2e_kill_launched; }
e2e_diagnostics() {
    echo "--- program output"; tail -n 40 "$work/app.out" 2>/dev/null
    echo "--- diagnostico.txt"; cat "$log" 2>/dev/null
}

# --- fixture: two copies of a one-region SFZ under odd names
fixture="$work/sounds"
mkdir -p "$fixture"
e2e_tone_wav "$fixture/tone.wav"
bad=$'bad\xff\xfename.sfz'
broken=$'new\nline.sfz'
for name in "$bad" "$broken"; do
    printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60\n' > "$fixture/$name"
done

# How the log writes the two names: escaped, on one line.
bad_logged='bad\xff\xfename.sfz'
broken_logged='new\nline'

in_log() { grep -qF -- "$1" "$log"; }
in_log_times() { [ "$(grep -cF -- "$2" "$log")" -eq "$1" ]; }

# Prints, one a line, "<where> <path as stored> <ok|missing|absent>" for the
# library's entries and the recent files, each path with its control
# characters escaped; fails when a file is not valid JSON.
stored_paths() {
    perl -MJSON::PP -e '
        sub shown { my $p = shift; $p =~ s/([\x00-\x1f])/sprintf ("\\x%02x", ord $1)/ge; $p }
        sub state { my $p = shift; utf8::encode ($p); -f $p ? "ok" : "absent" }
        for my $name (@ARGV[0, 1]) {
            open (my $f, "<:raw", $name) or die "$name: $!"; local $/; my $t = <$f>;
            my $j = JSON::PP->new->decode ($t);
            if ($name =~ /library/) {
                for my $e (@{$j->{entries}}) {
                    print "library ", shown ($e->{path}), " ", ($e->{missing} ? "missing" : state ($e->{path})), "\n";
                }
            } else {
                print "recent ", shown ($_), " ", state ($_), "\n" for @{$j->{recentFiles}};
            }
        }' "$data/library.json" "$data/settings.json"
}

# Every line after a report header's four lines starts with the time of day.
check_log_lines() {
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; my ($n, $header, $bad) = (0, 0, 0);
        while (my $line = <$f>) {
            $n++;
            if ($line =~ /^=== Korvala Player /) { $header = 3; next; }
            if ($header > 0) { $header--; next; }
            next if $line =~ /^\d{1,2}:\d\d:\d\d  \S/;
            print "line $n has no time: $line"; $bad++;
        }
        exit ($bad ? 1 : 0);' "$log"
}

start_jack

# --- first start: the name that is not UTF-8, refused with its reason
e2e_start "$fixture/$bad"
e2e_wait_for 20 "the refusal line" in_log "KZR erro: $fixture/$bad_logged: O nome do arquivo (ou de uma pasta acima dele) não está em UTF-8"
e2e_wait_for 20 "the audio device" in_log 'KZR audio: ok device='

# --- a second launch hands over the name with a line break
status=0
( cd "$fixture" && DISPLAY="$(cat "$work/app.pid.display")" \
    run_step "second launch with a line break in the name" 30 "$app" "$broken" ) \
    > "$work/launch.out" 2> "$work/launch.err" || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with status $status: $(cat "$work/launch.err")"
[ ! -s "$work/launch.err" ] || fail "the second launch said: $(cat "$work/launch.err")"
e2e_wait_for 20 "layer 1 ready" in_log "KZR layer: layer=1 pronto \"$broken_logged\""
in_log "KZR load: layer=1 \"$broken_logged.sfz\" preset=0 " || fail "no one-line load line for the handed-over file"
e2e_quit

# --- after the quit: the handed-over file is in the library and the recent
# files as itself; the refused one nowhere
stored_paths > "$work/stored.txt" || fail "library.json or settings.json is not JSON"
cat "$work/stored.txt"
expected_path="$(printf '%s' "$fixture/$broken" | perl -pe 's/([\x00-\x1f])/sprintf ("\\x%02x", ord $1)/ge')"
grep -qxF "library $expected_path ok" "$work/stored.txt" || fail "the library lost the file with a line break"
grep -qxF "recent $expected_path ok" "$work/stored.txt" || fail "the recent files lost the file with a line break"
[ "$(wc -l < "$work/stored.txt")" -eq 2 ] || fail "something else was stored (the refused file?)"

# --- a restart looks every library entry up again and still finds it
e2e_start
# The first start's line is in the log too: the restart's is the second.
e2e_wait_for 20 "the audio device after the restart" in_log_times 2 'KZR audio: ok device='
sleep 1
e2e_quit
stored_paths > "$work/stored.txt" || fail "library.json or settings.json is not JSON after the restart"
grep -qxF "library $expected_path ok" "$work/stored.txt" || fail "after a restart the library entry is missing"

[ "$(grep -c '^=== Korvala Player' "$log")" -eq 2 ] || fail "expected one report header per start"
check_log_lines || fail "a log line does not start with a time"
perl -MEncode -e 'open (my $f, "<:raw", $ARGV[0]) or die; local $/; Encode::decode ("UTF-8", <$f>, Encode::FB_CROAK)' "$log" ||
    fail "the log is not UTF-8"

echo "--- diagnostico.txt"; cat "$log"
echo "PASS: refused the name that is not UTF-8 with its reason, loaded and kept the name with a line break through a quit and a restart, every log line one line after its time"
