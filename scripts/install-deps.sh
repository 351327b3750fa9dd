#!/usr/bin/env bash
# Installs the Debian packages Tiloma needs that are missing. Usage: install-deps.sh run|test|package
set -euo pipefail

run_packages=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev libcurl4 libgtk-3-dev
  libayatana-appindicator3-dev libdbusmenu-gtk3-dev adwaita-icon-theme nlohmann-json3-dev)
test_packages=("${run_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev zlib1g-dev openssl clang libclang-rt-14-dev xvfb xauth x11-utils xdotool xclip imagemagick
  dbus dbus-x11 desktop-file-utils fonts-vlgothic
  libglib2.0-bin procps strace valgrind
  i3blocks polybar waybar sway grim xfce4-panel xfce4-indicator-plugin ayatana-indicator-application
  dpkg-dev file lintian appstream desktop-file-utils man-db bash-completion zsh fish systemd)
# scripts/package.sh: what the package build needs beyond the plain build.
package_packages=("${run_packages[@]}" dpkg-dev file)

case "${1:-test}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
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
