#!/bin/sh
# Starts the desktop item of an installed tiloma under Xvfb with a private bus and checks
# that it registers, with its title and the icons of its own prefix.
# Usage: scripts/installed-desktop-test.sh BUILD-DIR INSTALLED-TILOMA
set -eu
build=${1:?build folder}
binary=${2:?installed tiloma}
cd "$(dirname "$0")/.."
log=$(mktemp "${TMPDIR:-/tmp}/tiloma-installed-desktop.XXXXXX")
trap 'rm -f "$log"' EXIT INT TERM
# A skip (no session, no binary) must not pass for a start.
if ! TILOMA_INSTALLED_BINARY=$binary scripts/desktop-tests.sh "$build" \
    --gtest_filter='InstalledTilomaTest.*' > "$log" 2>&1 ||
    ! grep -q '^\[  PASSED  \] 1 test' "$log" || grep -q '^\[  SKIPPED \]' "$log"; then
  cat "$log" >&2
  echo "installed-desktop-test: the desktop item did not start from $binary" >&2
  exit 1
fi
echo "installed-desktop-test: the item of $binary registered"
