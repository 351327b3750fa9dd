#!/usr/bin/env bash
# Builds the Debian package of Tiloma with CPack into build-package/.
# Usage: scripts/package.sh   (prints the path of the .deb as its last line)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
build=build-package
mkdir -p "$build"
# Debian's hardening and optimisation flags, as a package build gets them from debhelper.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Given on the command line, not through the environment, so a rerun applies them again.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DTILOMA_TESTS=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_INSTALL_PREFIX=/usr -DTILOMA_DEBIAN_PACKAGE=ON \
  -DTILOMA_ZSH_COMPLETION_DIR=share/zsh/vendor-completions > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
nice ninja -C "$build" > "$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$PWD/$build"/tiloma_*.deb
