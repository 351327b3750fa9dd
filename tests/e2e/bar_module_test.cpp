// Bar modules (tiloma --terminal) as bars run them: a reader that goes away, clicks on standard
// input, one pinned script per block, and the tray beside them.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/ids.h"
#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::Finished;
using testing::InstanceSession;
using testing::RunTiloma;
using testing::WaitForTitleStarting;

// Processes whose command line mentions `marker` (a path inside the test's own folder), zombies
// left out.
int ProcessesMentioning(const std::string& marker) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (testing::ReadProcFile("/proc/" + pid + "/cmdline").find(marker) == std::string::npos)
      continue;
    std::string stat = testing::ReadProcFile("/proc/" + pid + "/stat");
    size_t close = stat.rfind(')');
    if (stat.empty() ||
        (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')) {
      continue;
    }
    ++count;
  }
  return count;
}

// A copy of sleep under a name of the test's own, so its processes can be told from others'.
std::string MarkedSleep(const InstanceSession& session) {
  std::string path = session.dir / "marked-sleep";
  std::filesystem::copy_file("/bin/sleep", path);
  chmod(path.c_str(), 0755);
  return path;
}

std::vector<std::string> WithBinary(std::vector<std::string> args) {
  args.insert(args.begin(), TILOMA_BINARY);
  return args;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

TEST(BarModule, EndsWithinTwoSecondsOfHeadAndLeavesNoChildBehind) {
  InstanceSession session;
  std::string sleep = MarkedSleep(session);
  session.WriteScripts({{"slow", "S:", sleep + " 600; echo late"}});
  ChildProgram pipeline(
      {"/bin/sh", "-c", Quoted(TILOMA_BINARY) + " --terminal | head -n 1; echo ended"},
      session.Environment());
  ASSERT_EQ(pipeline.ReadLine(20s).value_or(""), "Starting...");
  // head has ended once it printed its line; the module notices its reader is gone.
  auto head_done = std::chrono::steady_clock::now();
  ASSERT_EQ(pipeline.ReadLine(10s).value_or(""), "ended");
  EXPECT_LT(std::chrono::steady_clock::now() - head_done, 2s);
  // The shell has waited for both ends of the pipe, so the module is gone; its run went first.
  EXPECT_TRUE(testing::Eventually([&] { return ProcessesMentioning(sleep) == 0; }, 2s));
}

TEST(BarModule, ABarClosingItsEndStopsTheRunInProgressAndExitsZero) {
  InstanceSession session;
  std::string sleep = MarkedSleep(session);
  session.WriteScripts({{"slow", "S:", sleep + " 600; echo late"}});
  ChildProgram module(WithBinary({"--terminal"}), session.Environment());
  ASSERT_EQ(module.ReadLine(20s).value_or(""), "Starting...");
  ASSERT_TRUE(testing::Eventually([&] { return ProcessesMentioning(sleep) > 0; }));
  module.CloseOutput();  // no title is written meanwhile: the hang-up alone must end it
  auto status = module.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(testing::Eventually([&] { return ProcessesMentioning(sleep) == 0; }));
  EXPECT_TRUE(std::filesystem::is_empty(session.Instances())) << "its socket stays behind";
}

TEST(BarModule, ClickEventsOnStandardInputActAsTheMenuDoesAndOtherLinesAreHarmless) {
  InstanceSession session;
  std::string counter = session.dir / "runs";
  // Each run prints one more than the last, so every title tells a new run.
  std::string count = "n=$(cat " + Quoted(counter) +
                      " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + Quoted(counter) +
                      "; echo $n";
  session.WriteScripts({{"first", "A:", count}, {"second", "B:", count}});
  ChildProgram module(WithBinary({"--terminal"}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(module, "A:1"));
  module.Write("[\n{\"name\":\"tiloma\",\"instance\":\"\",\"button\":1,\"x\":10,\"y\":5}\n");
  EXPECT_TRUE(WaitForTitleStarting(module, "A:2"));
  module.Write(",{\"name\":\"tiloma\",\"button\":3,\"modifiers\":[]}\n");
  EXPECT_TRUE(WaitForTitleStarting(module, "B:3"));
  // None of these does anything: a side button, a button as text, broken JSON, an array, an object
  // without a button, a line over 4 KiB (with a valid click at its start), an unknown id.
  module.Write("{\"button\":8}\n{\"button\":\"1\"}\n{\"button\":1\n[1,2]\n{\"x\":1}\n" +
               std::string("{\"button\":1}") + std::string(5000, ' ') + "\n9999999999999999999\n");
  module.Write("6\n");
  EXPECT_EQ(module.ReadLine(20s).value_or(""), "B:4");
  module.Write("{\"button\":1}\n");
  EXPECT_EQ(module.ReadLine(20s).value_or(""), "B:5");
  // The wheel down goes to the next script, past the last to the first; up goes back.
  module.Write("{\"button\":5}\n");
  EXPECT_TRUE(WaitForTitleStarting(module, "A:6"));
  module.Write("{\"button\":4}\n");
  EXPECT_TRUE(WaitForTitleStarting(module, "B:7"));
  module.Write("15\n");
  auto status = module.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A copy of the shell under i3blocks' name: a parent that the module takes for i3blocks.
std::string FakeI3blocks(const InstanceSession& session) {
  std::string path = session.dir / "i3blocks";
  std::filesystem::copy_file("/bin/sh", path);
  chmod(path.c_str(), 0755);
  return path;
}

std::string ShellScript(const InstanceSession& session, const std::string& name,
                        const std::string& body) {
  std::string path = session.dir / name;
  testing::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(BarModule, StandardInputIsReadBehindAnyWrapperAndLeftOnlyToI3blocksOwnClickStream) {
  // "15" (quit) is typed on the pipe: a module that reads it ends by itself; one that leaves it
  // ends on --quit, and the shell after it reads the line instead.
  const std::string notice = "standard input is also the bar's own";
  const std::string module = Quoted(TILOMA_BINARY) + " --terminal";
  auto holding = [&](const std::string& flags) {
    return module + flags + "; read -r line; echo \"left:$line\"";
  };
  InstanceSession session;
  session.WriteScripts({{"one", "A:", "echo 1"}});
  std::string i3blocks = FakeI3blocks(session);
  std::string wrapper = ShellScript(session, "wrapper", module + "\necho ended");
  std::string holding_wrapper = ShellScript(session, "holding-wrapper", holding(""));
  struct Case {
    std::string name;
    std::vector<std::string> argv;
    bool block_environment;  // BLOCK_NAME set, as i3blocks sets it for every block
    bool reads;
    bool notice;
  };
  const Case cases[] = {
      {"a plain pipe", {TILOMA_BINARY, "--terminal"}, false, true, false},
      {"sh -c", {"/bin/sh", "-c", module}, false, true, false},
      {"a wrapper script without exec", {wrapper}, false, true, false},
      {"timeout", {"/usr/bin/timeout", "600", TILOMA_BINARY, "--terminal"}, false, true, false},
      {"a parent that holds the pipe, no BLOCK_ environment",
       {"/bin/sh", "-c", holding("")},
       false,
       true,
       false},
      {"BLOCK_ environment and a parent holding the pipe that is no i3blocks",
       {"/bin/sh", "-c", holding("")},
       true,
       true,
       false},
      {"i3blocks 1.4 handing the block its own click stream",
       {i3blocks, "-c", holding("")},
       true,
       false,
       true},
      {"the same through a wrapper script", {i3blocks, "-c", holding_wrapper}, true, false, true},
      {"i3blocks giving the block a pipe of its own",
       {i3blocks, "-c", "cat | " + module},
       true,
       true,
       false},
      {"i3blocks 1.4 with --stdin-commands=on",
       {i3blocks, "-c", holding(" --stdin-commands=on")},
       true,
       true,
       false},
      {"a plain pipe with --stdin-commands=off",
       {"/bin/sh", "-c", holding(" --stdin-commands=off")},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = session.Environment();
    env.push_back(c.block_environment ? "BLOCK_NAME=tiloma" : "BLOCK_NAME=");
    ChildProgram child(c.argv, env);
    ASSERT_TRUE(WaitForTitleStarting(child, "A:1")) << c.name;
    child.Write("15\n");
    if (c.reads) {
      child.CloseInput();
    } else {
      EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0) << c.name;
      EXPECT_TRUE(WaitForTitleStarting(child, "left:15")) << c.name;
    }
    auto status = child.Wait(20s);
    ASSERT_TRUE(status.has_value()) << c.name;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.name;
    EXPECT_EQ(child.ReadAllErrors().find(notice) != std::string::npos, c.notice) << c.name;
  }
}

const std::vector<testing::TestScript> kThreeScripts = {
    {"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}, {"three", "C:", "echo 3"}};

TEST(BarModule, PinnedModulesAndTheTrayRunSideBySideEachWithItsOwnScript) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  // The modules start first: they must not take the tray's place.
  ChildProgram by_number(WithBinary({"--terminal", "--script", "2"}), session.Environment());
  ChildProgram by_name(WithBinary({"--terminal", "--script=three"}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(by_number, "B:2"));
  ASSERT_TRUE(WaitForTitleStarting(by_name, "C:3"));
  ChildProgram tray(WithBinary({}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(tray, "A:1")) << "the tray handed over to a module";

  Finished next = RunTiloma(session, {"--next"});
  EXPECT_EQ(next.Status, 0) << next.Errors;
  EXPECT_EQ(next.Errors, "");  // the modules' refusal is no news when the tray took it
  EXPECT_TRUE(WaitForTitleStarting(tray, "B:2"));
  Finished refresh = RunTiloma(session, {"--refresh"});
  EXPECT_EQ(refresh.Status, 0) << refresh.Errors;
  EXPECT_EQ(by_number.ReadLine(20s).value_or(""), "B:2");
  EXPECT_EQ(by_name.ReadLine(20s).value_or(""), "C:3");
  EXPECT_EQ(tray.ReadLine(20s).value_or(""), "B:2");
  // An edit of the file (with the tray's switch in it) reaches everyone; the modules keep
  // their scripts.
  ASSERT_TRUE(testing::Eventually([&] {
    return testing::ReadFile(testing::SettingsPathIn(session.dir)).find("ActiveIndex = 1\n") !=
           std::string::npos;
  }));
  std::vector<testing::TestScript> edited = kThreeScripts;
  edited[1].Prefix = "BB:";
  testing::WriteFile(testing::SettingsPathIn(session.dir), testing::SettingsText(edited, 1));
  EXPECT_TRUE(WaitForTitleStarting(by_number, "BB:2"));
  EXPECT_EQ(by_name.ReadLine(20s).value_or(""), "C:3");
  EXPECT_EQ(tray.ReadLine(20s).value_or(""), "BB:2");

  EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0);
  for (ChildProgram* child : {&by_number, &by_name, &tray}) {
    auto status = child->Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(session.Instances()) ||
              std::filesystem::exists(session.Instances() + "/tray.lock"));
  EXPECT_FALSE(std::filesystem::exists(session.SocketPath()));
}

TEST(BarModule, APinnedModuleAloneDeclinesSwitchesButTakesRefreshAndPause) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  ChildProgram module(WithBinary({"--terminal", "--script", "3"}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(module, "C:3"));
  for (std::vector<std::string> args : {std::vector<std::string>{"--next"}, {"--switch", "1"}}) {
    Finished sent = RunTiloma(session, args);
    EXPECT_EQ(sent.Status, 1) << args[0];
    EXPECT_EQ(sent.Errors, "tiloma: this bar module shows one script only (--script)\n");
  }
  module.Write("3\n1000\n");  // the menu's switches on standard input are ignored as well
  EXPECT_EQ(RunTiloma(session, {"--pause"}).Status, 0);
  EXPECT_EQ(RunTiloma(session, {"--refresh"}).Status, 0);
  EXPECT_EQ(module.ReadLine(20s).value_or(""), "C:3");
  // It left the settings file alone: the active script and the pause are the tray's.
  std::string saved = testing::ReadFile(testing::SettingsPathIn(session.dir));
  EXPECT_NE(saved.find("ActiveIndex = 0\n"), std::string::npos);
  EXPECT_NE(saved.find("Paused = 0\n"), std::string::npos);
  module.Write("15\n");
  EXPECT_TRUE(module.Wait(10s).has_value());
}

TEST(BarModule, APinFollowsItsScriptSaysWhenItIsGoneAndFollowsItBack) {
  const testing::TestScript a{"A", "a:", "echo 1"};
  const testing::TestScript c{"C", "c:", "echo 3"};
  const testing::TestScript d{"D", "d:", "echo 4"};
  struct Case {
    std::string pin;
    std::vector<testing::TestScript> start;
    std::vector<testing::TestScript> moved;  // C at another place: the pin goes with it
  };
  const Case cases[] = {
      {"C", {c, c, a}, {a, c}},
      {"2", {a, c, d}, {c, a, d}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("--script " + k.pin);
    InstanceSession session;
    const std::string path = testing::SettingsPathIn(session.dir);
    session.WriteScripts(k.start);
    ChildProgram module(WithBinary({"--terminal", "--json", "--script", k.pin}),
                        session.Environment());
    ASSERT_TRUE(WaitForTitleStarting(module, "{\"text\":\"c:3\""));
    testing::WriteFile(path, testing::SettingsText(k.moved));
    EXPECT_TRUE(WaitForTitleStarting(module, "{\"text\":\"c:3\""));
    // A hand edit takes C away: the module says so rather than show what took its place.
    testing::WriteFile(path, testing::SettingsText({a, d}));
    EXPECT_TRUE(WaitForTitleStarting(module, "{\"text\":\"script C no longer exists\""));
    Finished refresh = RunTiloma(session, {"--refresh"});
    EXPECT_EQ(refresh.Status, 0) << refresh.Errors;
    auto line = module.ReadLine(20s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->rfind("{\"text\":\"script C no longer exists\"", 0), 0u) << *line;
    EXPECT_NE(line->find("\"class\":\"error\""), std::string::npos) << *line;
    EXPECT_NE(line->find("\"tooltip\":\"script C no longer exists\""), std::string::npos) << *line;
    // C comes back, at yet another place.
    testing::WriteFile(path, testing::SettingsText({d, a, c}));
    EXPECT_TRUE(WaitForTitleStarting(module, "{\"text\":\"c:3\""));
    module.Signal(SIGTERM);
    module.Wait(10s);
  }
}

TEST(BarModule, APinThatNamesNoScriptExitsTwoNamingTheScripts) {
  const std::string scripts = " (the scripts are: 1 \"one\", 2 \"two\", 3 \"three\")\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--terminal", "--script", "4"}, "tiloma: there is no script 4" + scripts},
      {{"--terminal", "--script", "Mail"}, "tiloma: there is no script \"Mail\"" + scripts},
      {{"--once", "--script", "one "}, "tiloma: there is no script \"one \"" + scripts},
  };
  for (const Case& c : cases) {
    InstanceSession session;
    session.WriteScripts(kThreeScripts);
    Finished run = RunTiloma(session, c.args);
    EXPECT_EQ(run.Status, 2) << c.args[2];
    EXPECT_EQ(run.Output, "") << c.args[2];
    EXPECT_EQ(run.Errors, c.error);
  }
  InstanceSession session;
  for (std::vector<std::string> args : {std::vector<std::string>{"--script", "1"},
                                        {"--terminal", "--script"},
                                        {"--terminal", "--script="},
                                        {"--next", "--script", "1"}}) {
    EXPECT_EQ(RunTiloma(session, args).Status, 2) << args.back();
  }
  // A refresh of one script is a remote command: with nothing running, it says so.
  Finished refresh = RunTiloma(session, {"--refresh", "--script", "1"});
  EXPECT_EQ(refresh.Status, 1);
  EXPECT_NE(refresh.Errors.find("not running"), std::string::npos) << refresh.Errors;
}

TEST(BarModule, OnceExitsOneWhenTheRunFailedAndStillPrintsTheTitle) {
  struct Case {
    std::string command;
    std::string title;
    int status;
  };
  const Case cases[] = {
      {"echo fine", "fine", 0},
      {"echo broken; exit 4", "[Err 4] broken", 1},
      {"exit 0", "--", 0},
  };
  for (const Case& c : cases) {
    InstanceSession session;
    session.WriteScripts({{"case", "", c.command}});
    Finished once = RunTiloma(session, {"--once"});
    EXPECT_EQ(once.Status, c.status) << c.command;
    EXPECT_EQ(once.Output, c.title + "\n") << c.command;
  }
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  EXPECT_EQ(RunTiloma(session, {"--once", "--script", "two"}).Output, "B:2\n");
  EXPECT_EQ(
      RunTiloma(session, {"--once", "--script=3", "--json"}).Output.rfind("{\"text\":\"C:3\"", 0),
      0u);
}

TEST(BarModule, ACrashedInstancesSocketIsRemovedByTheNextStart) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  std::string dead_socket;
  {
    ChildProgram module(WithBinary({"--terminal"}), session.Environment());
    ASSERT_TRUE(WaitForTitleStarting(module, "A:1"));
    dead_socket = session.Instances() + "/module-" + std::to_string(module.Pid()) + ".sock";
    ASSERT_TRUE(std::filesystem::exists(dead_socket));
    module.Signal(SIGKILL);
    ASSERT_TRUE(module.Wait(10s).has_value());
  }
  ASSERT_TRUE(std::filesystem::exists(dead_socket));
  Finished nobody = RunTiloma(session, {"--refresh"});
  EXPECT_EQ(nobody.Status, 1);
  EXPECT_EQ(nobody.Errors,
            "tiloma: Tiloma is not running (nothing listens in " + session.Instances() + ")\n");
  ChildProgram next(WithBinary({"--terminal"}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(next, "A:1"));
  EXPECT_FALSE(std::filesystem::exists(dead_socket));
  std::string dead_lock = dead_socket.substr(0, dead_socket.size() - 5) + ".lock";
  EXPECT_FALSE(std::filesystem::exists(dead_lock));
  EXPECT_EQ(RunTiloma(session, {"--refresh"}).Status, 0);
  next.Write("15\n");
  EXPECT_TRUE(next.Wait(10s).has_value());
}

TEST(BarModule, ATerminalClickWithoutATerminalProgramSaysSoOnStandardError) {
  InstanceSession session;
  const std::string counter = session.dir / "counter";
  const std::string marker = session.dir / "ran";
  const std::string empty = session.dir / "no-programs";
  std::filesystem::create_directories(empty);
  // The title counts the runs, so the one after the click's refresh tells the click was taken.
  std::string text = testing::SettingsText(
      {{"Top", "",
        "n=$(/bin/cat '" + counter + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + counter +
            "'; echo Top $n; echo ---; echo 'Touch | bash=/usr/bin/touch param1=" + marker + "'"}});
  text.replace(text.find("ShowErrBadge = 1"), 16, "ShowErrBadge = 1\nPluginOutput = 1");
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
  std::vector<std::string> environment = session.Environment();
  environment.push_back("PATH=" + empty);
  environment.push_back("TERMINAL=");
  ChildProgram module(WithBinary({"--terminal"}), environment);
  ASSERT_TRUE(WaitForTitleStarting(module, "Top 1"));
  module.Write(std::to_string(kMenuFirstPluginItem) + "\n6\n");
  ASSERT_TRUE(WaitForTitleStarting(module, "Top 2"));
  module.CloseOutput();
  ASSERT_TRUE(module.Wait(10s).has_value());
  const std::string errors = module.ReadAllErrors();
  EXPECT_NE(errors.find("No terminal program found: This item runs in a terminal, but there is "
                        "no program \"x-terminal-emulator\"."),
            std::string::npos)
      << errors;
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(BarModule, SettingsFromAModuleGoToTheTray) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  ChildProgram module(WithBinary({"--terminal"}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(module, "A:1"));
  // Without a tray, --settings has nobody to ask, and a middle click says so.
  Finished alone = RunTiloma(session, {"--settings"});
  EXPECT_EQ(alone.Status, 1);
  // Input is handled in order: the title after the refresh says the click was handled.
  module.Write("{\"button\":2}\n6\n");
  ASSERT_TRUE(WaitForTitleStarting(module, "A:1"));
  ChildProgram tray(WithBinary({}), session.Environment());
  ASSERT_TRUE(WaitForTitleStarting(tray, "A:1"));
  module.Write("{\"button\":2}\n6\n");
  ASSERT_TRUE(WaitForTitleStarting(module, "A:1"));
  // The tray here runs without a desktop, so it answers the request with its notice.
  EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0);
  ASSERT_TRUE(tray.Wait(10s).has_value());
  ASSERT_TRUE(module.Wait(10s).has_value());
  EXPECT_NE(tray.ReadAllErrors().find("has no windows"), std::string::npos);
  EXPECT_NE(module.ReadAllErrors().find("no tray (tiloma) runs to open it"), std::string::npos);
}

}  // namespace
}  // namespace tiloma
