#!/bin/sh
# Fuzzes the reader of the tray's messages to bar modules over the seed corpus in
# tests/data/attach/ for 60 seconds (or the seconds given).
exec "$(dirname "$0")/run-fuzzer.sh" attach_message_fuzz tests/data/attach attach "${1:-60}"
