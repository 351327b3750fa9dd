#!/usr/bin/env bash
# Runs Tiloma in real bars with the README's own snippets (data/bars/): i3blocks, polybar under
# Xvfb, Waybar with the tray item and swaybar in Sway's headless backend, and the tray's items
# in xfce4-panel under Xvfb.
# Usage: scripts/bar-tests.sh BUILD_DIR [i3blocks|pinned|attached|stream|polybar|waybar|swaybar|xfce4-panel]...
# Prints a PASS, FAIL or SKIP line per check; exits 1 when a check failed.
# TILOMA_BAR_SHOTS=FOLDER keeps the picture of Waybar with the module and the tray item there;
# TILOMA_BAR_KEEP=FOLDER keeps a copy of the test's files (logs, bar output) for a look.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [bar...]}" && pwd)
shift
bars=("$@")
[ ${#bars[@]} -gt 0 ] || bars=(i3blocks pinned attached stream polybar waybar swaybar xfce4-panel)

# The binaries are copied to a folder every user can read (the Waybar test runs as another
# user), which also tells our processes from any other tiloma on the machine.
work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-bars.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/bin"
cp "$build/tiloma" "$work/bin/tiloma"
[ -f "$build/tiloma-desktop.so" ] && cp "$build/tiloma-desktop.so" "$work/bin/"
chmod -R a+rX "$work/bin"
tiloma_exe="$work/bin/tiloma"

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "SKIP: $*"; }
check() {  # check NAME COMMAND...: PASS when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# wait_for SECONDS COMMAND...: true as soon as the command succeeds, false at the deadline.
wait_for() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Our tiloma processes and the scripts they run: anything started from the copied binary or
# mentioning the test's folder on its command line, zombies left out.
leftovers() {
  local pid exe
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    if [ "$exe" = "$tiloma_exe" ]; then
      grep -q '^State:[[:space:]]*Z' "$dir/status" 2>/dev/null || echo "$pid"
    fi
  done
}
no_leftovers() { [ -z "$(leftovers)" ]; }
parents_are() {  # parents_are NAME: every tiloma of ours runs as a child of NAME
  local pid parent found=1
  for pid in $(leftovers); do
    parent=$(awk '{ sub(/.*\) /, ""); print $2 }' "/proc/$pid/stat")
    [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = "$1" ] || return 1
    found=0
  done
  return $found
}

# A home with a settings file of two scripts; every run of the first notes the pid of the
# instance that ran it (the shell's parent) in $HOME/runs.
make_home() {
  local home=$1
  mkdir -p "$home/.config/Tiloma" "$home/run"
  chmod 700 "$home/run"
  printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 2\n' \
    > "$home/.config/Tiloma/settings.scrp"
  local i=0 name prefix command
  for entry in 'CPU Load Average||echo $PPID >> "$HOME/runs"; echo Load: 0.42 0.31 0.27' \
               'Battery Percentage||echo Bat: 80%'; do
    IFS='|' read -r name prefix command <<< "$entry"
    printf '[Script_%d]\nName = %s\nDescription = %s\nCommand = %s\nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = %s\nEmptyText = --\nMaxLen = 60\nCleanOutput = 1\nShowErrBadge = 1\n' \
      "$i" "$name" "$name" "$command" "$prefix" >> "$home/.config/Tiloma/settings.scrp"
    i=$((i + 1))
  done
}

# The environment a bar of the test's own user session has.
session_env() {
  local home=$1
  echo "HOME=$home" "XDG_CONFIG_HOME=$home/.config" "XDG_RUNTIME_DIR=$home/run" \
    "PATH=$work/bin:/usr/bin:/bin" "LANG=C.UTF-8" "LANGUAGE=" "LC_ALL="
}

last_line_has() { tail -n 1 "$2" | grep -q "$1"; }  # last_line_has PATTERN FILE
runs_count() { [ -f "$1/runs" ] && wc -l < "$1/runs" || echo 0; }
runs_above() { [ "$(runs_count "$1")" -gt "$2" ]; }  # runs_above HOME N: more than N runs
# instances_ran HOME N: at least N instances have run the first script
instances_ran() { [ -f "$1/runs" ] && [ "$(sort -u "$1/runs" | wc -l)" -ge "$2" ]; }
# attached_to_tray HOME: a connection to the tray's socket stays open (a module's attachment)
attached_to_tray() { ss -xH state established 2>/dev/null | grep -qF "$1/run/tiloma/tray.sock"; }

# The unprivileged user the Waybar test runs Sway as (Sway refuses root); made by this script.
bar_user=tiloma-bar-test
cleanup() {
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
  for pid in $(leftovers); do kill -KILL "$pid" 2>/dev/null; done
  # Whatever the test's own user still runs (a Sway session) ends with the test.
  if id -u "$bar_user" > /dev/null 2>&1; then pkill -KILL -u "$bar_user" 2>/dev/null || true; fi
  [ -n "${TILOMA_BAR_KEEP:-}" ] && cp -r "$work" "$TILOMA_BAR_KEEP"; rm -rf "$work"
}
trap cleanup EXIT

# --- i3blocks: the README's block beside a block of another program --------------------------
test_i3blocks() {
  local home="$work/i3blocks"
  make_home "$home"
  { cat "$source_dir/data/bars/i3blocks.conf"; printf '\n[other]\ncommand=echo "other:$BLOCK_BUTTON"; [ -z "$BLOCK_BUTTON" ] || echo "$BLOCK_BUTTON" >> "$HOME/other-clicks"\ninterval=once\n'; } \
    > "$home/i3blocks.conf"
  mkfifo "$home/clicks"
  env -i $(session_env "$home") i3blocks -c "$home/i3blocks.conf" < "$home/clicks" \
    > "$home/out" 2> "$home/err" &
  local bar=$!
  exec 7> "$home/clicks"  # i3bar's end of the click stream
  check "i3blocks: the block shows the title" \
    wait_for 20 grep -q '"full_text":"Load: 0.42 0.31 0.27"' "$home/out"
  check "i3blocks: exec leaves no shell waiting beside the block" parents_are i3blocks
  env -i $(session_env "$home") tiloma --next > /dev/null 2>&1
  check "i3blocks: the text follows a script change (tiloma --next)" \
    wait_for 20 grep -q '"full_text":"Bat: 80%"' "$home/out"
  printf '[\n{"name":"other","instance":"","button":1,"x":5,"y":5}\n' >&7
  check "i3blocks: a click for another block is not swallowed" \
    wait_for 20 grep -qx 1 "$home/other-clicks"
  if i3blocks -V 2>&1 | grep -q '^i3blocks 1\.4'; then
    # 1.4 gives a persistent block no click stream of its own and drops its clicks; the
    # module's click handling is tested on its own standard input by the unit and e2e tests.
    skip "i3blocks: a click on the block refreshes (i3blocks 1.4 drops clicks for persistent blocks)"
  else
    local before
    before=$(runs_count "$home")
    env -i $(session_env "$home") tiloma --switch 1 > /dev/null 2>&1
    wait_for 20 last_line_has '"full_text":"Load: 0.42 0.31 0.27"' "$home/out"
    before=$(runs_count "$home")
    printf ',{"name":"tiloma","instance":"","button":1,"x":5,"y":5}\n' >&7
    check "i3blocks: a click on the block refreshes" \
      wait_for 20 runs_above "$home" "$before"
  fi
  kill -KILL "$bar"
  wait "$bar" 2>/dev/null
  exec 7>&-
  check "i3blocks: killing i3blocks leaves no tiloma process within 2 s" wait_for 2 no_leftovers
}

# --- i3blocks beside the tray: one run of the script feeds the tray and the block -------------
# The tray is a plain start (terminal mode: there is no desktop here), so its titles can be read.
block_follows_tray() {  # the block's titles are the tray's, each run once, none skipped
  python3 - "$1/out" "$1/tray.out" <<'CHECK'
import re, sys
block = re.findall(r'"full_text":"(Run: \d+)"', open(sys.argv[1]).read())
block = [t for i, t in enumerate(block) if i == 0 or t != block[i - 1]]
tray = [l for l in open(sys.argv[2]).read().splitlines() if l.startswith("Run: ")]
if not block or block[0] not in tray:
    sys.exit(1)
start = tray.index(block[0])
sys.exit(0 if tray[start:start + len(block)] == block else 1)
CHECK
}
test_attached() {
  local home="$work/attached"
  mkdir -p "$home/.config/Tiloma" "$home/run"
  chmod 700 "$home/run"
  printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nScriptCount = 1\n[Script_0]\nName = Counter\nCommand = %s\nIntervalSec = 1\nTimeoutSec = 5\nPrefix = \nMaxLen = 60\n' \
    'echo $PPID >> "$HOME/runs"; echo "Run: $(wc -l < "$HOME/runs")"' > "$home/.config/Tiloma/settings.scrp"
  env -i $(session_env "$home") tiloma > "$home/tray.out" 2> "$home/tray.err" &
  local tray=$!
  check "attached: the tray shows its first run" wait_for 20 grep -qx 'Run: 1' "$home/tray.out"
  cp "$source_dir/data/bars/i3blocks.conf" "$home/i3blocks.conf"
  env -i $(session_env "$home") i3blocks -c "$home/i3blocks.conf" < /dev/null \
    > "$home/out" 2> "$home/err" &
  local bar=$!
  check "attached: the block beside the tray shows its runs" \
    wait_for 20 grep -q '"full_text":"Run: 4"' "$home/out"
  check "attached: the block shows each of the tray's titles, none skipped" \
    block_follows_tray "$home"
  check "attached: the script ran once an interval, in the tray only" \
    test "$(sort -u "$home/runs")" = "$tray"
  kill -KILL "$bar"  # i3blocks 1.4 ignores SIGTERM while its persistent blocks run
  wait "$bar" 2>/dev/null
  kill -TERM "$tray"
  wait "$tray" 2>/dev/null
  check "attached: ending both leaves no tiloma process within 2 s" wait_for 2 no_leftovers
}

# --- several blocks, one script each ---------------------------------------------------------
test_pinned() {
  local home="$work/pinned"
  make_home "$home"
  cp "$source_dir/data/bars/i3blocks-pinned.conf" "$home/i3blocks.conf"
  env -i $(session_env "$home") i3blocks -c "$home/i3blocks.conf" < /dev/null \
    > "$home/out" 2> "$home/err" &
  local bar=$!
  local both='"full_text":"Load: 0.42 0.31 0.27".*"full_text":"Bat: 80%"'
  check "pinned blocks: each block shows its own script" wait_for 20 grep -q "$both" "$home/out"
  env -i $(session_env "$home") tiloma --next > /dev/null 2>&1
  env -i $(session_env "$home") tiloma --refresh > /dev/null 2>&1
  check "pinned blocks: a refresh reaches them and --next leaves them as they were" \
    wait_for 20 runs_above "$home" 1
  check "pinned blocks: the last line still shows both scripts" last_line_has "$both" "$home/out"
  kill -KILL "$bar"  # i3blocks 1.4 ignores SIGTERM while its persistent blocks run
  wait "$bar" 2>/dev/null
  check "pinned blocks: ending i3blocks leaves no tiloma process within 2 s" wait_for 2 no_leftovers
}

# --- a streaming script in i3blocks ---------------------------------------------------------
test_stream() {
  local home="$work/stream"
  mkdir -p "$home/.config/Tiloma" "$home/run"
  chmod 700 "$home/run"
  # Its second line waits for the test's gate; the sleep's odd length names it among processes.
  printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nScriptCount = 1\n[Script_0]\nName = Volume\nCommand = echo Vol: 40%%; until [ -e "$HOME/gate" ]; do sleep 0.05; done; echo Vol: 55%%; exec sleep 4321\nSymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 1\nPrefix = \nEmptyText = --\nMaxLen = 60\nCleanOutput = 1\nShowErrBadge = 1\nStreaming = 1\n' \
    > "$home/.config/Tiloma/settings.scrp"
  cp "$source_dir/data/bars/i3blocks-stream.conf" "$home/i3blocks.conf"
  env -i $(session_env "$home") i3blocks -c "$home/i3blocks.conf" < /dev/null \
    > "$home/out" 2> "$home/err" &
  local bar=$!
  check "stream: the block shows the script's first line while it runs" \
    wait_for 20 last_line_has '"full_text":"Vol: 40%"' "$home/out"
  touch "$home/gate"
  check "stream: its next line replaces the first" \
    wait_for 20 last_line_has '"full_text":"Vol: 55%"' "$home/out"
  kill -KILL "$bar"  # i3blocks 1.4 ignores SIGTERM while its persistent blocks run
  wait "$bar" 2>/dev/null
  check "stream: ending i3blocks leaves no tiloma process within 2 s" wait_for 2 no_leftovers
  check "stream: and no process of the script" wait_for 2 no_process "sleep 4321"
}
no_process() { ! pgrep -f "^$1\$" > /dev/null; }  # no_process COMMAND_LINE

# --- polybar under Xvfb ----------------------------------------------------------------------
# The bar's pixels are compared with those of the same bar whose module prints the expected
# title itself: equal pictures mean polybar shows the title.
polybar_config() {  # polybar_config FILE MODULE_SNIPPET
  {
    printf '[bar/test]\nwidth = 480\nheight = 24\nbackground = #000000\nforeground = #ffffff\n'
    printf 'font-0 = DejaVu Sans:pixelsize=13\nmodules-left = tiloma\n\n'
    cat "$2"
  } > "$1"
}
bar_shot() { import -display ":$display" -window root -crop 480x24+0+0 +repage "$1" 2> /dev/null; }
shows_text() { [ "$(convert "$1" -format '%[fx:mean>0]' info: 2>/dev/null)" = 1 ]; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
settled_shot() {  # a picture of the bar that shows text and no longer changes
  local first="${1%.png}-first.png"
  bar_shot "$first" && shows_text "$first" && sleep 0.2 && bar_shot "$1" && same_picture "$first" "$1"
}
shows_like() { bar_shot "$2" && same_picture "$1" "$2"; }

test_polybar() {
  local home="$work/polybar"
  make_home "$home"
  Xvfb -displayfd 3 -screen 0 480x120x24 -nolisten tcp -noreset 3> "$home/display" 2> /dev/null &
  local xvfb=$!
  wait_for 20 test -s "$home/display" || { fail "polybar: Xvfb did not start"; return; }
  display=$(cat "$home/display")
  local env_list
  env_list=$(session_env "$home")
  printf '[module/tiloma]\ntype = custom/script\nexec = %s\ntail = true\n' \
    'echo Load: 0.42 0.31 0.27' > "$home/reference.ini"
  polybar_config "$home/reference.conf" "$home/reference.ini"
  env -i $env_list DISPLAY=":$display" polybar -c "$home/reference.conf" test > "$home/reference.log" 2>&1 &
  local bar=$!
  if ! wait_for 20 settled_shot "$home/reference.png"; then
    fail "polybar: the reference bar never showed its text"
    kill "$bar" "$xvfb"
    return
  fi
  kill "$bar"
  wait "$bar" 2>/dev/null
  printf '[module/tiloma]\ntype = custom/script\nexec = %s\ntail = true\n' 'echo Bat: 80%' \
    > "$home/other.ini"
  polybar_config "$home/other.conf" "$home/other.ini"
  env -i $env_list DISPLAY=":$display" polybar -c "$home/other.conf" test > "$home/other.log" 2>&1 &
  bar=$!
  wait_for 20 settled_shot "$home/other.png"
  kill "$bar"
  wait "$bar" 2>/dev/null
  check "polybar: the comparison tells one title from another" \
    bash -c "! [ \"\$(compare -metric AE '$home/reference.png' '$home/other.png' null: 2>&1)\" = 0 ]"

  polybar_config "$home/polybar.conf" "$source_dir/data/bars/polybar.ini"
  env -i $env_list DISPLAY=":$display" polybar -c "$home/polybar.conf" test > "$home/log" 2>&1 &
  bar=$!
  check "polybar: the module shows the title" wait_for 20 shows_like "$home/reference.png" "$home/shot.png"
  local before
  before=$(runs_count "$home")
  DISPLAY=":$display" xdotool mousemove 20 12 click 1
  check "polybar: a left click on the module refreshes it (click-left)" \
    wait_for 20 runs_above "$home" "$before"
  # polybar gives the module a pipe of its own (started through a shell that waits beside
  # it); what is typed there reaches the module.
  local module
  module=$(leftovers | head -n 1)
  before=$(runs_count "$home")
  if [ -n "$module" ] && printf '6\n' > "/proc/$module/fd/0"; then
    check "polybar: a command typed on the module's own pipe reaches it" \
      wait_for 20 runs_above "$home" "$before"
  else
    fail "polybar: a command typed on the module's own pipe reaches it (no module to type to)"
  fi
  kill -KILL "$bar"
  wait "$bar" 2>/dev/null
  wait_for 2 no_leftovers
  # polybar shows what the module writes on standard error as its text: the same module with
  # its standard error kept in a file shows that nothing is printed there.
  sed 's|^exec = tiloma --terminal$|exec = tiloma --terminal 2>> "$HOME/module-errors"|' \
    "$source_dir/data/bars/polybar.ini" > "$home/errors.ini"
  polybar_config "$home/errors.conf" "$home/errors.ini"
  env -i $env_list DISPLAY=":$display" polybar -c "$home/errors.conf" test > "$home/errors.log" 2>&1 &
  bar=$!
  check "polybar: with standard error in a file, the module shows the title" \
    wait_for 20 shows_like "$home/reference.png" "$home/errors-shot.png"
  check "polybar: the module prints no notice" test ! -s "$home/module-errors"
  kill -KILL "$bar"
  wait "$bar" 2>/dev/null
  check "polybar: killing polybar leaves no tiloma process within 2 s" wait_for 2 no_leftovers
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
}

# --- Waybar in Sway's headless backend, with the tray item -----------------------------------
waybar_config() {  # waybar_config FILE MODULE_SNIPPET_FILE
  {
    printf '{\n"layer": "top",\n"position": "top",\n"height": 30,\n'
    printf '"modules-right": ["custom/tiloma", "tray"],\n"tray": {"icon-size": 18, "spacing": 8},\n'
    cat "$2"
    printf '}\n'
  } > "$1"
  chmod 644 "$1"
}
as_user() {  # runs a command as the bar user inside the Sway session
  runuser -u "$bar_user" -- env -i $(cat "$sway_env") "$@"
}
sway_shot() { as_user grim -g "0,0 800x30" "$1" 2>/dev/null; }
waybar_settled() {  # a picture that differs from the bare desktop and no longer changes
  local first="${1%.png}-first.png"
  sway_shot "$first" && ! same_picture "$home/bare.png" "$first" && sleep 0.3 && sway_shot "$1" &&
    same_picture "$first" "$1"
}
waybar_shows_like() { sway_shot "$2" && same_picture "$1" "$2"; }
start_waybar() {  # start_waybar CONFIG: a Waybar of its own in the running Sway
  as_user waybar -c "$1" -s "$home/style.css" > "$home/waybar.log" 2>&1 &
  waybar=$!
}
stop_waybar() {
  pkill -TERM -P "$waybar" 2>/dev/null
  kill -TERM "$waybar" 2>/dev/null
  wait "$waybar" 2>/dev/null
  wait_for 10 bash -c "! pgrep -u '$bar_user' -x waybar > /dev/null"
}
registered_items() {
  as_user gdbus call --session --dest org.kde.StatusNotifierWatcher \
    --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null
}
tray_registered() { registered_items | grep -q '[:/]'; }
no_tray_item() { ! tray_registered; }
icon_drawn() { sway_shot "$home/both.png" && ! same_picture "$home/both.png" "$home/module.png"; }

# Sway refuses to run as root: a bar under it runs as an unprivileged user of its own, which
# only root can make and switch to. False (with the skip said) when that cannot be.
sway_user_ready() {
  if [ "$(id -u)" -ne 0 ]; then
    skip "$1: Sway refuses to run as root, and only root can run it as a user of its own here"
    return 1
  fi
  if ! id "$bar_user" > /dev/null 2>&1 &&
    ! useradd --system --create-home --shell /usr/sbin/nologin "$bar_user" 2> /dev/null; then
    skip "$1: Sway refuses to run as root, and the user $bar_user could not be created"
    return 1
  fi
}

# start_sway NAME HOME: Sway in its headless backend as the test's own user, with HOME's
# sway.conf (whose first exec writes its environment to HOME/sway.env); sets sway_pid. False,
# with a FAIL line, when it did not start.
start_sway() {
  local name=$1 home=$2
  runuser -u "$bar_user" -- env -i $(session_env "$home") WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 dbus-run-session -- sway -c "$home/sway.conf" \
    > "$home/sway.log" 2>&1 &
  sway_pid=$!
  if ! wait_for 30 test -s "$home/sway.env"; then
    fail "$name: Sway did not start in its headless backend"
    tail -n 5 "$home/sway.log"
    return 1
  fi
}

test_waybar() {
  sway_user_ready waybar || return 0
  home="$work/waybar"
  make_home "$home"
  chown -R "$bar_user" "$home"
  cp "$source_dir/data/bars/waybar-style.css" "$home/style.css"
  chmod 644 "$home/style.css"
  sway_env="$home/sway.env"
  # Scale 2: the picture kept for the README is sharp on a high-density screen.
  printf 'output HEADLESS-1 resolution 1600x400 scale 2\nexec env > %s.tmp && mv %s.tmp %s\n' \
    "$sway_env" "$sway_env" "$sway_env" > "$home/sway.conf"
  chmod 644 "$home/sway.conf"
  start_sway waybar "$home" || return
  local sway=$sway_pid
  # Only what the session needs: the bus, the Wayland display, our own folders.
  grep -E '^(WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|SWAYSOCK|XDG_RUNTIME_DIR|HOME|XDG_CONFIG_HOME|PATH|LANG)=' \
    "$sway_env" > "$sway_env.kept" && mv "$sway_env.kept" "$sway_env"
  chmod 644 "$sway_env"

  wait_for 10 sway_shot "$home/bare.png"
  # The reference: the same module printing the JSON object that tiloma --once prints.
  as_user tiloma --once --json > "$home/expected.json"
  check "waybar: tiloma prints the title as JSON" grep -q '"text":"Load: 0.42 0.31 0.27"' "$home/expected.json"
  printf '"custom/tiloma": {"exec": "cat %s; sleep 600", "return-type": "json", "escape": true}\n' \
    "$home/expected.json" > "$home/reference.json"
  waybar_config "$home/reference-bar.json" "$home/reference.json"
  start_waybar "$home/reference-bar.json"
  wait_for 30 waybar_settled "$home/reference.png" || fail "waybar: the reference bar never settled"
  stop_waybar

  waybar_config "$home/waybar.json" "$source_dir/data/bars/waybar-module.json"
  start_waybar "$home/waybar.json"
  check "waybar: the custom module shows the title" \
    wait_for 30 waybar_shows_like "$home/reference.png" "$home/module.png"
  check "waybar: no tray item yet (the module is no tray)" no_tray_item

  # The tray item, started after the module, registers with Waybar's tray.
  as_user tiloma > "$home/tray.log" 2>&1 &
  check "waybar: the tray item started after the module registers with the tray" \
    wait_for 30 tray_registered
  # The module, started first, asks the tray again within its retry and then runs nothing.
  check "waybar: the module attaches to the tray that shows its script" \
    wait_for 30 attached_to_tray "$home"
  as_user sh -c ': > "$HOME/runs"'
  check "waybar: tiloma --refresh is taken" as_user tiloma --refresh
  check "waybar: the refresh runs the script" wait_for 20 runs_above "$home" 0
  check "waybar: a second tiloma --refresh is taken" as_user tiloma --refresh
  check "waybar: the second refresh runs the script" wait_for 20 runs_above "$home" 1
  check "waybar: each refresh ran the script once, in the tray, for both" \
    test "$(sort -u "$home/runs" | wc -l)" = 1
  # Both side by side: wait until the icon is drawn, then keep the picture for the README.
  wait_for 20 icon_drawn
  sleep 0.5  # lets the icon finish drawing; the picture is documentation, not a check
  sway_shot "$home/both.png"
  if [ -n "${TILOMA_BAR_SHOTS:-}" ]; then
    # The right end of the bar, where the module and the tray item sit.
    convert "$home/both.png" -gravity east -crop 720x60+0+0 +repage \
      "$TILOMA_BAR_SHOTS/waybar-tray-and-module.png"
  fi

  kill -TERM "$sway"
  wait "$sway" 2>/dev/null
  # runuser and dbus-run-session end without taking Sway with them.
  pkill -TERM -u "$bar_user" -x sway 2>/dev/null
  pkill -TERM -u "$bar_user" -x dbus-daemon 2>/dev/null
  check "waybar: ending Sway leaves no tiloma process within 2 s" wait_for 2 no_leftovers
}

# --- swaybar: tiloma --i3bar as its status_command, a block per item ---------------------------
# Six scripts, each counting its runs in $HOME/count-NAME: Main (the active one) and five shown
# as items of their own.
make_blocks_home() {
  local home=$1 i=0 name
  mkdir -p "$home/.config/Tiloma" "$home/run"
  chmod 700 "$home/run"
  printf '\xef\xbb\xbf\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = 6\n' \
    > "$home/.config/Tiloma/settings.scrp"
  for name in Main A B C D E; do
    printf '[Script_%d]\nName = %s\nCommand = n=$(cat "$HOME/count-%s" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$HOME/count-%s"; echo %s $n\nIntervalSec = 3600\n' \
      "$i" "$name" "$name" "$name" "$name" >> "$home/.config/Tiloma/settings.scrp"
    [ "$name" = Main ] || echo 'PanelItem = 1' >> "$home/.config/Tiloma/settings.scrp"
    i=$((i + 1))
  done
}
# blocks_are FILE TEXT...: the last line of blocks shows exactly these texts, in this order
blocks_are() {
  local file=$1
  shift
  python3 - "$file" "$@" <<'CHECK'
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.startswith("[{")]
sys.exit(0 if lines and [b["full_text"] for b in json.loads(lines[-1].rstrip(","))] == sys.argv[2:] else 1)
CHECK
}
instance_of() {  # instance_of FILE TEXT: the instance of the block showing TEXT
  python3 - "$1" "$2" <<'CHECK'
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.startswith("[{")]
print(next(b["instance"] for b in json.loads(lines[-1].rstrip(",")) if b["full_text"] == sys.argv[2]))
CHECK
}
one_header() { [ "$(grep -c '"click_events":true' "$1")" = 1 ] && [ "$(sed -n 2p "$1")" = "[" ]; }

test_swaybar() {
  sway_user_ready swaybar || return 0
  home="$work/swaybar"
  make_blocks_home "$home"
  # The bar's click stream is replaced by one the test writes: a headless Sway has no pointer.
  mkfifo -m 666 "$home/clicks"
  exec 8<> "$home/clicks"
  chown -R "$bar_user" "$home"
  sway_env="$home/sway.env"
  # The README's status_command, its output kept beside what swaybar reads.
  printf 'output HEADLESS-1 resolution 1600x400\nexec env > %s.tmp && mv %s.tmp %s\nbar {\n  position top\n  status_command tiloma --i3bar < %s | tee %s\n}\n' \
    "$sway_env" "$sway_env" "$sway_env" "$home/clicks" "$home/out" > "$home/sway.conf"
  chmod 644 "$home/sway.conf"
  if ! start_sway swaybar "$home"; then
    exec 8>&-
    return
  fi
  local sway=$sway_pid
  grep -E '^(WAYLAND_DISPLAY|DBUS_SESSION_BUS_ADDRESS|SWAYSOCK|XDG_RUNTIME_DIR|HOME|XDG_CONFIG_HOME|PATH|LANG)=' \
    "$sway_env" > "$sway_env.kept" && mv "$sway_env.kept" "$sway_env"
  chmod 644 "$sway_env"

  check "swaybar: one block per item, the main one first, in list order" \
    wait_for 30 blocks_are "$home/out" "Main 1" "A 1" "B 1" "C 1" "D 1" "E 1"
  check "swaybar: the protocol header once, with click events" one_header "$home/out"
  check "swaybar: swaybar runs the status line" \
    wait_for 10 bash -c "pgrep -u '$bar_user' -x swaybar > /dev/null"
  local lines c
  lines=$(grep -c '^\[{' "$home/out")
  c=$(instance_of "$home/out" "C 1")
  printf '[\n{"name":"tiloma","instance":"%s","button":1,"x":5,"y":5}\n' "$c" >&8
  check "swaybar: a left click refreshes that block's item only" \
    wait_for 20 blocks_are "$home/out" "Main 1" "A 1" "B 1" "C 2" "D 1" "E 1"
  check "swaybar: one line for the change" \
    test "$(grep -c '^\[{' "$home/out")" -eq $((lines + 1))
  printf ',{"name":"tiloma","instance":"script_0000000000000000","button":1,"x":5,"y":5}\n' >&8
  printf ',{"name":"tiloma","instance":"main","button":3,"x":5,"y":5}\n' >&8
  # The next script is A: the main block shows it, and A's own block goes (shown once).
  check "swaybar: a right click on the main block runs the next script, shown once" \
    wait_for 20 blocks_are "$home/out" "A 2" "B 1" "C 2" "D 1" "E 1"
  check "swaybar: a click for a block that is gone did nothing" \
    test "$(cat "$home/count-B")" = 1
  if [ -n "${TILOMA_BAR_SHOTS:-}" ]; then
    sleep 0.5  # lets swaybar draw the last line; the picture is documentation, not a check
    as_user grim -g "0,0 1600x30" "$home/blocks.png" 2>/dev/null &&
      cp "$home/blocks.png" "$TILOMA_BAR_SHOTS/swaybar-blocks.png"
  fi
  exec 8>&-

  kill -TERM "$sway"
  wait "$sway" 2>/dev/null
  pkill -TERM -u "$bar_user" -x sway 2>/dev/null
  pkill -TERM -u "$bar_user" -x dbus-daemon 2>/dev/null
  check "swaybar: ending Sway leaves no tiloma process within 2 s" wait_for 5 no_leftovers
}

# --- xfce4-panel: the main item and five own items in a real panel ----------------------------
# The panel's items by their titles' names (the run counts left out), in the panel's order.
panel_names_are() { [ "$(panel_items | cut -f 2 | sed 's/ [0-9]*$//' | paste -sd '|')" = "$1" ]; }
test_xfce4panel() {
  if ! command -v xfce4-panel > /dev/null; then skip "xfce4-panel: not installed"; return; fi
  local home="$work/xfce4-panel" before=$failures
  mkdir -p "$home"
  # A subshell keeps the panel session's environment to this test; it exits with its failures.
  (
    # shellcheck source=scripts/xfce4-panel-session.sh
    source "$source_dir/scripts/xfce4-panel-session.sh"
    start_xfce4_panel "$home" 1600x200x24
    trap stop_xfce4_panel EXIT
    make_blocks_home "$HOME"
    if ! wait_for 30 panel_ready; then
      fail "xfce4-panel: the panel's StatusNotifier host did not start"
      exit $((failures - before))
    fi
    PATH="$work/bin:$PATH" LANG=C.UTF-8 "$tiloma_exe" > "$home/tiloma.log" 2>&1 &
    check "xfce4-panel: its indicator service has the main item and five own items, in list order, with their titles" \
      wait_for 30 panel_names_are "Main|A|B|C|D|E"
    # B and C change places in the file, as a hand edit would.
    sed -i 's/^\[Script_2\]$/[Script_X]/; s/^\[Script_3\]$/[Script_2]/; s/^\[Script_X\]$/[Script_3]/' \
      "$HOME/.config/Tiloma/settings.scrp"
    check "xfce4-panel: a reorder of the list reorders them there" \
      wait_for 30 panel_names_are "Main|A|C|B|D|E"
    if [ -n "${TILOMA_BAR_SHOTS:-}" ]; then
      sleep 1  # lets the panel draw; the picture is documentation, not a check
      import -window root -crop 1600x30+0+0 "$TILOMA_BAR_SHOTS/xfce4-panel-items.png" 2>/dev/null
    fi
    # Three plugins of the folder, written out of order: items behind the own ones, in
    # file-name order, with ids that sort in it (the Indicator plugin places items by id).
    local plugins="$HOME/.config/Tiloma/plugins" name
    mkdir -p "$plugins"
    for name in c a b; do
      printf '#!/bin/sh\necho P%s\n' "$name" > "$plugins/$name.1h.sh"
      chmod +x "$plugins/$name.1h.sh"
    done
    check "xfce4-panel: a plugin folder's three plugins follow them, in file-name order" \
      wait_for 30 panel_names_are "Main|A|C|B|D|E|Pa|Pb|Pc"
    check "xfce4-panel: and their ids sort in that order" \
      bash -c "panel_items() { $(declare -f panel_items | tail -n +2); }; panel_items | tail -n 3 | cut -f 1 | sort -c"
    "$tiloma_exe" --quit > /dev/null 2>&1
    check "xfce4-panel: --quit takes every item off the panel" wait_for 20 panel_names_are ""
    check "xfce4-panel: and leaves no tiloma process" wait_for 5 no_leftovers
    exit $((failures - before))
  )
  failures=$((before + $?))
}

# The README shows each snippet exactly as the tests run it.
readme_shows() {
  python3 - "$source_dir/README.md" "$1" <<'CHECK'
import sys
readme, snippet = (open(path, encoding="utf-8").read() for path in sys.argv[1:])
sys.exit(0 if "\n" + snippet + "```\n" in readme else 1)
CHECK
}
for snippet in "$source_dir"/data/bars/*; do
  check "README shows data/bars/${snippet##*/} as the tests run it" readme_shows "$snippet"
done

for bar in "${bars[@]}"; do
  case "$bar" in
    i3blocks) test_i3blocks ;;
    pinned) test_pinned ;;
    attached) test_attached ;;
    stream) test_stream ;;
    polybar) test_polybar ;;
    waybar) test_waybar ;;
    swaybar) test_swaybar ;;
    xfce4-panel) test_xfce4panel ;;
    *) echo "unknown bar '$bar'" >&2; exit 2 ;;
  esac
done

if [ "$failures" -gt 0 ]; then
  echo "bar tests: $failures failed"
  exit 1
fi
echo "bar tests: all passed"
