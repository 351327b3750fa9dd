#!/usr/bin/env bash
# One refresh of the same `echo x` block in a running `tiloma --terminal` and in a running
# i3blocks, against a bare `sh -c 'echo x'` spawn, measured by one driver in one run,
# interleaved round by round. Installs i3blocks when it is missing.
# Usage: bench/peer_cycle.sh path/to/tiloma [refreshes a round, default 500] [rounds, default 9]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/echo_x_block.sh"
tiloma=$(realpath "${1:?path to tiloma}")
refreshes=${2:-500}
rounds=${3:-9}
command -v i3blocks >/dev/null || "$here/../scripts/install-deps.sh" test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/driver" "$here/peer_cycle_driver.c"
write_echo_x_block "$work"

cd "$work"
HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work DISPLAY= WAYLAND_DISPLAY= \
  "$work/driver" "$tiloma" "$(command -v i3blocks)" "$work/i3blocks.conf" "$refreshes" "$rounds"
