#!/usr/bin/env bash
# One status line of N blocks refreshing every second: tiloma --i3bar (the main item and N - 1
# scripts shown as items of their own) against i3blocks with the same N blocks, side by side in
# one run. For each: the program's own CPU, its children's, voluntary context switches (its
# wake-ups) and private memory (USS), over the same quiet period.
# Usage: bench/i3bar_cost.sh path/to/tiloma [seconds, default 60] [N...] (default 10 30)
set -euo pipefail
tiloma=${1:?path to tiloma}
seconds=${2:-60}
shift $(($# >= 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 30)
command -v i3blocks > /dev/null || { echo "i3bar_cost: i3blocks is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'for p in $(jobs -p); do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
script="cut -d ' ' -f 1 /proc/loadavg"

source "$(dirname "$0")/process_figures.sh"

source "$(dirname "$0")/status_line_settings.sh"
i3blocks_config() {  # i3blocks_config FILE N
  for i in $(seq 1 "$2"); do printf '[load%d]\ncommand=%s\ninterval=1\n\n' "$i" "$script"; done > "$1"
}

# measure NAME PID: the figures over $seconds, from the moment it runs
measure() {
  local pid=$2 cpu0 kids0 sw0
  sleep 3  # the start is not what is measured
  cpu0=$(own_cpu_ms "$pid") kids0=$(children_cpu_ms "$pid") sw0=$(switches "$pid")
  sleep "$seconds"
  echo "$1 $(awk -v a="$(own_cpu_ms "$pid")" -v b="$cpu0" 'BEGIN{print a - b}')" \
    "$(awk -v a="$(children_cpu_ms "$pid")" -v b="$kids0" 'BEGIN{print a - b}')" \
    "$(($(switches "$pid") - sw0))" "$(uss_kb "$pid")"
}

# The click stream stays open and silent, as i3bar's does.
mkfifo "$work/clicks"
exec 9<> "$work/clicks"
printf '%-22s %12s %14s %12s %9s\n' "" "own CPU ms" "children ms" "wake-ups" "USS kB"
for n in "${counts[@]}"; do
  status_line_settings "$work/cfg$n" "$n"
  i3blocks_config "$work/i3blocks$n.conf" "$n"
  # Both at once, so the machine's load is the same for both.
  HOME=$work XDG_CONFIG_HOME=$work/cfg$n XDG_RUNTIME_DIR= DISPLAY= WAYLAND_DISPLAY= \
    "$tiloma" --i3bar < "$work/clicks" > /dev/null 2>&1 &
  tiloma_pid=$!
  i3blocks -c "$work/i3blocks$n.conf" < /dev/null > /dev/null 2>&1 &
  i3blocks_pid=$!
  measure "tiloma --i3bar" "$tiloma_pid" > "$work/t" &
  measure "i3blocks" "$i3blocks_pid" > "$work/i" &
  wait %3 %4
  for file in "$work/t" "$work/i"; do
    read -r name1 name2 cpu kids sw uss < <(sed 's/tiloma --i3bar/tiloma_--i3bar x/; s/^i3blocks/i3blocks x/' "$file")
    printf '%-22s %12s %14s %12s %9s\n' "${name1//_/ } N=$n" "$cpu" "$kids" "$sw" "$uss"
  done
  kill "$tiloma_pid" "$i3blocks_pid" 2>/dev/null
  wait "$tiloma_pid" "$i3blocks_pid" 2>/dev/null || true
done
