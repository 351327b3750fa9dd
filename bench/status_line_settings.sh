# Sourced: status_line_settings FOLDER N writes FOLDER/Tiloma/settings.scrp with N scripts that
# print the load average every second, the first shown by the main item and the others as items
# of their own: the status line the cost benchmarks and the bar's link order are measured on.
status_line_settings() {
  mkdir -p "$1/Tiloma"
  {
    printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = %d\n' "$2"
    for i in $(seq 0 $(($2 - 1))); do
      printf '[Script_%d]\nName = load %d\nCommand = cut -d " " -f 1 /proc/loadavg\n' "$i" "$i"
      printf 'IntervalSec = 1\nTimeoutSec = 5\n'
      [ "$i" -eq 0 ] || printf 'PanelItem = 1\n'
    done
  } > "$1/Tiloma/settings.scrp"
}
