#!/usr/bin/env bash
# Resident size of the terminal mode after 10 and after N refreshes of a 20 KB title, so a
# history of titles (or any other growth per refresh) shows as the difference.
# Usage: bench/terminal_rss.sh path/to/tiloma [refreshes, default 10000]
set -euo pipefail
tiloma=${1:?path to tiloma}
refreshes=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg/Tiloma"
# 20,000 characters of output and a MaxLen that keeps them all in the title.
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = Wide\nDescription = \nCommand = head -c 20000 /dev/zero | tr "\\\\0" x\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \x02\x03\nEmptyText = --\nMaxLen = 30000\nCleanOutput = 0\nShowErrBadge = 1\n' \
  > "$work/cfg/Tiloma/settings.scrp"

field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

coproc TILOMA { HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR= DISPLAY= WAYLAND_DISPLAY= exec "$tiloma" --terminal; }
pid=$TILOMA_PID
read -r _ <&"${TILOMA[0]}"  # Starting...
read -r first <&"${TILOMA[0]}"
echo "title length: ${#first} characters"
for run in $(seq 2 "$refreshes"); do
  echo 6 >&"${TILOMA[1]}"
  read -r _ <&"${TILOMA[0]}"
  [ "$run" -eq 10 ] && rss10=$(field "$pid" VmRSS)
done
rssN=$(field "$pid" VmRSS)
echo "VmRSS after 10 refreshes: ${rss10} kB; after ${refreshes}: ${rssN} kB; growth $((rssN - rss10)) kB"
echo 15 >&"${TILOMA[1]}"
wait "$pid" || true
