#include "exec/shell_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using exec_test::TempDir;
using exec_test::WriteFile;

// Points HOME at a fresh folder for the test and restores it afterwards.
class ShellCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("HOME"))
      old_home_ = old;
    ::setenv("HOME", home_.Path().c_str(), 1);
    std::filesystem::create_directories(home_ / "bin");
    std::filesystem::create_directories(home_ / "My Scripts");
    WriteFile(home_ / "bin/battery.sh", "echo 80%\n");
    WriteFile(home_ / "My Scripts/x.sh", "echo x\n");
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
  std::optional<std::string> old_home_;
};

TEST_F(ShellCommandTest, ExpandHomeExpandsOnlyALeadingTilde) {
  struct Case {
    std::string text;
    std::string expected;
  };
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
  EXPECT_EQ(HomeFolder(), Home() + "/");
  EXPECT_EQ(ExpandHome("~/x"), Home() + "/x");
}

TEST_F(ShellCommandTest, WorkingDirectoryIsKeptOnlyWhenItIsAnExistingDirectory) {
  std::filesystem::create_directory_symlink(home_ / "bin", home_ / "link-to-bin");
  struct Case {
    std::string work_dir;
    std::string expected;
  };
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
  const Case cases[] = {
      {"date", "", "( date )", R"x(-c "( date )")x"},
      {"uptime | awk -F'load averages:' '{print $2}' | xargs", "/opt/homebrew/bin:/usr/local/bin",
       R"x(export PATH="/opt/homebrew/bin:/usr/local/bin:$PATH"; ( uptime | awk -F'load averages:' '{print $2}' | xargs ))x",
       R"x(-c "export PATH=\"/opt/homebrew/bin:/usr/local/bin:$PATH\"; ( uptime | awk -F'load averages:' '{print $2}' | xargs )")x"},
      {R"x(echo "a b")x", "", R"x(( echo "a b" ))x", R"x(-c "( echo \"a b\" )")x"},
      {"~/bin/battery.sh", "", "/bin/sh \"" + Home() + "/bin/battery.sh\"",
       "-c \"/bin/sh \\\"" + Home() + "/bin/battery.sh\\\"\""},
      {"~/My Scripts/x.sh", "", "/bin/sh \"" + Home() + "/My Scripts/x.sh\"", ""},
      {"  date  ", "  ", "( date )", R"x(-c "( date )")x"},
      {"~", "", "( ~ )", ""},
      {"Report.SH", "", R"x(/bin/sh "Report.SH")x", R"x(-c "/bin/sh \"Report.SH\"")x"},
      {"backup.sh", "", R"x(/bin/sh "backup.sh")x", ""},
      {"my script.sh", "", "( my script.sh )", ""},
      {"/usr/bin/uptime", "", R"x(/bin/sh "/usr/bin/uptime")x", ""},
      {"\tx.sh", "", "/bin/sh \"\tx.sh\"", ""},
      {"\tdate", "", "( \tdate )", ""},
      {"date", "/opt/my tools/bin", R"x(export PATH="/opt/my tools/bin:$PATH"; ( date ))x", ""},
      {R"x(echo \"x\")x", "", R"x(( echo \"x\" ))x", R"x(-c "( echo \\\"x\\\" )")x"},
      {R"x(echo a\)x", "", R"x(( echo a\ ))x", R"x(-c "( echo a\ )")x"},
      {"date", R"x(/a"b)x", R"x(export PATH="/a"b:$PATH"; ( date ))x", ""},
      {"echo ü 😀", "", "( echo ü 😀 )", "-c \"( echo ü 😀 )\""},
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
    EXPECT_EQ(SplitArgumentString(invocation->Arguments),
              (std::vector<std::string>{"-c", c.shell_command}))
        << c.command;
  }
}

TEST_F(ShellCommandTest, EmptyOrAllSpaceCommandYieldsNoInvocation) {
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
  script.WorkDir = "~/plain-file";
  EXPECT_EQ(ComposeShellInvocation(script)->WorkingDirectory, "");
}

TEST(SplitArgumentString, FollowsTheQuotingRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> expected;
  };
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
  const std::string alphabet[] = {"a", " ", "\t", "\n", "\r", "\"", "\\", "é", "😀", "$", "'"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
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
