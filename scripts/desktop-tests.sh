#!/bin/sh
# Runs the desktop tests under Xvfb with a private D-Bus session bus.
# Usage: scripts/desktop-tests.sh [build-dir] [gtest arguments...]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
tests="$build/tiloma_desktop_tests"
if [ ! -x "$tests" ]; then
  echo "desktop-tests: $tests is missing (configure with -DTILOMA_DESKTOP=ON and build)" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-desktop-tests.XXXXXX")
xvfb_pid=
bus_pid=
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display itself and writes its number once it listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "desktop-tests: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2
  fi
  sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY

dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" &
bus_pid=$!
i=0
while [ ! -s "$work/bus" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$bus_pid" 2>/dev/null; then
    echo "desktop-tests: dbus-daemon did not start" >&2; exit 2
  fi
  sleep 0.1
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# A session of its own: temporary XDG folders, no accessibility bus, no GL, the default theme.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export XDG_DATA_DIRS="$source_dir/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
unset GTK_THEME GDK_GL WAYLAND_DISPLAY || true
export LANG=C.UTF-8 LANGUAGE=
export TILOMA_DESKTOP_TESTS=1
# GTK keeps its caches for the life of the process: leaks at exit are not ours to chase.
# Appended, so they hold whatever the caller set before (the last value of a flag wins).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$source_dir/tests/desktop/tsan.supp"

if [ -n "${TILOMA_DESKTOP_MONITOR:-}" ]; then dbus-monitor > "$TILOMA_DESKTOP_MONITOR" 2>&1 & fi
# A hang must fail the run, not hold it until the CI limit.
timeout --signal=ABRT 1200 "$tests" "$@"
