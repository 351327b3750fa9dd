#!/usr/bin/env bash
# Builds Tiloma, installs it under ~/.local and starts it. Arguments go to tiloma.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
prefix="${TILOMA_PREFIX:-$HOME/.local}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILOMA_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" > build-release.configure.log 2>&1 ||
  { cat build-release.configure.log; exit 1; }
ninja -C build-release
cmake --install build-release > /dev/null
exec "$prefix/bin/tiloma" "$@"
