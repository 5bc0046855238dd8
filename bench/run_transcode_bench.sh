#!/bin/bash
# Converts one generated 1080p clip with a task of the program's transcoder
# and with the ffmpeg tool at identical settings, and prints the wall-time
# ratio (task / tool). Goal: 1.05 or less. Run it on a quiet machine; the
# CPU-time ratio (user + system) is printed too, as it is less disturbed by
# other load on a shared machine.
#
#   bench/run_transcode_bench.sh [rounds]
set -eu
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
BUILD=${BUILD_DIR:-build-bench}
WORK=${BENCH_WORK:-/tmp/movaro-bench}
mkdir -p "$WORK"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_TESTS=OFF -DMOVARO_SANITIZE=OFF >/dev/null
ninja -C "$BUILD" -j2 transcode_bench >/dev/null
BENCH="$BUILD/bin/transcode_bench"

CLIP="$WORK/clip1080.mp4"
if [ ! -f "$CLIP" ]; then
  ffmpeg -nostdin -y -loglevel error \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 192k -ac 2 "$CLIP"
fi

# The same work on both sides: H.264/AAC 1080p in, MPEG-4 720p at 4 Mbit/s
# and MP3 128 kbit/s 44.1 kHz stereo out, codec threads automatic.
run_tool() {
  ffmpeg -nostdin -y -loglevel error -threads 0 -i "$CLIP" \
    -c:v mpeg4 -b:v 4000k -s 1280x720 -threads 0 \
    -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 "$WORK/tool.avi"
}
run_task() {
  "$BENCH" threads=0 -i "$CLIP" \
    vcodec=mpeg4 b=4000000 s=1280x720 threads=0 \
    acodec=libmp3lame ab=128000 ar=44100 ac=2 "$WORK/task.avi" >/dev/null
}
# Prints "wall cpu" seconds of one run.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1, $2 + $3 }'
}

best_tool="" best_task="" cpu_tool="" cpu_task=""
smaller() { awk "BEGIN { print ($1 < $2) }"; }
i=0
while [ "$i" -lt "$ROUNDS" ]; do
  read -r tool tool_cpu < <(measure run_tool)
  read -r task task_cpu < <(measure run_task)
  printf 'round %d: tool %.3f s (cpu %.3f s), task %.3f s (cpu %.3f s)\n' "$((i + 1))" "$tool" "$tool_cpu" "$task" "$task_cpu"
  if [ -z "$best_tool" ] || [ "$(smaller "$tool" "$best_tool")" = 1 ]; then best_tool=$tool; fi
  if [ -z "$best_task" ] || [ "$(smaller "$task" "$best_task")" = 1 ]; then best_task=$task; fi
  if [ -z "$cpu_tool" ] || [ "$(smaller "$tool_cpu" "$cpu_tool")" = 1 ]; then cpu_tool=$tool_cpu; fi
  if [ -z "$cpu_task" ] || [ "$(smaller "$task_cpu" "$cpu_task")" = 1 ]; then cpu_task=$task_cpu; fi
  i=$((i + 1))
done

for f in tool task; do
  printf '%s output: %s, %s frames, %s s\n' "$f" \
    "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$WORK/$f.avi" | tr '\n' ' ')" \
    "$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$WORK/$f.avi")" \
    "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$WORK/$f.avi")"
done
printf 'best wall: tool %.3f s, task %.3f s, ratio task/tool %.3f (goal <= 1.05)\n' \
  "$best_tool" "$best_task" "$(awk "BEGIN { print $best_task / $best_tool }")"
printf 'best cpu:  tool %.3f s, task %.3f s, ratio task/tool %.3f\n' \
  "$cpu_tool" "$cpu_task" "$(awk "BEGIN { print $cpu_task / $cpu_tool }")"
