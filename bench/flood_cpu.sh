#!/usr/bin/env bash
# The program's own CPU (user + system of the tiloma process and its threads, not of the
# script) while a script floods its standard output (`yes`) until its timeout, and beside it
# what `cat >/dev/null` costs on the same stream for as long: the floor any reader pays.
# Usage: bench/flood_cpu.sh path/to/tiloma [timeout seconds, default 5] [command, default yes]
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
timeout_sec=${2:-5}
command=${3:-yes}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg/Tiloma"
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = Flood\nDescription = \nCommand = %s\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = %s\nPrefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 0\nShowErrBadge = 1\n' \
  "$command" "$timeout_sec" > "$work/cfg/Tiloma/settings.scrp"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # the process itself, children apart
coproc T { cd "$work" && HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= \
  WAYLAND_DISPLAY= exec "$tiloma" --terminal; }
pid=$T_PID
read -r _ <&"${T[0]}"  # Starting...
start=$(date +%s%N)
before=$(ticks "$pid")
read -r title <&"${T[0]}"  # the run's result: the timeout
after=$(ticks "$pid")
wall_ms=$((($(date +%s%N) - start) / 1000000))
echo 15 >&"${T[1]}"
wait "$pid" || true
# The same stream into cat for as long as the run took; cat's own time, the producer apart.
mkfifo "$work/stream"
setsid sh -c "exec $command" >"$work/stream" 2>/dev/null &
producer=$!
cat "$work/stream" >/dev/null &
reader=$!
sleep "$((wall_ms / 1000)).$(printf '%03d' $((wall_ms % 1000)))"
cat_ticks=$(ticks "$reader")
kill -- "-$producer" 2>/dev/null || true
kill "$reader" 2>/dev/null || true
wait "$reader" 2>/dev/null || true
awk -v t="$cat_ticks" -v hz="$(getconf CLK_TCK)" -v w="$wall_ms" \
  'BEGIN{ms = t * 1000 / hz; printf "cat >/dev/null on the same stream: CPU %d ms over %d ms (%.1f%% of a core)\n", ms, w, 100 * ms / w}'
awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v w="$wall_ms" -v title="$title" \
  'BEGIN{ms = t * 1000 / hz; printf "%s: program CPU %d ms over %d ms of the run (%.1f%% of a core)\n", title, ms, w, 100 * ms / w}'
