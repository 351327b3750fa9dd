/*
 * Checks how the text of a script entry becomes a call of /bin/sh: home expansion, working
 * directory, PATH prefix, the wrapping of the command and the quoting of the argument string. The
 * fixture points HOME at a small folder tree, since the results depend on it and on which folders
 * exist. Exact strings are compared first; then RunShell runs the wrapped and the bare command and
 * compares what they print and return. The last tests cover SplitArgumentString alone and as the
 * inverse of EncodeQuotedArgument.
 */
#include "exec/shell_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>

#include "exec/child_process.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::TempDir;
using exec_test::WriteFile;

// Points HOME at a fresh folder for the test and restores it afterwards.
class ShellCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied before setenv, which may make the pointer from getenv invalid.
    if (const char* old = std::getenv("HOME"))
      old_home_ = old;
    ::setenv("HOME", home_.Path().c_str(), 1);
    std::filesystem::create_directories(home_ / "bin");
    std::filesystem::create_directories(home_ / "My Scripts");
    WriteFile(home_ / "bin/battery.sh", "echo 80%\n");
    WriteFile(home_ / "My Scripts/x.sh", "echo x\n");
    // This path exists but is no folder, which the working directory tests need.
    WriteFile(home_ / "plain-file", "");
  }
  void TearDown() override {
    if (old_home_)
      ::setenv("HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  std::string Home() const { return home_.Path(); }

  TempDir home_;
  // Stays without a value if HOME was not set, so that TearDown removes HOME again instead of
  // leaving it empty.
  std::optional<std::string> old_home_;
};

TEST_F(ShellCommandTest, ExpandHomeExpandsOnlyALeadingTilde) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Spaces around the text are dropped but a tab is not, so "\t~" stays as it is. A lone "~" gains
  // a slash, and "~root" is not looked up as a user.
  const Case cases[] = {
      {"~", Home() + "/"},
      {"  ~  ", Home() + "/"},
      {"~/bin/battery.sh", Home() + "/bin/battery.sh"},
      {" ~/a b ", Home() + "/a b"},
      {"~root/x", "~root/x"},
      {"a/~/b", "a/~/b"},
      {"\t~", "\t~"},
      {"", ""},
      {"/usr/bin", "/usr/bin"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandHome(c.text), c.expected) << c.text;
}

TEST_F(ShellCommandTest, HomeFolderEndsInSlashEvenWhenHomeDoes) {
  ::setenv("HOME", (Home() + "/").c_str(), 1);
  // HOME already ends in a slash here, and a second one must not be added.
  EXPECT_EQ(HomeFolder(), Home() + "/");
  EXPECT_EQ(ExpandHome("~/x"), Home() + "/x");
}

TEST_F(ShellCommandTest, WorkingDirectoryIsKeptOnlyWhenItIsAnExistingDirectory) {
  std::filesystem::create_directory_symlink(home_ / "bin", home_ / "link-to-bin");
  struct Case {
    std::string work_dir;
    std::string expected;
  };
  // A link to a folder passes the check, but the path keeps the name of the link and is not
  // resolved. What is no folder gives an empty string rather than an error.
  const Case cases[] = {
      {"", ""},
      {"~", Home() + "/"},
      {"~/bin", Home() + "/bin"},
      {" " + Home() + "/My Scripts ", Home() + "/My Scripts"},
      {"~/link-to-bin", Home() + "/link-to-bin"},
      {"~/plain-file", ""},
      {"~/missing", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeWorkingDirectory(c.work_dir), c.expected) << c.work_dir;
}

TEST_F(ShellCommandTest, ComposesTheShellCommandAndItsArgumentString) {
  struct Case {
    std::string command;
    std::string extra_path;
    std::string shell_command;
    std::string arguments;  // empty: not checked beyond the round trip
  };
  // A path or a .sh name, in upper or lower case, is handed to /bin/sh as a quoted file; other
  // text goes into braces. The closing brace needs its own line, or the comment in "echo x # note"
  // would swallow it. A command that is only a comment gets a ":" as well, because an empty group
  // is a syntax error. An extra path of spaces counts as none.
  const Case cases[] = {
      {"date", "", "{ date\n}", "-c \"{ date\n}\""},
      {"uptime | awk -F'load averages:' '{print $2}' | xargs", "/opt/homebrew/bin:/usr/local/bin",
       "export PATH=\"/opt/homebrew/bin:/usr/local/bin:$PATH\"; { uptime | awk -F'load averages:' "
       "'{print $2}' | xargs\n}",
       "-c \"export PATH=\\\"/opt/homebrew/bin:/usr/local/bin:$PATH\\\"; { uptime | awk "
       "-F'load averages:' '{print $2}' | xargs\n}\""},
      {R"x(echo "a b")x", "", "{ echo \"a b\"\n}", "-c \"{ echo \\\"a b\\\"\n}\""},
      {"~/bin/battery.sh", "", "/bin/sh \"" + Home() + "/bin/battery.sh\"",
       "-c \"/bin/sh \\\"" + Home() + "/bin/battery.sh\\\"\""},
      {"~/My Scripts/x.sh", "", "/bin/sh \"" + Home() + "/My Scripts/x.sh\"", ""},
      {"  date  ", "  ", "{ date\n}", "-c \"{ date\n}\""},
      {"~", "", "{ ~\n}", ""},
      {"Report.SH", "", R"x(/bin/sh "Report.SH")x", R"x(-c "/bin/sh \"Report.SH\"")x"},
      {"backup.sh", "", R"x(/bin/sh "backup.sh")x", ""},
      {"my script.sh", "", "{ my script.sh\n}", ""},
      {"/usr/bin/uptime", "", R"x(/bin/sh "/usr/bin/uptime")x", ""},
      {"\tx.sh", "", "/bin/sh \"\tx.sh\"", ""},
      {"\tdate", "", "{ \tdate\n}", ""},
      {"date", "/opt/my tools/bin", "export PATH=\"/opt/my tools/bin:$PATH\"; { date\n}", ""},
      {R"x(echo \"x\")x", "", "{ echo \\\"x\\\"\n}", "-c \"{ echo \\\\\\\"x\\\\\\\"\n}\""},
      // An odd run of backslashes at the end gets one more: it stays a backslash before the
      // closing line instead of joining it.
      {R"x(echo a\)x", "", "{ echo a\\\\\n}", "-c \"{ echo a\\\\\n}\""},
      {R"x(echo a\\)x", "", "{ echo a\\\\\n}", ""},
      {"date", R"x(/a"b)x", "export PATH=\"/a\"b:$PATH\"; { date\n}", ""},
      {"echo ü 😀", "", "{ echo ü 😀\n}", "-c \"{ echo ü 😀\n}\""},
      {"echo x # note", "", "{ echo x # note\n}", ""},
      {"# note", "", "{ # note\n:\n}", ""},
  };
  for (const Case& c : cases) {
    ScriptEntry script;
    script.Command = c.command;
    script.ExtraPath = c.extra_path;
    std::optional<ShellInvocation> invocation = ComposeShellInvocation(script);
    ASSERT_TRUE(invocation) << c.command;
    EXPECT_EQ(invocation->Program, "/bin/sh");
    EXPECT_EQ(invocation->ShellCommand, c.shell_command) << c.command;
    if (!c.arguments.empty()) {
      EXPECT_EQ(invocation->Arguments, c.arguments) << c.command;
    }
    // Checked for the cases without an expected argument string too: whatever the escaping looks
    // like, splitting must give back -c and the exact shell command.
    EXPECT_EQ(SplitArgumentString(invocation->Arguments),
              (std::vector<std::string>{"-c", c.shell_command}))
        << c.command;
  }
}

// What a shell run shows: its output lines, the first line of its error output, its exit code.
struct ShellOutcome {
  std::vector<std::string> lines;
  std::string error_line;
  // RunShell leaves this value when the child cannot be started; an exit status lies between 0 and
  // 255, so it cannot be mistaken for one.
  int exit_code = -100;
  bool operator==(const ShellOutcome&) const = default;
};

// Lets a failed comparison print both outcomes in readable form.
std::ostream& operator<<(std::ostream& out, const ShellOutcome& outcome) {
  out << "exit " << outcome.exit_code << ", error \"" << outcome.error_line << "\", lines:";
  for (const std::string& line : outcome.lines)
    out << " \"" << line << '"';
  return out;
}

// Both output and error output are read while the child runs, since a child that fills a pipe
// nobody empties would stop and wait. The limit of 30 seconds keeps a hanging command from
// blocking the test for good.
ShellOutcome RunShell(const std::vector<std::string>& args) {
  ShellOutcome outcome;
  std::unique_ptr<ChildProcess> child = StartChildWithArgs("/bin/sh", args, "", true, true);
  if (!child)
    return outcome;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    while (std::optional<std::string> line = ReadChildOutputLine(*child))
      outcome.lines.push_back(*line);
    DrainChildError(*child);
    if (!ChildRunning(*child))
      break;
    WaitChildActivity(*child, 50);
  }
  outcome.error_line = ReadChildErrorLine(*child);
  outcome.exit_code = ChildExitCode(*child);
  return outcome;
}

TEST_F(ShellCommandTest, InlineCommandBehavesAsUnderAPlainShell) {
  const std::string commands[] = {
      "echo x # note",
      "echo x #",
      "cat <<EOF\nhello\nEOF",
      "cat <<'EOF'\n$HOME\nEOF",
      "exit 3",
      "echo out; exit 3",
      "trap 'echo bye' EXIT; echo hi",
      "trap 'echo bye' EXIT; exit 4",
      "sleep 0.1 & echo started; wait; echo waited",
      "(exit 7) & wait $!; echo $?",
      "echo }",
      "echo a}b; echo '}'",
      "f() { echo in; }; f",
      "nonexistent-command-xyz",
      "echo $LINENO",
      "echo a\\",
      "echo a\\\\",
      "printf '%s\\n' a\\\nb",
      "echo a\necho b",
      "exec echo replaced",
      "set -e; false; echo never",
      "read line; echo \"[$line]\"",
      "\tdate >/dev/null && echo dated",
      "# only a comment",
      "\t",
      "# one\n  # two\n",
      "# not a continuation \\\necho after",
      "echo '\n# inside quotes'",
      "if true; then echo yes; fi",
  };
  for (const std::string& command : commands) {
    ScriptEntry script;
    script.Command = command;
    std::optional<ShellInvocation> invocation = ComposeShellInvocation(script);
    ASSERT_TRUE(invocation) << command;
    const ShellOutcome plain = RunShell({"-c", command});
    EXPECT_EQ(RunShell(SplitArgumentString(invocation->Arguments)), plain) << command;
    // Two runs that both failed to start would compare equal, so the bare run must have really
    // happened.
    EXPECT_NE(plain.exit_code, -100) << command;
  }
  // The PATH prefix keeps the command on line 1 as well.
  ScriptEntry script;
  script.Command = "nonexistent-command-xyz";
  script.ExtraPath = "/opt/none";
  // The 1 in the message is the line number; a prefix that ended in a line break would turn it
  // into 2.
  EXPECT_EQ(RunShell(SplitArgumentString(ComposeShellInvocation(script)->Arguments)).error_line,
            "/bin/sh: 1: nonexistent-command-xyz: not found");
}

TEST_F(ShellCommandTest, EmptyOrAllSpaceCommandYieldsNoInvocation) {
  // Only spaces count as empty. A lone tab is among the inline commands above and does give an
  // invocation.
  for (const char* command : {"", " ", "    "}) {
    ScriptEntry script;
    script.Command = command;
    EXPECT_FALSE(ComposeShellInvocation(script)) << '"' << command << '"';
  }
}

TEST_F(ShellCommandTest, InvocationCarriesTheComposedWorkingDirectory) {
  ScriptEntry script;
  script.Command = "pwd";
  script.WorkDir = "~/bin";
  EXPECT_EQ(ComposeShellInvocation(script)->WorkingDirectory, Home() + "/bin");
  // A folder that cannot be used leaves the directory empty, but the invocation is still made.
  script.WorkDir = "~/plain-file";
  EXPECT_EQ(ComposeShellInvocation(script)->WorkingDirectory, "");
}

TEST(SplitArgumentString, FollowsTheQuotingRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> expected;
  };
  // Backslashes matter only before a quote: a pair becomes one, and an odd one left over makes the
  // quote literal, so a\\\"b reads as a\"b while a\\b stays unchanged. Inside quotes a doubled
  // quote stands for one, so "a""b" gives a"b. Space, tab and line feed separate arguments but a
  // carriage return does not, and an open quote runs to the end.
  const Case cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"a b", {"a", "b"}},
      {"  a\t b\nc  ", {"a", "b", "c"}},
      {"a\rb", {"a\rb"}},
      {R"("a b" c)", {"a b", "c"}},
      {"\"a\tb\nc\"", {"a\tb\nc"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\)", {R"(a\)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"(a\\\\"b")", {R"(a\\b)"}},
      {R"("""a)", {R"("a)"}},
      {R"(""a)", {"a"}},
      {R"("a""b")", {R"(a"b)"}},
      {R"("""""")", {R"("")"}},
      {R"("a b)", {"a b"}},
      {R"(x"y z"w v)", {"xy zw", "v"}},
      {R"(\"\" a)", {R"("")", "a"}},
      {"ü \"😀 é\"", {"ü", "😀 é"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitArgumentString(c.bytes), c.expected) << c.bytes;
}

TEST(SplitArgumentString, ReadsBackEveryEncodedTextAsOneArgument) {
  // Mostly characters that quoting or splitting could treat specially, mixed with multi-byte ones
  // that must not be torn apart.
  const std::string alphabet[] = {"a", " ", "\t", "\n", "\r", "\"", "\\", "é", "😀", "$", "'"};
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 0 and 23 pieces, so the empty text is tried as well and must come back as an empty
    // argument.
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i)
      text += alphabet[random() % std::size(alphabet)];
    const std::string arguments = "-c \"" + EncodeQuotedArgument(text) + "\"";
    ASSERT_EQ(SplitArgumentString(arguments), (std::vector<std::string>{"-c", text}))
        << "text: " << text << "\narguments: " << arguments;
  }
}

}  // namespace
}  // namespace tiloma
