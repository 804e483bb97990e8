#!/bin/sh
# CPU time (user + system) and peak memory of two builds of segcorner side by
# side, for the corner list with and without suppression and for each marked
# output, on the given files or on every file of the outside tests
# (tests/fixtures/outside and outside2):
#   bench/outside_cpu.sh BEFORE AFTER [RUNS [FILE...]]
# MODES, a list separated by commas, picks some of the modes (default
# "-l,-l -s,ppm,bmp,jpg,eps,png,tif,webp,svg,json"). Each figure is the median of RUNS runs
# (default 3); "rc" is the exit status. Run it on a quiet machine (uptime):
# the figures move with the load.
set -eu
before=$1 after=$2 runs=${3:-3}
modes=${MODES:--l,-l -s,ppm,bmp,jpg,eps,png,tif,webp,svg,json}
if [ $# -gt 3 ]; then
    shift 3
else
    fixtures=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)
    set -- "$fixtures"/outside/* "$fixtures"/outside2/*
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One build, one file, one mode: "rc cpu_seconds peak_mb", medians over the runs.
measure() {
    binary=$1 file=$2 mode=$3
    i=0
    : > "$work/runs"
    while [ $i -lt "$runs" ]; do
        case $mode in
            -l | "-l -s") set -- $mode "$file" ;;
            ppm) set -- "$file" ;;
            *) set -- "$file" "$work/out.$mode" ;;
        esac
        rc=0
        /usr/bin/time -f "%U %S %M" -o "$work/time" "$binary" "$@" > /dev/null 2>&1 || rc=$?
        tail -n 1 "$work/time" | awk -v rc="$rc" '{ printf "%s %.2f %.0f\n", rc, $1 + $2, $3 / 1024 }' >> "$work/runs"
        i=$((i + 1))
    done
    sort -k2,2n "$work/runs" | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'
}

printf '%-36s %-6s | %-22s | %-22s\n' "file" "mode" "before: rc  cpu s  MB" "after: rc  cpu s  MB"
for path in "$@"; do
    name=$(basename "$path")
    [ "$name" = README.md ] && continue
    # The list is split on commas once; each mode is split on spaces again.
    old_ifs=$IFS
    IFS=,
    for mode in $modes; do
        IFS=$old_ifs
        b=$(measure "$before" "$path" "$mode")
        a=$(measure "$after" "$path" "$mode")
        echo "$b" "$a" | awk -v n="$name" -v m="$mode" \
            '{ printf "%-36s %-6s |    %s  %5.2f  %5d    |    %s  %5.2f  %5d\n", n, m, $1, $2, $3, $4, $5, $6 }'
    done
done
