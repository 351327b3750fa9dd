#!/usr/bin/env bash
# A plugin folder of N plugins refreshing every second (name.1s.sh) under tiloma --i3bar,
# against i3blocks with the same N blocks, side by side in one run: each one's own CPU, its
# children's, voluntary context switches (its wake-ups) and private memory (USS) over the same
# quiet period. A third tiloma --i3bar with an empty folder runs beside them: the difference of
# the two USS figures, over N, is the memory one plugin item costs.
# Usage: bench/folder_cost.sh path/to/tiloma [seconds, default 60] [N, default 30]
set -euo pipefail
tiloma=${1:?path to tiloma}
seconds=${2:-60}
n=${3:-30}
command -v i3blocks > /dev/null || { echo "folder_cost: i3blocks is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'for p in $(jobs -p); do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
script="cut -d ' ' -f 1 /proc/loadavg"

source "$(dirname "$0")/process_figures.sh"

# The main item shows a script too: both lines then have N + 1 blocks.
settings() {  # settings FOLDER
  mkdir -p "$1/Tiloma"
  printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = load\nCommand = %s\nIntervalSec = 1\nTimeoutSec = 5\n' \
    "$script" > "$1/Tiloma/settings.scrp"
}
mkdir -p "$work/plugins" "$work/empty"
for i in $(seq -w 1 "$n"); do
  printf '#!/bin/sh\n%s\n' "$script" > "$work/plugins/load$i.1s.sh"
  chmod +x "$work/plugins/load$i.1s.sh"
done
for i in $(seq 0 "$n"); do printf '[load%d]\ncommand=%s\ninterval=1\n\n' "$i" "$script"; done \
  > "$work/i3blocks.conf"
settings "$work/cfg"

measure() {  # measure NAME PID: the figures over $seconds, from the moment it runs
  local pid=$2 cpu0 kids0 sw0
  sleep 3  # the start is not what is measured
  cpu0=$(own_cpu_ms "$pid") kids0=$(children_cpu_ms "$pid") sw0=$(switches "$pid")
  sleep "$seconds"
  echo "$1 $(awk -v a="$(own_cpu_ms "$pid")" -v b="$cpu0" 'BEGIN{print a - b}')" \
    "$(awk -v a="$(children_cpu_ms "$pid")" -v b="$kids0" 'BEGIN{print a - b}')" \
    "$(($(switches "$pid") - sw0))" "$(uss_kb "$pid")" "$(rss_kb "$pid")"
}

# The click streams stay open and silent, as i3bar's does.
mkfifo "$work/clicks" "$work/clicks0"
exec 8<> "$work/clicks0"
exec 9<> "$work/clicks"
run_tiloma() {  # run_tiloma FOLDER CLICKS
  HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR= DISPLAY= WAYLAND_DISPLAY= \
    "$tiloma" --i3bar --plugin-folder "$1" < "$2" > /dev/null 2>&1 &
}
run_tiloma "$work/plugins" "$work/clicks"
tiloma_pid=$!
run_tiloma "$work/empty" "$work/clicks0"
empty_pid=$!
i3blocks -c "$work/i3blocks.conf" < /dev/null > /dev/null 2>&1 &
i3blocks_pid=$!
measure "tiloma" "$tiloma_pid" > "$work/t" &
m1=$!
measure "i3blocks" "$i3blocks_pid" > "$work/i" &
m2=$!
measure "empty" "$empty_pid" > "$work/e" &
m3=$!
wait "$m1" "$m2" "$m3"

printf '%-34s %12s %14s %12s %9s %9s\n' "" "own CPU ms" "children ms" "wake-ups" "USS kB" "RSS kB"
read -r _ cpu kids sw uss rss < "$work/t"
printf '%-34s %12s %14s %12s %9s %9s\n' "tiloma --i3bar, $n folder plugins" "$cpu" "$kids" "$sw" "$uss" "$rss"
read -r _ icpu ikids isw iuss irss < "$work/i"
printf '%-34s %12s %14s %12s %9s %9s\n' "i3blocks, $((n + 1)) blocks" "$icpu" "$ikids" "$isw" "$iuss" "$irss"
read -r _ ecpu ekids esw euss erss < "$work/e"
printf '%-34s %12s %14s %12s %9s %9s\n' "tiloma --i3bar, empty folder" "$ecpu" "$ekids" "$esw" "$euss" "$erss"
echo "over ${seconds} s; per plugin item: private memory $(awk -v a="$uss" -v b="$euss" -v n="$n" 'BEGIN{printf "%.1f", (a - b) / n}') kB, resident $(awk -v a="$rss" -v b="$erss" -v n="$n" 'BEGIN{printf "%.1f", (a - b) / n}') kB"
kill "$tiloma_pid" "$empty_pid" "$i3blocks_pid" 2>/dev/null
wait "$tiloma_pid" "$empty_pid" "$i3blocks_pid" 2>/dev/null || true
