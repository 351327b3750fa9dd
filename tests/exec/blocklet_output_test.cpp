/*
 * Checks how a script's printed text becomes what a bar block shows. The text is split by line
 * position into full text, short text and colour, and BlockletFace then combines those lines with
 * the exit code into a face. The colour helpers and the flag check that tells blocklet scripts
 * from plugin scripts are tested on their own.
 */
#include "exec/blocklet_output.h"

#include <gtest/gtest.h>

#include "base/block_face.h"
#include "base/script_fields.h"

namespace tiloma {
namespace {

TEST(BlockColor, OnlyTheFormsABarReadsAreKeptAndShortOnesAreSpelledOut) {
  struct Case {
    std::string value;
    std::string hex;    // HexBlockColor
    std::string named;  // NamedBlockColor
  };
  // Hex forms have 3, 6 or 8 digits. Three are doubled, so #f00 gives #ff0000, while longer ones
  // keep their letter case. Outer spaces are trimmed, but any other stray character rejects the
  // whole value. Names match in any case, and only through NamedBlockColor.
  const Case cases[] = {
      {"#FF0000", "#FF0000", "#FF0000"},
      {"#a1b2c3d4", "#a1b2c3d4", "#a1b2c3d4"},
      {"#f00", "#ff0000", "#ff0000"},
      {" #00ff00 ", "#00ff00", "#00ff00"},
      {"#f00a", "", ""},  // #RGBA: not one of the bar's forms
      {"#12345", "", ""},
      {"#GG0000", "", ""},
      {"#", "", ""},
      {"", "", ""},
      {"red", "", "#FF0000"},
      {"Orange", "", "#FFA500"},
      {"GREY", "", "#808080"},
      {"rebeccapurple", "", ""},
      {"red;}", "", ""},
      {"#FF0000\"}", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexBlockColor(c.value), c.hex) << c.value;
    EXPECT_EQ(NamedBlockColor(c.value), c.named) << c.value;
  }
}

TEST(BlockletOutput, LinesAreFullTextShortTextAndColourInThatPlace) {
  struct Case {
    std::string text;
    BlockletOutput lines;
  };
  // The third line takes hex colours only: red is dropped here although NamedBlockColor knows it.
  const Case cases[] = {
      {"0.11", {"0.11", "", ""}},
      {"0.11\n0.11", {"0.11", "0.11", ""}},
      {"full\nshort\n#FF0000", {"full", "short", "#FF0000"}},
      {"full\nshort\nred", {"full", "short", ""}},
      {"\n\n#00FF00", {"", "", "#00FF00"}},  // a blank line keeps the next one in its place
      {"", {"", "", ""}},
  };
  for (const Case& c : cases) {
    const BlockletOutput got = ParseBlockletOutput(c.text);
    EXPECT_EQ(got.FullText, c.lines.FullText) << c.text;
    EXPECT_EQ(got.ShortText, c.lines.ShortText) << c.text;
    EXPECT_EQ(got.Color, c.lines.Color) << c.text;
  }
}

TEST(BlockletOutput, AFailedRunShowsNeitherShortTextNorColourButExit33IsUrgent) {
  ScriptEntry script = DefaultScript();
  const BlockletOutput lines{"full", "short", "#FF0000"};
  const BlockFace good = BlockletFace(script, lines, 0, 0);
  EXPECT_EQ(good, (BlockFace{"short", "#FF0000", false}));
  // The urgent exit code keeps text and colour and only adds the urgent mark, whereas exit code 1
  // below gives an empty face from the same lines.
  const BlockFace urgent = BlockletFace(script, lines, kBlockletUrgentExit, 0);
  EXPECT_EQ(urgent, (BlockFace{"short", "#FF0000", true}));
  const BlockFace failed = BlockletFace(script, lines, 1, 1);
  EXPECT_EQ(failed, BlockFace{});
  // A short text of nothing but spaces counts as none, and the full text does not take its place.
  const BlockFace blank_short = BlockletFace(script, {"full", "   ", ""}, 0, 0);
  EXPECT_EQ(blank_short.ShortText, "");
}

TEST(BlockletOutput, APluginScriptIsReadAsAPluginEvenWithTheBlockletFlag) {
  ScriptEntry script = DefaultScript();
  script.BlockletOutput = 1;
  EXPECT_TRUE(IsBlockletScript(script));
  // The blocklet flag stays set, so the second check shows that the plugin flag wins when both are
  // on.
  script.PluginOutput = 1;
  EXPECT_FALSE(IsBlockletScript(script));
}

}  // namespace
}  // namespace tiloma
