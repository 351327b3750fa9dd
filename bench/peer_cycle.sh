#!/usr/bin/env bash
# One refresh of the same `echo x` block in a running `tiloma --terminal` and in a running
# i3blocks, against a bare `sh -c 'echo x'` spawn, measured by one driver in one run,
# interleaved round by round. Installs i3blocks when it is missing.
# Usage: bench/peer_cycle.sh path/to/tiloma [refreshes a round, default 500] [rounds, default 9]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tiloma=$(realpath "${1:?path to tiloma}")
refreshes=${2:-500}
rounds=${3:-9}
command -v i3blocks >/dev/null || "$here/../scripts/install-deps.sh" test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/driver" "$here/peer_cycle_driver.c"
mkdir -p "$work/cfg/Tiloma"
# The same block for both: `echo x`, no interval of its own (refreshed on demand only).
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = X\nDescription = \nCommand = echo x\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 0\nShowErrBadge = 1\n' \
  > "$work/cfg/Tiloma/settings.scrp"
printf '[x]\ncommand=echo x\ninterval=once\nsignal=10\n' > "$work/i3blocks.conf"

cd "$work"
HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= WAYLAND_DISPLAY= \
  "$work/driver" "$tiloma" "$(command -v i3blocks)" "$work/i3blocks.conf" "$refreshes" "$rounds"
