#!/usr/bin/env bash
# Installs the Debian packages that are missing: `tools/deps.sh build` for building and
# running the game, `tools/deps.sh test` for the tests as well (xfonts-base: the X server's
# fonts, without which SDL's message box cannot be drawn under Xvfb).
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
    libenet-dev libimgui-dev libx11-dev libxext-dev fonts-dejavu-core libnatpmp-dev libminiupnpc-dev)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang-format clang libclang-rt-14-dev
    xvfb xdotool x11-utils imagemagick sox nftables iproute2 desktop-file-utils man-db
    dpkg-dev file python3-pil time appstream weston xwayland vde-switch vde-wirefilter
    iputils-ping xfonts-base miniupnpd-nftables miniupnpc natpmpc conntrack)

pkgs=("${build_pkgs[@]}")
[ "${1:-build}" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
