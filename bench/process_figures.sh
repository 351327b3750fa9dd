# Sourced: what the cost benchmarks read of a running process PID, from /proc: its own CPU and
# its children's (ms), its main thread's voluntary context switches (its wake-ups), its private
# memory (USS) and its resident memory (kB).
hz=$(getconf CLK_TCK)
own_cpu_ms() { awk -v hz="$hz" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }
children_cpu_ms() { awk -v hz="$hz" '{print ($16 + $17) * 1000 / hz}' "/proc/$1/stat"; }
switches() { awk '$1 == "voluntary_ctxt_switches:" {print $2}' "/proc/$1/status"; }
uss_kb() { awk '$1 == "Private_Clean:" || $1 == "Private_Dirty:" {s += $2} END {print s}' "/proc/$1/smaps_rollup"; }
rss_kb() { awk '$1 == "VmRSS:" {print $2}' "/proc/$1/status"; }
