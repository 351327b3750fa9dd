#!/usr/bin/env bash
# Builds Tiloma, installs it under ~/.local (or $TILOMA_PREFIX) and starts it detached from this
# terminal: it keeps running when the terminal closes. Arguments go to tiloma.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
prefix="${TILOMA_PREFIX:-$HOME/.local}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILOMA_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" > build-release.configure.log 2>&1 ||
  { cat build-release.configure.log; exit 1; }
ninja -C build-release
cmake --install build-release > build-release/install.log
bin="$prefix/bin/tiloma"

state="${XDG_STATE_HOME:-$HOME/.local/state}/tiloma"
mkdir -p "$state"
log="$state/tiloma.log"
pid_file="$state/tiloma.pid"

# A running Tiloma keeps the program it started with: it quits, so the new build starts. The
# one this script started is waited for by its process id, any other until its socket is gone.
if "$bin" --quit 2>/dev/null; then
  old=$(cat "$pid_file" 2>/dev/null) || old=
  i=0
  while { [ -n "$old" ] && kill -0 "$old" 2>/dev/null; } || "$bin" --refresh 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "run.sh: the running Tiloma did not quit" >&2; exit 1; }
    sleep 0.1
  done
fi

# A session of its own: no controlling terminal, so closing this one sends it no hangup.
setsid "$bin" "$@" < /dev/null >> "$log" 2>&1 &
pid=$!
echo "$pid" > "$pid_file"

# Up when the instance answers a remote command (a plain start only; other arguments may
# end the program at once, as --once does).
if [ $# -eq 0 ]; then
  i=0
  until "$bin" --refresh 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "run.sh: Tiloma did not start; the end of $log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
fi

echo "Installed under $prefix:"
grep -o "$prefix/.*" build-release/install.log | sed 's/^/  /'
echo "Tiloma runs (process $pid), detached from this terminal; its messages go to $log"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *)
    echo "$prefix/bin is not on PATH in this shell, so \"tiloma\" alone is not found yet."
    echo "Add it for every new shell, then open a new terminal:"
    echo "  echo 'export PATH=\"$prefix/bin:\$PATH\"' >> ~/.profile"
    ;;
esac
