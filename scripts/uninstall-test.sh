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

# A tray running from the installed binary (terminal mode: no display here), and run.sh's
# state folder.
mkdir -p "$home/.local/state/tiloma" "$work/run"
chmod 700 "$work/run"
echo 'an old line' > "$home/.local/state/tiloma/tiloma.log"
mkfifo "$work/tray-input"
env -i HOME="$home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin LANG=C \
  "$local_prefix/bin/tiloma" < "$work/tray-input" > "$work/tray-output" 2>&1 &
tray=$!
exec 7> "$work/tray-input"  # its input stays open: only the uninstall may end it
echo "$tray" > "$home/.local/state/tiloma/tiloma.pid"
for _ in $(seq 200); do [ -s "$work/tray-output" ] && break; sleep 0.1; done
[ -s "$work/tray-output" ] || fail "the installed tray did not start"

said=$(env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u TILOMA_PREFIX HOME="$home" \
  scripts/uninstall.sh "$build")
echo "$said"
# The uninstall waited for it: it is gone (a zombie of ours at most) when the uninstall returns.
if [ "$(readlink "/proc/$tray/exe" 2>/dev/null)" = "$local_prefix/bin/tiloma" ] &&
  ! grep -q '^State:[[:space:]]*Z' "/proc/$tray/status" 2>/dev/null; then
  kill -KILL "$tray"
  fail "the tray running from the installed binary was left running"
fi
wait "$tray" || fail "the tray did not quit cleanly (status $?)"
exec 7>&-
grep -qxF "uninstall: quit the running Tiloma (process $tray)" <<< "$said" ||
  fail "the uninstall did not say it quit the tray"
grep -qF "the log in $home/.local/state/tiloma stay" <<< "$said" ||
  fail "the uninstall does not mention $home/.local/state/tiloma"
[ -f "$home/.local/state/tiloma/tiloma.log" ] || fail "the log was removed"
[ -e "$home/.local/state/tiloma/tiloma.pid" ] && fail "the stale process id file is still there"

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
