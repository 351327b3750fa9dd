#!/usr/bin/env bash
# Start to the first title line: `tiloma --terminal` against i3blocks with the same `echo x`
# block, started in turn by one driver, with each one's resident (VmRSS) and proportional (Pss)
# size at that moment. Installs i3blocks when it is missing.
# Usage: bench/first_title.sh path/to/tiloma [starts, default 200]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/echo_x_block.sh"
tiloma=$(realpath "${1:?path to tiloma}")
starts=${2:-200}
command -v i3blocks >/dev/null || "$here/../scripts/install-deps.sh" test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -Wall -Werror -o "$work/driver" "$here/first_title_driver.c"
write_echo_x_block "$work"

cd "$work"
HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= WAYLAND_DISPLAY= \
  "$work/driver" "$tiloma" "$(command -v i3blocks)" "$work/i3blocks.conf" "$starts"
