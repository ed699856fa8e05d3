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

source "$(dirname "$0")/timing.sh"

# Runs its arguments with output discarded and prints the wall time. A
# failing scan tool stops the comparison (a failure's time means nothing);
# du's status 1 only says that some folder could not be read, as the tool's
# run reports it too, so du's status is not checked.
seconds() {
    local start end status=0
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || status=$?
    end=$(date +%s%N)
    if [ "$status" -ne 0 ] && [ "$1" != du ]; then
        echo "compare_du.sh: $1 failed with status $status" >&2
        exit 1
    fi
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

if ! "$tool" --tsv --top 1 --no-progress "$root" >/dev/null; then
    echo "compare_du.sh: $tool failed on $root" >&2
    exit 1
fi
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
