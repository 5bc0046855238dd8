#!/bin/bash
# Frame effects: the time of each effect on a 1080p BGR frame (one thread),
# then the wall-time ratio of a 1080p conversion with brightness + contrast +
# saturation on the whole frame against the same conversion without effects,
# for an MPEG-4 and a libx264 (medium) output, both through movaro-cli. The
# ffmpeg tool's own eq filter on the same work is printed for comparison.
# Goals: brightness <= 3 ms; ratio <= 1.35 (MPEG-4), <= 1.10 (libx264).
#
#   bench/run_effects_bench.sh [rounds]
set -eu
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
BUILD=${BUILD_DIR:-build-bench}
WORK=${BENCH_WORK:-/tmp/movaro-bench}
mkdir -p "$WORK"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_TESTS=OFF -DMOVARO_SANITIZE=OFF >/dev/null
ninja -C "$BUILD" -j2 effects_bench movaro-cli movaro_oldfilm_dat movaro_format_dat >/dev/null
BIN="$BUILD/bin"

"$BIN/effects_bench" "$BIN/data/oldfilm.dat"
echo

CLIP="$WORK/clip1080.mp4"
if [ ! -f "$CLIP" ]; then
  ffmpeg -nostdin -y -loglevel error \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 192k -ac 2 "$CLIP"
fi

EFFECTS="--effect brightness=20 --effect contrast=20 --effect saturation=40"
# "MP4 Video - MPEG-4" at the source's size and rate; "MP4 Video - H.264 (same
# size as source)" is libx264 with its medium preset.
run_cli() { # profile, extra options...
  local profile=$1
  shift
  rm -rf "$WORK/out"
  mkdir -p "$WORK/out"
  "$BIN/movaro-cli" convert -o "$WORK/out" -p "$profile" "$@" "$CLIP" >/dev/null 2>&1
}
MPEG4="MP4 Video - MPEG-4"
MPEG4_OPTS="--size 1920x1080 --fps 25 --vbitrate 8000"
X264="MP4 Video - H.264 (same size as source)"

measure() { # prints wall seconds
  local TIMEFORMAT='%R'
  { time "$@" >/dev/null 2>&1; } 2>&1
}
best() { # command...: the best wall time of the rounds
  local b="" t i=0
  while [ "$i" -lt "$ROUNDS" ]; do
    t=$(measure "$@")
    if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
    i=$((i + 1))
  done
  echo "$b"
}

report() { # name, plain, with effects, goal
  printf '%-8s without %.3f s, with effects %.3f s, ratio %.3f (goal <= %s)\n' \
    "$1" "$2" "$3" "$(awk "BEGIN { print $3 / $2 }")" "$4"
}
plain=$(best run_cli "$MPEG4" $MPEG4_OPTS)
with=$(best run_cli "$MPEG4" $MPEG4_OPTS $EFFECTS)
report "MPEG-4" "$plain" "$with" 1.35
plain=$(best run_cli "$X264")
with=$(best run_cli "$X264" $EFFECTS)
report "libx264" "$plain" "$with" 1.10

# For comparison: the ffmpeg tool with and without its eq filter (MPEG-4).
tool() {
  ffmpeg -nostdin -y -loglevel error -i "$CLIP" -c:v mpeg4 -b:v 8000k -c:a aac -b:a 128k -ar 44100 "$@" "$WORK/tool.mp4"
}
plain=$(best tool)
with=$(best tool -vf eq=brightness=0.08:contrast=1.2:saturation=1.15)
report "ffmpeg" "$plain" "$with" "-"
