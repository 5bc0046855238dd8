#!/usr/bin/env bash
# Installs missing packages, builds everything with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
movaro_install_deps test

# Cache compiles across checkouts of the project (paths relative to it).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=${MOVARO_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARO_SANITIZE=ON -DMOVARO_TESTS=ON
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "$@"
