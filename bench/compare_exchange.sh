#!/usr/bin/env bash
# Costs of the scan exchange on one root, warm cache, medians of RUNS runs:
#  - --export FILE ROOT next to a plain --tsv scan of ROOT, at the default
#    thread count and at one thread (the export walks on one thread);
#  - --import FILE next to `gdu -n -f FILE` reading the same file;
#  - the peak memory of --import next to that of a direct scan.
#
# SCAN_THREADS=N runs the export and the first --tsv scan at N threads (the
# default: the tool's own choice).
#
#   bench/compare_exchange.sh ROOT [RUNS] [SCAN_TOOL]
set -euo pipefail
root=${1:?usage: compare_exchange.sh ROOT [RUNS] [SCAN_TOOL]}
runs=${2:-5}
tool=${3:-"$(dirname "$0")/../build/tools/spacewarden-scan"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/scan.json"

source "$(dirname "$0")/timing.sh"
threads=()
[[ -n ${SCAN_THREADS:-} ]] && threads=(--threads "$SCAN_THREADS")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
peak_kb() { "$@" 2>&1 >/dev/null | sed -n 's/^peak memory: \([0-9]*\) kB.*/\1/p'; }

"$tool" --export "$file" "$root"
"$tool" --tsv --no-progress "$root" >/dev/null
gdu -n -p -f "$file" >/dev/null 2>&1 || true
export_times=() tsv_times=() tsv1_times=() import_times=() gdu_times=()
for ((i = 0; i < runs; i++)); do
    export_times+=("$(seconds "$tool" --export "$file" "${threads[@]}" "$root")")
    tsv_times+=("$(seconds "$tool" --tsv --no-progress "${threads[@]}" "$root")")
    tsv1_times+=("$(seconds "$tool" --tsv --no-progress --threads 1 "$root")")
    import_times+=("$(seconds "$tool" --tsv --import "$file")")
    gdu_times+=("$(seconds gdu -n -p -f "$file")")
done
export_s=$(printf '%s\n' "${export_times[@]}" | median)
tsv_s=$(printf '%s\n' "${tsv_times[@]}" | median)
tsv1_s=$(printf '%s\n' "${tsv1_times[@]}" | median)
import_s=$(printf '%s\n' "${import_times[@]}" | median)
gdu_s=$(printf '%s\n' "${gdu_times[@]}" | median)

printf 'root %s, %d runs, export file %s bytes\n' "$root" "$runs" "$(stat -c %s "$file")"
printf 'export          median %.3f s (%s)\n' "$export_s" "${export_times[*]}"
printf 'scan --tsv      median %.3f s (%s)\n' "$tsv_s" "${tsv_times[*]}"
printf 'ratio export/tsv        %s\n' "$(ratio "$export_s" "$tsv_s")"
printf 'scan --tsv, 1 thread  median %.3f s (%s)\n' "$tsv1_s" "${tsv1_times[*]}"
printf 'ratio export/tsv 1 thread %s\n' "$(ratio "$export_s" "$tsv1_s")"
printf 'import --tsv    median %.3f s (%s)\n' "$import_s" "${import_times[*]}"
printf 'gdu -n -f       median %.3f s (%s)\n' "$gdu_s" "${gdu_times[*]}"
printf 'ratio import/gdu        %s\n' "$(ratio "$import_s" "$gdu_s")"
export_kb=$(/usr/bin/time -f %M "$tool" --export "$file" "${threads[@]}" "$root" 2>&1 >/dev/null | tail -1)
tsv_kb=$(peak_kb "$tool" --tsv --stats --no-progress "${threads[@]}" "$root")
printf 'peak memory: export %s kB, scan --tsv %s kB\n' "$export_kb" "$tsv_kb"
import_kb=$(peak_kb "$tool" --tsv --stats --import "$file")
scan_kb=$(peak_kb "$tool" --tsv --stats --no-progress "$root")
printf 'peak memory: import %s kB, direct scan %s kB, ratio %s\n' "$import_kb" "$scan_kb" \
    "$(ratio "$import_kb" "$scan_kb")"
