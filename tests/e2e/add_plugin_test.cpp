/*
 * Starts the built binary with --add-plugin as a separate process and checks its exit status, its
 * output and the settings file it leaves. Each test has an InstanceSession of its own, whose
 * folder holds both the plugin files and the settings, so tests do not see each other's scripts.
 * The cases range from a single --once run, through the hand-over to a running instance, to files
 * that are refused. Settings are compared as text, so the order of keys matters where one search
 * spans several lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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

// A plugin written in bash, which /bin/sh alone would not run: its "#!" line must be honoured.
std::string WritePlugin(const InstanceSession& session, const std::string& name,
                        const std::string& title) {
  const std::string path = session.dir / name;
  // The title goes unquoted into a bash array, so "Sunny 21" becomes two elements, which
  // "${words[*]}" joins again with a space. It must therefore hold no characters special to the
  // shell. The lines after the first echo let a test notice when more than the first title line is
  // shown.
  WriteFile(path,
            "#!/bin/bash\n# <xbar.title>Weather</xbar.title>\n"
            "# <xbar.desc>Sky and temperature</xbar.desc>\n"
            "words=(" +
                title +
                ")\necho \"${words[*]}\"\necho second line\necho ---\n"
                "echo 'Forecast | href=https://example.org'\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(AddPlugin, AddsTheScriptMakesItActiveAndShowsItsFirstTitleLine) {
  InstanceSession session;
  const std::string plugin = WritePlugin(session, "weather.15m.sh", "Sunny 21");
  Finished once = RunTiloma(session, {"--add-plugin", plugin, "--once"});
  EXPECT_EQ(once.Status, 0) << once.Errors;
  // The whole output is compared, so neither "second line" nor the menu entry after "---" may
  // appear.
  EXPECT_EQ(once.Output, "Sunny 21\n");

  const std::string settings = ReadFile(SettingsPathIn(session.dir));
  // The built-in scripts first, then the plugin, active, with its own keys.
  EXPECT_NE(settings.find("ActiveIndex = 3\n"), std::string::npos) << settings;
  // One search over adjacent lines also fixes their order, and that the plugin's path is stored in
  // single quotes.
  EXPECT_NE(settings.find("[Script_3]\nName = Weather\nDescription = Sky and temperature\n"
                          "Command = '" +
                          plugin + "'\n"),
            std::string::npos)
      << settings;
  // The interval comes from "15m" in the file name: 15 * 60 = 900 seconds.
  EXPECT_NE(settings.find("IntervalSec = 900\n"), std::string::npos);
  EXPECT_NE(settings.find("ShowErrBadge = 1\nPluginOutput = 1\n"), std::string::npos);
}

TEST(AddPlugin, PluginGetsTheLinuxExtraPathAndFindsTheUsersOwnPrograms) {
  InstanceSession session;
  // A desktop session's PATH often lacks ~/.local/bin: the plugin's ExtraPath puts it there.
  const std::string bin = session.dir / "home/.local/bin";
  std::filesystem::create_directories(bin);
  WriteFile(bin + "/tiloma-weather", "#!/bin/sh\necho Cloudy 14\n");
  ::chmod((bin + "/tiloma-weather").c_str(), 0755);
  const std::string plugin = session.dir / "local.1m.sh";
  // Calls the program by its bare name, so "Cloudy 14" can appear only if the PATH given to the
  // plugin leads to the folder above.
  WriteFile(plugin, "#!/bin/sh\ntiloma-weather\n");
  ::chmod(plugin.c_str(), 0755);

  Finished once = RunTiloma(session, {"--add-plugin", plugin, "--once"});
  EXPECT_EQ(once.Status, 0) << once.Errors;
  EXPECT_EQ(once.Output, "Cloudy 14\n");
  const std::string settings = ReadFile(SettingsPathIn(session.dir));
  const size_t group = settings.find("[Script_3]");
  ASSERT_NE(group, std::string::npos) << settings;
  // Searches from the plugin's own group on, so that an earlier script's ExtraPath cannot satisfy
  // it. $HOME is stored as written, not expanded.
  EXPECT_NE(settings.find("ExtraPath = $HOME/.local/bin:/usr/local/bin\n", group),
            std::string::npos)
      << settings;
}

TEST(AddPlugin, ARunningInstanceShowsTheAddedPluginAtOnce) {
  InstanceSession session;
  session.WriteScripts({{"First", "", "echo first"}});
  ChildProgram running({TILOMA_BINARY, "--terminal"}, session.Environment());
  // The first instance must be up before the second start, which would otherwise find nobody to
  // hand over to.
  ASSERT_TRUE(WaitForTitleStarting(running, "first"));
  // The instance holds the socket: the second start adds and leaves the showing to it.
  const std::string plugin = WritePlugin(session, "weather.1m.sh", "Rain 9");
  Finished added = RunTiloma(session, {"--add-plugin", plugin});
  EXPECT_EQ(added.Status, 0) << added.Errors;
  EXPECT_TRUE(WaitForTitleStarting(running, "Rain 9"));
  // The terminal instance runs on until told to end, so the test stops it and gives it up to ten
  // seconds.
  running.Signal(SIGTERM);
  running.Wait(10s);
}

TEST(AddPlugin, WithNoInstanceAndNoDisplayItSavesReturnsAndSaysHowToStartTiloma) {
  InstanceSession session;
  const std::string plugin = WritePlugin(session, "weather.1m.sh", "Rain 9");
  auto started = std::chrono::steady_clock::now();
  // Before, it became the tray (in terminal mode) and never returned.
  Finished added = RunTiloma(session, {"--add-plugin", plugin});
  // The time is only recorded and printed; no limit is checked, so a slow machine does not fail
  // the test here.
  auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
  RecordProperty("add_plugin_return_ms", std::to_string(took.count()));
  std::printf("--add-plugin returned after %.1f ms\n", took.count());
  ASSERT_EQ(added.Status, 0) << added.Errors;
  EXPECT_EQ(added.Output,
            "tiloma: added " + plugin +
                "; no Tiloma runs and there is no graphical session: run \"tiloma\" "
                "in your desktop session, or \"tiloma --terminal\" as a bar module\n");
  EXPECT_EQ(added.Errors, "");
  EXPECT_NE(ReadFile(SettingsPathIn(session.dir)).find("Name = Weather\n"), std::string::npos);
  // A running instance holds the socket, so a missing socket file shows that this start left none
  // behind.
  EXPECT_FALSE(std::filesystem::exists(session.SocketPath())) << "it became the tray";
}

TEST(AddPlugin, UnusableFilesAreRefusedAndNothingIsWritten) {
  InstanceSession session;
  const std::string plain = session.dir / "plain.sh";
  WriteFile(plain, "echo 1\n");
  ::chmod(plain.c_str(), 0644);
  // A name the settings file (UTF-8 text) cannot hold: stored, it could never run as itself.
  const std::string not_utf8 = session.dir / "bad\xff\xfe.1m.sh";
  // The file has content and gets its execute bits, so its name is the only reason left to refuse
  // it.
  WriteFile(not_utf8, "#!/bin/sh\necho 1\n");
  ::chmod(not_utf8.c_str(), 0755);
  const std::string link = session.dir / "link.1m.sh";  // a fine name for a file that has none
  // The link's own name is valid, yet the message expected below names the target: the link is
  // followed before the name is checked.
  std::filesystem::create_symlink(not_utf8, link);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 stands for a file that is missing or not executable, 2 for arguments that are
  // refused, names that are not UTF-8 included. The doubled backslashes expect the bad bytes
  // spelled out as visible text, not as raw bytes.
  const Case cases[] = {
      {{"--add-plugin", plain}, 1, "not executable"},
      {{"--add-plugin", session.dir / "missing.sh"}, 1, "No such file"},
      {{"--add-plugin"}, 2, "needs a plugin file"},
      {{"--add-plugin", plain, "--refresh"}, 2, "takes no remote command"},
      {{"--add-plugin", not_utf8}, 2, "bad\\xff\\xfe.1m.sh: the file name is not valid UTF-8"},
      {{"--add-plugin", link}, 2, "bad\\xff\\xfe.1m.sh: the file name is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    Finished finished = RunTiloma(session, c.args);
    EXPECT_EQ(finished.Status, c.status) << c.message;
    EXPECT_NE(finished.Errors.find(c.message), std::string::npos) << finished.Errors;
  }
  // The cases share one session, so this single check at the end covers them all: a settings file
  // written by one of them would still be there.
  EXPECT_FALSE(std::filesystem::exists(SettingsPathIn(session.dir)));
}

}  // namespace
}  // namespace tiloma
