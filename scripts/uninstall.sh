#!/usr/bin/env bash
# Removes what scripts/run.sh installed under ~/.local (or $TILOMA_PREFIX), file by file from
# CMake's install manifest, after quitting what runs from it; settings in ~/.config/Tiloma and
# the log in ~/.local/state/tiloma stay.
# Usage: scripts/uninstall.sh [build-dir]   (default build-release, the folder run.sh builds in)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
prefix="${TILOMA_PREFIX:-$HOME/.local}"
manifest="$build/install_manifest.txt"
if [ ! -f "$manifest" ]; then
  echo "uninstall: $manifest is missing: nothing was installed from $build" >&2
  exit 1
fi

# A tray or bar module still running the installed binary would go on from a deleted file:
# each is asked to quit (SIGTERM goes through its shutdown) and waited for.
binary="$prefix/bin/tiloma"
running=()
for dir in /proc/[0-9]*; do
  [ "$(readlink "$dir/exe" 2>/dev/null)" = "$binary" ] && running+=("${dir#/proc/}")
done
for pid in "${running[@]}"; do
  kill -TERM "$pid" 2>/dev/null || continue
  for _ in $(seq 100); do  # 10 s at most: it ends in milliseconds unless a run is stuck
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$binary" ] || break
    sleep 0.1
  done
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$binary" ]; then
    echo "uninstall: Tiloma (process $pid) did not quit; stop it, then run this again" >&2
    exit 1
  fi
  echo "uninstall: quit the running Tiloma (process $pid)"
done

removed=0
folders=()
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  # Only the prefix: a manifest left by an install elsewhere is not ours to follow.
  case "$path" in
    "$prefix"/*) ;;
    *) echo "uninstall: skipping $path, outside $prefix" >&2; continue ;;
  esac
  if [ -f "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
    removed=$((removed + 1))
  fi
  folders+=("$(dirname -- "$path")")
done < "$manifest"

# The program's own folders (lib/tiloma, share/doc/tiloma) go when empty; shared ones such as
# share/applications stay.
for folder in "${folders[@]}"; do
  [ "$(basename -- "$folder")" = tiloma ] && rmdir -- "$folder" 2>/dev/null || true
done

# A login item or an enabled unit that would start the removed binary.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
autostart="$config/autostart/com.vek.Tiloma.desktop"
if [ -f "$autostart" ] && grep -qxF -e "Exec=$prefix/bin/tiloma" -e "Exec=\"$prefix/bin/tiloma\"" \
  "$autostart"; then
  rm -f -- "$autostart"
  echo "uninstall: removed the login item $autostart"
fi
for link in "$config"/systemd/user/*.wants/tiloma.service; do
  if [ -L "$link" ] && [ "$(readlink -- "$link")" = "$prefix/share/systemd/user/tiloma.service" ]; then
    rm -f -- "$link"
    echo "uninstall: disabled $link"
  fi
done
# run.sh's log and process id: the id is stale now, the log stays with the settings.
state="${XDG_STATE_HOME:-$HOME/.local/state}/tiloma"
rm -f -- "$state/tiloma.pid"
echo "uninstall: removed $removed files of Tiloma from $prefix; settings in $config/Tiloma" \
  "and the log in $state stay"
