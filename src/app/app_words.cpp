/*
 * Fills the structs of ready texts that menus, titles and tooltips are worded from; UseStrings is
 * the entry point and puts the script words and LookUpAppWords' result in place together, so both
 * come from one table.
 */
#include "app/app_words.h"

#include <utility>

#include "app/app.h"
#include "context/script_ops.h"

namespace tiloma {

AppWords LookUpAppWords(const StringTable& strings) {
  AppWords words;
  words.Status = LookUpStatusWords(strings);
  words.Folder.RejectedInterval = LookupText(strings, "245");
  RunWords& run = words.Run;
  run.NotRun = LookupText(strings, "158");
  run.NotStarted = LookupText(strings, "157");
  run.TimedOut = LookupText(strings, "152");
  run.ExitCode = LookupText(strings, "153");
  run.TimeoutBadge = LookupText(strings, "140");
  run.GonePin = LookupText(strings, "230");
  run.Updated = LookupText(strings, "45");
  return words;
}

void UseStrings(App& app, StringTable strings) {
  // The table moves into the app first: `strings` is moved from afterwards, so both lookups read
  // app.strings.
  app.strings = std::move(strings);
  app.script_words = LookUpScriptWords(app.strings);
  app.Words = LookUpAppWords(app.strings);
}

}  // namespace tiloma
