#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UBSan) in build-fuzz, makes their starting inputs (scripts/fuzz-seeds.sh)
# and runs each target for SECONDS (default 60). Inputs of fuzz/regressions/
# (faults found before) are run first. New inputs are kept in
# build-fuzz/corpus/<target>; a crash, hang or memory blow-up leaves its input
# in build-fuzz/artifacts and makes the script fail.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=${MOVARO_FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_catalog fuzz_ini fuzz_ext_options fuzz_update_list fuzz_update_signature fuzz_uninstall_list fuzz_clip_time fuzz_media)
fi

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOVARO_FUZZ=ON -DMOVARO_TESTS=OFF -DMOVARO_BENCH=OFF > "$build/configure.log" ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2 --target "${targets[@]}"

seeds="$build/seeds"
if [ ! -f "$seeds/.made" ] || [ scripts/fuzz-seeds.sh -nt "$seeds/.made" ]; then
    rm -rf "$seeds"
    scripts/fuzz-seeds.sh "$seeds" > /dev/null
    touch "$seeds/.made"
fi

export QT_QPA_PLATFORM=offscreen
# Leaks are not looked for: the libraries keep caches for the process's life.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# MOVARO_FUZZ_SEED fixes the fuzzer's random choices (0: a new one each run).
seed=${MOVARO_FUZZ_SEED:-0}
failed=()
mkdir -p "$build/artifacts"
# The targets' scratch files go into a folder of the run's own, removed at the end.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus" "$seeds/$target"
    dirs=("$corpus" "$seeds/$target")
    if [ -d "fuzz/regressions/$target" ]; then dirs+=("fuzz/regressions/$target"); fi
    # Media inputs are larger and slower: a bigger input and a longer deadline.
    maxlen=4096
    timeout=10
    case $target in
        fuzz_catalog) maxlen=8192 ;;
        fuzz_media) maxlen=20000 timeout=30 ;;
    esac
    echo "== $target: $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2560 -seed="$seed" \
        -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "${dirs[@]}" > "$build/$target.log" 2>&1; then
        tail -n 60 "$build/$target.log"
        failed+=("$target")
    else
        grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/$target.log" || true
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failures in ${failed[*]} (inputs in $build/artifacts)"
    exit 1
fi
echo "fuzz: ${#targets[@]} targets ran $seconds s each without a fault"
