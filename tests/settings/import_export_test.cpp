/*
 * Checks two helpers that work on file names alone: one completes the path chosen for a settings
 * file, the other builds the name suggested for an export from a given time. Neither test touches
 * the disk.
 */
#include "settings/import_export.h"

#include "support/settings_window_app.h"

namespace tiloma {
namespace {

TEST(ImportExportNamesTest, SettingsExtensionIsAddedOnlyWhenThePathHasNone) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // A dot counts as the start of an extension only if no space or "/" follows it and it does not
  // open the file name.
  const Case cases[] = {
      {"/d/settings", "/d/settings.scrp"},
      {"/d/notes.txt", "/d/notes.txt"},
      {"/d/backup", "/d/backup.scrp"},
      {"/d/week 1.5 end", "/d/week 1.5 end.scrp"},  // a space after the last "."
      {"/d.dir/backup", "/d.dir/backup.scrp"},      // a "/" after the last "."
      {"/d/.hidden", "/d/.hidden.scrp"},            // "." directly after "/"
      {"C:\\d\\.hidden", "C:\\d\\.hidden.scrp"},    // ... or after a backslash
      {"/d/a.b.c", "/d/a.b.c"},
      {"plain", "plain.scrp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithSettingsExtension(c.chosen), c.written) << c.chosen;
}

TEST(ImportExportNamesTest, SuggestedExportNameHoldsDateMinutesAndSecondsButNoHour) {
  std::tm time{};
  // tm_year counts from 1900 and tm_mon from 0, so month 11 appears as 12. "0712" is minute 7 and
  // second 12.
  time.tm_year = 2025 - 1900;
  time.tm_mon = 11;
  time.tm_mday = 23;
  time.tm_min = 7;
  time.tm_sec = 12;
  for (int hour : {0, 7, 23}) {
    time.tm_hour = hour;
    EXPECT_EQ(SuggestedExportName(time), "Tiloma_23122025_0712_backup.scrp") << hour;
  }
}

}  // namespace
}  // namespace tiloma
