#!/usr/bin/env bash
# How long a bar module (tiloma --terminal) takes to end once it is told to: a SIGTERM, and its
# reader going away (the end of standard output), each timed from the event to the exit as
# the bar sees it (the child reaped). Idle modules: the first title shown, no run in progress.
# Usage: bench/terminal_exit.sh path/to/tiloma [runs, default 40]
set -euo pipefail
tiloma=${1:?path to tiloma}
runs=${2:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg/Tiloma" "$work/run"
chmod 700 "$work/run"
printf '\xef\xbb\xbfActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 1\n[Script_0]\nName = Echo\nCommand = echo x\nIntervalSec = 3600\nTimeoutSec = 5\nMaxLen = 45\n' \
  > "$work/cfg/Tiloma/settings.scrp"
python3 - "$tiloma" "$runs" "$work" <<'PY'
import os, signal, statistics, subprocess, sys, time
tiloma, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
env = {"HOME": work, "XDG_CONFIG_HOME": work + "/cfg", "XDG_RUNTIME_DIR": work + "/run",
       "PATH": "/usr/bin:/bin", "LANG": "C"}

def one(how):
    child = subprocess.Popen([tiloma, "--terminal"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, env=env)
    while child.stdout.readline().strip() != b"x":  # "Starting...", then the title
        pass
    time.sleep(0.05)  # the run's worker has ended
    start = time.perf_counter()
    if how == "sigterm":
        child.send_signal(signal.SIGTERM)
    else:
        child.stdout.close()  # the reader goes; the module notices the hang-up
    child.wait()
    took = (time.perf_counter() - start) * 1000
    child.stdin.close()
    return took

for how in ("sigterm", "reader gone"):
    times = sorted(one(how) for _ in range(runs))
    print(f"{how:12s} to exit: median {statistics.median(times):.2f} ms "
          f"(min {times[0]:.2f}, max {times[-1]:.2f}, {runs} runs)")
PY
