#!/usr/bin/env bash
# Writes cmake/bar_functions.ld and cmake/bar_constants.ld, the sections that the link puts first
# in .text and .rodata (cmake/BarLinkOrder.cmake): the functions and constants a status-line
# module uses, gathered into one stretch of the executable's code and one of its constants. A
# bar module is one small process per bar block, and the kernel maps its file pages in 64 kB
# windows around each page it touches: spread over the whole text, a few hundred kB of
# functions brought in nearly all of it.
# It runs `tiloma --i3bar` with N items at 1 s (for each N given) under callgrind for a while and
# takes every
# function of the executable that ran an instruction, then once more under lackey for the
# constants it read (named ones, and the string literals of the functions taken), and lists
# their sections in address order.
# A stale list costs pages, nothing else: a section it names that no longer exists matches
# nothing, and a function or constant it misses stays where it was.
# Usage: scripts/gen-bar-text-order.sh path/to/tiloma [seconds, default 20] [N...] (default 10 30)
# (a RelWithDebInfo or Release build of the bar module, built with this script's current output)
set -euo pipefail
tiloma=$(realpath "${1:?path to tiloma}")
seconds=${2:-20}
shift $(($# >= 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 30)
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind > /dev/null || { echo "gen-bar-text-order: valgrind is missing" >&2; exit 2; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

source "$root/bench/status_line_settings.sh"
# The click stream stays open and silent, as i3bar's does.
mkfifo "$work/clicks"
exec 9<> "$work/clicks"
bar() {  # bar TOOL-ARGUMENTS...: the module under valgrind for $seconds; where its code is
  # mapped in $work/base.N, address and file offset (valgrind's own process maps the
  # executable, and reads it through other mappings of its own too, never executable ones)
  HOME=$work XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR= DISPLAY= WAYLAND_DISPLAY= \
    valgrind -q "$@" "$tiloma" --i3bar < "$work/clicks" > /dev/null 2> "$work/valgrind.log" &
  local pid=$! tries=0
  echo "$pid" > "$work/pid.$n"
  until awk -v f="$tiloma" '$6 == f && $2 ~ /x/ {split($1, a, "-"); print a[1], $3; found = 1}
      END {exit !found}' "/proc/$pid/maps" > "$work/base.$n" 2> /dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 1000 ] || { kill "$pid"; echo "gen-bar-text-order: no start" >&2; exit 1; }
    sleep 0.01
  done
  sleep "$seconds"
  kill -TERM "$pid"
  wait "$pid" || true
}
# One file for each process: the module's, and each run's child until it executes the shell
# (the child runs code of the executable in the module's own memory).
for n in "${counts[@]}"; do
  status_line_settings "$work/cfg" "$n"
  bar --tool=callgrind --dump-instr=yes --compress-pos=no --compress-strings=no \
    --callgrind-out-file="$work/callgrind.$n.%p"
  # Once more for what runs after the start-up alone: the loop, the code that stays mapped.
  bar --tool=callgrind --dump-instr=yes --compress-pos=no --compress-strings=no \
    --toggle-collect='*RunEventLoop*' --callgrind-out-file="$work/steady.$n.%p"
  bar --tool=lackey --trace-mem=yes --log-file="$work/lackey.$n.%p"
done

nm -S --defined-only "$tiloma" > "$work/symbols"
# Where each function is defined: a file of the run's own layer that the loop uses comes whole.
nm -l --defined-only "$tiloma" > "$work/lines"
# The constants: .rodata, and .rodata.bar ahead of it where the last list put some.
rodata=$(readelf -SW "$tiloma" | awk '$2 == ".rodata.bar" || $2 == ".rodata" {print $4, $6}')
python3 - "$tiloma" "$work" "$root/cmake" $rodata <<'PY'
import bisect, glob, os, sys
binary, work, out = sys.argv[1:4]
sections = [int(x, 16) for x in sys.argv[4:]]
rodata_start = min(sections[0::2])
rodata_end = max(a + n for a, n in zip(sections[0::2], sections[1::2]))
symbols = f"{work}/symbols"
def instructions(pattern):
    found = set()
    for profile in glob.glob(f"{work}/{pattern}"):
        ob = None
        for line in open(profile):
            if line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("0x") and ob == binary:
                found.add(int(line.split()[0], 16))
    return found


ran = instructions("callgrind.*")
steady = instructions("steady.*")
# The constants read, from lackey's loads (run-time addresses), and the instructions of the
# runs' children, which callgrind does not write out (they execute the shell, never exit).
read = set()
for lackey in glob.glob(f"{work}/lackey.*"):
    n, pid = os.path.basename(lackey).split(".")[1:3]
    child = pid != open(f"{work}/pid.{n}").read().strip()
    code_at, code_offset = (int(x, 16) for x in open(f"{work}/base.{n}").read().split())
    base = code_at - code_offset
    low, high = base + rodata_start, base + rodata_end
    with open(lackey) as log:
        for line in log:
            if line.startswith((" L ", " M ")):
                address = int(line[3:].split(",")[0], 16)
                if low <= address < high:
                    read.add(address - base)
            elif line.startswith("I "):
                address = int(line[3:].split(",")[0], 16)
                if base <= address < low:
                    ran.add(address - base)
                    if child:
                        steady.add(address - base)
functions, constants = [], []
for line in open(symbols):
    fields = line.split()
    if len(fields) == 4 and fields[2] in "tTwW":
        functions.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    elif len(fields) == 4 and fields[2] in "rRVu":
        constants.append((int(fields[0], 16), int(fields[1], 16), fields[3]))


def hits(addresses, table):
    table.sort()
    starts = [t[0] for t in table]
    found = {}
    for address in addresses:
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < table[i][0] + table[i][1]:
            found[table[i][0]] = table[i][2]
    names = []
    for _, name in sorted(found.items()):
        # An alias GCC makes for local calls lives in its function's own section.
        name = name.removesuffix(".localalias")
        if name not in names and name != "main" and not name.startswith("_GLOBAL__sub_I_"):
            names.append(name)
    return names


# What the loop runs first, then what only the start-up ran: once up, a status line gives the
# start-up's pages back (base/start_up_pages.h), and what it maps again is the loop's stretch.
names = hits(steady, functions)
# A run's rarer paths (a late exit, a timeout, a flood) are in the files of src/exec/ that the
# loop used, and the start that does not wait is one valgrind cannot run (it starts waited
# there): those come with the loop's, whole.
source = {}
for line in open(f"{work}/lines"):
    fields = line.split()
    if len(fields) == 4 and fields[1] in "tTwW" and ":" in fields[3]:
        source[fields[2]] = fields[3].rsplit(":", 1)[0]
loop_files = {source[n] for n in names if "/src/exec/" in source.get(n, "")}
whole = [n for _, _, n in sorted(functions)
         if source.get(n) in loop_files or "Unwaited" in n or "LetGoOfLaunch" in n]
names += [n for n in dict.fromkeys(whole) if n not in names and n != "main"]
names += [name for name in hits(ran, functions) if name not in names]
# A constant local to its file may share its name with others, whose sections the same pattern
# would take.
count = {}
for _, _, name in constants:
    count[name] = count.get(name, 0) + 1
data = [name for name in hits(read, constants) if count[name] == 1]
head = "/* Generated by scripts/gen-bar-text-order.sh; do not edit. */\n"
with open(f"{out}/bar_functions.ld", "w") as f:
    f.write(head)
    f.write("*crt*.o(.text)\n")
    f.write("*(.text.startup .text.startup.*)\n")
    for name in names:
        f.write(f"*(.text.{name})\n")
with open(f"{out}/bar_constants.ld", "w") as f:
    f.write(head)
    # The compiler's pools of numeric constants, a few kB in all, named after no function.
    f.write("*(.rodata.cst2 .rodata.cst4 .rodata.cst8 .rodata.cst16 .rodata.cst32)\n")
    for name in data:
        f.write(f"*(.rodata.{name})\n")
    # A function's string literals and tables are sections named after it.
    for name in names:
        f.write(f"*(.rodata.{name}.str* .rodata.{name})\n")
PY
echo "wrote cmake/bar_functions.ld ($(grep -c '^\*(\.text\.' "$root/cmake/bar_functions.ld") functions)" \
  "and cmake/bar_constants.ld ($(grep -c '^\*(\.rodata\.[^ ]*)$' "$root/cmake/bar_constants.ld") constants)"
