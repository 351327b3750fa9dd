/*
 * Feeds argument lists to ParseCommandLine and checks which combinations it takes and what it
 * stores for them. A refused list gives an empty optional and a message in the error string, so
 * the tables mark such lists with nullopt or false. The last test looks at the layout of the usage
 * text instead.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

TEST(CommandLine, StdinCommandsTakesOnOffOrAutoInEitherForm) {
  struct Case {
    std::vector<std::string> args;
    std::optional<StdinCommands> expected;  // none: a usage error
  };
  const Case cases[] = {
      {{"--terminal"}, StdinCommands::kAuto},
      {{"--terminal", "--stdin-commands=on"}, StdinCommands::kOn},
      {{"--terminal", "--stdin-commands", "off"}, StdinCommands::kOff},
      {{"--stdin-commands=auto"}, StdinCommands::kAuto},  // a plain start may be a terminal one
      {{"--terminal", "--stdin-commands=yes"}, std::nullopt},
      {{"--terminal", "--stdin-commands="}, std::nullopt},
      {{"--terminal", "--stdin-commands"}, std::nullopt},
      {{"--once", "--stdin-commands=on"}, std::nullopt},
      {{"--refresh", "--stdin-commands=on"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    auto line = ParseCommandLine(c.args, &error);
    ASSERT_EQ(line.has_value(), c.expected.has_value()) << c.args.back() << ": " << error;
    if (line)
      EXPECT_EQ(line->Stdin, *c.expected) << c.args.back();
    else
      EXPECT_NE(error, "") << c.args.back();
  }
}

TEST(CommandLine, RefreshTakesAScriptAndNoOtherRemoteCommandDoes) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> script;  // none: a usage error
  };
  // The two options may come in either order. A plain --refresh leaves Script empty, while an
  // empty or absent value after --script is an error.
  const Case cases[] = {
      {{"--refresh"}, ""},
      {{"--refresh", "--script", "2"}, "2"},
      {{"--script=Load average", "--refresh"}, "Load average"},
      {{"--refresh", "--script"}, std::nullopt},
      {{"--refresh", "--script="}, std::nullopt},
      {{"--next", "--script", "2"}, std::nullopt},
      {{"--quit", "--script=2"}, std::nullopt},
      {{"--refresh", "--script", "2", "--terminal"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    auto line = ParseCommandLine(c.args, &error);
    ASSERT_EQ(line.has_value(), c.script.has_value()) << c.args.front() << ": " << error;
    if (!line) {
      EXPECT_NE(error, "");
      continue;
    }
    ASSERT_TRUE(line->Remote);
    EXPECT_EQ(line->Remote->Command, RemoteCommand::kRefresh);
    EXPECT_EQ(line->Remote->Script, *c.script);
    EXPECT_FALSE(line->Script);  // not a bar module's pin
  }
}

TEST(CommandLine, I3barIsAModeOfItsOwn) {
  std::string error;
  auto line = ParseCommandLine({"--i3bar"}, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_TRUE(line->I3bar);
  EXPECT_FALSE(line->Terminal);
  // The first list names its type because a loop over braces needs an element to deduce the type
  // from; {"--once"} alone has none. Lists are taken by value, as --i3bar is inserted into them.
  for (std::vector<std::string> others : {std::vector<std::string>{"--terminal"},
                                          {"--once"},
                                          {"--json"},
                                          {"--refresh"},
                                          {"--script=1"},
                                          {"--refresh", "--script=1"},
                                          {"--stdin-commands=on"},
                                          {"--add-plugin=x"},
                                          {"--list-scripts"},
                                          {"--no-attach"}}) {
    // With --i3bar in front, others[1] is the first option put beside it. Lists that parse without
    // --i3bar, such as --refresh with --script=1, are refused with the same message.
    others.insert(others.begin(), "--i3bar");
    EXPECT_FALSE(ParseCommandLine(others, &error)) << others[1];
    EXPECT_EQ(error, "--i3bar is a status line of its own; it takes no other option") << others[1];
  }
}

TEST(CommandLine, NoAttachGoesWithATerminalModuleOnly) {
  struct Case {
    std::vector<std::string> args;
    bool taken;
  };
  // --terminal may stand before or after --no-attach, and --json and --script do not get in the
  // way; without --terminal the option is refused.
  const Case cases[] = {
      {{"--terminal", "--no-attach"}, true},
      {{"--no-attach", "--terminal", "--json", "--script", "2"}, true},
      {{"--no-attach"}, false},
      {{"--once", "--no-attach"}, false},
      {{"--refresh", "--no-attach"}, false},
  };
  for (const Case& c : cases) {
    std::string error;
    auto line = ParseCommandLine(c.args, &error);
    EXPECT_EQ(line.has_value(), c.taken) << c.args.back();
    if (line)
      EXPECT_TRUE(line->NoAttach);
    else
      EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ParseCommandLine({"--terminal"}, nullptr)->NoAttach);
}

TEST(CommandLine, UsageTextFitsEightyColumnsSoNoBracketWrapsOntoALineOfItsOwn) {
  std::string usage = UsageText();
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  size_t start = 0;
  // The walk relies on the closing newline checked above: find then has a line end to stop at, and
  // start ends up equal to the size.
  while (start < usage.size()) {
    size_t end = usage.find('\n', start);
    std::string line = usage.substr(start, end - start);
    EXPECT_LT(line.size(), 80u) << line;
    // Equal counts mean that a bracketed option was not split over two lines.
    EXPECT_EQ(std::count(line.begin(), line.end(), '['), std::count(line.begin(), line.end(), ']'))
        << line;
    start = end + 1;
  }
}

}  // namespace
}  // namespace tiloma
