#!/bin/sh
# Fuzzes the settings parser over the seed corpus in tests/data/settings/ for 60 seconds (or
# the seconds given).
exec "$(dirname "$0")/run-fuzzer.sh" prefs_document_fuzz tests/data/settings settings "${1:-60}"
