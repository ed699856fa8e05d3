#!/usr/bin/env bash
# The walk's worst cases, whole process, warm cache:
#  - a chain 24,000 folders deep with a leaf sibling at every level, timed
#    at the default thread count against `du -s -x` (goal: at most 1.5 times
#    du's median);
#  - the peak memory of a bare chain 6,000 deep with 255-byte names
#    (goal: under 50 MB);
#  - the peak memory per folder on a generated tree of 200,000 folders and
#    200,000 files, names included (goal: at most 250 bytes).
# Trees are made under $TMPDIR (or /tmp) by spacewarden-make-tree and removed
# at the end. A failing scan fails the script instead of being timed.
#
#   bench/walk_limits.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-"$(dirname "$0")/../build"}
runs=${2:-5}
tool="$build/tools/spacewarden-scan"
make_tree="$build/bench/spacewarden-make-tree"
work=$(mktemp -d "${TMPDIR:-/tmp}/spacewarden-walk-XXXXXX")
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/timing.sh"

seconds() { # the wall time of one run of its arguments; fails when they fail
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
peak_kb() { # the peak resident memory of one run of its arguments, in kB
    /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1
    cat "$work/peak"
}
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "ok" : "MISSED" }'; }

"$make_tree" --deep "$work/deep" 24000
"$make_tree" --chain "$work/chain" 6000 255
"$make_tree" "$work/wide" 200000 200000 1 >/dev/null
scan=("$tool" --tsv --top 1 --no-progress)

"${scan[@]}" "$work/deep" >/dev/null 2>&1
du -s -x "$work/deep" >/dev/null 2>&1
scan_times=() du_times=()
for ((i = 0; i < runs; i++)); do
    scan_times+=("$(seconds "${scan[@]}" "$work/deep")")
    du_times+=("$(seconds du -s -x "$work/deep")")
done
s=$(printf '%s\n' "${scan_times[@]}" | median)
d=$(printf '%s\n' "${du_times[@]}" | median)
ratio=$(awk -v s="$s" -v d="$d" 'BEGIN { printf "%.2f", s / d }')
printf 'deep tree, 24000 levels with siblings: scan %.3f s, du -s -x %.3f s, ratio %s (goal 1.5): %s\n' \
    "$s" "$d" "$ratio" "$(verdict "$ratio" 1.5)"

chain=$(peak_kb "${scan[@]}" "$work/chain")
printf 'chain 6000 deep, 255-byte names: peak %d kB (goal 51200): %s\n' "$chain" "$(verdict "$chain" 51200)"

wide=$(peak_kb "${scan[@]}" "$work/wide")
folders=$("$tool" --tsv --no-progress "$work/wide" 2>/dev/null | tail -n +2 | wc -l)
per=$(awk -v k="$wide" -v n="$folders" 'BEGIN { printf "%.0f", k * 1024 / n }')
printf '%d folders: peak %d kB, %s bytes per folder (goal 250): %s\n' "$folders" "$wide" "$per" \
    "$(verdict "$per" 250)"
