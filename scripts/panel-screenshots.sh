#!/usr/bin/env bash
# Screenshots of the item in a real panel (xfce4-panel with its indicator plugin, fed by
# ayatana-indicator-application), of its status menu, of a plugin's menu and of a plugin folder's
# items, into docs/.
# Usage: scripts/panel-screenshots.sh [build-dir]
# Needs: xfce4-panel xfce4-indicator-plugin ayatana-indicator-application xvfb imagemagick xdotool
# fonts-noto-color-emoji
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-panel.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; stop_xfce4_panel; rm -rf "$work"' EXIT

# shellcheck source=scripts/xfce4-panel-session.sh
source "$source_dir/scripts/xfce4-panel-session.sh"
export XDG_DATA_DIRS="$source_dir/data:/usr/local/share:/usr/share"
start_xfce4_panel "$work" 900x480x24
until panel_ready; do sleep 0.1; done
"$build/tiloma" >/dev/null 2>&1 &
sleep 6
import -window root "$work/panel.png"
# The item is the last thing at the right end of the top panel.
xdotool mousemove 800 14 click 1
sleep 1.5
import -window root "$work/menu.png"
xdotool key Escape
"$build/tiloma" --quit
sleep 1
# A plugin's own menu: the clock plugin of the tests, added and shown, its submenu opened.
"$build/tiloma" --add-plugin "$source_dir/tests/data/plugins/world-clock.1m.sh" >/dev/null 2>&1 &
sleep 6
# Its label is wider than the built-in script's: the icon sits further right.
xdotool mousemove 830 14 click 1
sleep 1.5
xdotool key Down Right
sleep 1
import -window root "$work/plugin.png"
xdotool key Escape Escape
"$build/tiloma" --quit
sleep 1
# A plugin folder: each plugin an item of its own, in file-name order behind the main item,
# which shows the first built-in script again.
rm -f "$HOME/.config/Tiloma/settings.scrp"
plugins="$HOME/.config/Tiloma/plugins"
mkdir -p "$plugins"
cp "$source_dir/tests/data/plugins/world-clock.1m.sh" "$plugins/1-clock.1m.sh"
cp "$source_dir/tests/data/plugins/disk-usage.5m.sh" "$plugins/2-disk.5m.sh"
printf '#!/bin/sh\necho ":zap: 1.2 GB/s"\necho ---\necho "eth0 | font=Monospace"\n' > "$plugins/3-net.2s.sh"
printf '#!/bin/sh\necho ":tomato: 18:42"\necho ---\necho "Stop | refresh=true"\n' > "$plugins/4-pomodoro.1s.sh"
printf '#!/bin/sh\necho ":white_check_mark: build 412"\necho ---\necho "main: passed"\n' > "$plugins/5-ci.30s.sh"
chmod +x "$plugins"/*
"$build/tiloma" >/dev/null 2>&1 &
sleep 6
import -window root "$work/folder.png"
"$build/tiloma" --quit
sleep 1
stop_xfce4_panel
convert "$work/panel.png" -crop 420x30+480+0 +repage -colors 64 "$source_dir/docs/panel-item.png"
convert "$work/menu.png" -crop 420x345+480+0 +repage -colors 64 "$source_dir/docs/status-menu.png"
convert "$work/plugin.png" -crop 640x470+260+0 +repage -colors 64 "$source_dir/docs/plugin-menu.png"
convert "$work/folder.png" -crop 900x30+0+0 +repage -trim -bordercolor '#f6f5f4' -border 6 \
  -colors 64 "$source_dir/docs/plugin-folder.png"
echo "wrote docs/panel-item.png, docs/status-menu.png, docs/plugin-menu.png and docs/plugin-folder.png"
