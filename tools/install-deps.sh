#!/usr/bin/env bash
# The project's one list of Debian packages. Installs the missing ones as
# root; as any other user prints the exact apt-get line and exits 1.
set -euo pipefail

packages=(
    # build and test
    cmake ninja-build pkgconf g++ clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # archives
    zlib1g-dev
    # benchmark references
    libpixman-1-dev
    # window, menus, PNG dumps; Xvfb and xdotool for the display tests
    libgtk-3-dev libpng-dev xvfb xauth xdotool fonts-ipafont-gothic
    # picture decoders
    libjpeg62-turbo-dev libtiff-dev
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them as root with:" >&2
    echo "  $line" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
$line
