#!/usr/bin/env bash
# Installs a build under the ~/.local of a throw-away home as scripts/run.sh does, with a
# login item and an enabled unit, runs scripts/uninstall.sh and checks what is left.
# Usage: scripts/uninstall-test.sh [build-dir]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-uninstall-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
fail() {
  echo "uninstall-test: $*" >&2
  exit 1
}

home="$work/home"
local_prefix="$home/.local"
mkdir -p "$home/.config/Tiloma" "$home/.config/autostart" "$local_prefix/share/applications" \
  "$home/.config/systemd/user/graphical-session.target.wants"
echo keep > "$home/.config/Tiloma/settings.scrp"
echo keep > "$local_prefix/share/applications/other.desktop"
cmake --install "$build" --prefix "$local_prefix" > /dev/null
cp "$build/install_manifest.txt" "$work/manifest"
printf '[Desktop Entry]\nType=Application\nName=Tiloma\nExec=%s\n' "$local_prefix/bin/tiloma" \
  > "$home/.config/autostart/com.vek.Tiloma.desktop"
ln -s "$local_prefix/share/systemd/user/tiloma.service" \
  "$home/.config/systemd/user/graphical-session.target.wants/tiloma.service"

env -u XDG_CONFIG_HOME -u TILOMA_PREFIX HOME="$home" scripts/uninstall.sh "$build"

while IFS= read -r path || [ -n "$path" ]; do
  [ -e "$path" ] && fail "$path is still there"
done < "$work/manifest"
for gone in "$local_prefix/lib/tiloma" "$local_prefix/share/doc/tiloma" \
  "$home/.config/autostart/com.vek.Tiloma.desktop" \
  "$home/.config/systemd/user/graphical-session.target.wants/tiloma.service"; do
  [ -e "$gone" ] || [ -L "$gone" ] && fail "$gone is still there"
done
for kept in "$home/.config/Tiloma/settings.scrp" "$local_prefix/share/applications/other.desktop"; do
  [ -f "$kept" ] || fail "$kept, which is not the install's, was removed"
done
[ "$(grep -c . "$work/manifest")" -ge 10 ] || fail "the manifest lists too few files"
echo "uninstall-test: every installed file removed, settings and other files kept"
