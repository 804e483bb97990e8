#!/usr/bin/env bash
# The figures of one road through the band pipeline, side by side with an
# earlier build of the tool, in one run:
#   bench/one_road_bench.sh BEFORE_BINARY [BUILD_DIR]
# - the two ratio targets by interleaved runs (bench/interleaved.py, five
#   rounds): the 12 Mpixel PGM's corner list against cat, the 12 Mpixel
#   colour JPEG's (cjpeg -quality 90) against djpeg; and start-up (-h);
# - the 960 Mpixel PGM: the list's wall time, interleaved, and the peak RSS
#   (median of three GNU time runs) of the list, -k 1000, --grid 64, and -c
#   to a marked PNG, for both builds.
# The images go to a temporary folder (1.1 GB), removed at the end.
set -euo pipefail
old=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
new=$build/segcorner
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$build/make_bench_images" "$dir"
cjpeg -quality 90 "$dir/mosaic.ppm" >"$dir/mosaic.jpg"
pgm=$dir/mosaic.pgm jpg=$dir/mosaic.jpg big=$dir/mosaic_960.pgm
cat "$big" >/dev/null  # into the page cache before the first timed run

for round in 1 2 3 4 5; do
    echo "### round $round: 12 Mpixel PGM -l against cat, start-up"
    python3 "$here/interleaved.py" 40 "cat $pgm" "$old -l $pgm" "$new -l $pgm" "$old -h" "$new -h"
    echo "### round $round: 12 Mpixel colour JPEG -l against djpeg"
    python3 "$here/interleaved.py" 20 "djpeg -outfile /dev/null $jpg" "$old -l $jpg" "$new -l $jpg"
done
echo "### 960 Mpixel PGM -l, all processors"
python3 "$here/interleaved.py" 10 "$old -l $big" "$new -l $big"

# Peak resident memory in MB of one run, as the median of three.
peak() {
    for _ in 1 2 3; do /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p |
        awk '{ printf "%.1f MB", $1 / 1024 }'
}
echo "### 960 Mpixel PGM, peak RSS"
for binary in "$old" "$new"; do
    for options in "-l" "-l -k 1000" "-l --grid 64"; do
        echo "$(peak $binary $options $big): $binary $options"
    done
    echo "$(peak $binary -c $big $dir/marked.png): $binary -c (marked PNG)"
done
