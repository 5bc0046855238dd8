#!/usr/bin/env bash
# Checks with readelf that the programs of a release build are hardened:
# position-independent, relocations read-only and bound at start (RELRO,
# BIND_NOW), a non-executable stack, the stack protector in use, fortified C
# library calls, and no run path naming the LibAV folder (the bound
# libraries are opened by their paths). Exits 1 and names every missing
# property.
# Usage: scripts/check-hardening.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
failed=0

fail() {
    echo "check-hardening: $1: $2" >&2
    failed=1
}

check() {
    local program=$1
    if [ ! -f "$program" ]; then
        fail "$program" "not built"
        return
    fi
    local header dynamic segments symbols
    header=$(readelf -h "$program")
    dynamic=$(readelf -d "$program")
    segments=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q 'Type: *DYN' <<<"$header" || fail "$program" "not a position-independent executable"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$program" "no RELRO segment"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$program" "no BIND_NOW"
    grep -Eq 'GNU_STACK.* RW  ' <<<"$segments" || fail "$program" "the stack is executable"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program" "no stack protector"
    grep -Eq '__[a-z_]+_chk(@| )' <<<"$symbols" || fail "$program" "no fortified calls"
    if grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic" | grep -q 'LibAV'; then
        fail "$program" "a run path names LibAV"
    fi
}

for program in movaro-converter movaro-cli Uninstall; do
    check "$build/bin/$program"
done
[ "$failed" = 0 ] && echo "check-hardening: the programs of $build are hardened"
exit "$failed"
