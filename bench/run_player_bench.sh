#!/usr/bin/env bash
# Plays a generated 1080p25 file with a timing pattern (a running picture
# counter and a beep every second) through the player component and through
# ffplay, both into a 640x360 window on an offscreen display with SDL's dummy
# sound output, and compares the CPU time each used. The player's own run also
# reports how far each presented picture was from the audio clock.
#
#   bench/run_player_bench.sh            # 60 s file
#   MOVARO_BENCH_SECONDS=600 bench/run_player_bench.sh   # the 10-minute drift run
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MOVARO_BENCH_BUILD:-build-bench}
seconds=${MOVARO_BENCH_SECONDS:-60}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_SANITIZE=OFF -DMOVARO_TESTS=OFF >/dev/null
cmake --build "$build" --target player_bench -j2 >/dev/null

media=$(mktemp -d /tmp/movaro-bench-XXXXXX)
trap 'rm -rf "$media"' EXIT
file="$media/pattern1080p25.mp4"
echo "Generating a ${seconds} s 1080p25 file ..."
ffmpeg -nostdin -y -hide_banner -loglevel error \
    -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=1000:beep_factor=4:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -b:a 128k -ac 2 -shortest "$file"

export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen

echo "Player component:"
"$build/bin/player_bench" "$file" 640 360 | tee "$media/ours.txt"
ours=$(sed -n 's/^cpu_seconds=//p' "$media/ours.txt")

echo "ffplay:"
# SDL's dummy video driver gives ffplay a window and its software renderer.
# The CPU time of the child comes from the kernel's accounting.
read -r theirs theirs_wall < <(SDL_VIDEODRIVER=${MOVARO_FFPLAY_VIDEODRIVER:-dummy} python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.2f %.2f" % (usage.ru_utime + usage.ru_stime, time.monotonic() - start))
' ffplay -hide_banner -loglevel error -nostats -autoexit -x 640 -y 360 "$file")
printf "cpu_seconds=%s\nwall_seconds=%s\n" "$theirs" "$theirs_wall"
awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "cpu_ratio_player_to_ffplay=%.2f\n", o / t }'
