#!/usr/bin/env bash
# Whole runs of the streaming path, side by side with the whole-image tool
# and with the bare decoders, timed by hyperfine (and, against djpeg and
# cat, by interleaved runs); peak memory from GNU time.
# "Before" is a build of the whole-image tool (1.1.0 before the band
# pipeline); band reads instead of the memory map run through
# bench/streaming_driver.cc (segcorner_streaming -r).
#   bench/streaming_bench.sh BEFORE_BINARY [BUILD_DIR [WHOLE_BINARY]]
# (default build directory: build). WHOLE_BINARY, if given, is a build that
# writes the other outputs (marked PNG, JPEG and TIFF, SVG, CSV) from the
# whole image; each of those is then run once on the 960 Mpixel image with
# both builds, for time and peak memory.
# The images (the bench mosaic as PGM and as a quality-90 JPEG, and the
# mosaic tiled 10 x 8, 960 Mpixel) are written to a temporary folder, which
# needs 1.1 GB, and removed at the end.
set -euo pipefail
old=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
whole=${3:+$(realpath "$3")}
new=$build/segcorner
reads=$build/segcorner_streaming
cores=$(nproc)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$build/make_bench_images" "$dir"
cjpeg -quality 90 "$dir/mosaic.ppm" >"$dir/mosaic.jpg"
big=$dir/mosaic_960.pgm
cat "$big" >/dev/null  # into the page cache before the first timed run

# hyperfine's runs, then the median of each command and its ratio to the
# first command's median.
run() {
    hyperfine -N --style basic --output=null --export-json "$dir/times.json" "$@" >&2
    python3 -c '
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first = results[0]["median"]
for r in results:
    print("median %9.1f ms  %5.2f x  %s" % (r["median"] * 1000, r["median"] / first, r["command"]))
' "$dir/times.json"
}
# Peak resident memory in MB of one run, as the median of three.
peak() {
    for _ in 1 2 3; do /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p |
        awk '{ printf "%.1f MB", $1 / 1024 }'
}

echo "### 960 Mpixel PGM, corner list"
run -w 1 -r 10 "$old -l $big" "$new -j 1 -l $big" "$reads -j 1 -r -l $big" "$new -l $big" "$reads -r -l $big"
for command in "$old -l $big" "$new -j 1 -l $big" "$new -l $big"; do echo "peak RSS $(peak $command): $command"; done

echo "### 960 Mpixel PGM, marked PPM to /dev/null"
run -w 1 -r 5 "$old $big /dev/null" "$new -j 1 $big /dev/null" "$new $big /dev/null"
for command in "$old $big /dev/null" "$new -j 1 $big /dev/null" "$new $big /dev/null"; do
    echo "peak RSS $(peak $command): $command"
done

# The two targets that are ratios to another program: interleaved runs
# (bench/interleaved.py), five rounds, so that the drift of a shared
# machine's speed falls on both sides alike.
interleaved() {
    for round in 1 2 3 4 5; do
        echo "round $round:"
        python3 "$(dirname "$0")/interleaved.py" "$@"
    done
}
echo "### 12 Mpixel colour JPEG, corner list, against the decoder alone"
interleaved 30 "djpeg -outfile /dev/null $dir/mosaic.jpg" "$new -l $dir/mosaic.jpg" "$old -l $dir/mosaic.jpg"

echo "### 12 Mpixel PGM, corner list, against reading the file"
interleaved 60 "cat $dir/mosaic.pgm" "$new -l $dir/mosaic.pgm" "$old -l $dir/mosaic.pgm"

echo "### Scaling: 960 Mpixel PGM, corner list, by threads ($cores processors)"
run -w 1 -r 10 -L threads "1,2,4,8,$cores" "$new -j {threads} -l $big"

if [ -n "$whole" ]; then
    echo "### 960 Mpixel PGM, the other outputs, one run each (to a file in the temporary folder)"
    for form in png jpg tif svg csv; do
        for binary in "$whole" "$new"; do
            /usr/bin/time -f "%e s  %M KB  $binary -> .$form" "$binary" "$big" "$dir/out.$form" 2>&1 | tail -1
            rm -f "$dir/out.$form"
        done
    done
fi
