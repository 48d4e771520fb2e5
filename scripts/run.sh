#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kzr_install_packages
kzr_ccache_env
cmake -S "$KZR_ROOT" -B "$KZR_ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$KZR_ROOT/build/release" --parallel "$(kzr_jobs)" --target korvala_player

exec "$KZR_ROOT/build/release/korvala-player" "$@"
