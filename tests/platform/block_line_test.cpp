/*
 * Checks the status line made of blocks, from the JSON text up to the terminal platform that
 * writes it and reads clicks back. The first tests format blocks and parse click lines on their
 * own. The fixture then runs a platform whose output lines are collected in a vector and whose
 * clicks arrive through a pipe. Title changes and clicks both take effect only while events are
 * fetched, so the tests drain the queue before they look.
 */
#include "platform/terminal/block_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_platform.h"

namespace tiloma {
namespace {

TEST(BlockLine, BlocksGoInTheirOrderWithTheirTextsAndUrgencyAndAlwaysParse) {
  Block main{0, "main", 0, "Load: \"0.4\" \\ 1", false, "", ""};
  // \xff can never occur in valid UTF-8, so copying it through would make the whole line
  // unparsable.
  Block broken{3, "script_1", 1, std::string("bad \xff byte"), true, "", ""};
  const std::string line = FormatBlockLine({&main, &broken});
  ASSERT_EQ(line.back(), ',');
  // The line is one element of an array that never ends, hence its trailing comma, which has to be
  // cut off before parsing.
  nlohmann::json blocks = nlohmann::json::parse(line.substr(0, line.size() - 1));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["name"], "tiloma");
  EXPECT_EQ(blocks[0]["instance"], "main");
  EXPECT_EQ(blocks[0]["full_text"], "Load: \"0.4\" \\ 1");
  // With no short title of its own, the block repeats its full text as the short one.
  EXPECT_EQ(blocks[0]["short_text"], "Load: \"0.4\" \\ 1");
  // The key is left out instead of being written as false.
  EXPECT_FALSE(blocks[0].contains("urgent"));
  EXPECT_EQ(blocks[1]["urgent"], true);
  // The invalid byte became U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(blocks[1]["full_text"], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_FALSE(blocks[0].contains("color"));
  EXPECT_EQ(nlohmann::json::parse(I3barHeader()),
            nlohmann::json::parse(R"({"version":1,"click_events":true})"));
}

TEST(BlockLine, AShortTitleAndAColourGoIntoTheBlockWhenThereAreThey) {
  Block styled{0, "main", 0, "CPU 12%", false, "12%", "#FF0000"};
  Block plain{1, "script_1", 1, "RAM", false, "", ""};
  const std::string line = FormatBlockLine({&styled, &plain});
  nlohmann::json blocks = nlohmann::json::parse(line.substr(0, line.size() - 1));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["short_text"], "12%");
  EXPECT_EQ(blocks[0]["color"], "#FF0000");
  EXPECT_EQ(blocks[1]["short_text"], "RAM");
  EXPECT_FALSE(blocks[1].contains("color"));
}

TEST(ClickEvent, TheInstanceIsReadWhereThereIsOne) {
  // The leading comma belongs to the array the click events arrive in, and is skipped.
  EXPECT_EQ(ParseClickInstance(R"(,{"name":"tiloma","instance":"script_ab","button":1})"),
            "script_ab");
  EXPECT_EQ(ParseClickInstance(R"({"button":1})"), "");
  // An instance that is not a string counts as missing; no type error gets out.
  EXPECT_EQ(ParseClickInstance(R"({"instance":7,"button":1})"), "");
  EXPECT_EQ(ParseClickInstance("not json"), "");
}

// A status line of blocks on the terminal platform: the lines it writes and where clicks go.
class BlockPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(clicks_), 0);
    TerminalOptions options;
    options.Blocks = true;
    options.CommandFd = clicks_[0];
    // Collects each line in place of a real output. Returning true reports it as written, as false
    // would make the platform take its reader for gone.
    options.OnTitle = [this](std::string_view line) {
      lines_.emplace_back(line);
      return true;
    };
    platform_ = std::make_unique<TerminalPlatform>(std::move(options));
  }
  void TearDown() override {
    // The platform goes first because it still reads from the pipe closed below.
    platform_.reset();
    close(clicks_[0]);
    close(clicks_[1]);
  }
  std::unique_ptr<StatusItem> Make(int64_t item, std::string id, int order) {
    StatusItemSpec spec;
    spec.Item = item;
    spec.StableId = std::move(id);
    spec.Order = order;
    return platform_->CreateStatusItem(spec);
  }
  // Handles what is queued (the platform writes its line there); the events it returns.
  std::vector<Event> Drain() {
    std::vector<Event> events;
    // Fetches until the queue is empty. Changes made before the call are gathered into one line
    // during these fetches.
    while (auto event = platform_->FetchEvent())
      events.push_back(std::move(*event));
    return events;
  }
  // Gives "text@instance" for each block in line order, so one comparison covers the content, the
  // owner and the order.
  std::vector<std::string> Texts(const std::string& line) {
    std::vector<std::string> texts;
    for (const auto& block : nlohmann::json::parse(line.substr(0, line.size() - 1)))
      texts.push_back(block["full_text"].get<std::string>() + "@" +
                      block["instance"].get<std::string>());
    return texts;
  }

  int clicks_[2] = {-1, -1};
  std::vector<std::string> lines_;
  std::unique_ptr<TerminalPlatform> platform_;
};

TEST_F(BlockPlatformTest, EachChangeOfAnyNumberOfBlocksIsOneLineAfterTheHeader) {
  // Created out of order on purpose: the line must follow Order, not the order of creation.
  auto second = Make(5, "script_b", 2);
  // The item without a stable id appears under the instance "main".
  auto main = Make(0, "", 0);
  auto first = Make(4, "script_a", 1);
  main->SetTitle("M");
  first->SetTitle("A");
  second->SetTitle("B");
  EXPECT_TRUE(lines_.empty());  // nothing until the queued events are handled
  Drain();
  // Three titles were set but only one block line follows the header and the opening bracket.
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0], I3barHeader());
  EXPECT_EQ(lines_[1], "[");
  EXPECT_EQ(Texts(lines_[2]), (std::vector<std::string>{"M@main", "A@script_a", "B@script_b"}));

  // The same title again is no change; an urgent block is one.
  first->SetTitle("A");
  Drain();
  EXPECT_EQ(lines_.size(), 3u);
  // Attention and title change together and still add a single line.
  second->SetAttention(true);
  second->SetTitle("B!");
  Drain();
  ASSERT_EQ(lines_.size(), 4u);
  EXPECT_NE(lines_[3].find("\"urgent\":true"), std::string::npos);

  // A removed block leaves the line.
  first.reset();
  Drain();
  ASSERT_EQ(lines_.size(), 5u);
  EXPECT_EQ(Texts(lines_[4]), (std::vector<std::string>{"M@main", "B!@script_b"}));
  // A failed run is urgent in a status line, whatever the tray's own choice.
  EXPECT_EQ(platform_->ReadDefault("AttentionOnFailedRun"), 1);
}

TEST_F(BlockPlatformTest, AClickGoesToItsBlocksItemAndOneForAGoneBlockToNone) {
  auto main = Make(0, "", 0);
  auto own = Make(7, "script_a", 1);
  auto gone = Make(8, "script_gone", 2);
  // Removed before the clicks are written, so its instance no longer belongs to any item when its
  // click is read.
  gone.reset();
  const std::string clicks =
      "[\n"
      R"({"name":"tiloma","instance":"script_a","button":1})"
      "\n,"
      R"({"name":"tiloma","instance":"script_gone","button":1})"
      "\n,"
      R"({"name":"tiloma","instance":"main","button":3})"
      "\n,"
      R"({"name":"tiloma","button":2})"
      "\n";
  ASSERT_EQ(write(clicks_[1], clicks.data(), clicks.size()), static_cast<ssize_t>(clicks.size()));
  std::vector<std::pair<int64_t, int64_t>> commands;  // item, command
  // Bounded at 200 rounds of 10 ms, about two seconds, so a lost click fails the comparison below
  // instead of hanging the test.
  for (int polls = 0; polls < 200 && commands.size() < 2; ++polls) {
    usleep(10000);
    for (const Event& event : Drain()) {
      if (event.Kind == EventKind::kMenuCommand)
        commands.emplace_back(event.Item, event.Id);
    }
  }
  // Button 1 on script_a refreshes item 7, and button 3 on main runs the next script for item 0.
  EXPECT_EQ(commands,
            (std::vector<std::pair<int64_t, int64_t>>{{7, kMenuRefreshNow}, {0, kMenuRunNext}}));
}

}  // namespace
}  // namespace tiloma
