#!/usr/bin/env bash
# The marked TIFF against the marked PPM, side by side with an earlier build
# of the tool, in one run:
#   bench/tiff_output_bench.sh BEFORE_BINARY [BUILD_DIR] [ROUNDS] [IMAGE_DIR]
# Each round runs, in turn, both builds' marked PPM and marked TIFF of the
# 960 Mpixel PGM to a file (all processors), under GNU time; then prints per
# command the median wall time, the median peak RSS and the file's size, and
# the ratios TIFF / PPM and before / after, with the CPU time (user and
# system), which a busy machine disturbs less than the wall time. The 12 Mpixel PGM's marked TIFF
# with -j 1, 2, 4, 8 and 15 follows (the strips' scaling), and the colour
# JPEG's marked TIFF (-c) for size and time on a photo. Images from
# IMAGE_DIR (default /work/benchimg: mosaic_960.pgm, mosaic.pgm, mosaic.jpg);
# the outputs go to a temporary folder, removed at the end.
set -euo pipefail
old=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
rounds=${3:-3}
images=${4:-/work/benchimg}
new=$build/segcorner
dir=$(mktemp -d "${TMPDIR:-/tmp}/tiff_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cat "$images/mosaic_960.pgm" >/dev/null  # into the page cache before the first timed run

# One timed run: name, output file, command...; appends "name seconds KB
# user system bytes".
timed() {
    local name=$1 out=$2
    shift 2
    rm -f "$out"
    /usr/bin/time -f '%e %M %U %S' -o "$dir/time" "$@" >/dev/null 2>&1
    echo "$name $(tail -1 "$dir/time") $(stat -c %s "$out")" | tee -a "$dir/runs"
    rm -f "$out"
}

big=$images/mosaic_960.pgm
for _ in $(seq "$rounds"); do
    timed before_ppm "$dir/m.ppm" "$old" -q "$big" "$dir/m.ppm"
    timed after_ppm "$dir/m.ppm" "$new" -q "$big" "$dir/m.ppm"
    timed before_tiff "$dir/m.tif" "$old" -q "$big" "$dir/m.tif"
    timed after_tiff "$dir/m.tif" "$new" -q "$big" "$dir/m.tif"
done
for _ in $(seq "$rounds"); do
    for binary in old new; do
        b=$old
        [ $binary = new ] && b=$new
        for j in 1 2 4 8 15; do timed "${binary}_12M_j$j" "$dir/s.tif" "$b" -q -j "$j" "$images/mosaic.pgm" "$dir/s.tif"; done
        timed "${binary}_photo_colour" "$dir/p.tif" "$b" -q -c "$images/mosaic.jpg" "$dir/p.tif"
    done
done

python3 - "$dir/runs" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, seconds, kb, user, system, size = line.split()
    runs[name].append((float(seconds), int(kb), float(user) + float(system), int(size)))
median = {n: tuple(statistics.median(r[i] for r in v) for i in range(3)) + (v[0][3],) for n, v in runs.items()}
print(f"{'command':22} {'wall s':>8} {'peak MB':>8} {'CPU s':>8} {'file MB':>9}  (medians of {len(next(iter(runs.values())))})")
for name, (s, kb, cpu, size) in median.items():
    print(f"{name:22} {s:8.2f} {kb / 1024:8.1f} {cpu:8.2f} {size / 1e6:9.1f}")
for side in ("before", "after"):
    print(f"{side}: TIFF / PPM time {median[side + '_tiff'][0] / median[side + '_ppm'][0]:.2f}")
print(f"TIFF time before / after {median['before_tiff'][0] / median['after_tiff'][0]:.2f}")
PY
