#!/usr/bin/env bash
# Many images in one run against one process per image, side by side in one
# hyperfine session: 1,000 small JPEGs (crops of the sample photos, made in
# a temporary folder) listed with
#   segcorner -j 1 -o ...      one run, one thread
#   segcorner -o ...           one run, a thread per core (the default)
#   1,000 processes in turn    the same images, one segcorner each
#   1,000 processes, xargs -P  one segcorner each, as many at once as cores
# Prints the medians and their ratios. Needs hyperfine and ImageMagick.
#
#   bench/batch_runs.sh [SEGCORNER] [RUNS]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
segcorner="$(realpath "${1:-$root/build/segcorner}")"
runs="${2:-10}"
cores="$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 40 different crops of about 320 x 240, each copied 25 times under its own name.
mkdir -p "$work/in" "$work/variants"
for i in $(seq 0 39); do
    photo="$root/samples/$([ $((i % 2)) -eq 0 ] && echo rocket.jpg || echo coffee.jpg)"
    convert "$photo" -crop "320x240+$((i * 7))+$((i * 4))" +repage -quality $((70 + i % 25)) \
        "$work/variants/v$i.jpg"
done
for n in $(seq 0 999); do
    cp "$work/variants/v$((n % 40)).jpg" "$work/in/img$(printf %04d "$n").jpg"
done
mkdir -p "$work/one" "$work/all" "$work/each" "$work/each_parallel"

cd "$work"
hyperfine --shell=bash -w 1 -r "$runs" --export-json "$work/times.json" \
    -n "one run, -j 1" "'$segcorner' -l -j 1 -o one/%s.txt in/*.jpg" \
    -n "one run, -j $cores" "'$segcorner' -l -o all/%s.txt in/*.jpg" \
    -n "1,000 processes in turn" "for f in in/*.jpg; do '$segcorner' -l \"\$f\" \"each/\$(basename \"\$f\" .jpg).txt\"; done" \
    -n "1,000 processes, $cores at once" \
    "ls in/*.jpg | xargs -P $cores -n 1 sh -c 'exec \"\$0\" -l \"\$1\" each_parallel/\$(basename \"\$1\" .jpg).txt' '$segcorner'" \
    >&2

# The four ways give the same lists.
for folder in all each each_parallel; do
    diff -rq one "$folder" >&2 || { echo "outputs of $folder differ" >&2; exit 1; }
done

python3 - "$work/times.json" <<'EOF'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
medians = {r["command"]: statistics.median(r["times"]) for r in results}
names = list(medians)
print("| command | median (s) | images/s | vs one run, -j 1 |")
print("|---|---|---|---|")
for name in names:
    m = medians[name]
    print(f"| {name} | {m:.3f} | {1000 / m:.0f} | {m / medians[names[0]]:.2f} |")
print()
print(f"1,000 processes in turn / one run, -j 1: {medians[names[2]] / medians[names[0]]:.2f}")
print(f"1,000 processes at once / one run, all cores: {medians[names[3]] / medians[names[1]]:.2f}")
print(f"one run, -j 1 / one run, all cores: {medians[names[0]] / medians[names[1]]:.2f}")
EOF
