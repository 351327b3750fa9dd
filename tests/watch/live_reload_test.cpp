/*
 * Runs a LiveReload on a real settings file beside a pumped headless app and checks which changes
 * on disk reach the app. The fixture starts the app on two scripts, waits for the first
 * presentation and only then creates the watcher. Tests change the file or its folder, pump the
 * loop, then compare the script names and the run generation with values taken earlier. Waiting
 * for names shows that a load happened, and a full settle afterwards shows that nothing more
 * followed. Ways of replacing the folder sit in a table that feeds one parameterized test.
 */
#include "watch/live_reload.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "app/settings_file.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "menubar/status_menu.h"
#include "settings/settings_store.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::PumpFor;
using testing::PumpUntil;
using testing::SettingsText;

// Longer than the quiet time and a loaded machine's scheduling together.
constexpr auto kSettle = 600ms;

// Members are public because MoveFolderTo and the lambdas in kFolderReplacements work on the
// fixture from outside the class.
class LiveReloadTest : public ::testing::Test {
 public:
  void SetUp() override {
    path_ = testing::SettingsPathIn(h_.dir);
    testing::WriteFile(path_, SettingsText({{"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}}));
    StartUp(h_.app);
    // The starting run has to be presented before a test takes its baseline from Runs(), or it
    // could be counted as a reload.
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 1; }));
    reload_ = std::make_unique<LiveReload>(h_.platform, path_);
    ASSERT_TRUE(reload_->Watching());
  }
  void TearDown() override {
    // Reverse of SetUp: the watcher goes while the app and the platform it was built on are still
    // up.
    reload_.reset();
    ShutDown(h_.app);
  }

  // Only differences between two calls matter, so runs made during startup drop out of the
  // comparison.
  int64_t Runs() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.MainItem().Run.Generation;
  }
  // Returns a copy made under the lock, so callers can compare it without holding StateLock.
  std::vector<std::string> Names() {
    std::lock_guard lock(h_.app.state.StateLock);
    std::vector<std::string> names;
    for (const ScriptEntry& entry : h_.app.state.ScriptList)
      names.push_back(entry.Name);
    return names;
  }
  // Needs the exact list in the exact order, and gives up with false once the 10 s have passed.
  bool WaitForNames(const std::vector<std::string>& names) {
    return PumpUntil(
        h_.app, h_.platform, [&] { return Names() == names; }, 10s);
  }
  // Pumps for the whole time with no early exit, which is what lets a test claim that nothing
  // happened.
  void Settle() { PumpFor(h_.app, h_.platform, kSettle); }
  void Append(const std::string& text) { AppendTo(path_, text); }
  static void AppendTo(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "ab");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }

  // Worked out from the text of the path alone, so when the folder is a symlink this names the
  // link and not its target.
  std::string Folder() const { return std::filesystem::path(path_).parent_path(); }

  HeadlessApp h_;
  std::string path_;
  std::unique_ptr<LiveReload> reload_;
};

TEST_F(LiveReloadTest, ARewriteInPlaceLoadsOnceAndAppliesLikeAnImport) {
  int64_t runs = Runs();
  testing::WriteFile(path_, SettingsText({{"three", "C:", "echo 3"}}, 0, 1));
  ASSERT_TRUE(WaitForNames({"three"}));
  // Gives a second load time to show itself before the runs are counted.
  Settle();
  EXPECT_EQ(Runs(), runs + 1);  // the import's StartRun, once
  EXPECT_EQ(h_.app.state.Paused, 1);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuPauseResume)->Text, LookupText(h_.app.strings, "42"));
  EXPECT_TRUE(h_.platform.AlertsShown().empty());
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // title begins with "C:".
  EXPECT_EQ(h_.platform.Status().Title.rfind("C:", 0), 0u);
}

TEST_F(LiveReloadTest, AnEditorsWriteAndRenameLoadsOnce) {
  int64_t runs = Runs();
  // The swap file lies in the settings folder itself, so the rename stays on one file system and
  // replaces the settings file in one step.
  std::string swap = path_ + ".swp~";
  testing::WriteFile(swap, SettingsText({{"renamed", "R:", "echo r"}}));
  ASSERT_EQ(rename(swap.c_str(), path_.c_str()), 0);
  ASSERT_TRUE(WaitForNames({"renamed"}));
  Settle();
  EXPECT_EQ(Runs(), runs + 1);
}

TEST_F(LiveReloadTest, ASlowWriteLoadsOnlyOnceItIsComplete) {
  std::string text = SettingsText({{"slow", "S:", "echo s"}, {"later", "L:", "echo l"}});
  size_t cut = text.find("[Script_1]") + 5;  // the first group whole, the second begun
  int64_t runs = Runs();
  // The text written here ends in "[Scri", since the cut falls five characters into the group
  // header.
  testing::WriteFile(path_, text.substr(0, cut));
  Settle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  // Each piece stops just inside the next line, and the writer pauses past the quiet time.
  for (size_t at = cut; at < text.size();) {
    size_t newline = at;
    // Looks for the sixth newline after `at`. The npos check matters because npos + 1 wraps to 0
    // and would restart the search at the top of the text.
    for (int line = 0; line < 6 && newline != std::string::npos; ++line)
      newline = text.find('\n', newline + 1);
    // Two characters of the next line go along: with the newline at 100 the piece ends before 103.
    // When no more than that is left, the rest goes out whole as the last piece.
    size_t end =
        newline == std::string::npos || newline + 3 >= text.size() ? text.size() : newline + 3;
    Append(text.substr(at, end - at));
    at = end;
    // The last piece completes the file, so from then on a load is due and the old names may no
    // longer be expected.
    if (at < text.size()) {
      PumpFor(h_.app, h_.platform, 300ms);
      EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
    }
  }
  ASSERT_TRUE(WaitForNames({"slow", "later"}));
  Settle();
  EXPECT_EQ(Runs(), runs + 1);
}

TEST_F(LiveReloadTest, TheProgramsOwnSavesLoadNothing) {
  int64_t runs = Runs();
  {
    std::lock_guard lock(h_.app.state.StateLock);
    h_.app.state.ScriptList[1].Name = "edited in the window";
  }
  ASSERT_TRUE(SaveSettings(h_.app, path_));
  Settle();
  // Saves again with nothing changed in between, so a repeated save of the same state must also go
  // unloaded.
  ASSERT_TRUE(SaveSettings(h_.app, path_));
  Settle();
  EXPECT_EQ(Runs(), runs);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "edited in the window"}));
}

TEST_F(LiveReloadTest, FilesWithoutAScriptGroupOrGoneChangeNothing) {
  int64_t runs = Runs();
  // Has a Paused line but no script group. Paused staying 0 below shows that such a file is not
  // applied in part either.
  testing::WriteFile(path_, "ActiveIndex = 0\nPaused = 1\nnot a settings file at all\n");
  // Settling after each step lets the three states be noticed one by one instead of merging into
  // the last.
  Settle();
  testing::WriteFile(path_, "");
  Settle();
  std::filesystem::remove(path_);
  Settle();
  EXPECT_EQ(Runs(), runs);
  EXPECT_EQ(h_.app.state.Paused, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  // Still watching: a good file afterwards loads.
  testing::WriteFile(path_, SettingsText({{"back", "K:", "echo k"}}));
  EXPECT_TRUE(WaitForNames({"back"}));
}

// One way the settings folder is taken from its path and something put back: afterwards the
// settings file is reached again through the path, and `old_file` (when not empty) is where
// the file lives now that no longer counts.
struct FolderReplacement {
  const char* name;
  std::function<std::string(LiveReloadTest&)> replace;  // returns old_file
};

// Names the case in test listings.
void PrintTo(const FolderReplacement& c, std::ostream* out) {
  *out << c.name;
}

class FolderReplacementTest : public LiveReloadTest,
                              public ::testing::WithParamInterface<FolderReplacement> {};

TEST_P(FolderReplacementTest, TheWatchFollowsTheFolderToWhereThePathLeadsNow) {
  int64_t runs = Runs();
  std::string old_file = GetParam().replace(*this);
  Settle();
  EXPECT_TRUE(reload_->WatchingFolder());
  // Each replacement puts the same two scripts back, so finding the file again must not start a
  // run.
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));  // the same file as before
  EXPECT_EQ(Runs(), runs);
  if (!old_file.empty()) {
    // The folder that left the path is no longer the settings folder.
    testing::WriteFile(old_file, SettingsText({{"stale", "S:", "echo s"}}));
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  }
  testing::WriteFile(path_, SettingsText({{"edited", "E:", "echo e"}}));
  ASSERT_TRUE(WaitForNames({"edited"}));
  Settle();
  // The baseline dates from before the replacement, so one extra run also rules out runs caused by
  // the move or by the stale file.
  EXPECT_EQ(Runs(), runs + 1);
  EXPECT_EQ(h_.platform.Status().Title.rfind("E:", 0), 0u);
}

// Takes the folder off its path, keeping its file in `keep` (a folder of its own).
void MoveFolderTo(LiveReloadTest& t, const std::string& keep) {
  // A rename carries the folder along with its file, so a watch tied to the folder itself would
  // live on under the new name. The path now leads nowhere, and the watch has to notice that.
  std::filesystem::rename(t.Folder(), keep);
  t.Settle();
  EXPECT_FALSE(t.reload_->WatchingFolder());
}

const FolderReplacement kFolderReplacements[] = {
    {"RemovedAndMadeAgain",
     [](LiveReloadTest& t) {
       // Read before the folder is removed, so that identical content can be put back.
       std::string text = testing::ReadFile(t.path_);
       std::filesystem::remove_all(t.Folder());
       t.Settle();
       EXPECT_FALSE(t.reload_->WatchingFolder());
       std::filesystem::create_directory(t.Folder());
       testing::WriteFile(t.path_, text);
       return std::string();
     }},
    {"RenamedAndReplacedByAnother",
     [](LiveReloadTest& t) {
       std::string aside = t.h_.dir / "aside";
       MoveFolderTo(t, aside);
       std::string fresh = t.h_.dir / "fresh";
       std::filesystem::create_directory(fresh);
       // The copy is finished before the rename, so the folder arrives at the path with its file
       // already in it.
       std::filesystem::copy_file(aside + "/settings.scrp", fresh + "/settings.scrp");
       std::filesystem::rename(fresh, t.Folder());
       return aside + "/settings.scrp";
     }},
    {"ReplacedByALinkToAnotherFolder",
     [](LiveReloadTest& t) {
       std::string elsewhere = t.h_.dir / "elsewhere";
       MoveFolderTo(t, elsewhere);
       std::filesystem::create_directory_symlink(elsewhere, t.Folder());
       // Nothing is stale here: the moved file is still the one reached, now through the link.
       return std::string();
     }},
    {"ALinkPointedAtAnotherFolder",
     [](LiveReloadTest& t) {
       std::string first = t.h_.dir / "first";
       MoveFolderTo(t, first);
       std::filesystem::create_directory_symlink(first, t.Folder());
       // The watch must first settle on the first target, so that the switch below really moves it
       // from one folder to another.
       t.Settle();
       EXPECT_TRUE(t.reload_->WatchingFolder());
       std::string second = t.h_.dir / "second";
       std::filesystem::create_directory(second);
       std::filesystem::copy_file(first + "/settings.scrp", second + "/settings.scrp");
       // Replaced in one step, as `ln -sfn` followed by `mv -T` does it.
       std::string link = t.h_.dir / "link";
       std::filesystem::create_directory_symlink(second, link);
       // Renaming onto a symlink replaces the link and does not follow it, so the path leads to a
       // folder at every moment.
       std::filesystem::rename(link, t.Folder());
       return first + "/settings.scrp";
     }},
};

// The result becomes part of the test name, where gtest accepts only letters, digits and
// underscores and wants each name once.
std::string ReplacementName(const ::testing::TestParamInfo<FolderReplacement>& replacement) {
  return replacement.param.name;
}

INSTANTIATE_TEST_SUITE_P(Replacements, FolderReplacementTest,
                         ::testing::ValuesIn(kFolderReplacements), ReplacementName);

TEST_F(LiveReloadTest, AFileOrADanglingLinkInTheFoldersPlaceIsWaitedOutUntilAFolderComes) {
  std::filesystem::remove_all(Folder());
  testing::WriteFile(Folder(), "not a folder");
  Settle();
  EXPECT_FALSE(reload_->WatchingFolder());
  std::filesystem::remove(Folder());
  // The target "nowhere" is never created, so the path exists as a link but opens no folder.
  std::filesystem::create_directory_symlink(h_.dir / "nowhere", Folder());
  Settle();
  EXPECT_FALSE(reload_->WatchingFolder());
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  // Removes the link itself, which clears the name for a real folder.
  std::filesystem::remove(Folder());
  std::filesystem::create_directory(Folder());
  testing::WriteFile(path_, SettingsText({{"back", "K:", "echo k"}}));
  EXPECT_TRUE(WaitForNames({"back"}));
  EXPECT_TRUE(reload_->WatchingFolder());
}

}  // namespace
}  // namespace tiloma
