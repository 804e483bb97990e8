# Shared by the install checks. From tests/install/CMakeLists.txt, in the
# environment: SEGCORNER_BUILD_DIR, SEGCORNER_SOURCE_DIR, SEGCORNER_VERSION,
# SEGCORNER_LIBDIR, SEGCORNER_CXX, SEGCORNER_CONSUMER_FLAGS.
set -euo pipefail
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND" >&2' ERR

scratch="$(mktemp -d "${TMPDIR:-/tmp}/segcorner-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
sample="$SEGCORNER_SOURCE_DIR/samples/rocket.jpg"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the check: status 1 if anything failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# Runs a command quietly; on failure shows what it printed and counts it.
quietly() {
    local log="$scratch/quietly.log"
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        fail "$*"
        return 1
    fi
}

# cmake --install of the build into PREFIX; its report goes to standard output.
install_into() {
    cmake --install "$SEGCORNER_BUILD_DIR" --prefix "$1"
}

# Whether this segcorner has --version: its help then names the option.
has_version_option() {
    local help
    help="$("$1" -h 2>/dev/null)" || return 1
    grep -q -e '--version' <<<"$help"
}

# The corners the build's own tool finds, as the consumers print them.
expected_corners() {
    "$SEGCORNER_BUILD_DIR/segcorner" -l -s "$sample"
}
