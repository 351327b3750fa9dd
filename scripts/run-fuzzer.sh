#!/bin/sh
# Builds one libFuzzer target with clang in build-fuzz/ and runs it over its seed corpus for the
# seconds given. Exits non-zero on any crash, leak or sanitizer report.
# Usage: scripts/run-fuzzer.sh TARGET SEED-FOLDER NAME SECONDS
# Needs: clang, libclang-rt-14-dev (libFuzzer and the sanitizer runtimes), cmake, ninja-build.
set -eu

target=$1
seeds=$2
name=$3
seconds=$4
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILOMA_FUZZ=ON -DTILOMA_TESTS=OFF -DTILOMA_DESKTOP=OFF \
  -DTILOMA_WERROR=ON
ninja -C "$build" "$target"

# New inputs go to a scratch corpus, never into the seeds kept in the repository.
corpus="$build/fuzz-$name-corpus"
artifacts="$build/fuzz-$name-artifacts"
mkdir -p "$corpus" "$artifacts"
rm -f "$artifacts"/*

status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$root/$seeds" || status=$?
if [ -n "$(ls -A "$artifacts")" ]; then
  echo "fuzz-$name: findings in $artifacts" >&2
  exit 1
fi
exit $status
