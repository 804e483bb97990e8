#!/bin/sh
# Arithmetic-coded JPEG files through two builds of segcorner side by side:
# the flat 4000 x 4000 image of about 125 bytes, noise cut short after 2 to
# 10 KB at 2500 to 4000 pixels square (the dearest blocks to decode), and
# every file of the outside test; CPU time (user + system) and peak memory of
# the corner list, medians of RUNS runs (default 5), then libjpeg's own djpeg
# on the flat file for reference:
#   bench/arithmetic_cpu.sh BUILD BEFORE AFTER [RUNS]
# BUILD is a build folder with make_arithmetic_jpegs.
set -eu
build=$1 before=$2 after=$3 runs=${4:-5}
here="$(cd "$(dirname "$0")" && pwd)"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
"$build/make_arithmetic_jpegs" "$files"

MODES=-l sh "$here/outside_cpu.sh" "$before" "$after" "$runs" "$files/flat_4000.jpg" \
    $(ls "$files"/cut_*.jpg | sort -V) "$here/../tests/fixtures/outside"/*

i=0
: > "$files/djpeg"
while [ $i -lt "$runs" ]; do
    /usr/bin/time -f "%U %S %M" -o "$files/time" djpeg -outfile /dev/null "$files/flat_4000.jpg"
    awk '{ printf "%.2f %.0f\n", $1 + $2, $3 / 1024 }' "$files/time" >> "$files/djpeg"
    i=$((i + 1))
done
sort -n "$files/djpeg" | awk '{ line[NR] = $0 } END { split(line[int((NR + 1) / 2)], f, " ");
    printf "djpeg -outfile /dev/null flat_4000.jpg: %.2f s CPU, %d MB\n", f[1], f[2] }'
