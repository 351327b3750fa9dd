#!/bin/sh
# Installs a build into two throw-away prefixes, one with --prefix and one with DESTDIR,
# and starts the desktop item from each. Usage: scripts/install-test.sh [build-dir]
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

check() {
  binary=$1
  version=$("$binary" --version)
  case "$version" in
    "Tiloma "[0-9]*) ;;
    *) echo "install-test: $binary --version printed '$version'" >&2; exit 1 ;;
  esac
  scripts/installed-desktop-test.sh "$build" "$binary"
}

cmake --install "$build" --prefix "$work/opt/tiloma" > "$work/prefix.log"
check "$work/opt/tiloma/bin/tiloma"

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local/tiloma > "$work/destdir.log"
check "$work/stage/usr/local/tiloma/bin/tiloma"
# The unit names the binary where the install ends up, without the staging folder.
grep -qx 'ExecStart=/usr/local/tiloma/bin/tiloma' \
  "$work/stage/usr/local/tiloma/share/systemd/user/tiloma.service" ||
  { echo "install-test: the systemd unit names the wrong binary" >&2; exit 1; }
echo "install-test: both installs start the desktop item"
