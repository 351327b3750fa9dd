#!/usr/bin/env bash
# What a streaming script costs the program that shows it, over the same span, in one run:
# a flood (`yes`) and a silent stream (a script that prints one line and then waits).
# For each: the reader's own CPU (user + system of its threads, not of the script), its
# wake-ups (context switches of all its threads) and its resident size at the start and the
# end, for tiloma --terminal (Streaming = 1), `cat >/dev/null` reading the same flood, and
# i3blocks with the same script as a persist block.
# Usage: bench/stream_cost.sh path/to/tiloma [seconds, default 60]
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
span=${2:-60}
work=$(mktemp -d)
# The groups started, one a line: each is stopped whole at the end.
cleanup() {
  while read -r group; do kill -- "-$group" 2>/dev/null || true; done < "$work/groups"
  rm -rf "$work"
}
touch "$work/groups"
trap cleanup EXIT
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# The reader's pid: a process started in a group of its own, found by its name among the
# group (the shell of `setsid sh -c` leads it).
reader_of() {
  local group=$1 name=$2 pid
  for _ in $(seq 100); do
    pid=$(ps -o pid=,comm= -g "$group" | awk -v n="$name" '$2 == n {print $1; exit}')
    [ -n "$pid" ] && { echo "$pid"; return; }
    sleep 0.05
  done
  echo "no $name in group $group" >&2
  exit 1
}

tiloma_config() {  # folder, command
  mkdir -p "$1/cfg/Tiloma"
  printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nScriptCount = 1\n[Script_0]\nName = Stream\nCommand = %s\nIntervalSec = 10\nTimeoutSec = 5\nMaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\nStreaming = 1\n' \
    "$2" > "$1/cfg/Tiloma/settings.scrp"
}

start_tiloma() {  # name, command
  local dir="$work/$1"
  tiloma_config "$dir" "$2"
  setsid sh -c "cd '$dir' && HOME='$dir' XDG_CONFIG_HOME='$dir/cfg' XDG_RUNTIME_DIR='$dir' \
    DISPLAY= WAYLAND_DISPLAY= exec '$tiloma' --terminal --stdin-commands off \
    </dev/null >/dev/null 2>&1" >/dev/null 2>&1 &
  echo $! >> "$work/groups"
  reader_of $! tiloma
}

start_i3blocks() {  # name, command
  local dir="$work/$1"
  mkdir -p "$dir"
  printf '[stream]\ncommand=%s\ninterval=persist\n' "$2" > "$dir/config"
  setsid sh -c "exec i3blocks -c '$dir/config' </dev/null >/dev/null 2>&1" >/dev/null 2>&1 &
  echo $! >> "$work/groups"
  reader_of $! i3blocks
}

start_cat() {
  setsid sh -c "yes | cat >/dev/null" </dev/null >/dev/null 2>&1 &
  echo $! >> "$work/groups"
  reader_of $! cat
}

silent='echo ready; exec sleep 100000'
declare -A reader
reader[tiloma-flood]=$(start_tiloma flood yes)
reader[cat-flood]=$(start_cat)
reader[tiloma-silent]=$(start_tiloma silent "$silent")
if command -v i3blocks >/dev/null; then
  reader[i3blocks-flood]=$(start_i3blocks flood yes)
  reader[i3blocks-silent]=$(start_i3blocks silent "$silent")
fi
sleep 2  # past the start-up
declare -A cpu0 sw0 rss0
for name in "${!reader[@]}"; do
  pid=${reader[$name]}
  cpu0[$name]=$(ticks "$pid")
  sw0[$name]=$(switches "$pid")
  rss0[$name]=$(rss_kb "$pid")
done
sleep "$span"
printf '%-16s %12s %14s %10s %10s\n' reader "CPU (ms)" wake-ups "RSS start" "RSS end"
for name in tiloma-flood cat-flood i3blocks-flood tiloma-silent i3blocks-silent; do
  [ -n "${reader[$name]:-}" ] || continue
  pid=${reader[$name]}
  cpu=$(($(ticks "$pid") - cpu0[$name]))
  printf '%-16s %12d %14d %8d kB %7d kB\n' "$name" $((cpu * 1000 / hz)) \
    $(($(switches "$pid") - sw0[$name])) "${rss0[$name]}" "$(rss_kb "$pid")"
done
echo "over ${span} s"
