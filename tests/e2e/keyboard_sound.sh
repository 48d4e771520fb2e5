#!/usr/bin/env bash
# End-to-end check that the on-screen keyboard reaches the audio device: starts
# the program under a virtual X server with a JACK dummy server and a small SFZ
# instrument, makes the window portrait (where the keyboard row always shows),
# holds a key with the mouse and records the program's JACK outputs: sound
# while the key is held, silence after its release. With KZR_SCREENSHOT_DIR
# set it also writes pictures of the running window at several sizes.
#
# Usage: keyboard_sound.sh <path to korvala-player>
set -euo pipefail

app="$(readlink -f "${1:?usage: keyboard_sound.sh <korvala-player>}")"
for tool in xvfb-run jackd jack_wait jack_lsp jack_rec xdotool perl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kzr-keys.XXXXXX")"
jack_pid=""
app_pid=""
xvfb_pid=""
cleanup() {
    set +e
    [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && timeout 20 tail --pid="$app_pid" -f /dev/null
    [ -n "$xvfb_pid" ] && { timeout 10 tail --pid="$xvfb_pid" -f /dev/null; kill -TERM "$xvfb_pid" 2>/dev/null; }
    [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 30 "$work/app.out" 2>/dev/null; exit 1; }

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$work/run"
export JACK_DEFAULT_SERVER="kzr-keys-$$"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
log="$HOME/.config/Application Support/Korvala/Player/diagnostico.txt"

# A looped 100 Hz square wave at about a quarter of full scale.
perl -e '
    my $frames = 4800; my $bytes = $frames * 2;
    print "RIFF", pack ("V", 36 + $bytes), "WAVEfmt ", pack ("VvvVVvv", 16, 1, 1, 48000, 96000, 2, 16);
    print "data", pack ("V", $bytes);
    print pack ("s<", ($_ % 480) < 240 ? 8224 : -8224) for 0 .. $frames - 1;' > "$work/tone.wav"
printf '<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous ampeg_release=0.05\n' \
    > "$work/Tone.sfz"

jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.out" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -w > /dev/null 2>&1 || fail "JACK dummy server did not start"

xvfb-run -a -s "-screen 0 1920x1200x24" \
    bash -c 'echo "$XAUTHORITY" > "$0.auth"; echo "$DISPLAY" > "$0.display"; echo $$ > "$0"; exec "$1" "$2"' \
    "$work/app.pid" "$app" "$work/Tone.sfz" > "$work/app.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/app.pid" ] && [ -s "$work/app.pid.display" ] && break; sleep 0.1; done
app_pid="$(cat "$work/app.pid")"
export DISPLAY="$(cat "$work/app.pid.display")"
XAUTHORITY="$(cat "$work/app.pid.auth")"
export XAUTHORITY

for _ in $(seq 300); do
    grep -q 'KZR layer: layer=1 pronto' "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
grep -q 'KZR layer: layer=1 pronto' "$log" || fail "layer 1 never became ready"

wid="$(timeout 20 xdotool search --sync --name "Korvala" 2>/dev/null | tail -n 1 || true)"
[ -n "$wid" ] || fail "no window of the program"

shot() { # name
    [ -n "${KZR_SCREENSHOT_DIR:-}" ] || return 0
    mkdir -p "$KZR_SCREENSHOT_DIR"
    sleep 1
    import -window "$wid" "$KZR_SCREENSHOT_DIR/$1.png"
}
resize() { xdotool windowsize "$wid" "$1" "$2"; sleep 1; }

if [ -n "${KZR_SCREENSHOT_DIR:-}" ]; then
    for size in 1536x1024 1200x700 1099x700 800x500; do
        resize "${size%x*}" "${size#*x}"
        shot "window-$size"
    done
fi

# Portrait: the keyboard row is the bottom band above the 28-pixel footer, the
# keys start after the two wheels.
resize 700 1000
shot "window-700x1000"
read -r width height < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/WIDTH|HEIGHT/ { printf "%s ", $2 } END { print "" }')
key_x=300
key_y=$((height - 28 - 30))

ports=()
while read -r port; do ports+=("$port"); done < <(jack_lsp | grep -v '^system:' | grep -E ':out_[0-9]+$')
[ "${#ports[@]}" -eq 2 ] || fail "expected two program ports, got: ${ports[*]:-none}"

# Peak magnitude of a 16-bit WAV's samples (0..32768).
peak() {
    perl -e '
        open (my $f, "<:raw", $ARGV[0]) or die; local $/; my $d = <$f>;
        my $at = index ($d, "data"); my $n = unpack ("V", substr ($d, $at + 4, 4));
        my $max = 0;
        for my $s (unpack ("s<*", substr ($d, $at + 8, $n))) { my $a = abs ($s); $max = $a if $a > $max; }
        print "$max\n";' "$1"
}

xdotool mousemove --window "$wid" "$key_x" "$key_y" mousedown 1
sleep 0.5
jack_rec -f "$work/held.wav" -d 1 -b 16 "${ports[@]}" > /dev/null 2>&1
xdotool mouseup 1
sleep 1
jack_rec -f "$work/after.wav" -d 1 -b 16 "${ports[@]}" > /dev/null 2>&1

held="$(peak "$work/held.wav")"
after="$(peak "$work/after.wav")"
echo "peak while held: $held, after release: $after"
[ "$held" -gt 1000 ] || fail "no sound while the key is held (peak $held)"
[ "$after" -lt 50 ] || fail "still sounding after the release (peak $after)"
echo "PASS"
