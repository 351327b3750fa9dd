/*
 * Pins the exact text of a run's duration and of the four-line status summary. The duration cases
 * pass plain numbers straight to the formatter. The summary cases store a last run in the main
 * item under the state lock, then compose the text from the app.
 */
#include "settingswindow/status_summary.h"

#include "support/settings_window_app.h"

namespace tiloma {
namespace {

TEST(RunDurationTest, MillisecondsBelowASecondThenSecondsWithTwoDecimals) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // Both sides of the switch at 1000 ms, then rounding to two decimals: 1235 gives 1.24 and 1999
  // carries over to 2.00. Long runs stay in seconds, so 120000 is 120.00 s.
  const Case cases[] = {{0, "0 ms"},        {999, "999 ms"},     {1000, "1.00 s"},
                        {1234, "1.23 s"},   {1235, "1.24 s"},    {1999, "2.00 s"},
                        {61005, "61.01 s"}, {120000, "120.00 s"}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatRunDuration(c.ms), c.text) << c.ms;
}

class StatusSummaryTest : public testing::SettingsWindowApp {
 protected:
  void SetLastRun(std::string output, int64_t exit_code, int64_t error, int64_t timed_out,
                  int64_t duration_ms) {
    std::lock_guard lock(state().StateLock);
    ItemPresentation& shown = app().MainItem().Shown;
    shown.LastOutput = std::move(output);
    shown.LastExitCode = exit_code;
    shown.LastErrorFlag = error;
    shown.LastTimedOut = timed_out;
    shown.LastDurationMs = duration_ms;
  }
};

TEST_F(StatusSummaryTest, FourLinesNameTheActiveScriptAndTheLastRun) {
  // Waits first, so that a run still under way cannot overwrite the values set next.
  WaitForWorker();
  SetLastRun({}, 0, 0, 0, 0);
  EXPECT_EQ(ComposeStatusSummary(app()),
            "Active: CPU Load Average \xE2\x80\xA2 Status: OK (exit 0)\n"
            "Description: 1m, 5m, and 15m system load averages\n"
            "Last output: \n"
            "Execution time: 0 ms");

  struct Case {
    int64_t exit_code, error, timed_out, ms;
    std::string first_line_end, last_line;
  };
  // The first case sets all three signs of failure: the timeout wins and no exit code is shown.
  const Case cases[] = {
      {1, 1, 1, 5003, "TIMEOUT", "Execution time: 5.00 s"},
      {2, 1, 0, 999, "ERROR (exit 2)", "Execution time: 999 ms"},
      {0, 0, 0, 1234, "OK (exit 0)", "Execution time: 1.23 s"},
  };
  for (const Case& c : cases) {
    SetLastRun("out", c.exit_code, c.error, c.timed_out, c.ms);
    std::string summary = ComposeStatusSummary(app());
    std::string first = summary.substr(0, summary.find('\n'));
    std::string last = summary.substr(summary.rfind('\n') + 1);
    EXPECT_EQ(first, "Active: CPU Load Average \xE2\x80\xA2 Status: " + c.first_line_end);
    EXPECT_EQ(last, c.last_line);
    EXPECT_NE(summary.find("\nLast output: out\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tiloma
