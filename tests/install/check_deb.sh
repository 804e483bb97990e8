#!/usr/bin/env bash
# The Debian packages of two builds made as a packager makes them (prefix
# /usr, dpkg-buildflags' hardening), one with a static and one with a shared
# liblumo, then from the packages alone: lintian finds no error or warning;
# their names, versions and files (exactly what cmake --install puts under
# /usr, split between the packages); Depends that name the package of every
# library the programs load and of every module lumo.pc requires; the
# unpacked tool at work; and a program of someone else's built against
# liblumo-dev unpacked with only what it depends on.
# The packages are unpacked (dpkg-deb -x) rather than installed, so that the
# test changes nothing of the system and runs beside other builds' tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
case " $SEGCORNER_CONSUMER_FLAGS " in
    *-fsanitize*) echo "skipped: a package of a sanitized build is of no use"; exit 77 ;;
esac
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"

# A build of the tool and library alone, for packages: BUILD_DIR CMAKE_ARGS...
build_for_packages() {
    local build="$1"
    shift
    quietly cmake -S "$SEGCORNER_SOURCE_DIR" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$SEGCORNER_CXX" -DCMAKE_INSTALL_PREFIX=/usr -DSEGCORNER_DPKG_BUILDFLAGS=ON \
        -DSEGCORNER_BUILD_TESTS=OFF -DSEGCORNER_BUILD_BENCH=OFF -DSEGCORNER_PYTHON=OFF "$@" &&
        quietly cmake --build "$build" --target segcorner -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
}

check_field() {  # DEB FIELD VALUE
    local value
    value="$(dpkg-deb -f "$1" "$2")"
    [ "$value" = "$3" ] || fail "${1##*/}: $2 is '$value', not '$3'"
}
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }
# Depends, as package names without versions.
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | sort -u; }
needs_package() {  # DEPENDS_FILE WHAT PACKAGE_OF_FILE
    local package
    package="$( (dpkg -S "$3" 2>/dev/null || true) | sed -n '1s/:.*//p')"
    if [ -z "$package" ]; then
        fail "no installed package holds $3 ($2)"
    elif ! grep -qx -- "$package" "$1"; then
        fail "$2 needs $package, missing from Depends: $(echo $(cat "$1"))"
    fi
}

# The checks of one build's packages: KIND (static or shared).
check_packages() {
    local kind="$1" build="$scratch/$1"
    local work="$scratch/$kind-work" packages="$scratch/$kind-packages"
    mkdir -p "$work"
    local tool_deb="$packages/segcorner_${SEGCORNER_VERSION}_${arch}.deb"
    local dev_deb="$packages/liblumo-dev_${SEGCORNER_VERSION}_${arch}.deb"
    local lib_deb="$packages/liblumo1_${SEGCORNER_VERSION}_${arch}.deb"
    local debs=("$tool_deb" "$dev_deb")
    if [ "$kind" = shared ]; then debs+=("$lib_deb"); fi

    quietly cpack --config "$build/CPackConfig.cmake" -G DEB -B "$packages" || return
    for deb in "${debs[@]}"; do
        [ -f "$deb" ] || { fail "$kind: cpack made no ${deb##*/}: $(ls "$packages")"; return; }
    done
    [ "$(ls "$packages"/*.deb | wc -l)" -eq "${#debs[@]}" ] || fail "$kind: cpack made other packages: $(ls "$packages")"

    # No error or warning of lintian's (informational tags are its advice).
    for deb in "${debs[@]}"; do
        if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
            cat "$work/lintian" >&2
            fail "$kind: lintian ${deb##*/}"
        fi
    done

    check_field "$tool_deb" Package segcorner
    check_field "$dev_deb" Package liblumo-dev
    if [ "$kind" = shared ]; then check_field "$lib_deb" Package liblumo1; fi
    for deb in "${debs[@]}"; do
        check_field "$deb" Version "$SEGCORNER_VERSION"
        check_field "$deb" Architecture "$arch"
        files_of "$deb" >"$work/files_${deb##*/}"
        grep -qx "./usr/share/doc/$(dpkg-deb -f "$deb" Package)/copyright" "$work/files_${deb##*/}" ||
            fail "$kind: ${deb##*/} has no copyright file"
    done

    # The files: the tool's package has no development file, the development
    # package nothing for the user, the library's package the shared library
    # alone, and together they are the install under /usr.
    if grep -E '^\./usr/(include/|.*\.a$|.*\.so(\.|$)|.*/cmake/|.*/pkgconfig/)' "$work/files_${tool_deb##*/}" >&2; then
        fail "$kind: library or development files in the tool's package"
    fi
    if grep -E '^\./usr/(bin|share/man)/|\.so\.' "$work/files_${dev_deb##*/}" >&2; then
        fail "$kind: the tool's or the run-time library's files in the development package"
    fi
    if [ "$kind" = shared ] &&
        grep -vE "^\./usr/(lib/$multiarch/liblumo\.so\.1(\.[0-9.]+)?|share/doc/liblumo1/.*)$" "$work/files_${lib_deb##*/}" >&2; then
        fail "$kind: other files than liblumo.so.1 in liblumo1"
    fi
    DESTDIR="$work/stage" SEGCORNER_BUILD_DIR="$build" install_into /usr >/dev/null ||
        fail "$kind: DESTDIR install into /usr"
    (cd "$work/stage" && find . -mindepth 1 -not -type d | sort) >"$work/installed"
    sort "$work"/files_* >"$work/packaged"
    diff -u "$work/installed" "$work/packaged" >&2 || fail "$kind: the packages hold other files than cmake --install"

    # Depends. The shared library's package, of this very version, for both
    # others; the system's packages of every other library the programs load.
    for deb in "${debs[@]}"; do depends_of "$deb" >"$work/depends_${deb##*/}"; done
    if grep -- '-dev$' "$work/depends_${tool_deb##*/}" >&2; then
        fail "$kind: the tool's package depends on development packages"
    fi
    if [ "$kind" = shared ]; then
        for deb in "$tool_deb" "$dev_deb"; do
            dpkg-deb -f "$deb" Depends | grep -qF "liblumo1 (= $SEGCORNER_VERSION)" ||
                fail "$kind: ${deb##*/} does not depend on liblumo1 (= $SEGCORNER_VERSION)"
        done
        [ "$(dpkg-deb -I "$lib_deb" shlibs 2>/dev/null)" = "liblumo 1 liblumo1 (>= $SEGCORNER_VERSION)" ] ||
            fail "$kind: liblumo1's shlibs is '$(dpkg-deb -I "$lib_deb" shlibs 2>&1)'"
        dpkg-deb -I "$lib_deb" triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' ||
            fail "$kind: liblumo1 does not trigger ldconfig"
    fi
    local root="$work/root"
    for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root" || fail "$kind: dpkg-deb -x ${deb##*/}"; done
    local elf soname
    for elf in "$root/usr/bin/segcorner" "$root/usr/lib/$multiarch"/liblumo.so.*; do
        [ -f "$elf" ] && [ ! -L "$elf" ] || continue
        local depends="$work/depends_segcorner_${SEGCORNER_VERSION}_${arch}.deb"
        [ "${elf##*/}" = segcorner ] || depends="$work/depends_${lib_deb##*/}"
        for soname in $(readelf -d "$elf" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
            if [ -n "$(find "$root" -name "$soname")" ]; then
                grep -qx liblumo1 "$depends" || fail "$kind: ${elf##*/} needs $soname, not in Depends"
                continue
            fi
            needs_package "$depends" "$kind: ${elf##*/}: $soname" "*/$multiarch/$soname"
        done
    done
    local pc
    pc="$(find "$root" -name lumo.pc)"
    for module in $(sed -nE 's/^Requires(\.private)?: *//p' "$pc" | tr ',' ' '); do
        needs_package "$work/depends_${dev_deb##*/}" "$kind: lumo.pc: $module" "$(pkg-config --path "$module")"
    done

    # The unpacked tool and its page.
    SEGCORNER_BUILD_DIR="$build" expected_corners >"$work/expected"
    LD_LIBRARY_PATH="$root/usr/lib/$multiarch" "$root/usr/bin/segcorner" -l -s "$sample" >"$work/tool" ||
        fail "$kind: unpacked segcorner -l -s"
    cmp -s "$work/expected" "$work/tool" || fail "$kind: the unpacked segcorner lists other corners than the build's"
    MANWIDTH=80 MANPAGER=cat man -l "$root/usr/share/man/man1/segcorner.1.gz" >"$work/rendered" 2>&1 &&
        grep -q '^SEGCORNER(1)' "$work/rendered" || fail "$kind: man -l on the unpacked page"

    # liblumo-dev and what it depends on among ours, without the tool's
    # package: its liblumo.so leads to a library, and a program links.
    local dev_root="$work/dev_root"
    dpkg-deb -x "$dev_deb" "$dev_root"
    if [ "$kind" = shared ]; then dpkg-deb -x "$lib_deb" "$dev_root"; fi
    local dev_libdir="$dev_root/usr/lib/$multiarch"
    if [ "$kind" = shared ] && [ ! -e "$dev_libdir/liblumo.so" ]; then
        fail "$kind: liblumo.so of liblumo-dev and liblumo1 leads nowhere: $(ls -l "$dev_libdir")"
    fi
    # shellcheck disable=SC2046  # flags are word lists
    if quietly "$SEGCORNER_CXX" -std=c++17 "$SEGCORNER_SOURCE_DIR/tests/install/consumer/detect_corners.cc" \
            -o "$work/consumer" $(PKG_CONFIG_PATH="$dev_libdir/pkgconfig" pkg-config --cflags --libs lumo); then
        LD_LIBRARY_PATH="$dev_libdir" "$work/consumer" "$sample" >"$work/consumer_corners" ||
            fail "$kind: consumer of the unpacked library"
        cmp -s "$work/expected" "$work/consumer_corners" || fail "$kind: the unpacked library finds other corners"
        if [ "$kind" = shared ]; then
            readelf -d "$work/consumer" | grep -q 'NEEDED.*\[liblumo\.so\.1\]' ||
                fail "$kind: the consumer does not load liblumo.so.1"
        fi
    fi
}

for kind in static shared; do
    shared=OFF
    if [ "$kind" = shared ]; then shared=ON; fi
    if build_for_packages "$scratch/$kind" -DBUILD_SHARED_LIBS=$shared; then
        check_packages "$kind"
    fi
done
finish
