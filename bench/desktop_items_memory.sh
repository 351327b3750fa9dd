#!/usr/bin/env bash
# Memory of one desktop process with 1 item against the same process with 11 (the main item and
# 10 scripts shown as their own panel items), each shown in a real panel (xfce4-panel with its
# indicator plugin, under Xvfb with a private session bus). Figures once every item shows its
# first title and after 60 s of runs at 1 s each.
# Usage: bench/desktop_items_memory.sh path/to/tiloma [seconds of runs, default 60]
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
seconds=${2:-60}
# shellcheck source=scripts/xfce4-panel-session.sh
source "$(dirname "$0")/../scripts/xfce4-panel-session.sh"

resident_kib() { awk '$1 == "VmRSS:" {print $2}' "/proc/$1/status"; }
private_kib() { awk '$1 ~ /^Private_(Clean|Dirty):$/ {s += $2} END {print s}' "/proc/$1/smaps_rollup"; }

# settings FILE N: the main item's script and N more with PanelItem = 1, all at 1 s.
settings() {
  {
    printf '\xef\xbb\xbfActiveIndex = 0\nScriptCount = %d\n' $(($2 + 1))
    for i in $(seq 0 "$2"); do
      printf '[Script_%d]\nName = Load %d\nCommand = cut -d " " -f 1 /proc/loadavg\n' "$i" "$i"
      printf 'SymbolName = cpu\nIntervalSec = 1\nTimeoutSec = 5\n'
      if [ "$i" -gt 0 ]; then printf 'PanelItem = 1\n'; fi
    done
  } >"$1"
}

measure() {  # measure OWN_ITEMS
  local work
  work=$(mktemp -d)
  start_xfce4_panel "$work" 1600x200x24
  until panel_ready; do sleep 0.1; done
  settings "$HOME/.config/Tiloma/settings.scrp" "$1"
  "$tiloma" >"$work/tiloma.log" 2>&1 &
  local pid=$!
  local items=$(($1 + 1))
  until [ "$(panel_items | awk -F '\t' '$2 != ""' | wc -l)" -ge "$items" ]; do sleep 0.1; done
  local start_rss start_private
  start_rss=$(resident_kib "$pid")
  start_private=$(private_kib "$pid")
  sleep "$seconds"
  printf '%2d items: resident %6.1f MiB at the first titles, %6.1f MiB after %d s; private %6.1f MiB, %6.1f MiB\n' \
    "$items" "$(bc -l <<<"$start_rss/1024")" "$(bc -l <<<"$(resident_kib "$pid")/1024")" "$seconds" \
    "$(bc -l <<<"$start_private/1024")" "$(bc -l <<<"$(private_kib "$pid")/1024")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  stop_xfce4_panel
  rm -rf "$work"
}

measure 0
measure 10
