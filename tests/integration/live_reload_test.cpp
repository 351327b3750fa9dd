#include "integration/live_reload.h"

#include <gtest/gtest.h>
#include <stdio.h>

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

class LiveReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::SettingsPathIn(h_.dir);
    testing::WriteFile(path_, SettingsText({{"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}}));
    StartUp(h_.app);
    ASSERT_TRUE(PumpUntil(h_.app, h_.platform, [&] { return h_.app.PresentedCount == 1; }));
    reload_ = std::make_unique<LiveReload>(h_.platform, path_);
    ASSERT_TRUE(reload_->Watching());
  }
  void TearDown() override {
    reload_.reset();
    ShutDown(h_.app);
  }

  int64_t Runs() {
    std::lock_guard lock(h_.app.state.StateLock);
    return h_.app.state.RunGeneration;
  }
  std::vector<std::string> Names() {
    std::lock_guard lock(h_.app.state.StateLock);
    std::vector<std::string> names;
    for (const ScriptEntry& entry : h_.app.state.ScriptList)
      names.push_back(entry.Name);
    return names;
  }
  bool WaitForNames(const std::vector<std::string>& names) {
    return PumpUntil(
        h_.app, h_.platform, [&] { return Names() == names; }, 10s);
  }
  void Settle() { PumpFor(h_.app, h_.platform, kSettle); }
  void Append(const std::string& text) {
    FILE* file = fopen(path_.c_str(), "ab");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }

  HeadlessApp h_;
  std::string path_;
  std::unique_ptr<LiveReload> reload_;
};

TEST_F(LiveReloadTest, ARewriteInPlaceLoadsOnceAndAppliesLikeAnImport) {
  int64_t runs = Runs();
  testing::WriteFile(path_, SettingsText({{"three", "C:", "echo 3"}}, 0, 1));
  ASSERT_TRUE(WaitForNames({"three"}));
  Settle();
  EXPECT_EQ(Runs(), runs + 1);  // the import's StartRun, once
  EXPECT_EQ(h_.app.state.Paused, 1);
  EXPECT_EQ(h_.platform.FindMenuItem(kMenuPauseResume)->Text, LookupText(h_.app.strings, "42"));
  EXPECT_TRUE(h_.platform.AlertsShown().empty());
  EXPECT_EQ(h_.platform.Status().Title.rfind("C:", 0), 0u);
}

TEST_F(LiveReloadTest, AnEditorsWriteAndRenameLoadsOnce) {
  int64_t runs = Runs();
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
  testing::WriteFile(path_, text.substr(0, cut));
  Settle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
  // Each piece stops just inside the next line, and the writer pauses past the quiet time.
  for (size_t at = cut; at < text.size();) {
    size_t newline = at;
    for (int line = 0; line < 6 && newline != std::string::npos; ++line)
      newline = text.find('\n', newline + 1);
    size_t end =
        newline == std::string::npos || newline + 3 >= text.size() ? text.size() : newline + 3;
    Append(text.substr(at, end - at));
    at = end;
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
  ASSERT_TRUE(SaveSettings(h_.app, path_));
  Settle();
  EXPECT_EQ(Runs(), runs);
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "edited in the window"}));
}

TEST_F(LiveReloadTest, FilesWithoutAScriptGroupOrGoneChangeNothing) {
  int64_t runs = Runs();
  testing::WriteFile(path_, "ActiveIndex = 0\nPaused = 1\nnot a settings file at all\n");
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

}  // namespace
}  // namespace tiloma
