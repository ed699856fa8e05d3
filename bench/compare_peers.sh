#!/usr/bin/env bash
# Times spacewarden-scan against its peers and against the floor under any
# walk, warm cache, in one interleaved run: each round runs every command
# once, in turn, so that a change in the machine's load touches them all
# alike. Per root it prints the median wall time of RUNS rounds and the peak
# memory (maximum resident set, from /usr/bin/time) of one further run of
# each command, then the goals as a table with their verdicts.
#
#   bench/compare_peers.sh [-n RUNS] [-b BUILD] [-T 200k|all] [-w DIR] [ROOT...]
#
# -T makes the standard trees with spacewarden-make-tree (once, kept in DIR,
# default $TMPDIR or /tmp, under spacewarden-peers): 200k is 200,000 folders
# with 1,000,000 files (a few minutes in all), all adds 1,000,000 folders with
# 3,000,000 files (make it and run it on a quiet machine). ROOTs are timed
# as they are.
#
# Commands: the tool's --tsv at the default thread count (one per online
# core, at most 16), at 2 and at 1 thread; the tool keeping files (--files 1,
# as the desktop program keeps them); its --export to a file beside the
# trees; the bare walk at the default count (spacewarden-bare-walk: lists and
# stats, keeps nothing); `du -s -x`; `gdu -n -x -p` when gdu is installed.
# The desktop program's scan is the dialog of bench_scan_dialog (its
# DialogVersusHeadless case, files kept, Qt offscreen) when it was built.
set -euo pipefail
runs=7
build="$(dirname "$0")/../build"
trees=""
work="${TMPDIR:-/tmp}/spacewarden-peers"
while getopts "n:b:T:w:" option; do
    case $option in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    T) trees=$OPTARG ;;
    w) work=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
usage="usage: compare_peers.sh [-n RUNS] [-b BUILD] [-T 200k|all] [-w DIR] [ROOT...]"
tool="$build/tools/spacewarden-scan"
bare="$build/bench/spacewarden-bare-walk"
make_tree="$build/bench/spacewarden-make-tree"
dialog_bench="$build/bench/bench_scan_dialog"
for program in "$tool" "$bare"; do
    [ -x "$program" ] || { echo "compare_peers.sh: no $program; build first" >&2; exit 2; }
done

roots=("$@")
make_one() { # DIR FOLDERS FILES: a tree made once and kept
    if [ ! -e "$1/.complete" ]; then
        rm -rf "$1"
        "$make_tree" "$1" "$2" "$3" 1 >/dev/null
        touch "$1/.complete"
    fi
    roots+=("$1")
}
case $trees in
"") ;;
200k) mkdir -p "$work" && make_one "$work/200k" 200000 1000000 ;;
all) mkdir -p "$work" && make_one "$work/200k" 200000 1000000 && make_one "$work/1M" 1000000 3000000 ;;
*) echo "$usage" >&2; exit 2 ;;
esac
[ ${#roots[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }

cores=$(nproc)
threads=$((cores < 16 ? cores : 16)) # the tool's default count
scratch=$(mktemp -d "${TMPDIR:-/tmp}/spacewarden-peers-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

names=("scan" "scan -t 2" "scan -t 1" "scan, files kept" "export" "bare walk -t $threads" "du -s -x")
has_gdu=0
if command -v gdu >/dev/null; then
    names+=("gdu -n -x -p")
    has_gdu=1
fi
command_of() { # the command line of entry $1 for root $2, one word per line
    case $1 in
    0) printf '%s\n' "$tool" --tsv --no-progress "$2" ;;
    1) printf '%s\n' "$tool" --tsv --no-progress --threads 2 "$2" ;;
    2) printf '%s\n' "$tool" --tsv --no-progress --threads 1 "$2" ;;
    3) printf '%s\n' "$tool" --tsv --no-progress --files 1 "$2" ;;
    4) printf '%s\n' "$tool" --export "$scratch/export.json" "$2" ;;
    5) printf '%s\n' "$bare" "$2" "$threads" ;;
    6) printf '%s\n' du -s -x "$2" ;;
    7) printf '%s\n' gdu -n -x -p "$2" ;;
    esac
}

source "$(dirname "$0")/timing.sh"
peak_kb() { /usr/bin/time -f '%M' -o "$scratch/peak" "$@" >/dev/null 2>&1 || true; cat "$scratch/peak"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# A row of the goals table: what, the measured value, the goal's comparison
# and bound, and whether it holds.
goal() {
    local verdict
    if [ "$2" = "-" ]; then
        verdict="not measured"
    else
        verdict=$(awk -v v="$2" -v op="$3" -v g="$4" \
            'BEGIN { ok = (op == "<=") ? v <= g : v >= g; print ok ? "pass" : "FAIL" }')
    fi
    printf '%-52s %10s %4s %-8s %s\n' "$1" "$2" "$3" "$4" "$verdict"
}

printf 'cores %s, default threads %s, %d rounds\n' "$cores" "$threads" "$runs"
for root in "${roots[@]}"; do
    count=${#names[@]}
    declare -A times=()
    printf '\n%s: load before %s\n' "$root" "$(cut -d' ' -f1-3 /proc/loadavg)"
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
    folders=$("$tool" --tsv --no-progress "$root" 2>/dev/null | tail -n +2 | wc -l)
    declare -A median=() peak=()
    printf '%s folders; load after the rounds %s\n' "$folders" "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-22s %9s %11s  %s\n' command "median s" "peak kB" "runs"
    for ((k = 0; k < count; k++)); do
        mapfile -t cmd < <(command_of "$k" "$root")
        median[$k]=$(printf '%s\n' ${times[$k]} | median)
        peak[$k]=$(peak_kb "${cmd[@]}")
        printf '%-22s %9.3f %11s  %s\n' "${names[$k]}" "${median[$k]}" "${peak[$k]}" "${times[$k]}"
    done

    dialog="-"
    if [ -x "$dialog_bench" ]; then
        # Its own rounds: the headless scan and the dialog's, alternately.
        dialog_ms=$(SPACEWARDEN_BENCH_ROOT="$root" QT_QPA_PLATFORM=offscreen "$dialog_bench" \
            --benchmark_filter=DialogVersusHeadless --benchmark_format=csv 2>/dev/null |
            awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /dialog_ms/) c = i; next }
                     c { print $c }' | tail -n 1)
        if [ -n "$dialog_ms" ]; then
            dialog=$(awk -v ms="$dialog_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
            printf '%-22s %9.3f\n' "desktop scan (dialog)" "$dialog"
        fi
    fi

    printf '\n%-52s %10s %4s %-8s %s\n' goal measured "" bound verdict
    gdu_time="-" gdu_peak="-"
    if [ "$has_gdu" = 1 ]; then gdu_time=${median[7]} gdu_peak=${peak[7]}; fi
    goal "scan at the default count / gdu (wall time)" \
        "$([ "$gdu_time" = - ] && echo - || ratio "${median[0]}" "$gdu_time")" "<=" 0.30
    goal "scan / bare walk, both at $threads threads" "$(ratio "${median[0]}" "${median[5]}")" "<=" 1.15
    goal "2 threads' speed over 1 thread's" "$(ratio "${median[2]}" "${median[1]}")" ">=" 1.8
    goal "desktop scan / the tool's, files kept" \
        "$([ "$dialog" = - ] && echo - || ratio "$dialog" "${median[3]}")" "<=" 1.10
    goal "peak memory with files kept / gdu's" \
        "$([ "$gdu_peak" = - ] && echo - || ratio "${peak[3]}" "$gdu_peak")" "<=" 0.12
    goal "peak memory without files, bytes per folder" \
        "$(awk -v k="${peak[0]}" -v n="$folders" 'BEGIN { printf "%.0f", k * 1024 / n }')" "<=" 250
    goal "export's peak memory / the --tsv scan's" "$(ratio "${peak[4]}" "${peak[0]}")" "<=" 1.30
    goal "export's wall time / the --tsv scan's" "$(ratio "${median[4]}" "${median[0]}")" "<=" 1.10
    unset times median peak
done
