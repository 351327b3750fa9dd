#!/usr/bin/env bash
# Whole-process cost of the terminal mode: idle wake-ups and CPU over a quiet period, and the
# resident size after 10 and after 1,000 runs.
# Usage: bench/terminal_cost.sh path/to/tiloma [idle-seconds, default 60]
set -euo pipefail
tiloma=${1:?path to tiloma}
idle_seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg/Tiloma"

write_settings() {  # interval
  printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = Load\nDescription = \nCommand = cut -d " " -f 1 /proc/loadavg\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = %s\nTimeoutSec = 5\nPrefix = \x02\x03\nEmptyText = --\nMaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1' "$1" \
    > "$work/cfg/Tiloma/settings.scrp"
}

field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
cpu_ms() {  # user+system of the process itself, its reaped children excluded
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"
}
children_cpu_ms() {
  awk -v hz="$(getconf CLK_TCK)" '{print ($16 + $17) * 1000 / hz}' "/proc/$1/stat"
}

# Idle: one run every 10 seconds.
write_settings 10
coproc TILOMA { HOME=$work XDG_CONFIG_HOME=$work/cfg DISPLAY= WAYLAND_DISPLAY= exec "$tiloma" --terminal; }
pid=$TILOMA_PID
read -r _ <&"${TILOMA[0]}"  # Starting...
read -r _ <&"${TILOMA[0]}"  # first result
switches_before=$(field "$pid" voluntary_ctxt_switches)
cpu_before=$(cpu_ms "$pid")
children_before=$(children_cpu_ms "$pid")
sleep "$idle_seconds"
switches_after=$(field "$pid" voluntary_ctxt_switches)
cpu_after=$(cpu_ms "$pid")
children_after=$(children_cpu_ms "$pid")
runs=$((idle_seconds / 10))
echo "idle ${idle_seconds} s, interval 10 s (${runs} runs):"
echo "  voluntary context switches: $((switches_after - switches_before))"
echo "  CPU of the program: $(awk -v a="$cpu_after" -v b="$cpu_before" 'BEGIN{print a - b}') ms" \
  "(children: $(awk -v a="$children_after" -v b="$children_before" 'BEGIN{print a - b}') ms)"
echo 15 >&"${TILOMA[1]}"
wait "$pid" || true

# Memory: resident size after 10 and after 1,000 runs started with "refresh now".
write_settings 3600
coproc TILOMA { HOME=$work XDG_CONFIG_HOME=$work/cfg DISPLAY= WAYLAND_DISPLAY= exec "$tiloma" --terminal; }
pid=$TILOMA_PID
read -r _ <&"${TILOMA[0]}"
read -r _ <&"${TILOMA[0]}"
for run in $(seq 2 1000); do
  echo 6 >&"${TILOMA[1]}"
  read -r _ <&"${TILOMA[0]}"
  [ "$run" -eq 10 ] && rss10=$(field "$pid" VmRSS)
done
rss1000=$(field "$pid" VmRSS)
echo "resident size: after 10 runs ${rss10} kB, after 1000 runs ${rss1000} kB"
echo 15 >&"${TILOMA[1]}"
wait "$pid" || true
