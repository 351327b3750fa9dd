/*
 * Runs commands through Run & Test and checks the summary text each leaves behind. Each case edits
 * the fields, clicks the button, dispatches events until another result has been shown, then picks
 * single lines out of the summary.
 */
#include "support/settings_window_app.h"

namespace tiloma {
namespace {

class RunAndTestTest : public testing::SettingsWindowApp {
 protected:
  // Dispatches events as the loop does until one more result has been shown.
  void RunUntilPresented() {
    // Any change from this starting count ends the loop, so call this after the click whose result
    // is awaited.
    int64_t presented = app().PresentedCount;
    while (app().PresentedCount == presented) {
      UpdateSettingsControlStates(app());
      DispatchEvent(app(), ui().WaitEvent());
    }
  }
  std::string SummaryLine(size_t index) {
    std::string summary = ui().ControlText(kStatusSummaryText);
    size_t start = 0;
    for (size_t i = 0; i < index; ++i)
      start = summary.find('\n', start) + 1;
    // On the last line find returns npos, and substr cuts the oversized count at the end of the
    // text.
    return summary.substr(start, summary.find('\n', start) - start);
  }
};

TEST_F(RunAndTestTest, SummaryShowsTheResultOfTheTestedCommand) {
  WaitForWorker();
  Pump();  // the first run's result
  OpenWindow();
  struct Case {
    const char* command;
    const char* status;
    const char* output;
    const char* unit;
  };
  const Case cases[] = {
      {"exit 2", "ERROR (exit 2)", "Last output: Exit 2", " ms"},
      {"echo hi", "OK (exit 0)", "Last output: hi", " ms"},
      {"sleep 30", "TIMEOUT", "Last output: Timed out after 1s", " s"},
  };
  for (const Case& c : cases) {
    ui().EditText(kCommandField, c.command);
    ui().EditText(kEmptyTextField, "");
    ui().SetSpinValue(kTimeoutSpin, 1);
    ASSERT_TRUE(Click(kRunTestButton));
    EXPECT_TRUE(ui().IsWindowVisible(kSettingsWindow));
    RunUntilPresented();
    EXPECT_EQ(SummaryLine(0),
              "Active: CPU Load Average \xE2\x80\xA2 Status: " + std::string(c.status))
        << c.command;
    EXPECT_EQ(SummaryLine(2), c.output) << c.command;
    std::string last = SummaryLine(3);
    // The leading space tells the units apart: a line ending in " ms" does not end in " s".
    EXPECT_EQ(last.substr(last.size() - std::string(c.unit).size()), c.unit) << c.command;
  }
}

}  // namespace
}  // namespace tiloma
