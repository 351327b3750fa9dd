#!/bin/sh
# Makes the screenshots of the settings window, one per tab and language, in docs/, under
# Xvfb with a private session bus.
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
# A laptop screen lower than the window, for the picture of its scrolled content.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/small-display" 2>"$work/xvfb-small.log" &
pids="$! $pids"
wait_for_file "$work/small-display" "Xvfb (1024x600)"
small_display=:$(cat "$work/small-display")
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

# Starts tiloma in $1 on display $2, opens its settings window and sets $tiloma_pid and $window.
open_window() {
  LANGUAGE=$1 DISPLAY=$2 "$build/tiloma" >"$work/tiloma-$1.log" 2>&1 &
  tiloma_pid=$!
  pids="$tiloma_pid $pids"

  sleep 2  # the first runs finish, so the summary shows their output
  # The remote command opens the window once the instance listens.
  i=0
  until "$build/tiloma" --settings 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "desktop-screenshots: tiloma did not start" >&2; exit 2; }
    sleep 0.1
  done
  window=
  i=0
  while [ -z "$window" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "desktop-screenshots: no settings window" >&2; exit 2; }
    sleep 0.1
    window=$(DISPLAY=$2 xdotool search --onlyvisible --pid "$tiloma_pid" 2>/dev/null | head -n 1) || true
  done
  mkdir -p "$docs"
  sleep 1
}
shoot() {  # display window file
  DISPLAY=$1 import -window "$2" "$work/tab.png"
  convert "$work/tab.png" -strip -colors 64 -define png:compression-level=9 "$docs/$3"
}

# One run per language: the window's title and the file names tell them apart; English keeps
# the names the README shows.
for language in en de fr es ja; do
  open_window "$language" "$DISPLAY"
  suffix=
  [ "$language" = en ] || suffix=-$language
  # Each tab in turn: Control+Alt+Page Down (the table keeps Control+Page Down) moves the tab view to its next page.
  for tab in saved-scripts script-command menu-formatting script-output; do
    shoot "$DISPLAY" "$window" "settings-$tab$suffix.png"
    xdotool windowfocus --sync "$window" key ctrl+alt+Next
    sleep 0.5
  done
  kill "$tiloma_pid"
  wait "$tiloma_pid" 2>/dev/null || true
done

# On 1024x600 the window keeps to the screen and its content scrolls: at the top, and scrolled
# to the end with the wheel over the status summary, where the button row is.
open_window en "$small_display"
shoot "$small_display" "$window" settings-small-screen.png
DISPLAY=$small_display xdotool mousemove --window "$window" 280 520 click --repeat 8 5
sleep 0.5
shoot "$small_display" "$window" settings-small-screen-scrolled.png
kill "$tiloma_pid"
wait "$tiloma_pid" 2>/dev/null || true
