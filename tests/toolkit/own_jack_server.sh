#!/usr/bin/env bash
# Runs the toolkit tests that need a JACK server of their own (JackServerEnd.*)
# in namespaces and a /dev/shm of their own, as the end-to-end scripts run
# theirs: no other JACK user of the machine is seen, and whatever the tests
# leave running ends with the namespace. The tests start and kill their
# servers (jackd, dummy driver) themselves; their output is kept in the
# script's folder and shown on a failure.
#
# Usage: own_jack_server.sh <path to kzr_toolkit_tests>
set -euo pipefail

tests="$(readlink -f "${1:?usage: own_jack_server.sh <kzr_toolkit_tests>}")"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.sh"
e2e_isolate "$0" "$@" || { echo "FAIL: no namespace of our own (unshare refused)"; exit 1; }
e2e_require jackd
e2e_begin toolkit-jack 240
e2e_diagnostics() { for f in "$work"/servers/*.out; do [ -f "$f" ] && { echo "--- $f"; tail -n 10 "$f"; }; done; }
mkdir -p "$work/servers"
status=0
KZR_OWN_JACK_SERVER="$work/servers" run_step "run the JackServerEnd tests" 200 "$tests" \
    --gtest_filter='JackServerEnd.*' > "$work/tests.out" 2>&1 || status=$?
grep -v '^ALSA lib' "$work/tests.out" | tail -n 40
[ "$status" -eq 0 ] || fail "the JackServerEnd tests failed (status $status)"
grep -q '^\[  PASSED  \] 2 tests' "$work/tests.out" && ! grep -q 'SKIPPED \]' "$work/tests.out" ||
    fail "the JackServerEnd tests did not all run"
echo PASS
