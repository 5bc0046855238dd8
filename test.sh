#!/usr/bin/env bash
# Installs missing packages, builds everything with the sanitizers and runs
# every test; then builds the release configuration (optimised, no
# sanitizers, as run.sh makes it) and runs the every-profile conversion and
# the command-line tests against it, since some faults show only there, and
# builds and checks the Debian package from it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
movaro_install_deps test

# The formatting check (scripts/check-format.sh; `scripts/check-format.sh --fix`
# formats the tree). MOVARO_FORMAT_CHECK=0 skips it.
if [ "${MOVARO_FORMAT_CHECK:-1}" = 1 ]; then
    scripts/check-format.sh
fi

# Every include keeps the layer table of docs/ARCHITECTURE.md
# (scripts/check-layers.sh).
scripts/check-layers.sh

# Cache compiles across checkouts of the project (paths relative to it).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=${MOVARO_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARO_SANITIZE=ON -DMOVARO_TESTS=ON
cmake --build "$build"

# Functions stay short: 120 lines in the core, 150 in window code
# (scripts/check-function-size.sh, clang-tidy over the build's compile
# commands). MOVARO_FUNCTION_SIZE_CHECK=0 skips it.
if [ "${MOVARO_FUNCTION_SIZE_CHECK:-1}" = 1 ]; then
    scripts/check-function-size.sh "$build"
fi

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "$@"

release=${MOVARO_RELEASE_BUILD:-build-release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_SANITIZE=OFF -DMOVARO_TESTS=ON -DMOVARO_BENCH=OFF
cmake --build "$release" --target batch_catalog_tests batch_cli_tests movaro-cli movaro-converter Uninstall
ctest --test-dir "$release" --output-on-failure -j2 --timeout 600 -R '(CatalogConvert|CliTest)'
# The release programs are hardened (readelf: PIE, RELRO, BIND_NOW, stack
# protector, fortified calls, no run path into LibAV).
scripts/check-hardening.sh "$release"

# The Debian package of the release build: lintian, desktop-file-validate and
# appstreamcli on it, then movaro-cli from its extracted tree
# (scripts/check-package.sh).
scripts/check-package.sh "$release"

# A short run of every fuzz target (clang, build-fuzz): the saved inputs of
# faults found before, then a few seconds of new inputs each (the same random
# choices on every run; scripts/fuzz.sh alone searches further).
MOVARO_FUZZ_SEED=${MOVARO_FUZZ_SEED:-1} scripts/fuzz.sh "${MOVARO_FUZZ_SECONDS:-5}"

# ThreadSanitizer (scripts/run-tsan.sh: a build of its own and the engine and
# media tests, about 15 minutes on a busy machine) only when asked.
if [ "${MOVARO_TEST_TSAN:-0}" = 1 ]; then
    scripts/run-tsan.sh
fi
