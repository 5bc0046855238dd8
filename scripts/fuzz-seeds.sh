#!/usr/bin/env bash
# Writes the fuzzers' starting inputs into OUT/<target>/: the shipped catalog
# and pieces of it, settings files, option texts, update and uninstall lists,
# clip times, and small media files made with the ffmpeg tool in the
# containers the catalog writes. Usage: scripts/fuzz-seeds.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/fuzz-seeds.sh OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)

seed() { # target name: the text from standard input
    mkdir -p "$out/$1"
    cat > "$out/$1/$2"
}

# Catalog: the whole file, its first two profiles, and small broken ones.
mkdir -p "$out/fuzz_catalog"
cp data/format.dat "$out/fuzz_catalog/format.dat"
awk '/<\/Profile>/ {n++} {print} n == 2 {print "</Product>"; exit}' data/format.dat > "$out/fuzz_catalog/two.dat"
head -c 700 data/format.dat | seed fuzz_catalog cut.dat
printf '<Product name="x" catalog="1">\n<Profile Id="x" Ext=".mp4" Category="1">\n</Profile>\n</Product>\n' |
    seed fuzz_catalog bad_id.dat

# Settings files as the program writes them.
seed fuzz_ini setup.ini <<'INI'
[Setup]
OutputDir=/home/user/Videos/Output
SnapshotDir=/home/user/Pictures
SnapshotFormat=2
SnapshotCount=12
ClipMode=1
Deinterlace=Auto
UpdateList=
AfterDone=0
[ProFiles]
Default=3
Recent_1=3
Recent_2=47
[LastClick]
Root=1
Subitem=2
INI
seed fuzz_ini user.ini <<'INI'
[Profile_1]
Name=My phone
Base=12
Width=640
Height=360
FrameRate=29.97
VideoBitrate=1200000
AudioBitrate=128000
SampleRate=44100
Channels=2
VideoEncoder=H264
AudioEncoder=AAC
Aspect=16:9
INI
printf '[a]\r\nb = 1 \r\n[A]\nB=2\n=x\n[\nkey\n  [c] \nd==\n' | seed fuzz_ini odd.ini

# Option texts of input and output records.
i=0
while IFS= read -r line; do
    i=$((i + 1))
    printf '%b' "$line" | seed fuzz_ext_options "opt$i.txt"
done <<'OPTS'
\x01vn=1
\x01pix_fmt=yuv420p\nprofile:v=high\nlevel=3.1
\x01f=mp4\nb=1000k\nr=25\ns=320x240\nab=128k\nar=44100\nac=2
\x01target=pal-dvd
\x01vpre=medium\ncrf=23
\x00ss=00:00:01.5\nt=2\nitsscale=0:1.5\nitsoffset=-0.5
\x01map=0:0\nmap=0:1:0:0\nmap_meta_data=0:s0\nmap_chapters=0:0
\x01metadata=title=Holiday\nmetadata=artist=Me
\x01intra_matrix=8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,83
\x01g=12\nbf=2\nflags=+global_header\nvbsf=h264_mp4toannexb\nabsf=aac_adtstoasc
\x01aspect=16:9\nvtag=XVID\natag=0x0055\nstreamid=0:33
\x01rc_override=0,10,2/20,30,-0.5\nthreads=2\nqscale=3\nvol=512
\x01async=1\nvsync=1\nshortest=1\nfs=1000000\ntimestamp=2024-01-02 03:04:05
\x01deinterlace=auto\nsws_flags=lanczos\nsample_fmt=s16\naq=4
OPTS

# Update lists as the maker's server gives them.
printf '3.25\nNew features.\nMore.\n<download>\nhttps://maker.example/files/movaro-cli\nTarget: \\\nhttps://maker.example/files/format.dat\nTarget: data\n<end>\n' |
    seed fuzz_update_list download.txt
printf '4\nSee the page <link>https://maker.example/v4!<download>' | seed fuzz_update_list link.txt
printf '1.0\nNothing new.\n' | seed fuzz_update_list none.txt

# Signature files (the first line is the list they sign).
zeros=$(printf '0%.0s' $(seq 128))
printf '3.2 News\nMovaro update signature 1\nlist 8\nfile 3 %s https://u.example/a.dat\nsignature %s\n' \
    ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad "$zeros" | seed fuzz_update_signature one.txt
printf 'x\nMovaro update signature 1\nlist 1\nsignature %s\n' "$zeros" | seed fuzz_update_signature none.txt

# Uninstall lists.
printf 'Tessiro Uninstall\n/opt/movaro/bin/movaro-converter\n/opt/movaro/bin/*.dat\n<DIR>/opt/movaro/bin/LibAV\n<SDIR>/opt/movaro/share/applications\n' |
    seed fuzz_uninstall_list list.txt
printf 'Tessiro Uninstall\r\n/a\r\n\r\n' | seed fuzz_uninstall_list crlf.txt

# Clip times and command-line clip ranges.
i=0
for t in 00:01:02.500 1:2:3.5 '0 0 1' 00:00:00.000 99:59:59.999 1:2:3.5-1:3:0 00:00:01-00:00:02.250 '+1:+2:+3'; do
    i=$((i + 1))
    printf '%s' "$t" | seed fuzz_clip_time "time$i.txt"
done

# Media: a fraction of a second each, tiny pictures, in the containers the
# catalog writes (and a picture and raw streams the decoder meets).
media="$out/fuzz_media"
mkdir -p "$media"
video=(-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5)
audio=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5)
make() { # name, then ffmpeg arguments before the output
    local name=$1
    shift
    ffmpeg -y -hide_banner -loglevel error "$@" "$media/$name" || echo "seed $name not made" >&2
}
make h264_aac.mp4 "${video[@]}" "${audio[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 32k -shortest
make mpeg4_mp3.avi "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a libmp3lame -b:a 32k -shortest
make h264_ac3.mkv "${video[@]}" "${audio[@]}" -c:v libx264 -preset ultrafast -c:a ac3 -b:a 64k -shortest
make flv1_mp3.flv "${video[@]}" "${audio[@]}" -c:v flv -c:a libmp3lame -ar 22050 -b:a 32k -shortest
make mpeg2.mpg "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -ar 32000 -b:a 64k -shortest -f vob
make h263_amr.3gp -f lavfi -i testsrc=size=176x144:rate=10:duration=0.5 "${audio[@]}" -c:v h263 -c:a aac -ar 8000 -ac 1 -shortest
make wmv2.wmv "${video[@]}" "${audio[@]}" -c:v wmv2 -c:a wmav2 -b:a 32k -shortest
make mpegts.ts "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -shortest
make vp8.webm "${video[@]}" "${audio[@]}" -c:v libvpx -b:v 50k -c:a libvorbis -shortest
make theora.ogv "${video[@]}" -c:v libtheora
make mjpeg.mov "${video[@]}" -c:v mjpeg
make tone.mp3 "${audio[@]}" -b:a 32k
make tone.wav "${audio[@]}"
make tone.m4a "${audio[@]}" -c:a aac -b:a 32k
make tone.ogg "${audio[@]}" -c:a libvorbis
make tone.flac "${audio[@]}"
make tone.wma "${audio[@]}" -c:a wmav2 -b:a 32k
make picture.png -f lavfi -i testsrc=size=32x24 -frames:v 1
make picture.jpg -f lavfi -i testsrc=size=32x24 -frames:v 1
echo "seeds in $out"
