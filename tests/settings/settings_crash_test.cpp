#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "base/app_state.h"
#include "i18n/string_table.h"
#include "settings/settings_store.h"
#include "support/settings_test_support.h"

namespace tiloma {
namespace {

#if defined(__SANITIZE_THREAD__)
// Each fork costs tens of milliseconds under ThreadSanitizer, and one thread finds no race.
constexpr int kKills = 100;
#else
constexpr int kKills = 300;
#endif

ScriptList NamedScripts(const std::string& stem, int count) {
  ScriptList list;
  for (int i = 0; i < count; ++i) {
    ScriptEntry entry;
    entry.Name = stem + std::to_string(i);
    entry.Command = "echo " + std::string(200, static_cast<char>('a' + i % 26));
    entry.IntervalSec = 10 + i;
    entry.TimeoutSec = 5;
    entry.MaxLen = 45;
    entry.EmptyText = "--";
    entry.CleanOutput = 1;
    entry.ShowErrBadge = 1;
    list.push_back(entry);
  }
  return list;
}

std::string SavedBytes(const ScriptList& list, const std::string& path) {
  AppState state;
  state.ScriptList = list;
  EXPECT_TRUE(SaveSettingsFile(SettingsOf(state), path));
  return ReadFileBytes(path);
}

// A child saves two states in turn, for ever, and is killed with SIGKILL at a random moment;
// after each kill the file must be whole: one state or the other, byte for byte.
TEST(SettingsCrash, KilledSaveLeavesTheOldOrTheNewFileNeverNothingNorAMix) {
  SettingsTempFolder folder;
  const std::string path = folder.File("settings.scrp");
  const ScriptList first = NamedScripts("first ", 3);
  const ScriptList second = NamedScripts("second ", 40);
  const std::string first_bytes = SavedBytes(first, folder.File("first.scrp"));

  auto started = std::chrono::steady_clock::now();
  const std::string second_bytes = SavedBytes(second, folder.File("second.scrp"));
  auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
  ASSERT_NE(first_bytes, second_bytes);
  WriteFileBytes(path, first_bytes);

  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  // Kills spread over a few saves' time, so they land anywhere inside one.
  std::uniform_int_distribution<long> delay_us(0, 3 * save_us + 500);
  int changes = 0;
  std::string last = first_bytes;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppState state;
      for (bool flip = kill_number % 2 == 0;; flip = !flip) {
        state.ScriptList = flip ? second : first;
        SaveSettingsFile(SettingsOf(state), path);
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    std::string now = ReadFileBytes(path);
    ASSERT_TRUE(now == first_bytes || now == second_bytes)
        << "kill " << kill_number << " (seed " << seed << ") left " << now.size() << " bytes";
    AppState loaded;
    SettingsLoadReport report = LoadSettingsFile(loaded, path);
    ASSERT_TRUE(report.Opened && report.HadScripts);
    EXPECT_EQ(loaded.ScriptList, now == first_bytes ? first : second);
    if (now != last)
      ++changes;
    last = now;
  }
  // The kills did not all come before the first save finished.
  EXPECT_GT(changes, 0) << "seed " << seed;
}

}  // namespace
}  // namespace tiloma
