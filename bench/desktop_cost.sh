#!/usr/bin/env bash
# Whole-process cost of the desktop mode under Xvfb with a private session bus: resident size
# after start and after 1,000 runs (started with `tiloma --refresh`), and the CPU of an idle
# period with no run due.
# Usage: bench/desktop_cost.sh path/to/tiloma [idle-seconds, default 60]
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
idle_seconds=${2:-60}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null & pids+=($!)
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -p "$work/home" "$work/cfg/Tiloma" "$work/runtime"; chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1
dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" 2>/dev/null & pids+=($!)
until [ -s "$work/bus" ]; do sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = Load\nDescription = \nCommand = cut -d " " -f 1 /proc/loadavg\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\n' \
  > "$work/cfg/Tiloma/settings.scrp"

rss() { awk '$1 == "VmRSS:" {printf "%.1f MiB", $2 / 1024}' "/proc/$1/status"; }
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }

"$tiloma" >/dev/null 2>&1 & pid=$!; pids+=($pid)
sleep 3
echo "resident after start: $(rss "$pid")"
for _ in $(seq 1000); do "$tiloma" --refresh >/dev/null 2>&1; done
sleep 2
echo "resident after 1,000 runs: $(rss "$pid")"
before=$(cpu_ms "$pid")
sleep "$idle_seconds"
echo "CPU of ${idle_seconds} s idle: $(awk -v a="$(cpu_ms "$pid")" -v b="$before" 'BEGIN{print a - b}') ms"
