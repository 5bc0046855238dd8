#!/usr/bin/env bash
# Installs missing packages, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
movaro_install_deps runtime

export CCACHE_BASEDIR="$PWD"
build=${MOVARO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_TESTS=OFF -DMOVARO_BENCH=OFF
cmake --build "$build"
exec "$build/bin/movaro-converter" "$@"
