#!/usr/bin/env bash
# Runs the test suites named "...OnOwnJackServer" of the test programs given,
# which need JACK servers of their own (OwnJackServer.h), in namespaces and a
# /dev/shm of their own, as the end-to-end scripts run theirs: no other JACK
# user of the machine is seen, and whatever the tests leave running ends with
# the namespace. The tests start and kill their servers (jackd, dummy driver)
# themselves; the servers' output is shown on a failure. Each program must run
# at least one such test and skip none.
#
# Usage: own_jack_server.sh <test program>...
set -euo pipefail

[ "$#" -gt 0 ] || { echo "usage: own_jack_server.sh <test program>..."; exit 1; }
programs=()
for program; do programs+=("$(readlink -f "$program")"); done
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.sh"
e2e_isolate "$0" "$@" || { echo "FAIL: no namespace of our own (unshare refused)"; exit 1; }
e2e_require jackd
per_program=480 # seconds for one program's suites (a server stopped mid-activation may take 5 s to end)
e2e_begin own-jack $((60 + per_program * $#))
e2e_diagnostics() { for f in "$work"/servers/*.out; do [ -f "$f" ] && { echo "--- $f"; tail -n 10 "$f"; }; done; }
mkdir -p "$work/servers"
for program in "${programs[@]}"; do
    name="$(basename "$program")"
    status=0
    KZR_OWN_JACK_SERVER="$work/servers" run_step "run the OnOwnJackServer tests of $name" "$per_program" "$program" \
        --gtest_filter='*OnOwnJackServer.*' > "$work/$name.out" 2>&1 || status=$?
    grep -v '^ALSA lib' "$work/$name.out" | tail -n 40
    [ "$status" -eq 0 ] || fail "the OnOwnJackServer tests of $name failed (status $status)"
    grep -q '^\[  PASSED  \] [1-9]' "$work/$name.out" && ! grep -q 'SKIPPED \]' "$work/$name.out" ||
        fail "$name ran no OnOwnJackServer test, or skipped one"
done
echo PASS
