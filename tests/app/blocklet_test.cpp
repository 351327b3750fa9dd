/*
 * Runs shell commands as blocklets in a headless app and checks what the status item then shows:
 * title, short title, colour and urgency, and the BLOCK_ variables the command was given. A test
 * writes the settings file first and calls StartUp after it, since the app gets its script from
 * there. It then pumps the event loop until PresentedCount has passed a number noted earlier, and
 * reads the status item after that.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/ids.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;

// An app whose one script is a blocklet running `command`, every `interval` seconds.
class BlockletTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutDown(h_.app); }

  void Start(const std::string& command, int64_t interval = 3600) {
    std::string text = testing::SettingsText({{"load", "L:", command}});
    // The 18 is the length of "IntervalSec = 3600", so the settings text has to hold exactly that;
    // without it find gives npos and replace throws.
    text.replace(text.find("IntervalSec = 3600"), 18, "IntervalSec = " + std::to_string(interval));
    text += "BlockletOutput = 1\n";
    testing::WriteFile(testing::SettingsPathIn(h_.dir), text);
    StartUp(h_.app);
  }
  // The next result after `seen` results were shown.
  bool WaitForResult(int64_t seen) {
    return testing::PumpUntil(
        h_.app, h_.platform, [&] { return h_.app.PresentedCount > seen; }, 30s);
  }

  HeadlessApp h_;
};

TEST(BlockletTitles, TheTrayShowsTheFirstLineAndTheBlockGetsShortTextColourAndUrgency) {
  struct Case {
    std::string command;
    std::string title;
    std::string short_title;
    std::string color;
    bool attention;
  };
  // Exit status 33 keeps the output and adds urgency; status 1 puts "[Err 1]" before the first
  // line and drops the short text and the colour, although both were printed. Lines after the
  // third are ignored, an empty second line still lets the third give the colour, and no output at
  // all shows as "--".
  const Case cases[] = {
      {"echo 0.11", "L:0.11", "", "", false},
      {"printf '0.11\\n0.11\\n'", "L:0.11", "L:0.11", "", false},
      {"printf 'full\\nshort\\n#FF0000\\n'", "L:full", "L:short", "#FF0000", false},
      {"printf 'full\\nshort\\n#f00\\n'", "L:full", "L:short", "#ff0000", false},
      {"printf 'full\\nshort\\nnot-a-colour\\n'", "L:full", "L:short", "", false},
      {"printf 'hot\\n\\n#FF0000\\n'; exit 33", "L:hot", "", "#FF0000", true},
      {"printf 'bad\\nb\\n#FF0000\\n'; exit 1", "L:[Err 1] bad", "", "", false},
      {"printf 'a\\nb\\n#00FF00\\nd\\ne\\n'", "L:a", "L:b", "#00FF00", false},
      {"true", "L:--", "", "", false},
      {"exit 33", "L:--", "", "", true},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    std::string text = testing::SettingsText({{"load", "L:", c.command}});
    text += "BlockletOutput = 1\n";
    testing::WriteFile(testing::SettingsPathIn(h.dir), text);
    StartUp(h.app);
    ASSERT_TRUE(testing::PumpUntil(
        h.app, h.platform, [&] { return h.app.PresentedCount > 0; }, 30s))
        << c.command;
    const HeadlessStatusItem& status = h.platform.Status();
    EXPECT_EQ(status.Title, c.title) << c.command;
    EXPECT_EQ(status.ShortTitle, c.short_title) << c.command;
    EXPECT_EQ(status.Color, c.color) << c.command;
    EXPECT_EQ(status.Attention, c.attention) << c.command;
    ShutDown(h.app);
  }
}

// i3blocks' load average blocklet prints its figure twice (full and short text), and the
// colour only when the load is high.
TEST_F(BlockletTest, ALoadAverageBlockletShowsItsFigureOnceNotJoinedToItsShortText) {
  // A fixed load of 0.11 is below the limit of 4, so awk prints nothing and exits with 0: two
  // equal lines and no colour.
  Start(
      "load=0.11; echo $load; echo $load; "
      "awk -v l=$load 'BEGIN { if (l > 4) { print \"#FF0000\"; exit 33 } }'");
  ASSERT_TRUE(WaitForResult(0));
  EXPECT_EQ(h_.platform.Status().Title, "L:0.11");
  EXPECT_EQ(h_.platform.Status().ShortTitle, "L:0.11");
  EXPECT_EQ(h_.platform.Status().Color, "");
  EXPECT_FALSE(h_.platform.Status().Attention);
}

TEST_F(BlockletTest, TheBlockVariablesAreSetAndAClickRunsTheScriptWithItsButton) {
  // The "-" in the shell expansions replaces an unset variable but not an empty one. So
  // "load,,600,none" means that BLOCK_INSTANCE is set and empty, and that BLOCK_BUTTON is not set.
  Start(
      "printf '%s,%s,%s,%s\\n' \"$BLOCK_NAME\" \"${BLOCK_INSTANCE-unset}\" "
      "\"$BLOCK_INTERVAL\" \"${BLOCK_BUTTON-none}\"",
      600);
  ASSERT_TRUE(WaitForResult(0));
  EXPECT_EQ(h_.platform.Status().Title, "L:load,,600,none");
  for (int button : {1, 2, 3, 4, 5}) {
    const int64_t seen = h_.app.PresentedCount;
    Event click = Event::MenuCommand(kMenuRefreshNow);
    click.Button = button;
    h_.platform.PostEvent(std::move(click));
    ASSERT_TRUE(WaitForResult(seen)) << button;
    EXPECT_EQ(h_.platform.Status().Title, "L:load,,600," + std::to_string(button)) << button;
  }
  // The next run nobody clicked for has no button.
  const int64_t seen = h_.app.PresentedCount;
  // No Button is set on this event, so the 5 of the last click must not reach the command.
  h_.platform.PostEvent(Event::MenuCommand(kMenuRefreshNow));
  ASSERT_TRUE(WaitForResult(seen));
  EXPECT_EQ(h_.platform.Status().Title, "L:load,,600,none");
}

}  // namespace
}  // namespace tiloma
