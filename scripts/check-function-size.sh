#!/usr/bin/env bash
# Lists the functions longer than the house limits and exits 1 when there is
# one: 120 lines in the core (engine/, media/, effects/, batch/, profiles/, settings/,
# cli/, tools/), 150 in window code (app/, widgets/, aux/, edit/, uninstall/). Lines are
# counted with blank lines and comments by clang-tidy's
# readability-function-size over the build's compile_commands.json.
# Usage: scripts/check-function-size.sh [BUILD_DIR]   (default build-test;
# any configured build of the project will do). MOVARO_FUNCTION_LINES and
# MOVARO_WINDOW_FUNCTION_LINES change the limits.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
core_limit=${MOVARO_FUNCTION_LINES:-120}
window_limit=${MOVARO_WINDOW_FUNCTION_LINES:-150}
core_dirs='engine|media|effects|batch|profiles|settings|cli|tools'
window_dirs='app|widgets|aux|edit|uninstall'
commands="$build/compile_commands.json"
if ! command -v clang-tidy >/dev/null; then
    echo "check-function-size: clang-tidy is not installed" >&2
    exit 2
fi
if [ ! -f "$commands" ]; then
    echo "check-function-size: no $commands; configure that build first" >&2
    exit 2
fi

root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
failed=0

# check DIRS LIMIT: the sources of those folders (and the functions defined
# in their headers, once each) against one limit.
check() {
    local dirs=$1 limit=$2 files
    mapfile -t files < <(grep -o '"file": *"[^"]*"' "$commands" | sed 's/^"file": *"\(.*\)"$/\1/' |
        grep -E "^$root/($dirs)/[^/]+\.(c|cpp)$" | sort -u)
    if [ ${#files[@]} -eq 0 ]; then
        echo "check-function-size: $commands lists no sources of $dirs" >&2
        exit 2
    fi
    local config="{Checks: '-*,readability-function-size', CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}"
    printf '%s\0' "${files[@]}" |
        xargs -0 -n 4 -P "$jobs" clang-tidy -p "$build" --quiet --config="$config" \
            --header-filter="^$root/($dirs)/" --extra-arg=-Wno-unknown-warning-option \
            >"$report" 2>/dev/null || true

    # A source clang-tidy cannot compile would hide its functions.
    if grep -q 'error: .*\[clang-diagnostic-error\]' "$report"; then
        echo "check-function-size: clang-tidy could not compile some sources:" >&2
        grep 'error: .*\[clang-diagnostic-error\]' "$report" | sed "s|^$root/||" | sort -u >&2
        exit 2
    fi

    # A warning names the function; the note after it gives its length.
    local long
    long=$(awk '
        /warning: function .* exceeds recommended size\/complexity thresholds/ {
            where = $1; sub(/:[0-9]+:$/, "", where); name = $0; sub(/.*function /, "", name); sub(/ exceeds.*/, "", name)
        }
        /note: [0-9]+ lines including whitespace and comments/ && where != "" {
            n = $0; sub(/.*note: /, "", n); sub(/ lines.*/, "", n); print where ": " name " (" n " lines)"; where = ""
        }' "$report" | sed "s|^$root/||" | sort -u)
    if [ -n "$long" ]; then
        echo "Functions over $limit lines:" >&2
        echo "$long" >&2
        failed=1
    else
        echo "check-function-size: no function of $dirs is over $limit lines (${#files[@]} sources)"
    fi
}

check "$core_dirs" "$core_limit"
check "$window_dirs" "$window_limit"
exit $failed
