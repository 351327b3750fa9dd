#!/usr/bin/env bash
# Start to the first title line: `tiloma --terminal` against i3blocks with the same `echo x`
# block, started in turn by one driver, with each one's resident (VmRSS) and proportional (Pss)
# size at that moment. Installs i3blocks when it is missing.
# Usage: bench/first_title.sh path/to/tiloma [starts, default 200]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tiloma=$(realpath "${1:?path to tiloma}")
starts=${2:-200}
command -v i3blocks >/dev/null || "$here/../scripts/install-deps.sh" test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -Wall -Werror -o "$work/driver" "$here/first_title_driver.c"
mkdir -p "$work/cfg/Tiloma"
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = X\nDescription = \nCommand = echo x\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 0\nShowErrBadge = 1\n' \
  > "$work/cfg/Tiloma/settings.scrp"
printf '[x]\ncommand=echo x\ninterval=once\n' > "$work/i3blocks.conf"

cd "$work"
HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= WAYLAND_DISPLAY= \
  "$work/driver" "$tiloma" "$(command -v i3blocks)" "$work/i3blocks.conf" "$starts"
