#!/usr/bin/env bash
# Times spacewarden-scan against its peers on the same roots, warm cache, in
# one interleaved run: each round runs every command once, in turn, so that a
# change in the machine's load touches them all alike. Prints per root the
# median wall time of RUNS rounds, its ratio to gdu's, and the peak memory
# (maximum resident set, from /usr/bin/time -v) of one further run.
#
#   bench/compare_peers.sh [-n RUNS] [-t THREADS] [-s SCAN_TOOL] ROOT...
#
# Commands: spacewarden-scan --tsv at the default thread count, at THREADS
# (default: the online cores, also the default count)
# and at 1; `du -s -x`; a bare walk on THREADS threads that keeps nothing
# (spacewarden-bare-walk, next to the tool's build); `gdu -n -x -p` when gdu
# is installed.
set -euo pipefail
runs=7
threads=$(nproc)
tool="$(dirname "$0")/../build/tools/spacewarden-scan"
bare=""
while getopts "n:t:s:" option; do
    case $option in
    n) runs=$OPTARG ;;
    t) threads=$OPTARG ;;
    s) tool=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
bare="$(dirname "$tool")/../bench/spacewarden-bare-walk"
[ $# -gt 0 ] || { echo "usage: compare_peers.sh [-n RUNS] [-t THREADS] [-s SCAN_TOOL] ROOT..." >&2; exit 2; }

names=("scan default" "scan -t $threads" "scan -t 1" "du -s -x" "bare walk -t $threads")
command_of() { # the command line of entry $1 for root $2, one word per line
    case $1 in
    0) printf '%s\n' "$tool" --tsv --no-progress "$2" ;;
    1) printf '%s\n' "$tool" --tsv --no-progress --threads "$threads" "$2" ;;
    2) printf '%s\n' "$tool" --tsv --no-progress --threads 1 "$2" ;;
    3) printf '%s\n' du -s -x "$2" ;;
    4) printf '%s\n' "$bare" "$2" "$threads" ;;
    5) printf '%s\n' gdu -n -x -p "$2" ;;
    esac
}
if command -v gdu >/dev/null; then names+=("gdu -n -x -p"); fi

source "$(dirname "$0")/timing.sh"
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'; }

printf 'cores %s, load %s, %d rounds\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
for root in "$@"; do
    count=${#names[@]}
    declare -A times=()
    for ((k = 0; k < count; k++)); do # warm-up, caches filled
        mapfile -t cmd < <(command_of "$k" "$root")
        seconds "${cmd[@]}" >/dev/null
    done
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < count; k++)); do
            mapfile -t cmd < <(command_of "$k" "$root")
            times[$k]+="$(seconds "${cmd[@]}") "
        done
    done
    folders=$("$tool" --tsv --no-progress --threads "$threads" "$root" 2>/dev/null | tail -n +2 | wc -l)
    printf '\n%s (%s folders)\n' "$root" "$folders"
    printf '%-18s %9s %9s %11s %s\n' command "median s" "x gdu" "peak kB" "runs"
    gdu_median=""
    if [ "$count" -gt 5 ]; then gdu_median=$(printf '%s\n' ${times[5]} | median); fi
    for ((k = 0; k < count; k++)); do
        mapfile -t cmd < <(command_of "$k" "$root")
        m=$(printf '%s\n' ${times[$k]} | median)
        ratio=$([ -n "$gdu_median" ] && awk -v a="$m" -v b="$gdu_median" 'BEGIN { printf "%.2f", a / b }' || echo -)
        printf '%-18s %9.3f %9s %11s %s\n' "${names[$k]}" "$m" "$ratio" "$(peak_kb "${cmd[@]}")" "${times[$k]}"
    done
    unset times
done
