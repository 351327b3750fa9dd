#!/bin/sh
# Makes the README's screenshots of the settings window, one per tab, in docs/, under Xvfb
# with a private session bus.
# Needs imagemagick, xdotool and x11-utils.
# Usage: scripts/desktop-screenshots.sh [build-dir]
set -eu
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
docs="$source_dir/docs"
[ -x "$build/tiloma" ] || { echo "desktop-screenshots: $build/tiloma is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-shots.XXXXXX")
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
wait_for_file() {
  i=0
  while [ ! -s "$1" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "desktop-screenshots: $2 did not start" >&2; exit 2; }
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids="$!"
wait_for_file "$work/display" Xvfb
export DISPLAY=:$(cat "$work/display")
# The bus starts its services (xfconfd) with this environment: set it first.
mkdir -p "$work/home" "$work/config/Tiloma" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DATA_DIRS="$source_dir/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export NO_AT_BRIDGE=1 GTK_A11Y=none LANG=C.UTF-8 LANGUAGE=
unset GTK_THEME WAYLAND_DISPLAY || true

dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" &
pids="$! $pids"
wait_for_file "$work/bus" dbus-daemon
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS


# The demo: load average, a clock and the battery.
printf '\357\273\277\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 3\n' \
  >"$work/config/Tiloma/settings.scrp"
section() {
  printf '[Script_%s]\nName = %s\nDescription = %s\nCommand = %s\nWorkDir = \nExtraPath = \n' \
    "$1" "$2" "$3" "$4"
  printf 'SymbolName = %s\nIntervalSec = %s\nTimeoutSec = 5\nPrefix = %s\nEmptyText = --\n' \
    "$5" "$6" "$7"
  printf 'MaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\n'
}
{
  section 0 "CPU Load Average" "1m, 5m, and 15m system load averages" \
    "cut -d ' ' -f 1-3 /proc/loadavg" cpu 10 "Load: "
  section 1 "Clock" "Local time, hours and minutes" "date +%H:%M" clock 30 ""
  section 2 "Battery" "Charge of the first battery" "echo 87%" battery.100 60 ""
} >>"$work/config/Tiloma/settings.scrp"

"$build/tiloma" >"$work/tiloma.log" 2>&1 &
pids="$! $pids"

# The item's menu, found by label over D-Bus; "Script Settings..." opens the window.
item=
i=0
while [ -z "$item" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "desktop-screenshots: no item on the bus" >&2; exit 2; }
  sleep 0.1
  for name in $(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.ListNames | grep -o ':1\.[0-9]*'); do
    gdbus introspect --session -d "$name" -o /org/ayatana/NotificationItem/com_vek_Tiloma \
      >/dev/null 2>&1 && item=$name
  done
done
menu=/org/ayatana/NotificationItem/com_vek_Tiloma/Menu
sleep 2  # the first runs finish, so the summary shows their output
id=$(gdbus call --session -d "$item" -o "$menu" -m com.canonical.dbusmenu.GetLayout -- 0 -1 \
  '["label"]' | grep -o "([0-9]*, {'label': <'Script Settings...'>" | grep -o '^([0-9]*' | tr -d '(')
gdbus call --session -d "$item" -o "$menu" -m com.canonical.dbusmenu.Event -- "$id" clicked \
  '<"">' 0 >/dev/null
window=
i=0
while [ -z "$window" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "desktop-screenshots: no settings window" >&2; exit 2; }
  sleep 0.1
  window=$(xdotool search --onlyvisible --name '^Script Settings$' 2>/dev/null | head -n 1) || true
done

mkdir -p "$docs"
sleep 1
# Each tab in turn, through the tab strip's right arrow.
for tab in saved-scripts script-command menu-formatting script-output; do
  import -window "$window" "$work/tab.png"
  convert "$work/tab.png" -strip -colors 64 -define png:compression-level=9 \
    "$docs/settings-$tab.png"
  xdotool mousemove --window "$window" 539 32 click 1
  sleep 0.5
done
