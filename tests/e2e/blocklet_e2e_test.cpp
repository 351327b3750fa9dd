/*
 * Runs the real binary on settings whose scripts print blocklet or plugin output and checks the
 * JSON that comes out. One table of commands drives two tests: `--once --json` takes each command
 * in a session of its own, while `--i3bar` shows them together as blocks of one status line. There
 * a script's prefix "cN:" carries its table index, which ties each block back to its expected
 * values. A last test checks plugin title colours in the same way. Both status line tests collect
 * the newest block of each script through ReadBlocksUntil.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;
using testing::RunTiloma;

// One command and what both output modes make of it. Exit 33 counts as success with urgency
// (once_status 0, class "urgent"), whereas exit 1 puts the badge in both texts and drops the
// colour the script printed, yet the block is still urgent. An empty or absent second line leaves
// the short text equal to the full one.
struct Blocklet {
  std::string command;
  std::string json;        // --once --json, without its tooltip
  int once_status;         // --once: 1 after a failed run
  std::string full_text;   // the block of --i3bar, its prefix "cN:" left out
  std::string short_text;  // likewise
  std::string color;       // "": no colour in the block
  bool urgent;
};

const std::vector<Blocklet>& Blocklets() {
  static const std::vector<Blocklet> cases = {
      {"echo one", R"({"text":"one","class":"ok"})", 0, "one", "one", "", false},
      {"printf 'full\\nshort\\n'", R"({"text":"full","class":"ok"})", 0, "full", "short", "",
       false},
      {"printf 'full\\nshort\\n#00FF00\\n'", R"({"text":"full","class":"ok"})", 0, "full", "short",
       "#00FF00", false},
      {"printf 'full\\nshort\\nlime\\n'", R"({"text":"full","class":"ok"})", 0, "full", "short", "",
       false},
      {"printf 'hot\\n\\n#FF0000\\n'; exit 33", R"({"text":"hot","class":"urgent"})", 0, "hot",
       "hot", "#FF0000", true},
      {"printf 'bad\\nb\\n#FF0000\\n'; exit 1", R"({"text":"[Err 1] bad","class":"error"})", 1,
       "[Err 1] bad", "[Err 1] bad", "", true},
      {"printf 'a\\nb\\n#0000FF\\nd\\ne\\n'", R"({"text":"a","class":"ok"})", 0, "a", "b",
       "#0000FF", false},
      {"true", R"({"text":"--","class":"ok"})", 0, "--", "--", "", false},
      // i3blocks' load average: the figure for both texts, a colour only when it is high.
      {"l=0.11; echo $l; echo $l; awk -v l=$l 'BEGIN { if (l > 4) print \"#FF0000\" }'",
       R"({"text":"0.11","class":"ok","percentage":0})", 0, "0.11", "0.11", "", false},
  };
  return cases;
}

// The pattern steps over escaped characters, so a `\"` inside the tooltip does not end the match
// early. It takes the comma before the key too, which keeps the rest valid JSON.
std::string WithoutToolTip(const std::string& line) {
  static const std::regex tooltip(R"re(,"tooltip":"((?:[^"\\]|\\.)*)")re");
  return std::regex_replace(line, tooltip, "");
}

TEST(BlockletE2e, OnceWithJsonPrintsTheFirstLineAndUrgencyAsItsClass) {
  for (const Blocklet& c : Blocklets()) {
    InstanceSession session;
    std::string text = testing::SettingsText({{"case", "", c.command}});
    // Appending is enough with a single script; with several, the key has to be inserted for each
    // one, as the status line tests do.
    text += "BlockletOutput = 1\n";
    testing::WriteFile(testing::SettingsPathIn(session.dir), text);
    testing::Finished once = RunTiloma(session, {"--once", "--json"});
    EXPECT_EQ(once.Status, c.once_status) << c.command;
    EXPECT_EQ(WithoutToolTip(once.Output), c.json + "\n") << c.command;
  }
}

// Reads the status line's blocks, by the number of their "cN:" prefix, until `done` holds for
// the newest ones (or the bar's output ends).
void ReadBlocksUntil(ChildProgram& bar, std::map<size_t, nlohmann::json>& blocks,
                     const std::function<bool()>& done) {
  // `done` is tested before each read, so no line is awaited once it holds; the cap stops a bar
  // that keeps printing without ever satisfying it.
  for (int lines = 0; lines < 200 && !done(); ++lines) {
    std::string line = bar.ReadLine(20s).value_or("");
    ASSERT_FALSE(line.empty());
    if (!line.starts_with("[{"))
      continue;  // the header and the opening of the endless array
    // Each status line is an element of the endless array, so its trailing comma must go before it
    // parses alone.
    if (line.ends_with(','))
      line.pop_back();
    // With exceptions off, bad JSON yields a discarded value, which is no array, so the next check
    // fails and shows the line.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << line;
    for (const nlohmann::json& block : parsed) {
      const std::string full = block.value("full_text", "");
      const size_t colon = full.find(':');
      // For "c3:0.11" the colon is at 2, so the key is "3". Assigning replaces the older block of
      // that script.
      if (full.starts_with('c') && colon != std::string::npos)
        blocks[std::stoul(full.substr(1, colon - 1))] = block;
    }
  }
}

// Every case is a script with a block of its own in one status line.
TEST(BlockletE2e, TheStatusLineGivesEachBlockItsShortTextColourAndUrgency) {
  InstanceSession session;
  std::vector<testing::TestScript> scripts;
  const std::vector<Blocklet>& cases = Blocklets();
  for (size_t i = 0; i < cases.size(); ++i)
    scripts.push_back(
        {"case" + std::to_string(i), "c" + std::to_string(i) + ":", cases[i].command});
  std::string text = testing::SettingsText(scripts);
  const std::string own = "ShowErrBadge = 1\n";
  // The search resumes past the start of the line just found, and the inserted text does not
  // contain that line, so each occurrence is handled once.
  for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1))
    text.insert(at + own.size(), "BlockletOutput = 1\nPanelItem = 1\n");
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
  ChildProgram bar({TILOMA_BINARY, "--i3bar"}, session.Environment());

  std::map<size_t, nlohmann::json> blocks;
  // Comparing the whole text keeps a block shown before its script's result from counting.
  // `contains` comes first because `blocks[i]` would add a null entry.
  const auto all_ran = [&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string want = "c" + std::to_string(i) + ":" + cases[i].full_text;
      if (!blocks.contains(i) || blocks[i].value("full_text", "") != want)
        return false;
    }
    return true;
  };
  ReadBlocksUntil(bar, blocks, all_ran);
  // A failed assertion in the helper returns only from the helper, and its line cap ends it
  // silently, so the condition is checked again here.
  ASSERT_TRUE(all_ran());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Blocklet& c = cases[i];
    const nlohmann::json& block = blocks[i];
    const std::string prefix = "c" + std::to_string(i) + ":";
    EXPECT_EQ(block.value("short_text", ""), prefix + c.short_text) << c.command;
    // A missing key reads as "", so an empty expected colour also covers a block without one.
    EXPECT_EQ(block.value("color", ""), c.color) << c.command;
    EXPECT_EQ(block.value("urgent", false), c.urgent) << c.command;
  }
  bar.Signal(SIGTERM);
  EXPECT_TRUE(bar.Wait(10s).has_value());
}

}  // namespace
}  // namespace tiloma

namespace tiloma {
namespace {

TEST(BlockletE2e, APluginTitlesColourIsItsBlocksColour) {
  struct Case {
    std::string command;
    std::string color;
  };
  const Case cases[] = {
      {"echo 'x | color=#FF8800'", "#FF8800"}, {"echo 'x | color=red'", "#FF0000"},
      {"echo 'x | color=chartreuse'", ""},     {"echo 'x | color=#12'", ""},
      {"echo 'x | color=red'; exit 2", ""},  // a failed run shows its badge, not its colour
  };
  InstanceSession session;
  std::vector<testing::TestScript> scripts;
  for (size_t i = 0; i < std::size(cases); ++i)
    scripts.push_back(
        {"case" + std::to_string(i), "c" + std::to_string(i) + ":", cases[i].command});
  std::string text = testing::SettingsText(scripts);
  const std::string own = "ShowErrBadge = 1\n";
  for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1))
    text.insert(at + own.size(), "PluginOutput = 1\nPanelItem = 1\n");
  testing::WriteFile(testing::SettingsPathIn(session.dir), text);
  ChildProgram bar({TILOMA_BINARY, "--i3bar"}, session.Environment());
  std::map<size_t, nlohmann::json> blocks;
  // The prefix holds no "x", so finding one means the script's output has arrived. The full text
  // is not compared, since the failed case carries a badge as well.
  ReadBlocksUntil(bar, blocks, [&] {
    for (size_t i = 0; i < std::size(cases); ++i) {
      if (!blocks.contains(i) || blocks[i].value("full_text", "").find('x') == std::string::npos)
        return false;
    }
    return true;
  });
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(blocks[i].value("color", ""), cases[i].color) << cases[i].command;
  bar.Signal(SIGTERM);
  EXPECT_TRUE(bar.Wait(10s).has_value());
}

}  // namespace
}  // namespace tiloma
