#!/usr/bin/env bash
# Private memory of one `tiloma --i3bar` with N items at 1 s, mapping by mapping (Private_Clean +
# Private_Dirty of /proc/PID/smaps), after it has run for a while. Nothing else may map the
# same executable meanwhile (another tiloma of the same file shares its pages, and they no
# longer count as private).
# Usage: bench/i3bar_uss.sh path/to/tiloma [N, default 10] [seconds, default 10]
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
n=${2:-10}
seconds=${3:-10}
work=$(mktemp -d)
trap 'for p in $(jobs -p); do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
source "$(dirname "$0")/status_line_settings.sh"
status_line_settings "$work/cfg" "$n"
mkfifo "$work/clicks"
exec 9<> "$work/clicks"
HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR= DISPLAY= WAYLAND_DISPLAY= \
  "$tiloma" --i3bar < "$work/clicks" > /dev/null 2>&1 &
pid=$!
sleep "$seconds"
# One line per kind of mapping: each of the executable's (headers, code, constants, relocated
# constants, data), then heap, stack, anonymous (thread stacks among them) and each library.
awk -v exe="$tiloma" '
  /^[0-9a-f]+-[0-9a-f]+ / {
    name = $6 == "" ? "[anonymous]" : $6
    key = name == exe ? "tiloma " $2 " at file offset 0x" $3 : name
    if (!(key in kb)) order[++count] = key
    kb[key] += 0
    next
  }
  $1 == "Private_Clean:" || $1 == "Private_Dirty:" { kb[key] += $2; total += $2 }
  END {
    for (i = 1; i <= count; i++) if (kb[order[i]] > 0) printf "%8d kB  %s\n", kb[order[i]], order[i]
    printf "%8d kB  total\n", total
  }' "/proc/$pid/smaps"
