#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Sourced by run.sh and test.sh; "runtime" installs what running needs, "test" adds the test tools.
set -euo pipefail

movaro_packages_build=(build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev qt6-l10n-tools qt6-translations-l10n
  libavcodec-dev libavformat-dev libavfilter-dev libavdevice-dev libswscale-dev libswresample-dev libavutil-dev
  libsdl2-dev libsdl2-2.0-0
  libsodium-dev libssl3 ca-certificates)
movaro_packages_test=(clang-format clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev ffmpeg xvfb xauth
  locales openssl desktop-file-utils dbus-daemon weston qt6-wayland
  dpkg-dev lintian appstream)

movaro_install_deps() {
    local want=("${movaro_packages_build[@]}")
    if [ "${1:-}" = test ]; then want+=("${movaro_packages_test[@]}"); fi
    local missing=()
    for p in "${want[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
