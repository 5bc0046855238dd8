#!/usr/bin/env bash
# Builds the engine with ThreadSanitizer in its own folder and runs the engine,
# encoder, decoder, player and snapshot tests under it. Slow, so ./test.sh
# runs it only with MOVARO_TEST_TSAN=1; run it after changing anything that
# threads share. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=${MOVARO_TSAN_BUILD:-build-tsan}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARO_TSAN=ON -DMOVARO_TESTS=ON -DMOVARO_BENCH=OFF
tests=(engine_core_tests engine_options_tests engine_transcode_tests engine_converter_tests engine_encoder_tests
  media_decoder_tests media_player_tests media_snapshot_tests)
cmake --build "$build" -j2 --target "${tests[@]}"

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# The library calls the suppressions name must stay loaded to the end: the tool
# stops when such a library is unloaded, and the engine unloads them. Preloaded
# (after the tool's own runtime, which must come first), they never are.
preload=$(ldd "$build/tests/engine_core_tests" | awk '/libtsan/ {print $3}')
for lib in avutil swresample swscale avcodec avformat avfilter avdevice postproc SDL2-2.0; do
    path=$(ldconfig -p | awk -v l="lib$lib.so." 'index($1, l) == 1 && !p {p = $NF} END {print p}')
    if [ -n "$path" ]; then preload="$preload $path"; fi
done
export LD_PRELOAD="$preload"
# The ffmpeg tools the tests run to make and check media are not ours: they
# run without the preloaded tool.
shims="$build/tsan-shims"
mkdir -p "$shims"
for tool in ffmpeg ffprobe; do
    real=$(command -v "$tool")
    printf '#!/bin/sh\nunset LD_PRELOAD\nexec %s "$@"\n' "$real" > "$shims/$tool"
    chmod +x "$shims/$tool"
done
export PATH="$shims:$PATH"
# Any report fails the test that caused it.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:exitcode=66:second_deadlock_stack=1"
# The loader tests that bind copies of the libraries from a folder of their
# own are left out: the suppressions would name two copies of each library,
# which the tool refuses. The preload's thread is covered by the loader test
# that preloads the system's libraries.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 -L '^(engine|media)$' \
  -E 'FFLoader.(LibraryFolderIsSearchedFirst|APreloadFromTheFolder)' "$@"
