#!/usr/bin/env bash
# Lists the functions of engine/, media/ and batch/ longer than 120 lines
# (clang-tidy's readability-function-size, lines counted with blank lines and
# comments, over the build's compile_commands.json) and exits 1 when there is
# one. Usage: scripts/check-function-size.sh [BUILD_DIR]   (default build-test;
# any configured build of the project will do). MOVARO_FUNCTION_LINES changes
# the limit.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
limit=${MOVARO_FUNCTION_LINES:-120}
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
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$commands" | sed 's/^"file": *"\(.*\)"$/\1/' |
    grep -E "^$root/(engine|media|batch)/[^/]+\.(c|cpp)$" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
    echo "check-function-size: $commands lists no sources of engine/, media/ or batch/" >&2
    exit 2
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
config="{Checks: '-*,readability-function-size', CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}"
# Functions defined in the folders' headers count too (once each).
printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P 2 clang-tidy -p "$build" --quiet --config="$config" \
        --header-filter="^$root/(engine|media|batch)/" --extra-arg=-Wno-unknown-warning-option \
        >"$report" 2>/dev/null || true

# A source clang-tidy cannot compile would hide its functions.
if grep -q 'error: .*\[clang-diagnostic-error\]' "$report"; then
    echo "check-function-size: clang-tidy could not compile some sources:" >&2
    grep 'error: .*\[clang-diagnostic-error\]' "$report" | sed "s|^$root/||" | sort -u >&2
    exit 2
fi

# A warning names the function; the note after it gives its length.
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
    exit 1
fi
echo "check-function-size: no function of engine/, media/ or batch/ is over $limit lines (${#files[@]} sources)"
