/*
 * Checks how a clicked menu item turns into a started program. Parsed makes an item from one menu
 * line, TerminalCommand supplies the terminal's words, and PluginCommandLine joins both into the
 * words to run, with /bin/sh -c in between for a shell command line. MissingTerminal looks at that
 * result before a start, and the last test really starts a program and waits for what it writes.
 */
#include "exec/plugin_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "exec/plugin_output.h"

namespace tiloma {
namespace {

using Words = std::vector<std::string>;

// Without a title line the item is the only one in the menu. A line that yields nothing gives a
// default item, so the caller's comparison fails instead of an index out of range.
PluginItem Parsed(const std::string& line) {
  PluginMenu menu = ParsePluginOutput("---\n" + line);
  return menu.Items.empty() ? PluginItem() : menu.Items[0];
}

TEST(PluginProgramTest, TheTerminalComesFromTheEnvironment) {
  // No value and a blank value both fall back to the default terminal.
  EXPECT_EQ(TerminalCommand(nullptr), (Words{"x-terminal-emulator", "-e"}));
  EXPECT_EQ(TerminalCommand("  "), (Words{"x-terminal-emulator", "-e"}));
  EXPECT_EQ(TerminalCommand("foot"), (Words{"foot", "-e"}));
  // Words are split at runs of blanks, and "-e" comes last so that the program can follow it.
  EXPECT_EQ(TerminalCommand("kitty  --single-instance"),
            (Words{"kitty", "--single-instance", "-e"}));
}

TEST(PluginProgramTest, AMissingTerminalIsNamedOnlyWhenTheClickNeedsOne) {
  struct Case {
    const char* line;
    Words terminal;
    std::string missing;
  };
  const Case cases[] = {
      {"Top | bash=top", {"tiloma-no-such-terminal", "-e"}, "tiloma-no-such-terminal"},
      {"Top | bash=top", {"/nonexistent/term", "--x", "-e"}, "/nonexistent/term"},
      {"Top | bash=top", {"sh", "-e"}, ""},  // found in the search path
      {"Top | bash=top terminal=false", {"tiloma-no-such-terminal", "-e"}, ""},
      {"Link | href=https://example.org/", {"tiloma-no-such-terminal", "-e"}, ""},
  };
  for (const Case& c : cases) {
    const PluginItem item = Parsed(c.line);
    EXPECT_EQ(MissingTerminal(item, PluginCommandLine(item, c.terminal)), c.missing) << c.line;
  }
}

TEST(PluginProgramTest, AClickStartsTheProgramItsLineNames) {
  const Words terminal{"term", "-e"};
  // A path with a blank that names a real program runs directly, not by a shell.
  const std::string folder = ::testing::TempDir() + "plugin program dir";
  std::filesystem::create_directories(folder);
  const std::string tool = folder + "/my tool";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // made executable.
  std::ofstream(tool) << "#!/bin/sh\n";
  ::chmod(tool.c_str(), 0755);

  struct Case {
    const char* what;
    std::string line;
    Words command_line;
  };
  const Case cases[] = {
      {"in the terminal unless terminal=false",
       "R | bash=tool param1=a",
       {"term", "-e", "tool", "a"}},
      {"param0 to paramN",
       "R | bash=tool param0=z param1=a param2='b c' terminal=false",
       {"tool", "z", "a", "b c"}},
      {"an Argos command line runs by /bin/sh -c",
       "R | bash='notify-send \"hi there\"; true' terminal=false",
       {"/bin/sh", "-c", "notify-send \"hi there\"; true"}},
      {"a command line in the terminal",
       "R | bash='top -d 5'",
       {"term", "-e", "/bin/sh", "-c", "top -d 5"}},
      {"a program path with a blank", "R | bash='" + tool + "' terminal=false", {tool}},
      {"no program", "R | href=http://x", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluginCommandLine(Parsed(c.line), terminal), c.command_line) << c.what;
}

TEST(PluginProgramTest, ACommandLineRunsThroughTheShell) {
  const std::string mark = ::testing::TempDir() + "plugin_program_mark";
  // A file left by an earlier run would satisfy the wait below at once.
  std::filesystem::remove(mark);
  const PluginItem item = Parsed("R | bash='echo clicked > \"" + mark + "\" && echo again >> \"" +
                                 mark + "\"' terminal=false");
  // An empty terminal will do here, because the line says terminal=false.
  ASSERT_TRUE(StartPluginProgram(PluginCommandLine(item, {})));
  // Waits for the detached shell to finish writing, with a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(mark);
    text.assign(std::istreambuf_iterator<char>(in), {});
    // The file may be missing or half written at first; a failed read gives empty text, and
    // "clicked" alone keeps the loop going.
    if (text == "clicked\nagain\n")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, "clicked\nagain\n");
}

}  // namespace
}  // namespace tiloma
