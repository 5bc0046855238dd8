#!/usr/bin/env bash
# Makes the AppStream screenshots in dist/screenshots/ from the real window:
# a portable copy of the release build in a scratch folder (its settings stay
# there), two clips converted by movaro-cli from the program's own data, and
# the main window with them as jobs under Xvfb (no window manager: the
# picture is the window alone). The metainfo names the files under the
# product page, where they are published.
#     scripts/make-screenshots.sh [BUILD]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
out=dist/screenshots
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARO_SANITIZE=OFF -DMOVARO_TESTS=OFF -DMOVARO_BENCH=OFF
fi
cmake --build "$build" --target movaro-converter movaro-cli grab_screen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$build/bin" "$work/copy"
mkdir -p "$work/media" "$work/made" "$out"
# Clips for the job list, made by the program from its old-film overlay.
clip() { # NAME CONVERT-OPTION...
    local name=$1
    shift
    "$work/copy/movaro-cli" convert "$@" -o "$work/made" "$work/copy/data/oldfilm.dat" >/dev/null
    mv "$work/made/"* "$work/media/$name"
}
clip "Holiday by the sea.mp4" -p 0
clip "Birthday party.avi" -p 4
clip "Grandfather's films.mp4" -p 0 --effect oldfilm=20
mapfile -t clips < <(find "$work/media" -type f | sort)
# The output folder a user would have chosen, not the scratch copy's own,
# and the window widened the way a user would, so every column shows whole.
printf '[Setup]\nOutputDir=/home/alex/Videos/Converted\n[Window]\nWidth=1250\nHeight=600\n' >"$work/copy/Setup.ini"

export SDL_AUDIODRIVER=dummy MOVARO_TEST_INSTANCE_TAG=screenshots
# Waits until the window has added and probed its files, grabs it, ends it.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x900x24 -br" bash -c '
    "$1/copy/movaro-converter" "${@:4}" &
    program=$!
    sleep 8
    "$2" "$3/main-window.png"
    kill $program; wait $program || true
' grab "$work" "$build/tools/grab_screen" "$out" "${clips[@]}"
echo "Wrote $out/main-window.png"
