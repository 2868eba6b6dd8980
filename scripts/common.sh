# Shared by scripts/run and scripts/test: Debian packages and the Release build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$ROOT/build"

# What the program needs to build and run. Japanese input: fcitx5 through
# fcitx5-frontend-qt6; IBus needs no package of its own, Qt's IBus plugin is in libqt6gui6.
# Serving to phones: cpp-httplib with OpenSSL, and libqrencode for the pairing QR code.
RUN_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libqt6test6 libqt6printsupport6
              qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic fcitx5-frontend-qt6
              libcpp-httplib-dev libssl-dev libqrencode-dev)
# What the tests and the benchmark add (git for the first-start test; dpkg-dev .. man-db
# check the Debian package; syncthing .. imagemagick run the two-machine sync test; x11-utils
# measures the page windows on screen; pandoc reads the Markdown export back; libxml2-utils
# (xmllint) checks that the HTML and OPML exports stay well-formed; strace reads the order of a
# move's flushes and renames; fcitx5 .. dbus type Japanese through a real input method;
# dbus-x11 .. python3-pyatspi read the program through the accessibility bus; python3-selenium ..
# chromium-driver work the phone view in a headless browser).
TEST_PACKAGES=(xvfb xauth xdotool openbox poppler-utils libbenchmark-dev git
               dpkg-dev desktop-file-utils appstream lintian man-db
               syncthing curl jq xclip imagemagick x11-utils pandoc libxml2-utils strace
               fcitx5 fcitx5-mozc fcitx5-frontend-qt6 dbus dbus-x11 at-spi2-core python3-pyatspi
               python3-selenium chromium chromium-driver)

# The sanitizer build and the fuzzers (scripts/sanitize): clang with its runtimes and libFuzzer.
SANITIZE_PACKAGES=(clang libclang-rt-14-dev)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' \
            || printf '%s\n' "$pkg"
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing. Install them, then run this script again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# build_release [TARGET...]: configures build/ for Release and builds the targets (default: all).
build_release() {
    local targets=()
    [ "$#" -gt 0 ] && targets=(--target "$@")
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}
