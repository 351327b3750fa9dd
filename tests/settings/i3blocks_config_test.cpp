/*
 * Feeds i3blocks configuration text to the importer and checks both halves of its result: the
 * scripts it makes and the lines about what it left out. The first test runs one sample with a
 * block for each kind of interval and for each reason to skip. The second breaks single lines and
 * checks that the sections around them come through whole.
 */
#include "settings/i3blocks_config.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

constexpr std::string_view kConfig = R"(# globals apply to every block
interval=5
separator_block_width=15

[load_average]
command=/usr/share/i3blocks/load_average
label=LOAD 

[volume]
command=amixer get $BLOCK_INSTANCE | tail -1
instance=Master
interval=once
signal=10

[mpd]
command=while :; do mpc current; mpc idle >/dev/null; done
interval=persist

[fast]
command=date +%S
interval=repeat

[static]
full_text=hello

[weather]
command=curl -s 'wttr.in?format=3'
interval=not-a-number

[json]
command=echo '{"full_text":"x"}'
format=json
)";

TEST(I3blocksConfig, EachBlockWithACommandIsABlockletWithAnItemOfItsOwn) {
  const I3blocksImport got = ParseI3blocksConfig(kConfig);
  struct Expected {
    std::string name;
    std::string command;
    int64_t interval;
    int64_t streaming;
    std::string prefix;
  };
  // Five of the seven blocks become scripts. load_average has no interval and takes the global 5;
  // persist gives 1 with streaming on, repeat gives 1 without it. An interval that can't be read
  // counts as once, not as the global 5. An instance is exported in front of the command, so that
  // $BLOCK_INSTANCE still works there.
  const Expected expected[] = {
      {"load_average", "/usr/share/i3blocks/load_average", 5, 0, "LOAD "},
      {"volume", "export BLOCK_INSTANCE='Master'; amixer get $BLOCK_INSTANCE | tail -1",
       kOnceIntervalSec, 0, ""},
      {"mpd", "while :; do mpc current; mpc idle >/dev/null; done", 1, 1, ""},
      {"fast", "date +%S", 1, 0, ""},
      {"weather", "curl -s 'wttr.in?format=3'", kOnceIntervalSec, 0, ""},
  };
  ASSERT_EQ(got.Scripts.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ScriptEntry& s = got.Scripts[i];
    EXPECT_EQ(s.Name, expected[i].name);
    EXPECT_EQ(s.Command, expected[i].command) << s.Name;
    EXPECT_EQ(s.IntervalSec, expected[i].interval) << s.Name;
    EXPECT_EQ(s.Streaming, expected[i].streaming) << s.Name;
    EXPECT_EQ(s.Prefix, expected[i].prefix) << s.Name;
    EXPECT_EQ(s.BlockletOutput, 1) << s.Name;
    EXPECT_EQ(s.PanelItem, 1) << s.Name;
  }
  // One line for each thing left behind, naming its block.
  const std::vector<std::string> skipped = got.Skipped;
  // Looks for a part of a line, so the order of the messages and the rest of their wording stay
  // free.
  auto mentions = [&](const std::string& part) {
    for (const std::string& line : skipped) {
      if (line.find(part) != std::string::npos)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(mentions("[volume] (line 9): signal= is not carried over"));
  EXPECT_TRUE(mentions("[static] (line 23): skipped, it has no command"));
  EXPECT_TRUE(mentions("[weather] (line 26): interval=not-a-number is not understood"));
  EXPECT_TRUE(mentions("[json] (line 30): skipped, format=json"));
  EXPECT_TRUE(mentions("[load_average] (line 5): separator_block_width= is not carried over"));
}

TEST(I3blocksConfig, BrokenLinesAreSkippedWithTheirNumberAndLoseNothingElse) {
  // The command under "[broken" belongs to no section: it neither replaces the one of [ok] nor
  // gets a message of its own. The last section ends its lines with CR LF, and the CR must not end
  // up in the name or the command.
  const I3blocksImport got = ParseI3blocksConfig(
      "[ok]\ncommand=echo ok\njust words\n[broken\ncommand=echo lost\n[after]\r\ncommand=echo "
      "after\r\n");
  ASSERT_EQ(got.Scripts.size(), 2u);
  EXPECT_EQ(got.Scripts[0].Command, "echo ok");
  EXPECT_EQ(got.Scripts[1].Name, "after");
  EXPECT_EQ(got.Scripts[1].Command, "echo after");
  ASSERT_EQ(got.Skipped.size(), 2u);
  EXPECT_EQ(got.Skipped[0], "line 3: not key=value: just words");
  EXPECT_EQ(got.Skipped[1], "line 4: not a section name: [broken");
  EXPECT_TRUE(ParseI3blocksConfig("").Scripts.empty());
}

}  // namespace
}  // namespace tiloma
