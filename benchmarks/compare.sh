#!/usr/bin/env bash
# Renders the generated piano part with the piano of Debian's TimGM6mb through
# render_bench and through FluidSynth (fast render to a file, one core, its own
# default reverb and chorus), both at 48 kHz, and prints both real-time factors
# (seconds of audio per second of processor time), then render_bench's in
# blocks of 64 and 32 frames against its own in blocks of 256. Each side runs RUNS times
# (default 3) and keeps its best run, since other work on the machine only
# ever makes a run slower.
#
#   bash benchmarks/compare.sh [BUILD_FOLDER]     (default build/release)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/benchmarks/render_bench"
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
runs="${RUNS:-3}"
rate=48000

for need in "$bench" "$soundfont" "$(command -v fluidsynth || echo /missing/fluidsynth)"; do
    if [ ! -e "$need" ]; then
        echo "missing: $need (build the benchmarks; install timgm6mb-soundfont and fluidsynth)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --make-midi "$work/piano.mid"
# A file with no notes: FluidSynth's start-up and loading, taken off its total.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\4\0\377\57\0' >"$work/empty.mid"

# Best real-time factor of render_bench with N layers [in blocks of M frames].
ours() {
    local best=0 line factor
    for _ in $(seq "$runs"); do
        line="$("$bench" --file "$soundfont" --preset 0 --midi "$work/piano.mid" --layers "$1" --block "${2:-256}" \
            --out "$work/ours.wav" 2>/dev/null | tail -n 1)"
        factor="$(sed -n 's/^realtime_factor=\([0-9.]*\) .*/\1/p' <<<"$line")"
        best="$(awk -v a="$factor" -v b="$best" 'BEGIN { print (a > b) ? a : b }')"
    done
    echo "$best"
}

# Least processor time (user + system) of a FluidSynth render of a MIDI file.
fluid_cpu() {
    local best="" seconds
    for _ in $(seq "$runs"); do
        seconds="$(/usr/bin/time -f '%U %S' fluidsynth -q -ni -F "$work/fluid.wav" -r "$rate" \
            -o synth.cpu-cores=1 -o audio.file.type=wav -o audio.file.format=s16 \
            "$soundfont" "$1" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }')"
        best="$(awk -v a="$seconds" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')"
    done
    echo "$best"
}

startup="$(fluid_cpu "$work/empty.mid")"
total="$(fluid_cpu "$work/piano.mid")"
# 16-bit stereo after a 44-byte header.
fluid_audio="$(awk -v bytes="$(stat -c %s "$work/fluid.wav")" -v r="$rate" 'BEGIN { print (bytes - 44) / 4 / r }')"
fluid_factor="$(awk -v a="$fluid_audio" -v t="$total" -v s="$startup" 'BEGIN { printf "%.1f", a / (t - s) }')"
ours_one="$(ours 1)"
ours_ten="$(ours 10)"
ours_64="$(ours 1 64)"
ours_32="$(ours 1 32)"

echo "machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "fluidsynth $(fluidsynth --version 2>/dev/null | head -n 1 | awk '{ print $NF }'): ${fluid_audio} s of audio in ${total} s, ${startup} s of it start-up"
printf 'fluidsynth realtime_factor=%s\n' "$fluid_factor"
printf 'render_bench realtime_factor=%s (1 layer), %s (10 layers)\n' "$ours_one" "$ours_ten"
awk -v a="$ours_one" -v b="$fluid_factor" 'BEGIN { printf "ratio %.2f\n", a / b }'
# Small device blocks: what the per-slice work costs against blocks of 256.
awk -v a="$ours_64" -v b="$ours_32" -v c="$ours_one" \
    'BEGIN { printf "render_bench realtime_factor=%s (64 frames, %.0f %%), %s (32 frames, %.0f %%)\n", a, 100 * a / c, b, 100 * b / c }'
