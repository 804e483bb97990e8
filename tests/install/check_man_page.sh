#!/usr/bin/env bash
# The installed manual page: mandoc's lint has nothing to say, man renders it
# and finds it under the prefix, it carries the project's version, and it
# describes every option the installed tool's help names.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prefix="$scratch/prefix"
install_into "$prefix" >/dev/null || { fail "cmake --install"; finish; }
page="$prefix/share/man/man1/segcorner.1.gz"
[ -f "$page" ] || { fail "share/man/man1/segcorner.1.gz not installed"; finish; }

lint="$(mandoc -T lint -W warning "$page" 2>&1)" || fail "mandoc -T lint exited with an error"
[ -z "$lint" ] || fail "mandoc -T lint: $lint"

MANWIDTH=80 MANPAGER=cat man -l "$page" >"$scratch/rendered" 2>"$scratch/man.err" ||
    { cat "$scratch/man.err" >&2; fail "man -l"; }
grep -q '^SEGCORNER(1)' "$scratch/rendered" || fail "man -l shows no SEGCORNER(1) header"
grep -qE "^segcorner $SEGCORNER_VERSION +" "$scratch/rendered" ||
    fail "the page's footer does not name segcorner $SEGCORNER_VERSION"
found="$(MANPATH="$prefix/share/man" man -w segcorner 2>/dev/null)" || true
[ "$found" = "$page" ] || fail "man -w segcorner with MANPATH=prefix/share/man finds '$found'"

# Options as the help lists them: the first column of lines that start with a
# dash ("-t, --threshold X   ..." or "-t X   ..."), cut at the first wide gap.
mandoc -T ascii "$page" | col -b >"$scratch/text"
"$prefix/bin/segcorner" -h >"$scratch/help" || fail "segcorner -h"
options="$(grep -E '^ *-' "$scratch/help" | sed -E 's/^ *//; s/  .*//' | tr ', ' '\n\n' | grep -E '^--?[A-Za-z]' |
           sed -E 's/=.*//' | sort -u)"
[ -n "$options" ] || fail "found no option in segcorner -h"
for option in $options; do
    grep -qE -e "(^|[^-A-Za-z])$option([^-A-Za-z]|\$)" "$scratch/text" || fail "the page does not describe $option"
done
echo "options of the help found in the page: $(echo $options)"
finish
