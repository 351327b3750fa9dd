// Load and save of the settings file: the built-in scripts, lists of growing length, and a
// hostile ScriptCount. The fsync that every save does is measured on its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/unique_fd.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
#include "settings/prefs_document.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

// The local static is initialised on the first call, so the folder is made once and later calls
// return the same path.
std::string BenchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's in place, which
    // is why it gets the string's own buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tiloma-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
    return pattern;
  }();
  return folder;
}

// The texts are set in code, so the sizes of the files written below do not depend on a language
// file.
StringTable English() {
  StringTable strings;
  strings.Texts = {{"170", "CPU Load Average"},
                   {"171", "1m, 5m, and 15m system load averages"},
                   {"172", "Battery Percentage"},
                   {"173", "Current battery charge percentage from pmset"},
                   {"174", "Local Wi-Fi IP"},
                   {"175", "IPv4 address on interface en0 or offline"},
                   {"176", "Load: "}};
  return strings;
}

// Fills the list with `count` entries by cycling through the first three default scripts, so
// InstallDefaultScripts must run first and leave at least three. A count of 5 copies entries 0, 1,
// 2, 0, 1.
void FillScripts(AppState& state, int64_t count) {
  InstallDefaultScripts(state, English(), DefaultCommandSet::kLinux);
  ScriptList list;
  for (int64_t i = 0; i < count; ++i) {
    ScriptEntry entry = state.ScriptList[static_cast<size_t>(i % 3)];
    // The number tells copies of the same default apart: the entries at 0 and 3 get the suffixes "
    // 0" and " 3".
    entry.Name += " " + std::to_string(i);
    list.push_back(entry);
  }
  // Replaced only after the loop, which still reads the defaults from this list.
  state.ScriptList = list;
}

// Goes through the real save, so the load benchmarks read what the program itself writes. Aborts
// if the save fails, since there would be nothing valid to measure.
std::string WriteSettings(const std::string& name, int64_t count) {
  std::string path = BenchFolder() + "/" + name;
  AppState state;
  FillScripts(state, count);
  if (!SaveSettingsFile(SettingsOf(state), path))
    std::abort();
  return path;
}

// Each pass loads into a new AppState, so nothing carries over from the last load; building and
// destroying that state is part of the time.
void BM_LoadBuiltIn(benchmark::State& bench) {
  std::string path = WriteSettings("builtin.scrp", 3);
  for (auto _ : bench) {
    AppState state;
    benchmark::DoNotOptimize(LoadSettingsFile(state, path));
  }
}
BENCHMARK(BM_LoadBuiltIn);

void BM_SaveBuiltInWithFsync(benchmark::State& bench) {
  std::string path = BenchFolder() + "/save-builtin.scrp";
  AppState state;
  FillScripts(state, 3);
  // The record is taken once, outside the loop, so the loop times the saving alone.
  const SettingsRecord settings = SettingsOf(state);
  for (auto _ : bench)
    benchmark::DoNotOptimize(SaveSettingsFile(settings, path));
}
BENCHMARK(BM_SaveBuiltInWithFsync)->Unit(benchmark::kMicrosecond);

// The save's own work without the disk: write the document and turn it into bytes.
void BM_SaveBuiltInInMemory(benchmark::State& bench) {
  AppState state;
  FillScripts(state, 3);
  const SettingsRecord settings = SettingsOf(state);
  for (auto _ : bench) {
    // A new document for each pass makes every pass write all the settings again, not update those
    // of the pass before.
    PrefsDocument document;
    document.Parse("");
    WriteSettingsDocument(settings, document);
    benchmark::DoNotOptimize(document.Serialise());
  }
}
BENCHMARK(BM_SaveBuiltInInMemory);

// What one save spends waiting for the disk: fsync of a file of the built-in size and of
// its folder.
void BM_FsyncOfFileAndFolder(benchmark::State& bench) {
  std::string path = BenchFolder() + "/fsync-only.scrp";
  std::string bytes(1506, 'x');
  for (auto _ : bench) {
    // Each pass truncates and rewrites the same file, so the open and the write are timed along
    // with the two flushes.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The order matters: the bytes are written, then the file is flushed, then its folder. The
    // first step that fails skips the rest and marks the benchmark as failed.
    if (!WriteAllBytes(fd.Get(), bytes) || !FlushToStableStorage(fd.Get()) || !SyncFolderOf(path))
      bench.SkipWithError("fsync failed");
  }
}
BENCHMARK(BM_FsyncOfFileAndFolder)->Unit(benchmark::kMicrosecond);

void BM_LoadScripts(benchmark::State& bench) {
  // The count is part of the name, so each size has its own file; writing it is not timed.
  std::string path =
      WriteSettings("load-" + std::to_string(bench.range(0)) + ".scrp", bench.range(0));
  for (auto _ : bench) {
    AppState state;
    benchmark::DoNotOptimize(LoadSettingsFile(state, path));
  }
  bench.SetComplexityN(bench.range(0));
}
// Runs with 10, 100, 1,000 and 10,000 scripts and fits the times to a straight line, which shows
// whether the load grows in step with the list.
BENCHMARK(BM_LoadScripts)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// Filling the list and taking the record come before the loop; each pass then saves over the same
// file for its size.
void BM_SaveScriptsWithFsync(benchmark::State& bench) {
  std::string path = BenchFolder() + "/save-" + std::to_string(bench.range(0)) + ".scrp";
  AppState state;
  FillScripts(state, bench.range(0));
  const SettingsRecord settings = SettingsOf(state);
  for (auto _ : bench)
    benchmark::DoNotOptimize(SaveSettingsFile(settings, path));
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_SaveScriptsWithFsync)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Takes the same sizes as BM_SaveScriptsWithFsync, so the difference between the two is what the
// file work costs.
void BM_SaveScriptsInMemory(benchmark::State& bench) {
  AppState state;
  FillScripts(state, bench.range(0));
  const SettingsRecord settings = SettingsOf(state);
  for (auto _ : bench) {
    PrefsDocument document;
    document.Parse("");
    WriteSettingsDocument(settings, document);
    benchmark::DoNotOptimize(document.Serialise());
  }
  bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_SaveScriptsInMemory)
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_LoadHostileScriptCount(benchmark::State& bench) {
  std::string path = BenchFolder() + "/hostile.scrp";
  // The count is the largest int64_t while just three groups follow, so the time shows whether a
  // load's cost follows the claimed number or the groups present. The temporary stream closes at
  // the end of the statement, before the first load.
  std::ofstream(path, std::ios::binary)
      << "\xEF\xBB\xBF\nScriptCount = 9223372036854775807\n[Script_0]\nName = a\n"
         "[Script_1]\nName = b\n[Script_2]\nName = c\n";
  for (auto _ : bench) {
    AppState state;
    benchmark::DoNotOptimize(LoadSettingsFile(state, path));
  }
}
BENCHMARK(BM_LoadHostileScriptCount);

// A hostile file of 300,000 empty script groups: the load, and the size of the save after it.
std::string WriteEmptyGroups(int64_t count) {
  // Here the count is true: 2 gives "ScriptCount = 2" followed by [Script_0] and [Script_1], each
  // without a key. The stream flushes and closes on return, before a caller reads the file.
  std::string path = BenchFolder() + "/empty-groups-" + std::to_string(count) + ".scrp";
  std::ofstream out(path, std::ios::binary);
  out << "\xEF\xBB\xBF\nScriptCount = " << count << "\n";
  for (int64_t i = 0; i < count; ++i)
    out << "[Script_" << i << "]\n";
  return path;
}

void BM_LoadEmptyGroups(benchmark::State& bench) {
  std::string path = WriteEmptyGroups(bench.range(0));
  // Declared outside the loop because each pass's state is gone when the pass ends; it keeps the
  // list size of the last load.
  size_t scripts = 0;
  for (auto _ : bench) {
    AppState state;
    benchmark::DoNotOptimize(LoadSettingsFile(state, path));
    scripts = state.ScriptList.size();
  }
  bench.counters["scripts"] = static_cast<double>(scripts);
  // Loads once more, untimed, to have a state to save; the size of the saved file is then reported
  // as a counter.
  AppState state;
  LoadSettingsFile(state, path);
  std::string saved = BenchFolder() + "/empty-groups-saved.scrp";
  if (!SaveSettingsFile(SettingsOf(state), saved))
    bench.SkipWithError("save failed");
  bench.counters["saved_bytes"] = static_cast<double>(std::filesystem::file_size(saved));
}
BENCHMARK(BM_LoadEmptyGroups)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tiloma

BENCHMARK_MAIN();
