#!/usr/bin/env bash
# Builds Tiloma and runs every test. Usage: scripts/test.sh [--sanitize address|thread]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
  sanitize="${2:?address or thread}"
fi
build_dir=build${sanitize:+-$sanitize}
jobs=$(nproc)

scripts/install-deps.sh test
# The layers stay as drawn in docs/architecture.md; the check proves it would see a breach.
scripts/check-layers.py
scripts/check-layers.py --self-test

# The desktop entry as menus and autostart read it: no errors, and no hints either.
validation=$(desktop-file-validate data/com.vek.Tiloma.desktop 2>&1) || true
if [ -n "$validation" ]; then
  echo "$validation" >&2
  exit 1
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILOMA_SANITIZE="$sanitize" -DTILOMA_BENCH=ON -DTILOMA_WERROR=ON > "$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log"; exit 1; }
ninja -C "$build_dir"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 300

if [ -x scripts/desktop-tests.sh ]; then
  scripts/desktop-tests.sh "$build_dir"
fi

# The README's bar snippets in the real bars; the plain build only (the bars' own libraries
# are not built with the sanitizers).
if [ -z "$sanitize" ]; then
  scripts/bar-tests.sh "$build_dir"
fi

# What an install ships and the Debian package: the plain build only. First the optimised
# build as distributions and contributors make it (tests on by default), whose warnings
# differ from this build's; its unit tests run too, since -O3 can change what they see.
if [ -z "$sanitize" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILOMA_TESTS=ON \
    -DTILOMA_WERROR=ON > build-release.configure.log 2>&1 ||
    { cat build-release.configure.log; exit 1; }
  ninja -C build-release
  ctest --test-dir build-release -j "$jobs" --output-on-failure --timeout 300
  scripts/docs-test.sh "$build_dir"
  scripts/completion-test.sh "$build_dir"
  scripts/install-test.sh "$build_dir"
  scripts/uninstall-test.sh "$build_dir"
  scripts/package-test.sh "$build_dir"
fi
