#!/bin/sh
# Installs a build into two throw-away prefixes (one with --prefix, one with DESTDIR) and
# starts the desktop item from each. Usage: scripts/install-test.sh [build-dir]
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

check() {
  binary=$1
  echo "install-test: $binary"
  version=$("$binary" --version)
  case "$version" in
    *[0-9].[0-9]*) ;;
    *) echo "install-test: $binary --version printed '$version'" >&2; exit 1 ;;
  esac
  # A skip (no session, no binary) must not pass for a start.
  if ! TILOMA_INSTALLED_BINARY=$binary scripts/desktop-tests.sh "$build" \
      --gtest_filter='InstalledTilomaTest.*' > "$work/desktop.log" 2>&1 ||
      ! grep -q '^\[  PASSED  \] 1 test' "$work/desktop.log" ||
      grep -q '^\[  SKIPPED \]' "$work/desktop.log"; then
    cat "$work/desktop.log" >&2
    echo "install-test: the desktop item did not start from $binary" >&2
    exit 1
  fi
}

cmake --install "$build" --prefix "$work/opt/tiloma" > "$work/prefix.log"
check "$work/opt/tiloma/bin/tiloma"

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local/tiloma > "$work/destdir.log"
check "$work/stage/usr/local/tiloma/bin/tiloma"
echo "install-test: both installs start the desktop item"
