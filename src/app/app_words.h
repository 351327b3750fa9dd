#pragma once

#include <string>

#include "i18n/string_table.h"
#include "menubar/status_item.h"

namespace tiloma {

struct App;

// A folder plugin's own words (its menu's are the status menu's).
struct FolderWords {
  std::string RejectedInterval;  // the description of a plugin whose file name asks a bad pace
};

// How a run ended, as a title says it.
struct RunWords {
  std::string NotRun;        // nothing to start
  std::string NotStarted;    // the shell did not start
  std::string TimedOut;      // before the timeout's seconds
  std::string ExitCode;      // before the code of a silent failure
  std::string TimeoutBadge;  // before a timed-out run's output
  std::string GonePin;       // a pinned script gone, %1 its name
  std::string Updated;       // the menu's line of the last result, before its time
};

// Every text the app's own steps show, looked up once when the language is chosen: an apply,
// a run and a result look up none.
struct AppWords {
  StatusWords Status;
  FolderWords Folder;
  RunWords Run;
};
AppWords LookUpAppWords(const StringTable& strings);

// Chooses the UI language's table and words it all again.
void UseStrings(App& app, StringTable strings);

}  // namespace tiloma
