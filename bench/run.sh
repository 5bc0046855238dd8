#!/usr/bin/env bash
# The benchmark suite: generates its media, runs every benchmark of the
# project side by side with the ffmpeg tools doing the same work, and prints
# one table of ratios (program / tool; below 1 is better for the program).
#
# Each row runs its two sides alternately (A, B, A, B, ...) for PAIRS pairs
# and takes the median of wall time, user+sys CPU time and peak memory of
# each side. Before timing, one run of each side is checked to do the same
# work: the output streams' parameters and, for x264, the encoder settings
# string written into the stream.
#
#   bench/run.sh                       # 5 pairs a row
#   MOVARO_BENCH_PAIRS=7 bench/run.sh
#   MOVARO_BENCH_ONLY="1 2" bench/run.sh   # some rows only (1..12)
#   MOVARO_BENCH_CPUS=0,1 bench/run.sh     # both sides on these cores only
#
# Rows: (1) 1080p H.264/AAC -> 720p Xvid/MP3 AVI, profile 47, through
# movaro-cli, and the engine with its video encoder thread against encoding
# on the task's thread; (2) 1080p -> 640x480 libx264 medium MP4, profile 1; (3) the
# cost of brightness + contrast + saturation on the whole frame (program with
# effects / program without) for MPEG-4 1080p and for (2), with the tool's eq
# filter beside it; (4) stream copy, and the decoder component reading every frame;
# (5) probe + describe 200 mixed files; (6) peak memory of (2); (7) a batch of
# 20 short files as one run with one task at a time and with two; (8) the
# player playing a 1080p25 file against ffplay (CPU); (9) the work of (1) and
# (2) counted in instructions (valgrind), which no other load on the machine
# changes; (10) profile 41 against the encoder alone on the same scaled
# pictures and against the stages' CPU limit, with a time line of its
# stages; (11) the HEVC and AV1 profiles against the tool and against
# their encoders alone; (12) the window at scale: 10,000 small files added
# with Add Folder against probing them in-process on all cores, the event
# loop's longest gap while adding, scrolling, selecting and during a short
# run, the memory per job and the start-up (splash shown, main window
# ready), each against its goal. The effect loops' own times (1080p frame,
# one thread) are printed
# under the table.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${MOVARO_BENCH_CPUS:-}" ] && [ -z "${MOVARO_BENCH_PINNED:-}" ]; then
    # The codec libraries size their thread pools by the cores they may use.
    exec env MOVARO_BENCH_PINNED=1 taskset -c "$MOVARO_BENCH_CPUS" bash "$0" "$@"
fi
root=$PWD
pairs=${MOVARO_BENCH_PAIRS:-5}
only=${MOVARO_BENCH_ONLY:-1 2 3 4 5 6 7 8 9 10 11 12}
window_files=${MOVARO_BENCH_WINDOW_FILES:-10000}
build=${MOVARO_BENCH_BUILD:-build-bench}
work=${MOVARO_BENCH_WORK:-/tmp/movaro-bench-suite}
player_seconds=${MOVARO_BENCH_PLAYER_SECONDS:-10}
want() { [[ " $only " == *" $1 "* ]]; }

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
echo "Building (Release) in $build ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_SANITIZE=OFF -DMOVARO_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target movaro-cli effects_bench decoder_bench transcode_bench batch_bench \
    movaro_format_dat movaro_oldfilm_dat >/dev/null
if want 8; then cmake --build "$build" -j2 --target player_bench >/dev/null; fi
if want 12; then cmake --build "$build" -j2 --target window_bench movaro-converter >/dev/null; fi
bin="$root/$build/bin"
cli="$bin/movaro-cli"

# ----- media ---------------------------------------------------------------------------------

mkdir -p "$work"
ff() { ffmpeg -nostdin -y -hide_banner -loglevel error "$@"; }
clip="$work/clip1080.mp4"
if [ ! -f "$clip" ]; then
    echo "Generating a 10 s 1080p25 H.264/AAC file ..."
    ff -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 192k -ac 2 "$clip"
fi
long="$work/clip1080_60s.mp4" # for the stream copy, so that it is not all start-up
if [ ! -f "$long" ]; then
    echo "Generating a 60 s 1080p25 H.264/AAC file ..."
    ff -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 192k -ac 2 "$long"
fi
probe_dir="$work/probe"
if [ ! -f "$probe_dir/.done" ]; then
    echo "Generating 200 small mixed files ..."
    rm -rf "$probe_dir" && mkdir -p "$probe_dir"
    for i in $(seq 1 200); do
        d=$(printf '1.%02d' $((i % 100)))
        f=$((200 + i * 7 % 400))
        case $((i % 4)) in
        0) ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=$d" -f lavfi -i "sine=frequency=$f:duration=$d" \
               -c:v libx264 -preset ultrafast -c:a aac -shortest "$probe_dir/clip$i.mp4" ;;
        1) ff -f lavfi -i "sine=frequency=$f:duration=$d" -c:a libmp3lame -b:a 64k -metadata "title=Tone $i" \
               "$probe_dir/tone$i.mp3" ;;
        2) ff -f lavfi -i "testsrc=size=128x96:rate=25:duration=$d" -f lavfi -i "sine=frequency=$f:duration=$d" \
               -c:v mpeg4 -c:a mp2 -metadata "title=Clip $i" "$probe_dir/clip$i.mkv" ;;
        3) ff -f lavfi -i "testsrc=size=96x64:rate=25:duration=$d" -c:v mpeg2video "$probe_dir/clip$i.ts" ;;
        esac
    done
    touch "$probe_dir/.done"
fi
batch_dir="$work/batch"
if [ ! -f "$batch_dir/.done" ]; then
    echo "Generating 20 short files ..."
    rm -rf "$batch_dir" && mkdir -p "$batch_dir"
    for i in $(seq -w 1 20); do
        ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):duration=2" \
            -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$batch_dir/short$i.mp4"
    done
    touch "$batch_dir/.done"
fi
batch_files=("$batch_dir"/short*.mp4)
probe_files=("$probe_dir"/*)

# ----- measuring -----------------------------------------------------------------------------

out="$work/out"
tmp="$work/tmp"
mkdir -p "$tmp"
fresh() { rm -rf "$out" && mkdir -p "$out"; }
# Runs one of the side functions below in a shell of its own (both sides pay
# the same small wrapper); prints "wall cpu peak_kb", the peak being that of
# the largest process of the run.
measure() {
    fresh
    /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" bash -c "source '$tmp/defs.sh'; $1" >/dev/null 2>"$tmp/stderr" || {
        echo "FAILED: $*" >&2
        tail -5 "$tmp/stderr" >&2
        return 1
    }
    awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$tmp/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

table="$work/table.txt"
: >"$table"
row() { # label, then the A and B commands as two function names
    local label=$1 a=$2 b=$3 i
    { declare -p cli clip long out bin effects mpeg4 x264 xvid batch_files probe_files play raw x264_41 raw1080 sound160 x265_20 svtav1_26 2>/dev/null || true; declare -f; } >"$tmp/defs.sh"
    : >"$tmp/a"
    : >"$tmp/b"
    for ((i = 0; i < pairs; i++)); do
        measure "$a" >>"$tmp/a"
        measure "$b" >>"$tmp/b"
    done
    local aw ac am bw bc bm
    aw=$(cut -d' ' -f1 "$tmp/a" | median) ac=$(cut -d' ' -f2 "$tmp/a" | median) am=$(cut -d' ' -f3 "$tmp/a" | median)
    bw=$(cut -d' ' -f1 "$tmp/b" | median) bc=$(cut -d' ' -f2 "$tmp/b" | median) bm=$(cut -d' ' -f3 "$tmp/b" | median)
    awk -v l="$label" -v aw="$aw" -v ac="$ac" -v am="$am" -v bw="$bw" -v bc="$bc" -v bm="$bm" 'BEGIN {
        printf "%-46s %7.2f %7.2f %6.3f | %7.2f %7.2f %6.3f | %6.0f %6.0f %6.3f\n",
            l, aw, bw, aw / bw, ac, bc, ac / bc, am / 1024, bm / 1024, am / bm }' | tee -a "$table"
}
note() { echo "$*" | tee -a "$table"; }

# Stream parameters that must agree between the two sides' outputs, with
# the number of packets each stream holds (the pictures and sound frames
# really encoded).
params() {
    ffprobe -v error -count_packets -show_entries \
        stream=codec_type,codec_name,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,sample_rate,channels,nb_read_packets \
        -of compact=p=0 "$1"
}
# The settings string x264 and x265 write into their streams.
encoder_settings() { strings -n 20 "$1" | grep -m1 -o 'options: .*' || true; }
check_same() { # label, output A, output B
    local pa pb
    pa=$(params "$2") pb=$(params "$3")
    if [ "$pa" != "$pb" ]; then
        note "  ($1) streams DIFFER:"
        diff <(echo "$pa") <(echo "$pb") | sed 's/^/    /' | tee -a "$table" || true
    fi
    local xa xb
    xa=$(encoder_settings "$2") xb=$(encoder_settings "$3")
    if [ "$xa" != "$xb" ]; then
        note "  ($1) encoder settings DIFFER:"
        diff <(echo "$xa" | tr ' ' '\n') <(echo "$xb" | tr ' ' '\n') | sed 's/^/    /' | tee -a "$table" || true
    elif [ -n "$xa" ]; then
        note "  ($1) same stream parameters and encoder settings string"
    else
        note "  ($1) same stream parameters"
    fi
}
# Runs a side once and keeps its single output as $tmp/NAME.EXT.
keep_output() { # name, function
    fresh
    "$2" >/dev/null 2>&1
    local f
    f=$(find "$out" -type f | head -1)
    cp "$f" "$tmp/$1.${f##*.}"
    echo "$tmp/$1.${f##*.}"
}

# ----- the rows ------------------------------------------------------------------------------

printf '\nMachine: %s, %s cores; load average at start: %s\n' \
    "$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$table"
printf '%d pairs a row, medians. Ratio = A / B.\n\n' "$pairs" | tee -a "$table"
printf '%-46s %7s %7s %6s | %7s %7s %6s | %6s %6s %6s\n' "row (A vs B)" "wall A" "wall B" "ratio" \
    "cpu A" "cpu B" "ratio" "MB A" "MB B" "ratio" | tee -a "$table"

# (1) Profile 47: Xvid 1280x720 at 29.97 fps, 5000 kbit/s, MP3 192 kbit/s 48 kHz stereo.
# The program writes AVI at a constant rate (the 25 fps source's pictures
# repeated up to 29.97 fps, 300 pictures encoded); left to itself the tool
# writes AVI at a variable rate (250 pictures, gaps as empty chunks), so it
# is told to keep the rate constant too: the same pictures are encoded.
p47() { "$cli" convert -o "$out" -p 47 "$clip"; }
tool47() {
    ff -i "$clip" -vf scale=1280:720,pad=1280:720:0:0:black -r 29.97 -fps_mode cfr -aspect 16:9 -pix_fmt yuv420p \
        -c:v libxvid -b:v 5000k -c:a libmp3lame -b:a 192k -ar 48000 -ac 2 -sn "$out/tool.avi"
}
# The same conversion through the engine alone, with the video encoder on a
# thread of its own (the default) and on the task's thread.
xvid=(vcodec=libxvid b=5000000 s=1280x720 r=29.97 aspect=16:9 vf=scale=1280:720,pad=1280:720:0:0:black
    pix_fmt=yuv420p deinterlace=auto acodec=libmp3lame ab=192000 ar=48000 ac=2 sn=)
threaded() { "$bin/transcode_bench" -i "$clip" "${xvid[@]}" "$out/engine.avi"; }
inline() { "$bin/transcode_bench" --inline-encoder -i "$clip" "${xvid[@]}" "$out/engine.avi"; }
if want 1; then
    check_same 1 "$(keep_output p47 p47)" "$(keep_output tool47 tool47)"
    row "(1) 1080p -> 720p Xvid/MP3 AVI (profile 47)" p47 tool47
    row "(1) encoder thread vs encoding inline" threaded inline
fi

# (2) Profile 1: libx264 (medium) 640x480 at 29.97 fps, 1500 kbit/s, AAC 128 kbit/s 44.1 kHz.
# The program's x264 preset is medium with the classic quantiser limits and
# I/P factor, so the tool gets those three too (the settings strings agree).
p1() { "$cli" convert -o "$out" -p 1 "$clip"; }
tool1() {
    ff -i "$clip" -vf scale=640:360,pad=640:480:0:60:black -r 29.97 -aspect 4:3 -pix_fmt yuv420p \
        -c:v libx264 -preset medium -qmin 10 -qmax 51 -i_qfactor 0.71 -b:v 1500k -c:a aac -b:a 128k -ar 44100 -ac 2 -sn "$out/tool.mp4"
}
if want 2 || want 6; then
    check_same 2 "$(keep_output p1 p1)" "$(keep_output tool1 tool1)"
    row "(2,6) 1080p -> 640x480 x264 medium (profile 1)" p1 tool1
fi

# (3) Effects on the whole frame against the same conversion without them:
# MPEG-4 at the source's 1080p (the effects on every full-size picture) and
# row (2)'s libx264 conversion (the effects on its 640x480 pictures).
effects=(--effect brightness=20 --effect contrast=20 --effect saturation=40)
mpeg4=(-p "MP4 Video - MPEG-4" --size 1920x1080 --fps 25 --vbitrate 8000)
x264=(-p 1) # row (2)'s conversion
m4fx() { "$cli" convert -o "$out" "${mpeg4[@]}" "${effects[@]}" "$clip"; }
m4plain() { "$cli" convert -o "$out" "${mpeg4[@]}" "$clip"; }
xfx() { "$cli" convert -o "$out" "${x264[@]}" "${effects[@]}" "$clip"; }
xplain() { "$cli" convert -o "$out" "${x264[@]}" "$clip"; }
m4tool() { ff -i "$clip" -c:v mpeg4 -b:v 8000k -c:a aac -b:a 128k -ar 44100 "$@" "$out/tool.mp4"; }
m4toolfx() { m4tool -vf eq=brightness=0.08:contrast=1.2:saturation=1.15; }
if want 3; then
    row "(3) MPEG-4 1080p: effects vs none (<= 1.35)" m4fx m4plain
    row "(3) x264 profile 1: effects vs none (<= 1.10)" xfx xplain
    row "    the tool: MPEG-4 with eq vs none" m4toolfx m4tool
fi

# (4) Stream copy through the engine, and the decoder component reading every frame.
copy() { "$bin/transcode_bench" -i "$long" vcodec=copy acodec=copy "$out/copy.mp4"; }
toolcopy() { ff -i "$long" -c copy "$out/tool.mp4"; }
frames() { "$bin/decoder_bench" --frames "$clip"; }
toolframes() { ff -i "$clip" -map 0:v -f null -; }
if want 4; then
    check_same 4 "$(keep_output copy copy)" "$(keep_output toolcopy toolcopy)"
    row "(4) stream copy, 60 s 1080p (<= 1.05)" copy toolcopy
    row "(4) decoder: every frame vs ffmpeg -f null" frames toolframes
fi

# (5) Probe and describe 200 files: one program run against ffprobe per file.
info() { "$cli" info "${probe_files[@]}"; }
toolinfo() { for f in "${probe_files[@]}"; do ffprobe -hide_banner "$f" || true; done; }
if want 5; then row "(5) probe + describe 200 files" info toolinfo; fi

# (7) 20 short files: one run of the encoder against the tool once per file,
# then two tasks at a time against one.
batch1() { "$bin/batch_bench" 1 "$out" "${batch_files[@]}"; }
batch2() { "$bin/batch_bench" 2 "$out" "${batch_files[@]}"; }
toolbatch() {
    for f in "${batch_files[@]}"; do
        local name
        name=$(basename "$f" .mp4)
        ff -i "$f" -c:v mpeg4 -b:v 1000k -c:a libmp3lame -b:a 128k "$out/$name.avi"
    done
}
if want 7; then
    row "(7) 20 short files, StartTask(1) vs tool x20" batch1 toolbatch
    row "(7) 20 short files, StartTask(2) vs (1)" batch2 batch1
fi

# (8) The player against ffplay: the same file into a 640x360 window on an
# offscreen display, SDL's dummy sound output (CPU is the measure).
play="$work/pattern1080p25_${player_seconds}s.mp4"
player() { SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen "$bin/player_bench" "$play" 640 360; }
toolplayer() {
    SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy ffplay -hide_banner -loglevel error -nostats -autoexit \
        -x 640 -y 360 "$play"
}
if want 8; then
    [ -f "$play" ] || ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$player_seconds" \
        -f lavfi -i "sine=frequency=1000:beep_factor=4:sample_rate=48000:duration=$player_seconds" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -b:a 128k -ac 2 -shortest "$play"
    row "(8) player vs ffplay, ${player_seconds} s 1080p25" player toolplayer
fi

# (9) Instructions for the same work, counted by valgrind's callgrind: 2 s of
# the clip at its own 25 fps, so that both sides encode the same pictures (the
# video bitstreams are checked to be identical), each side on one core.
# Times swing with whatever else the machine runs; these counts do not.
short="$work/clip1080_2s.mp4"
video_md5() { ffmpeg -v error -i "$1" -map 0:v -c copy -f md5 - 2>/dev/null; }
# The cores this script may run on, one a line ("0-2,5" -> 0 1 2 5).
allowed_cpus() {
    sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' '\n' |
        awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }'
}
if want 9 && command -v valgrind >/dev/null; then
    [ -f "$short" ] || ff -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 8M -c:a aac -b:a 192k -ac 2 "$short"
    note "  (9) instructions (valgrind), 2 s at 25 fps; ratio = A / B"
    for which in 47 1; do
        rm -rf "$out" && mkdir -p "$out"
        if [ "$which" = 47 ]; then
            tool_args=(-vf scale=1280:720,pad=1280:720:0:0:black -r 25 -aspect 16:9 -pix_fmt yuv420p -c:v libxvid
                -b:v 5000k -c:a libmp3lame -b:a 192k -ar 48000 -ac 2 -sn "$out/tool.avi")
            label="(9) Xvid/MP3 AVI (profile 47)"
        else
            tool_args=(-vf scale=640:360,pad=640:480:0:60:black -r 25 -aspect 4:3 -pix_fmt yuv420p -c:v libx264
                -preset medium -qmin 10 -qmax 51 -i_qfactor 0.71 -b:v 1500k -c:a aac -b:a 128k -ar 44100 -ac 2 -sn
                "$out/tool.mp4")
            label="(9) x264 medium MP4 (profile 1)"
        fi
        # Both sides at once, each held to one core: the codecs size their
        # threads by it, the same for both.
        ia_file="$tmp/count_a" ib_file="$tmp/count_b"
        mapfile -t cores < <(allowed_cpus)
        taskset -c "${cores[0]}" bash -c 'valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n "s/.*Collected : //p"' \
            _ "$cli" convert -o "$out" -p "$which" --fps 25 "$short" >"$ia_file" &
        taskset -c "${cores[1]:-${cores[0]}}" bash -c 'valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n "s/.*Collected : //p"' \
            _ ffmpeg -nostdin -y -hide_banner -loglevel error -i "$short" "${tool_args[@]}" >"$ib_file" &
        wait
        mine=$(find "$out" -type f ! -name 'tool.*' | head -1)
        theirs=$(find "$out" -type f -name 'tool.*' | head -1)
        same="same video bitstream"
        [ "$(video_md5 "$mine")" = "$(video_md5 "$theirs")" ] || same="video bitstreams DIFFER"
        awk -v l="$label" -v a="$(cat "$ia_file")" -v b="$(cat "$ib_file")" -v s="$same" 'BEGIN {
            printf "%-46s %7.2fG %6.2fG %6.3f   %s\n", l, a / 1e9, b / 1e9, a / b, s }' | tee -a "$table"
    done
fi

# (10) The limit: profile 41 (1080p25 -> 1280x720 x264 medium 5000 kbit/s at
# 29.97 fps, AAC 192 kbit/s 48 kHz) against the encoder alone coding the same
# already-scaled pictures from memory (the tool reading raw frames from a file
# in /dev/shm, made here and deleted after the row). With more cores than the
# stages need, the encoder alone is the limit; on few cores
# (MOVARO_BENCH_CPUS) every stage competes for them, and the limit is the CPU
# time of the stages (the encoder alone, decoding and scaling, the sound)
# divided by the cores. The quality is checked first: each side's SSIM
# against the source at the same bit rate. A time line of one run of the
# program (MOVARO_TIMELINE, summed up by bench/timeline.py) shows where its
# time goes.
raw="/dev/shm/movaro-bench-raw-$$.yuv"
p41() { "$cli" convert -o "$out" -p 41 "$clip"; }
x264_41=(-c:v libx264 -preset medium -qmin 10 -qmax 51 -i_qfactor 0.71 -b:v 5000k)
encoder_alone() {
    ff -f rawvideo -pix_fmt yuv420p -s 1280x720 -framerate 30000/1001 -i "$raw" "${x264_41[@]}" -an "$out/alone.mp4"
}
decode_scale() { ff -i "$clip" -an -vf scale=1280:720,fps=30000/1001 -pix_fmt yuv420p -f null -; }
sound() { ff -i "$clip" -vn -c:a aac -b:a 192k -ar 48000 -ac 2 "$out/sound.m4a"; }
ssim() { # output: its SSIM against the source brought to 1280x720 at 29.97 fps
    ffmpeg -nostdin -hide_banner -i "$1" -i "$clip" -lavfi "[1:v]scale=1280:720,fps=30000/1001[ref];[0:v][ref]ssim" \
        -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}
if want 10; then
    ff -i "$clip" -an -vf scale=1280:720,fps=30000/1001 -pix_fmt yuv420p -f rawvideo "$raw"
    trap 'rm -f "$raw"' EXIT
    sa=$(ssim "$(keep_output p41 p41)") sb=$(ssim "$(keep_output encoder_alone encoder_alone)")
    awk -v a="$sa" -v b="$sb" 'BEGIN { d = a - b; if (d < 0) d = -d
        printf "  (10) SSIM against the source: program %s, encoder alone %s (%s)\n", a, b,
            d <= 0.002 ? "within 0.002" : "DIFFER by more than 0.002" }' | tee -a "$table"
    row "(10) profile 41 vs the encoder alone" p41 encoder_alone
    fresh
    MOVARO_TIMELINE="$tmp/timeline.tsv" p41 >/dev/null 2>&1
    "$root/bench/timeline.py" "$tmp/timeline.tsv" | sed 's/^/    /' | tee -a "$table"
    # The limit: the encoder alone's wall time, or the stages' CPU time over
    # the cores this runs on when that is longer (few cores).
    cores=$(allowed_cpus | wc -l)
    stage_cpu=0 alone_wall=0
    for side in encoder_alone decode_scale sound; do
        : >"$tmp/c"
        for ((i = 0; i < pairs; i++)); do measure "$side" >>"$tmp/c"; done
        stage_cpu=$(awk -v s="$stage_cpu" -v c="$(cut -d' ' -f2 "$tmp/c" | median)" 'BEGIN { print s + c }')
        if [ "$side" = encoder_alone ]; then alone_wall=$(cut -d' ' -f1 "$tmp/c" | median); fi
    done
    : >"$tmp/c"
    for ((i = 0; i < pairs; i++)); do measure p41 | cut -d' ' -f1 >>"$tmp/c"; done
    awk -v w="$(median <"$tmp/c")" -v c="$stage_cpu" -v n="$cores" -v e="$alone_wall" 'BEGIN {
        l = c / n > e ? c / n : e
        printf "%-46s %7.2f %7.2f %6.3f   (stages CPU %.2f s / %d cores; encoder alone %.2f s)\n",
            "(10) profile 41 vs the limit", w, l, w / l, c, n, e }' | tee -a "$table"
    rm -f "$raw"
fi

# (11) Today's codecs: profile 20 (MP4 HEVC, x265 medium at 2500 kbit/s)
# and profile 26 (MP4 AV1, SVT-AV1 at 2000 kbit/s), both keeping the 1080p25
# picture, with AAC 160 kbit/s 48 kHz, against the tool doing the same and
# against each encoder alone coding the same pictures from raw frames in
# /dev/shm (made here, deleted after). The quality is checked first.
raw1080="/dev/shm/movaro-bench-raw1080-$$.yuv"
sound160=(-c:a aac -b:a 160k -ar 48000 -ac 2 -sn)
x265_20=(-c:v libx265 -b:v 2500k -tag:v hvc1 -x265-params log-level=error)
svtav1_26=(-c:v libsvtav1 -b:v 2000k)
p20() { "$cli" convert -o "$out" -p 20 "$clip"; }
tool20() { ff -i "$clip" -pix_fmt yuv420p "${x265_20[@]}" "${sound160[@]}" "$out/tool.mp4"; }
alone20() { ff -f rawvideo -pix_fmt yuv420p -s 1920x1080 -framerate 25 -i "$raw1080" "${x265_20[@]}" -an "$out/alone.mp4"; }
p26() { "$cli" convert -o "$out" -p 26 "$clip"; }
tool26() { ff -i "$clip" -pix_fmt yuv420p "${svtav1_26[@]}" "${sound160[@]}" "$out/tool.mp4"; }
alone26() { ff -f rawvideo -pix_fmt yuv420p -s 1920x1080 -framerate 25 -i "$raw1080" "${svtav1_26[@]}" -an "$out/alone.mp4"; }
ssim1080() { # output: its SSIM against the source
    ffmpeg -nostdin -hide_banner -i "$1" -i "$clip" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
        sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}
if want 11; then
    ff -i "$clip" -an -pix_fmt yuv420p -f rawvideo "$raw1080"
    trap 'rm -f "$raw" "$raw1080"' EXIT
    for which in 20 26; do
        a=$(keep_output "p$which" "p$which") b=$(keep_output "tool$which" "tool$which")
        check_same "11, profile $which" "$a" "$b"
        awk -v a="$(ssim1080 "$a")" -v b="$(ssim1080 "$b")" -v w="$which" 'BEGIN { d = a - b; if (d < 0) d = -d
            printf "  (11) profile %s, SSIM against the source: program %s, tool %s (%s)\n", w, a, b,
                d <= 0.002 ? "within 0.002" : "DIFFER by more than 0.002" }' | tee -a "$table"
    done
    row "(11) profile 20 HEVC vs the tool (<= 0.95)" p20 tool20
    row "(11) profile 20 HEVC vs x265 alone" p20 alone20
    row "(11) profile 26 AV1 vs the tool (<= 0.95)" p26 tool26
    row "(11) profile 26 AV1 vs SVT-AV1 alone" p26 alone26
    rm -f "$raw1080"
fi

# (12) The window at scale: the bench makes its files (tiny clips, hard links
# to them up to the count) in "$work/window-scale" and deletes them after;
# the window runs on the offscreen platform.
if want 12; then
    note "  (12) the window with $window_files files (offscreen), each figure against its goal:"
    "$bin/window_bench" "$work" "$window_files" 2>/dev/null | grep -v '^Making' | sed 's/^/    /' | tee -a "$table" || true
fi

echo | tee -a "$table"
echo "Effect loops on a 1080p BGR frame, one thread (goal: brightness <= 3 ms):" | tee -a "$table"
"$bin/effects_bench" "$bin/data/oldfilm.dat" | grep -E '^(copy|Brightness|Contrast|Saturation)' | tee -a "$table"
printf 'Load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$table"
echo "Table saved in $table"
