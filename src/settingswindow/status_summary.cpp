/*
 * Builds the text that describes the active script and its latest result, with labels from the
 * string table and the run time in a readable unit.
 */
#include "settingswindow/status_summary.h"

#include <charconv>

#include "context/app_context.h"
#include "context/script_ops.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

std::string FormatRunDuration(int64_t duration_ms) {
  if (duration_ms < 1000)
    return std::to_string(duration_ms) + " ms";
  // to_chars, not printf: the point stays a point whatever locale the desktop toolkit set.
  char text[64];
  // 1234 ms becomes 1.234 and prints as "1.23 s"; exactly 1000 prints as "1.00 s".
  double seconds = static_cast<double>(duration_ms) / 1000.0;
  auto result = std::to_chars(text, text + sizeof(text), seconds, std::chars_format::fixed, 2);
  // to_chars writes no terminating null, so the string is built up to the end pointer it returns.
  return std::string(text, result.ptr) + " s";
}

std::string ComposeStatusSummary(AppContext& app) {
  ScriptEntry active = SnapshotScript(app.state, app.script_words, std::nullopt);
  static const ItemPresentation kNothingYet;
  // Until there is a result, a default-constructed presentation supplies the values.
  const ItemPresentation& s = app.SummaryResult ? *app.SummaryResult : kNothingYet;
  const StringTable& t = app.strings;
  std::string status;
  // A timeout is tested first: it wins over the error flag and is reported without an exit code.
  if (s.LastTimedOut != 0) {
    status = LookupText(t, "154");
  } else if (s.LastErrorFlag != 0) {
    status = LookupText(t, "155") + std::to_string(s.LastExitCode) + ")";
  } else {
    status = LookupText(t, "156") + std::to_string(s.LastExitCode) + ")";
  }
  return LookupText(t, "61") + active.Name + LookupText(t, "62") + status + "\n" +
         LookupText(t, "63") + active.Description + "\n" + LookupText(t, "64") + s.LastOutput +
         "\n" + LookupText(t, "180") + FormatRunDuration(s.LastDurationMs);
}

}  // namespace tiloma
