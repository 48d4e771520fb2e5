#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kzr_install_packages
kzr_ccache_env
kzr_build build/release -DCMAKE_BUILD_TYPE=Release -DKZR_BUILD_TESTS=OFF -DKZR_BUILD_BENCHMARKS=OFF

exec "$KZR_ROOT/build/release/korvala-player" "$@"
