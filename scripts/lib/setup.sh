# Shared set-up for scripts/run and scripts/test: make sure the Debian
# packages they need are present, then configure and build.
# Build chatter goes to standard error so that standard output stays the
# tool's own.

SEGCORNER_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SEGCORNER_BUILD="${SEGCORNER_BUILD:-$SEGCORNER_ROOT/build}"
SEGCORNER_SANITIZE_BUILD="${SEGCORNER_SANITIZE_BUILD:-$SEGCORNER_ROOT/build-asan}"
SEGCORNER_FUZZ_BUILD="${SEGCORNER_FUZZ_BUILD:-$SEGCORNER_ROOT/build-fuzz}"
# What building and running the tool needs (scripts/run): the compiler and
# CMake, and the codecs' development packages (libspng and libwebp are found
# through pkg-config).
SEGCORNER_BUILD_PACKAGES="cmake make g++ pkg-config"
SEGCORNER_BUILD_PACKAGES+=" libjpeg62-turbo-dev libtiff-dev zlib1g-dev libspng-dev libwebp-dev libgif-dev libjxl-dev libopenjp2-7-dev libheif-dev"
# What the whole suite needs besides (scripts/test), one line per concern so
# that each can be read (and merged) on its own.
# The test and benchmark frameworks.
SEGCORNER_TEST_PACKAGES="libgtest-dev libbenchmark-dev"
# The install and package tests.
SEGCORNER_TEST_PACKAGES+=" mandoc man-db dpkg-dev file lintian"
# The Python module, its tests and the scale-out recipes.
SEGCORNER_TEST_PACKAGES+=" pybind11-dev python3-dev python3-numpy python3-pytest python3-skimage python3-pil"
SEGCORNER_TEST_PACKAGES+=" python3-distributed python3-dask python3-zarr parallel python3-venv python3-setuptools"
SEGCORNER_TEST_PACKAGES+=" python3-wheel python3-pip patchelf"
# The tests of the corner table and the SVG overlay: a JSON parser and a renderer.
SEGCORNER_TEST_PACKAGES+=" nlohmann-json3-dev librsvg2-bin"
# The formats' tests: libpng and zlib for the differential PNG test, and the
# tools that make the variant files.
SEGCORNER_TEST_PACKAGES+=" libpng-dev zlib1g-dev imagemagick netpbm libtiff-tools webp"
# The codecs' own tools, which make and decode the GIF, JPEG XL and JPEG 2000 test files.
SEGCORNER_TEST_PACKAGES+=" giflib-tools gifsicle libjxl-tools libopenjp2-tools libheif-examples libavif-bin"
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

# Builds incrementally: build_segcorner DIR [CMAKE_ARGS...] builds
# everything; SEGCORNER_TARGET=segcorner builds only the tool. It configures
# a new DIR, and again whenever CMAKE_ARGS are given, so that they hold for
# a DIR that an earlier run configured otherwise.
build_segcorner() {
    local build_dir="$1"
    shift
    if [ ! -f "$build_dir/CMakeCache.txt" ] || [ "$#" -gt 0 ]; then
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
