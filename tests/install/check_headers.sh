#!/usr/bin/env bash
# Each installed header compiles on its own against the installed tree, with
# the flags lumo.pc gives: a public header that includes one that is not
# installed, or leans on what its includer happened to include first, fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prefix="$scratch/prefix"
install_into "$prefix" >/dev/null || { fail "cmake --install"; finish; }
cd "$prefix/include"

# The direct cause first, by name: an include of lumo/ that is not installed.
while IFS=: read -r header _ included; do
    [ -f "$included" ] || fail "$header includes $included, which is not installed"
done < <(grep -rHoE '^#include ["<]lumo/[^">]+' lumo | sed -E 's/:#include ["<]/::/')

flags="$(PKG_CONFIG_PATH="$prefix/$SEGCORNER_LIBDIR/pkgconfig" pkg-config --cflags lumo)" ||
    { fail "pkg-config --cflags lumo"; finish; }
export SEGCORNER_CXX flags
compile_alone() {
    # shellcheck disable=SC2086  # flags is a word list
    printf '#include <%s>\n#include <%s>\n' "$1" "$1" |
        "$SEGCORNER_CXX" -std=c++17 -Wall -Wextra -Werror -fsyntax-only $flags -x c++ - 2>&1 ||
        echo "FAIL: $1 does not compile on its own"
}
export -f compile_alone
find lumo -name '*.h' | sort >"$scratch/headers"
[ -s "$scratch/headers" ] || fail "no header installed"
xargs -P "$(nproc)" -I{} bash -c 'compile_alone {}' <"$scratch/headers" >"$scratch/compile.log"
if grep -q '^FAIL:' "$scratch/compile.log"; then
    cat "$scratch/compile.log" >&2
    failures=$((failures + $(grep -c '^FAIL:' "$scratch/compile.log")))
fi
echo "$(wc -l <"$scratch/headers") installed headers checked"
finish
