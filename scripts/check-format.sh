#!/usr/bin/env bash
# Checks that every C and C++ source follows the project's .clang-format.
# Exits 1 and prints the files and the command that fixes them when not.
# With --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
fix_command="git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format -i"
if [ "${1:-}" = --fix ]; then
    eval "$fix_command"
    exit 0
fi
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed" >&2
    exit 1
fi
bad=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then bad+=("$file"); fi
done < <(git ls-files -z '*.c' '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    echo "These files do not follow .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "Fix them with: scripts/check-format.sh --fix   (that is: $fix_command)" >&2
    exit 1
fi
echo "check-format: every source follows .clang-format"
