#!/usr/bin/env bash
# Times spacewarden-scan against `du -s -x` on the same root, warm cache:
# one warm-up run of each, then RUNS alternating runs; prints the medians,
# the ratio of the medians, and the scan's peak memory per folder.
#
#   bench/compare_du.sh ROOT [RUNS] [SCAN_TOOL]
set -euo pipefail
root=${1:?usage: compare_du.sh ROOT [RUNS] [SCAN_TOOL]}
runs=${2:-5}
tool=${3:-"$(dirname "$0")/../build/tools/spacewarden-scan"}

seconds() { # runs its arguments with output discarded; prints the wall time
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$tool" --tsv --top 1 --no-progress "$root" >/dev/null 2>&1 || true
du -s -x "$root" >/dev/null 2>&1 || true
scan_times=() du_times=()
for ((i = 0; i < runs; i++)); do
    scan_times+=("$(seconds "$tool" --tsv --top 1 --no-progress "$root")")
    du_times+=("$(seconds du -s -x "$root")")
done
scan=$(printf '%s\n' "${scan_times[@]}" | median)
du=$(printf '%s\n' "${du_times[@]}" | median)
printf 'root %s, %d runs\n' "$root" "$runs"
printf 'spacewarden-scan median %.3f s (%s)\n' "$scan" "${scan_times[*]}"
printf 'du -s -x         median %.3f s (%s)\n' "$du" "${du_times[*]}"
awk -v s="$scan" -v d="$du" 'BEGIN { printf "ratio scan/du    %.3f\n", s / d }'
"$tool" --tsv --top 1 --no-progress --stats "$root" 2>&1 >/dev/null | grep -E 'folders|peak' || true
