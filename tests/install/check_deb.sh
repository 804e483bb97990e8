#!/usr/bin/env bash
# cpack -G DEB, then from the packages alone: their names, versions and
# files (exactly what cmake --install puts under /usr, split between the
# tool's package and the development one), Depends that name the package of
# every library the programs load and of every module lumo.pc requires, and
# the unpacked tool and library at work.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
case " $SEGCORNER_CONSUMER_FLAGS " in
    *-fsanitize*) echo "skipped: a package of a sanitized build is of no use"; exit 77 ;;
esac
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
packages="$scratch/packages"
tool_deb="$packages/segcorner_${SEGCORNER_VERSION}_${arch}.deb"
dev_deb="$packages/liblumo-dev_${SEGCORNER_VERSION}_${arch}.deb"

quietly cpack --config "$SEGCORNER_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$packages" || finish
for deb in "$tool_deb" "$dev_deb"; do
    [ -f "$deb" ] || { fail "cpack made no ${deb##*/}: $(ls "$packages")"; finish; }
done
[ "$(ls "$packages"/*.deb | wc -l)" -eq 2 ] || fail "cpack made other packages: $(ls "$packages")"

check_field() {  # DEB FIELD VALUE
    local value
    value="$(dpkg-deb -f "$1" "$2")"
    [ "$value" = "$3" ] || fail "${1##*/}: $2 is '$value', not '$3'"
}
check_field "$tool_deb" Package segcorner
check_field "$dev_deb" Package liblumo-dev
for deb in "$tool_deb" "$dev_deb"; do
    check_field "$deb" Version "$SEGCORNER_VERSION"
    check_field "$deb" Architecture "$arch"
done

# The files: the tool's package has no development file, the development
# package nothing for the user, and together they are the install under /usr.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }
files_of "$tool_deb" >"$scratch/tool_files"
files_of "$dev_deb" >"$scratch/dev_files"
if grep -E '^\./usr/(include/|.*\.a$|.*/cmake/|.*/pkgconfig/)' "$scratch/tool_files" >&2; then
    fail "development files in the tool's package"
fi
if grep -E '^\./usr/(bin|share/man|share/doc)/' "$scratch/dev_files" >&2; then
    fail "the tool's files in the development package"
fi
DESTDIR="$scratch/stage" install_into /usr >/dev/null || fail "DESTDIR install into /usr"
(cd "$scratch/stage" && find . -mindepth 1 -not -type d | sort) >"$scratch/installed"
sort "$scratch/tool_files" "$scratch/dev_files" >"$scratch/packaged"
diff -u "$scratch/installed" "$scratch/packaged" >&2 || fail "the packages hold other files than cmake --install"

root="$scratch/root"
dpkg-deb -x "$tool_deb" "$root" && dpkg-deb -x "$dev_deb" "$root" || fail "dpkg-deb -x"

# Depends, as package names without versions.
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | sort -u; }
depends_of "$tool_deb" >"$scratch/tool_depends"
depends_of "$dev_deb" >"$scratch/dev_depends"
if grep -- '-dev$' "$scratch/tool_depends" >&2; then fail "the tool's package depends on development packages"; fi
needs_package() {  # DEPENDS_FILE WHAT PACKAGE_OF_FILE
    local package
    package="$( (dpkg -S "$3" 2>/dev/null || true) | sed -n '1s/:.*//p')"
    if [ -z "$package" ]; then
        fail "no installed package holds $3 ($2)"
    elif ! grep -qx -- "$package" "$1"; then
        fail "$2 needs $package, missing from Depends: $(echo $(cat "$1"))"
    fi
}
for elf in "$root/usr/bin/segcorner" "$root/usr/$SEGCORNER_LIBDIR"/liblumo.so.*; do
    [ -f "$elf" ] || continue
    for soname in $(readelf -d "$elf" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
        [ -n "$(find "$root" -name "$soname")" ] && continue  # in the package itself
        needs_package "$scratch/tool_depends" "${elf##*/}: $soname" "*/$multiarch/$soname"
    done
done
pc="$(find "$root" -name lumo.pc)"
for module in $(sed -nE 's/^Requires(\.private)?: *//p' "$pc" | tr ',' ' '); do
    needs_package "$scratch/dev_depends" "lumo.pc: $module" "$(pkg-config --path "$module")"
done

# The unpacked tool and its page, and the unpacked library through its lumo.pc.
expected_corners >"$scratch/expected"
"$root/usr/bin/segcorner" -l -s "$sample" >"$scratch/tool" || fail "unpacked segcorner -l -s"
cmp -s "$scratch/expected" "$scratch/tool" || fail "the unpacked segcorner lists other corners than the build's"
if has_version_option "$root/usr/bin/segcorner"; then
    [ "$("$root/usr/bin/segcorner" --version)" = "segcorner $SEGCORNER_VERSION" ] ||
        fail "unpacked segcorner --version is not 'segcorner $SEGCORNER_VERSION'"
fi
MANWIDTH=80 MANPAGER=cat man -l "$root/usr/share/man/man1/segcorner.1" >"$scratch/rendered" 2>&1 &&
    grep -q '^SEGCORNER(1)' "$scratch/rendered" || fail "man -l on the unpacked page"
# shellcheck disable=SC2046  # flags are word lists
if quietly "$SEGCORNER_CXX" -std=c++17 "$SEGCORNER_SOURCE_DIR/tests/install/consumer/detect_corners.cc" \
        -o "$scratch/consumer" $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs lumo); then
    LD_LIBRARY_PATH="$(dirname "$(dirname "$pc")")" "$scratch/consumer" "$sample" >"$scratch/consumer_corners" ||
        fail "consumer of the unpacked library"
    cmp -s "$scratch/expected" "$scratch/consumer_corners" || fail "the unpacked library finds other corners"
fi
finish
