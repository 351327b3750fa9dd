/*
 * Checks how script records are brought into range, how the active one is copied out, and which
 * three scripts a state receives by default. A small string table made here feeds most tests, so
 * expected names and descriptions come from it. Some tests go further and run the built-in Linux
 * commands, or an invocation composed from a script, in a real shell; these need /bin/sh and a
 * writable /tmp.
 */
#include "context/script_ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "exec/shell_command.h"

namespace tiloma {
namespace {

// The keys are the string numbers that the code under test looks up. 19 replaces a blank script
// name, 170 to 176 serve the default scripts, and 190 and 191 take the place of 173 and 175 when
// the Linux command set is installed.
StringTable EnglishNames() {
  StringTable table;
  table.Texts = {{"19", "Untitled Script"},
                 {"170", "CPU Load Average"},
                 {"171", "1m, 5m, and 15m system load averages"},
                 {"172", "Battery Percentage"},
                 {"173", "Current battery charge percentage from pmset"},
                 {"174", "Local Wi-Fi IP"},
                 {"175", "IPv4 address on interface en0 or offline"},
                 {"176", "Load: "},
                 {"190", "Charge of the first battery, from /sys/class/power_supply"},
                 {"191",
                  "IPv4 address of the Wi-Fi interface, else of the default route, or "
                  "offline"}};
  return table;
}

TEST(NormaliseScript, BringsEveryFieldIntoRange) {
  struct Case {
    const char* what;
    ScriptEntry input;
    ScriptEntry expected;
  };
  // Fields without a parameter here keep their defaults in both input and expected value, so
  // comparing whole records also shows that normalising leaves them alone.
  auto entry = [](std::string name, std::string extra, int64_t interval, int64_t timeout,
                  int64_t max_len, int64_t clean, int64_t badge) {
    ScriptEntry e;
    e.Name = std::move(name);
    e.ExtraPath = std::move(extra);
    e.IntervalSec = interval;
    e.TimeoutSec = timeout;
    e.MaxLen = max_len;
    e.CleanOutput = clean;
    e.ShowErrBadge = badge;
    return e;
  };
  // Low numbers are raised to the nearest allowed value: an interval of -3 becomes 1 and a length
  // of 4 becomes 5. For the flags, 7 and -1 both turn into 1.
  const Case cases[] = {
      {"name of spaces", entry("   ", "", 10, 5, 45, 1, 1),
       entry("Untitled Script", "", 10, 5, 45, 1, 1)},
      {"name keeps its spaces", entry(" a ", "", 10, 5, 45, 1, 1),
       entry(" a ", "", 10, 5, 45, 1, 1)},
      {"extra path trimmed of spaces", entry("n", " /bin ", 10, 5, 45, 1, 1),
       entry("n", "/bin", 10, 5, 45, 1, 1)},
      {"extra path keeps tabs", entry("n", "\t/bin\t", 10, 5, 45, 1, 1),
       entry("n", "\t/bin\t", 10, 5, 45, 1, 1)},
      {"non-positive interval and timeout", entry("n", "", -3, 0, 45, 1, 1),
       entry("n", "", 1, 1, 45, 1, 1)},
      {"max length 4", entry("n", "", 10, 5, 4, 1, 1), entry("n", "", 10, 5, 5, 1, 1)},
      {"max length 5 stays", entry("n", "", 10, 5, 5, 1, 1), entry("n", "", 10, 5, 5, 1, 1)},
      {"flags become 0 or 1", entry("n", "", 10, 5, 45, 7, -1), entry("n", "", 10, 5, 45, 1, 1)},
      {"zero flags stay", entry("n", "", 10, 5, 45, 0, 0), entry("n", "", 10, 5, 45, 0, 0)},
  };
  StringTable strings = EnglishNames();
  for (const Case& c : cases) {
    // Normalising works in place, so it gets a copy of the constant table row.
    ScriptEntry actual = c.input;
    NormaliseScript(actual, strings);
    EXPECT_EQ(actual, c.expected) << c.what;
  }
}

TEST(NormaliseScript, MissingTextLeavesTheNameEmpty) {
  ScriptEntry entry;
  entry.Name = "  ";
  // An empty table has no text 19, so the blank name has nothing to be replaced with.
  NormaliseScript(entry, StringTable{});
  EXPECT_EQ(entry.Name, "");
}

TEST(SnapshotActiveScript, EmptyListGivesTheDefaultRecordAndKeepsActiveIndex) {
  AppState state;
  state.ActiveIndex = 4;
  // Starts at a value no list position has, so the 0 checked below must have been written by the
  // call.
  int64_t index = -1;
  ScriptEntry snapshot = SnapshotActiveScript(state, EnglishNames(), &index);
  EXPECT_EQ(index, 0);
  // With an empty list the reported index is 0, but the state is left as it was, unlike the case
  // of a filled list below.
  EXPECT_EQ(state.ActiveIndex, 4);
  EXPECT_EQ(snapshot.Name, "Default");
  EXPECT_EQ(snapshot.Command, "");
  EXPECT_EQ(snapshot.IntervalSec, 10);
  EXPECT_EQ(snapshot.TimeoutSec, 5);
  EXPECT_EQ(snapshot.EmptyText, "--");
  EXPECT_EQ(snapshot.MaxLen, 45);
  EXPECT_EQ(snapshot.CleanOutput, 1);
  EXPECT_EQ(snapshot.ShowErrBadge, 1);
}

TEST(SnapshotActiveScript, IndexOutsideTheListResetsToTheFirstScript) {
  // The defaults are three scripts, so 3 is the first index past the end, 7 lies further out and
  // -1 before the start.
  for (int64_t outside : {int64_t{7}, int64_t{-1}, int64_t{3}}) {
    AppState state;
    InstallDefaultScripts(state, EnglishNames());
    state.ActiveIndex = outside;
    int64_t index = -1;
    ScriptEntry snapshot = SnapshotActiveScript(state, EnglishNames(), &index);
    EXPECT_EQ(index, 0) << outside;
    EXPECT_EQ(state.ActiveIndex, 0) << outside;
    EXPECT_EQ(snapshot.Name, "CPU Load Average") << outside;
  }
}

TEST(SnapshotActiveScript, CopyIsNormalisedWhileTheStoredEntryIsNot) {
  AppState state;
  InstallDefaultScripts(state, EnglishNames());
  state.ScriptList[1].IntervalSec = 0;
  state.ActiveIndex = 1;
  // The correction stays in the copy: the interval reads 1 there and remains 0 in the list. An
  // index outside the list, by contrast, is corrected in the state itself.
  ScriptEntry snapshot = SnapshotActiveScript(state, EnglishNames());
  EXPECT_EQ(snapshot.IntervalSec, 1);
  EXPECT_EQ(state.ScriptList[1].IntervalSec, 0);
}

TEST(InstallDefaultScripts, UsesTheTableInUseAndResetsTheSettings) {
  StringTable german = EnglishNames();
  german.Texts["170"] = "CPU-Last";
  german.Texts["176"] = "Last: ";
  AppState state;
  state.Paused = 1;
  state.FontSizePt = 10;
  state.ShowToolTips = 0;
  state.ActiveIndex = 2;
  // Of the values changed before the call, this is the one that has to survive it; the other four
  // go back to their defaults.
  state.StartAtLogin = true;
  InstallDefaultScripts(state, german);
  ASSERT_EQ(state.ScriptList.size(), 3u);
  EXPECT_EQ(state.ScriptList[0].Name, "CPU-Last");
  EXPECT_EQ(state.ScriptList[0].Prefix, "Last: ");
  // The table has no entry for this prefix, so it reads the same in each language.
  EXPECT_EQ(state.ScriptList[2].Prefix, "IP: ");
  EXPECT_EQ(state.ActiveIndex, 0);
  EXPECT_EQ(state.Paused, 0);
  EXPECT_EQ(state.FontSizePt, 13);
  EXPECT_EQ(state.ShowToolTips, 1);
  EXPECT_TRUE(state.StartAtLogin);
}

TEST(InstallDefaultScripts, KeepsTheBuiltInValues) {
  AppState state;
  InstallDefaultScripts(state, EnglishNames(), DefaultCommandSet::kMacOS);
  const ScriptList& list = state.ScriptList;
  EXPECT_EQ(list[0].Command, "uptime | awk -F'load averages:' '{print $2}' | xargs");
  EXPECT_EQ(list[1].Command, "pmset -g batt | grep -Eo '[0-9]+%' | head -n 1");
  EXPECT_EQ(list[2].Command, "ipconfig getifaddr en0 2>/dev/null || echo 'offline'");
  struct Expected {
    const char* symbol;
    int64_t interval;
    const char* empty;
    int64_t max_len;
  };
  const Expected expected[] = {
      {"cpu", 10, "--", 45}, {"battery.100", 30, "AC", 30}, {"wifi", 600, "offline", 35}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].SymbolName, expected[i].symbol);
    EXPECT_EQ(list[i].IntervalSec, expected[i].interval);
    EXPECT_EQ(list[i].TimeoutSec, 5);
    EXPECT_EQ(list[i].EmptyText, expected[i].empty);
    EXPECT_EQ(list[i].MaxLen, expected[i].max_len);
    EXPECT_EQ(list[i].ExtraPath, "/opt/homebrew/bin:/usr/local/bin");
    EXPECT_EQ(list[i].CleanOutput, 1);
    EXPECT_EQ(list[i].ShowErrBadge, 1);
  }
}

// Runs a command in sh and returns its output without trailing newlines. The command travels
// inside single quotes, so each quote in it becomes '\'': close, one escaped quote, open again. A
// non-zero exit status fails the test, yet the output is still returned to the caller.
std::string RunShell(const std::string& command) {
  FILE* pipe = popen(
      ("/bin/sh -c '" + std::regex_replace(command, std::regex("'"), "'\\''") + "'").c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  // A pipe that could not be opened counts as status -1, so it fails the check as well.
  int status = pipe ? pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << command;
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST(InstallDefaultScripts, EachCommandSetHasDescriptionsAndAPathOfItsOwn) {
  struct Case {
    DefaultCommandSet set;
    const char* battery;
    const char* address;
    const char* extra_path;
  };
  const Case cases[] = {
      {DefaultCommandSet::kMacOS, "Current battery charge percentage from pmset",
       "IPv4 address on interface en0 or offline", "/opt/homebrew/bin:/usr/local/bin"},
      {DefaultCommandSet::kLinux, "Charge of the first battery, from /sys/class/power_supply",
       "IPv4 address of the Wi-Fi interface, else of the default route, or offline",
       "$HOME/.local/bin:/usr/local/bin"},
  };
  for (const Case& c : cases) {
    AppState state;
    InstallDefaultScripts(state, EnglishNames(), c.set);
    EXPECT_EQ(state.ScriptList[0].Description, "1m, 5m, and 15m system load averages");
    EXPECT_EQ(state.ScriptList[1].Description, c.battery);
    EXPECT_EQ(state.ScriptList[2].Description, c.address);
    for (const ScriptEntry& entry : state.ScriptList)
      EXPECT_EQ(entry.ExtraPath, c.extra_path);
    EXPECT_EQ(DefaultExtraPath(c.set), c.extra_path);
  }
  // Without an argument the tests expect the Linux path.
  EXPECT_EQ(DefaultExtraPath(), "$HOME/.local/bin:/usr/local/bin");
}

TEST(InstallDefaultScripts, LinuxExtraPathFindsProgramsInTheUsersOwnBinFolder) {
  char folder[] = "/tmp/tiloma-home-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string home = folder;
  const std::string bin = home + "/.local/bin";
  // The program is put into the temporary home alone, and its folder is named by ExtraPath through
  // $HOME. It is found only if the shell expands that variable at run time.
  ASSERT_EQ(RunShell("mkdir -p '" + bin + "' && printf '#!/bin/sh\\necho found\\n' > '" + bin +
                     "/tiloma-probe' && chmod +x '" + bin + "/tiloma-probe'"),
            "");
  const char* saved = std::getenv("HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. The pointer itself
  // is later compared with null, to tell an unset HOME from an empty one.
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  ScriptEntry script;
  script.Command = "tiloma-probe";
  script.ExtraPath = DefaultExtraPath();
  auto invocation = ComposeShellInvocation(script);
  ASSERT_TRUE(invocation);
  EXPECT_EQ(RunShell(invocation->ShellCommand), "found") << invocation->ShellCommand;
  if (saved)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
  RunShell("rm -rf '" + home + "'");
}

TEST(InstallDefaultScripts, LinuxCommandsGiveTheSameKindOfOutputHere) {
  AppState state;
  InstallDefaultScripts(state, EnglishNames(), DefaultCommandSet::kLinux);
  EXPECT_TRUE(std::regex_match(RunShell(state.ScriptList[0].Command),
                               std::regex(R"(\d+\.\d+ \d+\.\d+ \d+\.\d+)")));
  // A machine without a battery prints nothing, which is accepted, but the command must still exit
  // with 0 because RunShell checks that.
  std::string battery = RunShell(state.ScriptList[1].Command);
  EXPECT_TRUE(battery.empty() || std::regex_match(battery, std::regex(R"(\d{1,3}%)"))) << battery;
  std::string address = RunShell(state.ScriptList[2].Command);
  EXPECT_TRUE(address == "offline" ||
              std::regex_match(address, std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
      << address;
}

}  // namespace
}  // namespace tiloma
