#!/usr/bin/env bash
# Screenshots of the item in a real panel (xfce4-panel, whose system tray hosts
# StatusNotifierItems) and of its status menu, into docs/.
# Usage: scripts/panel-screenshots.sh [build-dir]   (needs xfce4-panel, Xvfb, imagemagick)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-panel.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 900x620x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
mkdir -p "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"

cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -eu
export DISPLAY=:$(cat "$work/display") HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
export XDG_DATA_DIRS="$source_dir/data:/usr/local/share:/usr/share"
xfce4-panel >/dev/null 2>&1 &
sleep 3
"$build/tiloma" >/dev/null 2>&1 &
sleep 5
# The item stands at the right end of the top panel, left of the clock.
xdotool mousemove 775 12 click 1
sleep 1.5
import -window root "$work/menu.png"
xdotool key Escape
sleep 0.5
xdotool mousemove 775 12
sleep 2
import -window root "$work/tooltip.png"
"$build/tiloma" --quit
sleep 1
SESSION
chmod +x "$work/session.sh"
dbus-run-session -- "$work/session.sh" 2>/dev/null
convert "$work/menu.png" -crop 420x375+480+0 +repage -colors 64 "$source_dir/docs/status-menu.png"
convert "$work/tooltip.png" -crop 430x110+470+0 +repage -colors 64 "$source_dir/docs/panel-item.png"
echo "wrote docs/status-menu.png and docs/panel-item.png"
