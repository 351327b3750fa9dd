#!/usr/bin/env bash
# Removes what scripts/run.sh installed under ~/.local (or $TILOMA_PREFIX), file by file from
# CMake's install manifest; settings in ~/.config/Tiloma stay.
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
echo "uninstall: removed $removed files of Tiloma from $prefix; settings in $config/Tiloma stay"
