#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test:
# a Release build, then the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the loader-thread, threaded-rendering
# (among them a device that stops and starts while instruments are
# replaced), instrument hand-over, quit-fade and JACK layer tests (servers of
# their own killed, stopped and hung) under ThreadSanitizer.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kzr_install_packages
kzr_ccache_env
jobs="$(kzr_jobs)"

echo "== Release: program, tests and benchmarks"
kzr_build build/release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$KZR_ROOT/build/release" --output-on-failure --timeout 600 -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: tests"
kzr_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZR_SANITIZE=address \
    -DKZR_BUILD_APP=OFF -DKZR_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$KZR_ROOT/scripts/lsan.supp" \
    ctest --test-dir "$KZR_ROOT/build/asan" --output-on-failure --timeout 900 -j "$jobs"

echo "== ThreadSanitizer: the instrument loader thread and rendering beside the message thread"
cmake -S "$KZR_ROOT" -B "$KZR_ROOT/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZR_SANITIZE=thread \
    -DKZR_BUILD_APP=OFF -DKZR_BUILD_BENCHMARKS=OFF
cmake --build "$KZR_ROOT/build/tsan" --parallel "$jobs" --target kzr_instruments_tests kzr_engine_tests kzr_shell_tests \
    kzr_held_stop
# The shell tests hold the quit's wait for silence rendered on a device thread.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$KZR_ROOT/scripts/tsan.supp" \
    ctest --test-dir "$KZR_ROOT/build/tsan" --output-on-failure --timeout 600 -R '^(InstrumentLoader|ThreadedRendering|InstrumentHandOver|QuitFade|own_jack_server$)'
