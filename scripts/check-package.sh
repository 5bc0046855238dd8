#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it as a
# distribution would: lintian, desktop-file-validate on the desktop entry,
# appstreamcli on the metainfo; then extracts it into a scratch tree and runs
# movaro-cli from the installed layout (its data in share/movaro-converter,
# its settings and outputs in the XDG data folder): the profile list and a
# conversion, checked with ffprobe.
#     scripts/check-package.sh [BUILD]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
cmake --build "$build" --target movaro_package_files
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package >/dev/null)
version=$(sed -n 's/^project(movaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build/package/movaro-converter_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check-package: $deb was not made" >&2; exit 1; }
echo "Package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# lintian leaves scratch files in its temporary folder: the scratch tree's.
mkdir "$scratch/tmp"
TMPDIR="$scratch/tmp" lintian --fail-on error,warning "$deb"

dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"
desktop-file-validate "$root/usr/share/applications/com.tessiro.MovaroConverter.desktop"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/com.tessiro.MovaroConverter.metainfo.xml"

# Nothing but programs in bin/, and no uninstaller in the package.
programs=$(cd "$root/usr/bin" && ls | tr '\n' ' ')
[ "$programs" = "movaro-cli movaro-converter " ] || { echo "check-package: usr/bin holds $programs" >&2; exit 1; }
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
    ls "$root/usr/share/icons/hicolor/$size/apps/com.tessiro.MovaroConverter."* >/dev/null
done

export XDG_DATA_HOME="$scratch/xdg"
cli="$root/usr/bin/movaro-cli"
profiles=$("$cli" profiles)
[ "$(printf '%s\n' "$profiles" | wc -l)" -gt 10 ] || { echo "check-package: profiles: $profiles" >&2; exit 1; }
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25:duration=1 \
    -f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a aac -shortest "$scratch/clip.mp4"
"$cli" convert -p 0 "$scratch/clip.mp4"
output=$(find "$XDG_DATA_HOME/movaro-converter/Output" -type f -name 'clip*')
[ -n "$output" ] || { echo "check-package: no output in the XDG data folder" >&2; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$output")
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$output" | sort | tr '\n' ' ')
echo "Converted from the installed layout: $output ($streams, $frames video frames)"
[ "$streams" = "audio video " ] && [ "$frames" -gt 0 ] || { echo "check-package: bad output" >&2; exit 1; }
echo "check-package: OK"
