#!/usr/bin/env bash
# System calls per refresh of an `echo x` block, under `strace -f`: the program's own (its
# threads) apart from those of the children it starts (counted from their fork to their end,
# the shell's exec included), for `tiloma --terminal` and for i3blocks.
# Usage: bench/syscalls_per_refresh.sh path/to/tiloma [refreshes, default 200]
set -euo pipefail
. "$(dirname "$0")/echo_x_block.sh"
tiloma=$(realpath "${1:?path to tiloma}")
refreshes=${2:-200}
command -v strace >/dev/null || "$(dirname "$0")/../scripts/install-deps.sh" test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_echo_x_block "$work"

# Prints "own children" system-call counts of the traces in folder $1 (one file a thread or
# process): the program's own are those of its main thread ($2, the file that holds its execve)
# and of the threads it made (clone with CLONE_THREAD); every other file is a child's, counted
# from its fork on (a subshell that never execs included).
count() {
  local main threads own=0 children=0 file lines
  main=$(grep -l "execve(\"$2\"" "$1"/t.* | head -1)
  threads=" ${main##*.} $(grep -h 'CLONE_THREAD' "$1"/t.* | sed -n 's/.*= \([0-9]*\)$/\1/p' | tr '\n' ' ' || true)"
  for file in "$1"/t.*; do
    lines=$(grep -cv -e '^+++ ' -e '^--- ' -e 'resumed>' "$file" || true)
    case "$threads" in
      *" ${file##*.} "*) own=$((own + lines)) ;;
      *) children=$((children + lines)) ;;
    esac
  done
  echo "$own $children"
}

trace_tiloma() {  # refreshes
  rm -rf "$work/tr" && mkdir "$work/tr"
  coproc T { cd "$work" && HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= \
    WAYLAND_DISPLAY= exec strace -f -ff -qq -o "$work/tr/t" "$tiloma" --terminal; }
  local pid=$T_PID
  read -r _ <&"${T[0]}"
  read -r _ <&"${T[0]}"
  for _ in $(seq "$1"); do echo 6 >&"${T[1]}"; read -r _ <&"${T[0]}"; done
  echo 15 >&"${T[1]}"
  wait "$pid" || true
  count "$work/tr" "$tiloma"
}

trace_i3blocks() {  # refreshes
  rm -rf "$work/tr" && mkdir "$work/tr"
  coproc B { exec strace -f -ff -qq -o "$work/tr/t" i3blocks -c "$work/i3blocks.conf" </dev/null; }
  local pid=$B_PID child
  for _ in 1 2 3 4; do read -r _ <&"${B[0]}"; done
  child=$(pgrep -P "$pid")
  for _ in $(seq "$1"); do kill -s RTMIN+10 "$child"; read -r _ <&"${B[0]}"; done
  kill "$child"
  wait "$pid" || true
  count "$work/tr" "$(command -v i3blocks)"
}

report() {  # name, function
  read -r own0 children0 < <("$2" 0)
  read -r own children < <("$2" "$refreshes")
  awk -v n="$refreshes" -v o="$((own - own0))" -v c="$((children - children0))" -v name="$1" \
    'BEGIN{printf "%-20s own %6.1f   children %6.1f   system calls a refresh\n", name, o / n, c / n}'
}

report "tiloma --terminal" trace_tiloma
report "i3blocks" trace_i3blocks
