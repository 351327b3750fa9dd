#!/usr/bin/env bash
# Installs the Debian packages Tiloma needs that are missing. Usage: install-deps.sh run|test
set -euo pipefail

run_packages=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev libcurl4 libdbus-1-dev libgtk-3-dev
  libayatana-appindicator3-dev adwaita-icon-theme nlohmann-json3-dev)
test_packages=("${run_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev zlib1g-dev openssl clang libclang-rt-14-dev xvfb xauth x11-utils xdotool xclip imagemagick
  dbus dbus-x11
  libglib2.0-bin procps strace
  i3blocks polybar waybar sway grim)

case "${1:-test}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
