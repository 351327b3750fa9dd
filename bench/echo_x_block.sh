# Sourced by the benchmarks that pit tiloma against i3blocks: the same `echo x` block for both,
# with no interval of its own (refreshed on demand only; i3blocks by its signal, SIGRTMIN+10).
# write_echo_x_block FOLDER: FOLDER/cfg/Tiloma/settings.scrp and FOLDER/i3blocks.conf
write_echo_x_block() {
  mkdir -p "$1/cfg/Tiloma"
  printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = X\nDescription = \nCommand = echo x\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 0\nShowErrBadge = 1\n' \
    > "$1/cfg/Tiloma/settings.scrp"
  printf '[x]\ncommand=echo x\ninterval=once\nsignal=10\n' > "$1/i3blocks.conf"
}
