#!/usr/bin/env bash
# Quorrel's two set-up commands, for a fresh Debian 12 machine (bash is all it needs):
#   ./quorrel.sh run    install what the editor needs, build it and start it
#   ./quorrel.sh test   install what the build and the tests need, build, run every test
# Installing uses apt-get as root (or through sudo when not root) and is quiet when
# everything is already there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-image-formats-plugins libgif-dev libjpeg-dev
    libpng-dev zlib1g-dev libtiff-dev libwebp-dev libheif-dev libjxl-dev libzstd-dev)
# --- orientation, colour profiles and metadata: Exiv2 and LittleCMS 2 (file layer only).
BUILD_PACKAGES+=(libexiv2-dev liblcms2-dev)
# --- end orientation, colour profiles and metadata
RUN_PACKAGES=(fonts-ipafont-gothic qt6-translations-l10n libzstd1)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev appstream dpkg-dev file lintian desktop-file-utils xvfb)
# --- the encoders that make the WebP, HEIC, AVIF, JPEG XL and TGA fixtures
TEST_PACKAGES+=(webp libheif-examples libjxl-tools imagemagick)
# --- sanitizers and fuzzing: clang and its libFuzzer runtime build the harnesses in fuzz/.
TEST_PACKAGES+=(clang libclang-rt-14-dev)
# --- end sanitizers and fuzzing

install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

build_main() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$jobs"
}

case "${1:-}" in
run)
    install_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build_main
    shift
    exec build/src/app/quorrel "$@"
    ;;
test)
    install_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build_main
    ctest --test-dir build --output-on-failure --timeout 600 -j "$jobs"
    # --- sanitizers and fuzzing
    # Everything again (core, file layer, quorrel-cli, the window under Qt's
    # offscreen platform) under AddressSanitizer and UndefinedBehaviorSanitizer;
    # leaks inside Qt's own libraries are suppressed by tools/sanitize/lsan.supp.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DQUORREL_BUILD_BENCHMARKS=OFF -DQUORREL_SANITIZE=ON >/dev/null
    cmake --build build-sanitize -j "$jobs"
    ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1 \
        LSAN_OPTIONS=suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir build-sanitize --output-on-failure --timeout 600 -j "$jobs"
    # The core alone, with no GUI package used.
    cmake -S . -B build-core -G Ninja -DQUORREL_WITH_GUI=OFF -DQUORREL_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build build-core -j "$jobs"
    ctest --test-dir build-core --output-on-failure --timeout 600 -j "$jobs"
    # Each libFuzzer harness for about 30 s; any crash fails the test command.
    tools/fuzz.sh 30
    # --- end sanitizers and fuzzing
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
