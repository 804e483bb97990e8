# Shared set-up for scripts/run and scripts/test: make sure the Debian
# packages the build needs are present, then configure and build.
# Build chatter goes to standard error so that standard output stays the
# tool's own.

SEGCORNER_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SEGCORNER_BUILD="${SEGCORNER_BUILD:-$SEGCORNER_ROOT/build}"
SEGCORNER_SANITIZE_BUILD="${SEGCORNER_SANITIZE_BUILD:-$SEGCORNER_ROOT/build-asan}"
SEGCORNER_FUZZ_BUILD="${SEGCORNER_FUZZ_BUILD:-$SEGCORNER_ROOT/build-fuzz}"
SEGCORNER_PACKAGES="cmake make g++ libjpeg62-turbo-dev libtiff-dev libgtest-dev libbenchmark-dev pkgconf libspng-dev libwebp-dev libpng-dev zlib1g-dev python3-pil imagemagick netpbm libtiff-tools webp"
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

# Configures once, then builds incrementally.
build_segcorner() {
    local build_dir="$1"
    shift
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$SEGCORNER_ROOT" -B "$build_dir" "$@" >&2 || exit 1
    fi
    cmake --build "$build_dir" -j "$(nproc)" >&2 || exit 1
}
