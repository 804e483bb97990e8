#!/usr/bin/env bash
# Configure on a machine without the developers' packages, as CMake sees it
# when find_package() finds none of them: the tool still configures, each
# part left out is named with what it lacks, and a part asked for by name
# fails with the package it needs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
without=()
for package in GTest benchmark PNG nlohmann_json pybind11 Python3; do
    without+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
configure() {  # BUILD_DIR [CMAKE_ARGS...]
    local build="$1"
    shift
    cmake -S "$SEGCORNER_SOURCE_DIR" -B "$build" -DCMAKE_CXX_COMPILER="$SEGCORNER_CXX" "${without[@]}" "$@" 2>&1
}

bare="$scratch/bare"
if configure "$bare" >"$scratch/bare.log"; then
    for part in "the test suite: not found: GTest" "the benchmarks: not found: benchmark" \
                "the Python module: not found: Python 3"; do
        grep -qF -- "-- Not building $part" "$scratch/bare.log" || fail "configure does not say: Not building $part"
    done
    targets="$(cmake --build "$bare" --target help)"
    grep -qE '^\.\.\. segcorner$' <<<"$targets" || fail "no target segcorner without the developers' packages"
    if grep -E '^\.\.\. (test_|segcorner_bench|segcorner_python)' <<<"$targets" >&2; then
        fail "targets of parts that were left out"
    fi
else
    cat "$scratch/bare.log" >&2
    fail "configure without the developers' packages"
fi

while read -r option needs; do
    if configure "$scratch/$option" "-D$option=ON" >"$scratch/$option.log"; then
        fail "-D$option=ON configured without $needs"
    elif ! grep -q "$option=ON: .*$needs" "$scratch/$option.log"; then
        cat "$scratch/$option.log" >&2
        fail "-D$option=ON failed without naming $needs"
    fi
done <<'EOF'
SEGCORNER_BUILD_TESTS GTest
SEGCORNER_BUILD_BENCH benchmark
SEGCORNER_PYTHON Python 3
EOF
finish
