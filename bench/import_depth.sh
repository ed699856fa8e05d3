#!/usr/bin/env bash
# Deep chains through the exchange: for each DEPTH, a chain of folders with
# a leaf sibling at every level is exported, read back and scanned directly. Prints the
# time and peak memory of the export, the import and the direct scan, and
# whether the import gives the scan's figures (the summary line and the
# root's row; the rows of every folder would spell out the chain's paths,
# which grow with the square of the depth).
#
#   bench/import_depth.sh [DEPTH...]        (default 20000 100000 1000000)
set -euo pipefail
here=$(dirname "$0")
tool=${SCAN_TOOL:-"$here/../build/tools/spacewarden-scan"}
make_tree=${MAKE_TREE:-"$here/../build/bench/spacewarden-make-tree"}
depths=("$@")
((${#depths[@]})) || depths=(20000 100000 1000000)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/import-depth-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds and peak kB of one run, output to $work/out, stderr to $work/err.
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    cat "$work/time"
}
# The summary line without its time, and the root's row.
figures() {
    sed -n 's/, [0-9.]* s$//p' "$work/err"
    head -2 "$work/out"
}

printf '%9s  %16s  %16s  %16s  %s\n' depth "export s / kB" "import s / kB" "scan s / kB" figures
for depth in "${depths[@]}"; do
    chain="$work/chain"
    "$make_tree" --deep "$chain" "$depth" >/dev/null
    read -r export_s export_kb < <(measure "$tool" --export "$work/scan.json" --threads 1 "$chain")
    read -r import_s import_kb < <(measure "$tool" --tsv --top 1 --import "$work/scan.json")
    imported=$(figures)
    read -r scan_s scan_kb < <(measure "$tool" --tsv --top 1 --no-progress --threads 1 "$chain")
    scanned=$(figures)
    same=differ
    [[ $imported == "$scanned" ]] && same=same
    printf '%9s  %7s %8s  %7s %8s  %7s %8s  %s\n' "$depth" "$export_s" "$export_kb" \
        "$import_s" "$import_kb" "$scan_s" "$scan_kb" "$same"
    rm -rf "$chain" "$work/scan.json"
done
