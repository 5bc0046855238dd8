#!/usr/bin/env bash
# Generates 200 small media files, then times opening and describing each one
# with the decoder component against ffprobe on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MOVARO_BENCH_BUILD:-build-bench}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_SANITIZE=OFF -DMOVARO_TESTS=OFF >/dev/null
cmake --build "$build" --target decoder_bench -j2 >/dev/null

media=$(mktemp -d /tmp/movaro-bench-XXXXXX)
trap 'rm -rf "$media"' EXIT
count=${MOVARO_BENCH_FILES:-200}
echo "Generating $count files in $media ..."
for i in $(seq 1 "$count"); do
    d=$(printf '1.%02d' $((i % 100)))
    f=$(( 200 + i * 7 % 400 ))
    case $((i % 4)) in
    0) args=(-f lavfi -i "testsrc=size=160x120:rate=25:duration=$d" -f lavfi -i "sine=frequency=$f:duration=$d"
             -c:v libx264 -preset ultrafast -c:a aac -shortest "$media/clip$i.mp4") ;;
    1) args=(-f lavfi -i "sine=frequency=$f:duration=$d" -c:a libmp3lame -b:a 64k -metadata "title=Tone $i"
             "$media/tone$i.mp3") ;;
    2) args=(-f lavfi -i "testsrc=size=128x96:rate=25:duration=$d" -f lavfi -i "sine=frequency=$f:duration=$d"
             -c:v mpeg4 -c:a mp2 -metadata "title=Clip $i" -metadata:s:a:0 language=eng "$media/clip$i.mkv") ;;
    3) args=(-f lavfi -i "testsrc=size=96x64:rate=25:duration=$d" -c:v mpeg2video "$media/clip$i.ts") ;;
    esac
    ffmpeg -nostdin -y -hide_banner -loglevel error "${args[@]}"
done
"$build/bin/decoder_bench" "$media" "${MOVARO_BENCH_PASSES:-3}"
