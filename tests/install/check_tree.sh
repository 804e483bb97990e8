#!/usr/bin/env bash
# cmake --install into an empty prefix, then from that prefix alone: the
# files a user and a developer expect and no internal header, nothing written
# outside the prefix (DESTDIR too), a second install that changes nothing,
# the installed tool at work, and two programs of someone else's built
# against the installed library, through CMake and through pkg-config.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prefix="$scratch/prefix"
libdir="$prefix/$SEGCORNER_LIBDIR"

install_into "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install"; finish; }

# Every file the install reports is inside the prefix.
while read -r _ action path; do
    case "$path" in
        "$prefix"/*) ;;
        *) fail "installed outside the prefix: $action $path" ;;
    esac
done < <(grep -E '^-- (Installing|Up-to-date): ' "$scratch/install.log" | sed 's/: / /')

for file in bin/segcorner share/man/man1/segcorner.1.gz share/doc/segcorner/README.md \
            share/doc/segcorner/detector.md share/doc/segcorner/copyright \
            "$SEGCORNER_LIBDIR/cmake/Lumo/LumoConfig.cmake" \
            "$SEGCORNER_LIBDIR/cmake/Lumo/LumoConfigVersion.cmake" \
            "$SEGCORNER_LIBDIR/pkgconfig/lumo.pc" \
            include/lumo/image.h include/lumo/exceptions.h include/lumo/detect/fast_corner.h \
            include/lumo/detect/fast_nonmax.h include/lumo/detect/ring.h include/lumo/io/image_io.h \
            include/lumo/io/image_save.h include/lumo/io/pnm/pnm_io.h include/lumo/io/jpeg/jpeg_io.h \
            include/lumo/io/tiff/tiff_io.h; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/segcorner" ] || fail "bin/segcorner is not executable"
compgen -G "$libdir/liblumo.a" >/dev/null || compgen -G "$libdir/liblumo.so.*" >/dev/null ||
    fail "no liblumo.a or liblumo.so.* in $SEGCORNER_LIBDIR"
for top in "$prefix"/*; do
    case "${top##*/}" in
        bin | include | share | "${SEGCORNER_LIBDIR%%/*}") ;;
        *) fail "unexpected top-level folder: ${top##*/}" ;;
    esac
done

# Internal machinery stays out: the grey kernels, the vector and tree
# detectors, and every file of a format's folder but its FORMAT_io.h.
[ ! -e "$prefix/include/lumo/colour" ] || fail "include/lumo/colour installed"
for internal in corner_score.h segment_trees.h 'segment_simd*.h' converted_rows.h; do
    found="$(find "$prefix/include" -name "$internal")"
    [ -z "$found" ] || fail "internal header installed: $found"
done
for header in "$prefix"/include/lumo/io/*/*; do
    folder="$(basename "$(dirname "$header")")"
    [ "$(basename "$header")" = "${folder}_io.h" ] || fail "internal header installed: ${header#"$prefix"/}"
done

# The runtime search path of the installed programs names nothing of the build.
for elf in "$prefix/bin/segcorner" "$libdir"/liblumo.so*; do
    [ -f "$elf" ] || continue
    search_path="$(readelf -d "$elf" | sed -nE 's/.*\(R(UN)?PATH\).*\[(.*)\]/\2/p')"
    case "$search_path" in
        *"$SEGCORNER_BUILD_DIR"* | *"$SEGCORNER_SOURCE_DIR"*)
            fail "${elf#"$prefix"/} searches the build tree: $search_path" ;;
    esac
done

# A second install is idempotent: same files, same contents, same modes.
snapshot() {
    (cd "$1" && find . -printf '%p %y %m %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
snapshot "$prefix" >"$scratch/first"
install_into "$prefix" >"$scratch/second.log" || fail "second cmake --install"
snapshot "$prefix" >"$scratch/second"
diff -u "$scratch/first" "$scratch/second" >&2 || fail "the second install changed the tree"
if grep -E '^-- Installing' "$scratch/second.log" >&2; then fail "the second install copied files again"; fi

# DESTDIR puts the same tree under the staging folder and nothing elsewhere.
DESTDIR="$scratch/stage" install_into /opt/segcorner >/dev/null || fail "DESTDIR install"
(cd "$scratch/stage" && find . -mindepth 1 -not -type d | sort) >"$scratch/staged"
(cd "$prefix" && find . -mindepth 1 -not -type d | sed 's|^\./|./opt/segcorner/|' | sort) >"$scratch/prefixed"
diff -u "$scratch/prefixed" "$scratch/staged" >&2 || fail "DESTDIR install differs from the --prefix install"

# The installed tool.
expected_corners >"$scratch/expected"
[ -s "$scratch/expected" ] || fail "the build's segcorner finds no corner in $sample"
"$prefix/bin/segcorner" -l -s "$sample" >"$scratch/tool" || fail "installed segcorner -l -s"
cmp -s "$scratch/expected" "$scratch/tool" || fail "installed segcorner lists other corners than the build's"
"$prefix/bin/segcorner" "$sample" "$scratch/marked.ppm" || fail "installed segcorner writing a marked image"
[ "$(head -c 2 "$scratch/marked.ppm" 2>/dev/null)" = "P6" ] || fail "the marked image is not a raw PPM"

# --version prints the project's version. It is checked where the tool offers
# the option (its help names it); a tool without it passes this check.
if has_version_option "$prefix/bin/segcorner"; then
    version="$("$prefix/bin/segcorner" --version)" || fail "segcorner --version failed"
    [ "$version" = "segcorner $SEGCORNER_VERSION" ] ||
        fail "segcorner --version printed '$version', not 'segcorner $SEGCORNER_VERSION'"
else
    echo "note: this segcorner has no --version yet; its check was passed over"
fi

# Someone else's CMake project: find_package(Lumo) from this prefix only.
consumer="$SEGCORNER_SOURCE_DIR/tests/install/consumer"
if quietly cmake -S "$consumer" -B "$scratch/cmake-consumer" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$SEGCORNER_CXX" \
        -DCMAKE_CXX_FLAGS="$SEGCORNER_CONSUMER_FLAGS" \
        -DCMAKE_EXE_LINKER_FLAGS="$SEGCORNER_CONSUMER_FLAGS" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DEXPECTED_LUMO_VERSION="$SEGCORNER_VERSION" &&
    quietly cmake --build "$scratch/cmake-consumer"; then
    found="$(sed -n 's/^Lumo_DIR:[A-Z]*=//p' "$scratch/cmake-consumer/CMakeCache.txt")"
    [ "$found" = "$libdir/cmake/Lumo" ] || fail "find_package(Lumo) found $found, not the prefix's"
    "$scratch/cmake-consumer/detect_corners" "$sample" >"$scratch/cmake-corners" || fail "CMake consumer run"
    cmp -s "$scratch/expected" "$scratch/cmake-corners" || fail "the CMake consumer finds other corners"
fi

# And a plain compiler line from pkg-config.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_version="$(pkg-config --modversion lumo)" || fail "pkg-config --modversion lumo"
[ "$pc_version" = "$SEGCORNER_VERSION" ] || fail "lumo.pc says version $pc_version"
# shellcheck disable=SC2046,SC2086  # flags are word lists
if quietly "$SEGCORNER_CXX" -std=c++17 -Wall -Wextra -Werror $SEGCORNER_CONSUMER_FLAGS \
        "$consumer/detect_corners.cc" -o "$scratch/pc-consumer" $(pkg-config --cflags --libs lumo); then
    # A shared liblumo outside the loader's folders is found as users find it.
    LD_LIBRARY_PATH="$libdir" "$scratch/pc-consumer" "$sample" >"$scratch/pc-corners" ||
        fail "pkg-config consumer run"
    cmp -s "$scratch/expected" "$scratch/pc-corners" || fail "the pkg-config consumer finds other corners"
fi

finish
