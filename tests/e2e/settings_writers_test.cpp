// Every writer of settings.scrp at once: adds from other processes beside a running instance's
// own saves, and files with more scripts than a load takes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::Finished;
using testing::InstanceSession;
using testing::ReadFile;
using testing::RunTiloma;
using testing::SettingsPathIn;
using testing::WaitForTitleStarting;
using testing::WriteFile;

const std::vector<testing::TestScript> kThreeScripts = {
    {"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}, {"three", "C:", "echo 3"}};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST(SettingsWriters, FortyConcurrentAddsBesideASaveStormAreAllKeptWithTheStormsChanges) {
  constexpr int kAdds = 40;
  for (bool with_instance : {true, false}) {
    SCOPED_TRACE(with_instance ? "beside a running tray" : "with no instance");
    InstanceSession session;
    session.WriteScripts(kThreeScripts);
    std::vector<std::string> plugins;
    for (int i = 0; i < kAdds; ++i) {
      std::string path = session.dir / ("plugin" + std::to_string(i) + ".1h.sh");
      WriteFile(path, "#!/bin/sh\n# <xbar.title>Added " + std::to_string(i) +
                          "</xbar.title>\necho added\n");
      ::chmod(path.c_str(), 0755);
      plugins.push_back(path);
    }
    std::unique_ptr<ChildProgram> tray;
    if (with_instance) {
      tray = std::make_unique<ChildProgram>(std::vector<std::string>{TILOMA_BINARY},
                                            session.Environment());
      ASSERT_TRUE(WaitForTitleStarting(*tray, "A:"));
    }
    // The storm: switches that the tray saves, from a few senders at once, while the adds run.
    std::atomic<bool> adding = true;
    std::atomic<int> switches = 0;
    std::vector<std::thread> storm;
    for (int sender = 0; with_instance && sender < 4; ++sender) {
      storm.emplace_back([&, sender] {
        for (int i = sender; adding; ++i) {
          RunTiloma(session, {"--switch", std::to_string(1 + i % 3)});
          ++switches;
        }
      });
    }
    // The adds come in waves, each once the storm has saved again since the last, so that they
    // land among its saves.
    constexpr int kWaves = 5;
    std::vector<std::unique_ptr<ChildProgram>> adds;
    for (int wave = 0; wave < kWaves; ++wave) {
      const int seen = switches;
      if (with_instance) {
        EXPECT_TRUE(testing::Eventually([&] { return switches > seen + 1; }, 20s));
      }
      for (int i = wave; i < kAdds; i += kWaves) {
        adds.push_back(std::make_unique<ChildProgram>(
            std::vector<std::string>{TILOMA_BINARY, "--add-plugin", plugins[i]},
            session.Environment()));
        adds.back()->CloseInput();
      }
    }
    for (auto& add : adds)
      EXPECT_EQ(add->ExitCode(60s).value_or(-1), 0) << add->ReadAllErrors();
    adding = false;
    for (std::thread& sender : storm)
      sender.join();

    const std::string path = SettingsPathIn(session.dir);
    if (with_instance) {
      EXPECT_GT(switches.load(), 0);
      RecordProperty("storm_switches", switches.load());
      // The storm's last word: the tray's own change is saved with every add in the file.
      Finished last = RunTiloma(session, {"--switch", "2"});
      EXPECT_EQ(last.Status, 0) << last.Errors;
      EXPECT_TRUE(testing::Eventually(
          [&] { return ReadFile(path).find("ActiveIndex = 1\n") != std::string::npos; }, 20s));
      // The tray holds them all too: the last added script is there to switch to.
      Finished to_last = RunTiloma(session, {"--switch", std::to_string(3 + kAdds)});
      EXPECT_EQ(to_last.Status, 0) << to_last.Errors;
      EXPECT_TRUE(WaitForTitleStarting(*tray, "added"));
    }
    const std::string saved = ReadFile(path);
    for (int i = 0; i < kAdds; ++i) {
      EXPECT_EQ(Occurrences(saved, "Name = Added " + std::to_string(i) + "\n"), 1u)
          << "add " << i << " lost or doubled";
    }
    EXPECT_NE(saved.find("ScriptCount = " + std::to_string(3 + kAdds) + "\n"), std::string::npos)
        << saved.substr(0, 200);
    for (const char* name : {"one", "two", "three"})
      EXPECT_EQ(Occurrences(saved, std::string("Name = ") + name + "\n"), 1u) << name;
    if (tray) {
      tray->Signal(SIGTERM);
      tray->Wait(10s);
    }
  }
}

TEST(SettingsWriters, ScriptsBeyondTheLoadCapAreWrittenBackUnchanged) {
  constexpr int kScripts = 1500;
  InstanceSession session;
  std::vector<testing::TestScript> scripts;
  for (int i = 0; i < kScripts; ++i) {
    scripts.push_back(
        {"s" + std::to_string(i), "P" + std::to_string(i) + ":", "echo " + std::to_string(i)});
  }
  session.WriteScripts(scripts);
  const std::string path = SettingsPathIn(session.dir);
  const std::string written = ReadFile(path);
  const std::string beyond = written.substr(written.find("[Script_1000]\n"));

  ChildProgram tray({TILOMA_BINARY}, session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(tray, "P0:"));
  // The tray shows the first thousand: a switch past them is refused.
  EXPECT_EQ(RunTiloma(session, {"--switch", "1001"}).Status, 1);
  Finished second = RunTiloma(session, {"--switch", "2"});
  EXPECT_EQ(second.Status, 0) << second.Errors;
  ASSERT_TRUE(testing::Eventually(
      [&] { return ReadFile(path).find("ActiveIndex = 1\n") != std::string::npos; }, 20s));
  const std::string saved = ReadFile(path);
  EXPECT_NE(saved.find("ScriptCount = 1500\n"), std::string::npos);
  ASSERT_GE(saved.size(), beyond.size());
  EXPECT_EQ(saved.substr(saved.size() - beyond.size()), beyond)
      << "the groups beyond the first thousand changed";
  EXPECT_EQ(Occurrences(saved, "\nName = s"), 1500u);
  tray.Signal(SIGTERM);
  tray.Wait(10s);
}

}  // namespace
}  // namespace tiloma
