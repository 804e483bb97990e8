# Shared set-up for scripts/run and scripts/test: make sure the Debian
# packages the build needs are present, then configure and build.
# Build chatter goes to standard error so that standard output stays the
# tool's own.

SEGCORNER_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SEGCORNER_BUILD="${SEGCORNER_BUILD:-$SEGCORNER_ROOT/build}"
SEGCORNER_SANITIZE_BUILD="${SEGCORNER_SANITIZE_BUILD:-$SEGCORNER_ROOT/build-asan}"
SEGCORNER_FUZZ_BUILD="${SEGCORNER_FUZZ_BUILD:-$SEGCORNER_ROOT/build-fuzz}"
# One line per concern, so that each can be read (and merged) on its own.
SEGCORNER_PACKAGES="cmake make g++ libgtest-dev libbenchmark-dev"
SEGCORNER_PACKAGES+=" libjpeg62-turbo-dev libtiff-dev"
# The install and package tests.
SEGCORNER_PACKAGES+=" mandoc man-db dpkg-dev pkg-config file"
# The Python module, its tests and the scale-out recipes.
SEGCORNER_PACKAGES+=" pybind11-dev python3-dev python3-numpy python3-pytest python3-skimage python3-pil"
SEGCORNER_PACKAGES+=" python3-distributed parallel python3-venv python3-setuptools python3-wheel"
# The SVG overlay's PNG (libspng), and its tests: a JSON parser and a renderer.
SEGCORNER_PACKAGES+=" libspng-dev nlohmann-json3-dev librsvg2-bin"
# The formats: PNG (libspng; libpng and zlib for the differential test), WebP,
# and the tools that make the variant files of the format tests.
SEGCORNER_PACKAGES+=" libwebp-dev libpng-dev zlib1g-dev imagemagick netpbm libtiff-tools webp"
# Only for fuzz/campaign: libFuzzer comes with clang's runtime libraries.
SEGCORNER_FUZZ_PACKAGES="clang libclang-rt-14-dev"

missing_packages() {
    local missing="" package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != "installed" ]; then
            missing="$missing $package"
        fi
    done
    echo "$missing"
}

# Installs what is missing when run as root; otherwise names the one command to run.
ensure_packages() {
    local missing
    missing="$(missing_packages "$@")"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing" >&2
        DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >&2
    else
        echo "Missing Debian packages. Run:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
}

# Configures once, then builds incrementally: build_segcorner DIR [CMAKE_ARGS...]
# builds everything; SEGCORNER_TARGET=segcorner builds only the tool.
build_segcorner() {
    local build_dir="$1"
    shift
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$SEGCORNER_ROOT" -B "$build_dir" "$@" >&2 || exit 1
    fi
    cmake --build "$build_dir" -j "$(nproc)" ${SEGCORNER_TARGET:+--target "$SEGCORNER_TARGET"} >&2 || exit 1
}

# The same, showing the build's output only when it fails.
build_segcorner_quietly() {
    local log
    log="$(mktemp)"
    if ! (build_segcorner "$@") 2>"$log"; then
        cat "$log" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
}
