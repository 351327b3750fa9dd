#!/bin/sh
# Fuzzes the plugin output parser over the seed corpus in tests/data/plugins/ for 60 seconds
# (or the seconds given).
exec "$(dirname "$0")/run-fuzzer.sh" plugin_output_fuzz tests/data/plugins plugins "${1:-60}"
