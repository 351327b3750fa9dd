// A bar module beside the tray: the real binary twice, the tray a plain start (terminal mode
// without a desktop) and the module `tiloma --terminal`, in a session of their own. Each run
// of a counting script appends a line to its count file and prints how many lines there are,
// so a title says which run it is and a run of the module's own shows as a number the tray
// never printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;

struct CountingScript {
  std::string Name;
  std::string Prefix;
  int64_t IntervalSec = 3600;
};

class AttachE2eTest : public ::testing::Test {
 protected:
  std::string CountFile(const std::string& name) const { return session->dir / ("count-" + name); }
  void WriteScripts(const std::vector<CountingScript>& scripts) const {
    std::string text = "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nScriptCount = " +
                       std::to_string(scripts.size()) + "\n";
    for (size_t i = 0; i < scripts.size(); ++i) {
      const std::string file = CountFile(scripts[i].Name);
      text += "[Script_" + std::to_string(i) + "]\nName = " + scripts[i].Name +
              "\nCommand = echo $PPID >> '" + file + "'; wc -l < '" + file +
              "'\nIntervalSec = " + std::to_string(scripts[i].IntervalSec) +
              "\nTimeoutSec = 5\nPrefix = " + scripts[i].Prefix + "\nMaxLen = 60\n";
    }
    testing::WriteFile(testing::SettingsPathIn(session->dir), text);
  }
  // Lines in the count file: how often the script ran, by anyone.
  size_t Runs(const std::string& name) const {
    std::ifstream in(CountFile(name));
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
      ++lines;
    return lines;
  }
  std::unique_ptr<ChildProgram> Start(std::vector<std::string> args) const {
    args.insert(args.begin(), TILOMA_BINARY);
    return std::make_unique<ChildProgram>(args, session->Environment());
  }
  // The tray, once it has shown its first title.
  std::unique_ptr<ChildProgram> StartTray(const std::string& first_title) const {
    auto tray = Start({});
    EXPECT_TRUE(tray->WaitForLine(first_title, 20s)) << first_title;
    return tray;
  }
  // The next title after "Starting...", its JSON object's text for a JSON module.
  static std::string NextTitle(ChildProgram& child, bool json = false) {
    for (;;) {
      std::optional<std::string> line = child.ReadLine(20s);
      if (!line)
        return "<none>";
      std::string title = *line;
      if (json) {
        static const std::regex text(R"re(^\{"text":"([^"]*)")re");
        std::smatch match;
        title = std::regex_search(*line, match, text) ? match[1].str() : "<not JSON: " + *line;
      }
      if (title != "Starting...")
        return title;
    }
  }

  std::unique_ptr<InstanceSession> session = std::make_unique<InstanceSession>();
};

TEST_F(AttachE2eTest, AModuleBesideTheTrayShowsEachOfTheTraysRunsAndRunsNothingItself) {
  struct Case {
    std::vector<std::string> module_args;
    bool json;
  };
  const Case cases[] = {
      {{"--terminal", "--stdin-commands", "off"}, false},
      {{"--terminal", "--json", "--script", "Count", "--stdin-commands", "off"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json ? "--json --script" : "--terminal");
    session = std::make_unique<InstanceSession>();  // a session each
    WriteScripts({{"Count", "N:", 1}});
    auto tray = StartTray("N:1");
    auto module = Start(c.module_args);
    // The tray's run at once, not one of its own (which would be the second).
    EXPECT_EQ(NextTitle(*module, c.json), "N:1");
    // Every later run is the tray's: the two show the same numbers, none skipped.
    for (int run = 2; run <= 4; ++run) {
      EXPECT_EQ(NextTitle(*module, c.json), "N:" + std::to_string(run));
      EXPECT_TRUE(tray->WaitForLine("N:" + std::to_string(run), 20s)) << run;
    }
    module->Signal(SIGTERM);
    EXPECT_TRUE(module->Wait(10s).has_value());
    tray->Signal(SIGTERM);
    EXPECT_TRUE(tray->Wait(10s).has_value());
  }
}

TEST_F(AttachE2eTest, RefreshInTheModuleRunsTheTraysItemOnceAndBothShowIt) {
  WriteScripts({{"Count", "N:"}});
  auto tray = StartTray("N:1");
  auto module = Start({"--terminal", "--stdin-commands", "on"});
  ASSERT_EQ(NextTitle(*module), "N:1");
  module->Write("6\n");  // Refresh Script Now
  EXPECT_TRUE(tray->WaitForLine("N:2", 20s));
  EXPECT_EQ(NextTitle(*module), "N:2");
  EXPECT_EQ(Runs("Count"), 2u);
}

TEST_F(AttachE2eTest, WhenTheTrayQuitsTheModuleRunsTheScriptItselfAtOnce) {
  WriteScripts({{"Count", "N:"}});
  auto tray = StartTray("N:1");
  auto module = Start({"--terminal", "--stdin-commands", "off"});
  ASSERT_EQ(NextTitle(*module), "N:1");
  tray->Signal(SIGTERM);
  ASSERT_TRUE(tray->Wait(10s).has_value());
  // An hour's interval: only a run at once shows within the test.
  EXPECT_EQ(NextTitle(*module), "N:2");
}

TEST_F(AttachE2eTest, WhenTheTrayStopsShowingTheScriptThePinnedModuleRunsItItself) {
  WriteScripts({{"Count", "N:"}, {"Other", "O:"}});
  auto tray = StartTray("N:1");
  auto module = Start({"--terminal", "--script", "Count", "--stdin-commands", "off"});
  ASSERT_EQ(NextTitle(*module), "N:1");
  // The tray switches; the pinned module keeps its script and no longer gets it from the tray.
  EXPECT_EQ(testing::RunTiloma(*session, {"--switch", "2"}).Status, 0);
  EXPECT_TRUE(tray->WaitForLine("O:1", 20s));
  EXPECT_EQ(NextTitle(*module), "N:2");
}

TEST_F(AttachE2eTest, AModuleWhoseScriptTheTrayDoesNotShowRunsItItself) {
  WriteScripts({{"Count", "N:"}, {"Other", "O:"}});
  auto tray = StartTray("N:1");
  auto module = Start({"--terminal", "--script", "Other", "--stdin-commands", "on"});
  EXPECT_EQ(NextTitle(*module), "O:1");
  module->Write("6\n");
  EXPECT_EQ(NextTitle(*module), "O:2");
  EXPECT_EQ(Runs("Count"), 1u);  // the tray ran its own script only
}

TEST_F(AttachE2eTest, NoAttachKeepsTheModuleOnItsOwn) {
  WriteScripts({{"Count", "N:"}});
  auto tray = StartTray("N:1");
  auto module = Start({"--terminal", "--no-attach", "--stdin-commands", "off"});
  EXPECT_EQ(NextTitle(*module), "N:2");
}

TEST_F(AttachE2eTest, AModuleStartedBeforeTheTrayLeavesTheRunsToItOnceItRuns) {
  WriteScripts({{"Count", "N:", 1}});
  auto module = Start({"--terminal", "--stdin-commands", "off"});
  ASSERT_EQ(NextTitle(*module), "N:1");  // its own run: there is no tray yet
  auto tray = Start({});
  // Both run every second until the module attaches; from then on every run is the tray's.
  const std::string tray_pid = std::to_string(tray->Pid());
  auto last_runs_are_the_trays = [&] {
    std::ifstream in(CountFile("Count"));
    std::vector<std::string> pids;
    for (std::string line; std::getline(in, line);)
      pids.push_back(line);
    return pids.size() >= 4 && std::all_of(pids.end() - 4, pids.end(),
                                           [&](const std::string& pid) { return pid == tray_pid; });
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!last_runs_are_the_trays() && std::chrono::steady_clock::now() < deadline)
    tray->ReadLine(2s);  // a title comes with each run
  EXPECT_TRUE(last_runs_are_the_trays());
}

TEST_F(AttachE2eTest, AModuleOfALongIntervalStartedBeforeTheTrayTakesTheTraysRunSoon) {
  WriteScripts({{"Count", "N:"}});
  auto module = Start({"--terminal", "--stdin-commands", "off"});
  ASSERT_EQ(NextTitle(*module), "N:1");  // its own run: there is no tray yet
  auto tray = StartTray("N:2");
  // Within its retry, not its hour: the tray's run, handed over.
  EXPECT_EQ(NextTitle(*module), "N:2");
  EXPECT_EQ(Runs("Count"), 2u);
}

}  // namespace
}  // namespace tiloma
