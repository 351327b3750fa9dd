#!/usr/bin/env bash
# Screenshots of the item in a real panel (xfce4-panel with its indicator plugin, fed by
# ayatana-indicator-application), of its status menu and of a plugin's menu, into docs/.
# Usage: scripts/panel-screenshots.sh [build-dir]
# Needs: xfce4-panel xfce4-indicator-plugin ayatana-indicator-application xvfb imagemagick xdotool
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-panel.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 900x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
mkdir -p "$work/home/.config/xfce4/xfconf/xfce-perchannel-xml" "$work/runtime"
chmod 700 "$work/runtime"
# One panel along the top: a spacer, then the indicator plugin at the right end.
cat > "$work/home/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'PANEL'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="indicator"/>
  </property>
</channel>
PANEL

cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -eu
export DISPLAY=:$(cat "$work/display") HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
export XDG_DATA_DIRS="$source_dir/data:/usr/local/share:/usr/share"
/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >/dev/null 2>&1 &
sleep 1
/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service >/dev/null 2>&1 &
sleep 1
xfce4-panel >/dev/null 2>&1 &
sleep 3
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
SESSION
chmod +x "$work/session.sh"
dbus-run-session -- "$work/session.sh" 2>/dev/null
convert "$work/panel.png" -crop 420x30+480+0 +repage -colors 64 "$source_dir/docs/panel-item.png"
convert "$work/menu.png" -crop 420x345+480+0 +repage -colors 64 "$source_dir/docs/status-menu.png"
convert "$work/plugin.png" -crop 640x470+260+0 +repage -colors 64 "$source_dir/docs/plugin-menu.png"
echo "wrote docs/panel-item.png, docs/status-menu.png and docs/plugin-menu.png"
