/*
 * Drives settings export and import from the menu command through the file panel and the message
 * boxes to the file on disk. Answers are queued before the menu item is chosen, and Pump then lets
 * the app handle the command. Results are judged by comparing a Snapshot of the live state with
 * one taken earlier or with one read back from a file, and by the boxes shown. The run generation
 * tells whether a run was started, so tests that expect none first let the run left over from
 * start-up finish.
 */
#include "app/import_export.h"

#include <sys/stat.h>

#include <regex>

#include "app/settings_file.h"
#include "context/script_ops.h"
#include "settings/settings_store.h"
#include "support/settings_window_app.h"

namespace tiloma {
namespace {

TEST(ImportExportNamesTest, SettingsExtensionIsAddedOnlyWhenThePathHasNone) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // What follows the last "." counts as an extension unless it holds a space or a separator, or
  // the "." comes directly after a separator. In "/d/week 1.5 end" the last part is "5 end", so
  // ".scrp" is added; in "/d/a.b.c" it is "c", so the name stays.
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
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. The date gives 23122025 and the
  // minutes and seconds give 0712; the loop changes the hour alone and expects the same name.
  std::tm time{};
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

class ImportExportTest : public testing::SettingsWindowApp {
 protected:
  void SetUp() override {
    SettingsWindowApp::SetUp();
    WaitForWorker();
  }

  std::string Documents() { return ui().Folders().Documents; }
  std::string SettingsPath() { return state().SettingsPath; }

  void Export(const std::string& answer) {
    ui().QueueFileAnswer(answer);
    EXPECT_TRUE(ui().ChooseMenuItem(kMenuExport));
    Pump();
  }
  // Answers the panel and then the question.
  void Import(const std::string& answer, size_t question_answer = kYes) {
    ui().QueueFileAnswer(answer);
    ui().QueueAlertAnswer(question_answer);
    EXPECT_TRUE(ui().ChooseMenuItem(kMenuImport));
    Pump();
    // A completed import starts a new run, so its worker is waited for before the test goes on.
    WaitForWorker();
  }

  // A state unlike the built-in one: five scripts, spaced prefixes, every setting changed.
  // The state changed behind the loop's back; the start-up run's result then meets another
  // active script and that script runs at once: let it finish before a test counts runs.
  void UseChangedStateAndSettle() {
    UseChangedState();
    Pump();
    WaitForWorker();
  }

  // Copies of the first two scripts go to the end, after the three built-in ones, so index 3 is
  // "Extra 0" with an interval of 77 and index 4 is "Extra 1" with 78. This changes memory only:
  // the settings file stays as it was until something saves it.
  void UseChangedState() {
    std::lock_guard lock(state().StateLock);
    ScriptList& list = state().ScriptList;
    for (int i = 0; i < 2; ++i) {
      ScriptEntry entry = list[static_cast<size_t>(i)];
      entry.Name = "Extra " + std::to_string(i);
      entry.Prefix = "  >" + std::to_string(i) + "  ";
      entry.IntervalSec = 77 + i;
      list.push_back(entry);
    }
    state().ActiveIndex = 3;
    state().Paused = 1;
    state().FontSizePt = 11;
    state().ShowToolTips = 0;
  }

  // A setting left out here is not compared at all, so a new one needs a field here and a value at
  // the same place in Take.
  struct Snapshot {
    ScriptList scripts;
    int64_t active, paused, font, tips;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot Take(AppState& s) {
    std::lock_guard lock(s.StateLock);
    return {s.ScriptList, s.ActiveIndex, s.Paused, s.FontSizePt, s.ShowToolTips};
  }
  Snapshot Read(const std::string& path) {
    AppState scratch;
    EXPECT_TRUE(LoadSettingsFile(scratch, path).HadScripts) << path;
    return Take(scratch);
  }
  int64_t Generation() {
    std::lock_guard lock(state().StateLock);
    return app().MainItem().Run.Generation;
  }
};

TEST_F(ImportExportTest, ExportPanelSuggestsADatedNameInDocuments) {
  Export("");
  ASSERT_EQ(ui().PanelsShown().size(), 1u);
  const FilePanelRequest& panel = ui().PanelsShown()[0];
  EXPECT_EQ(panel.Kind, FilePanelKind::kSave);
  EXPECT_EQ(panel.Title, "Export Tiloma Settings");
  EXPECT_EQ(panel.Folder, Documents());
  // The digits depend on the clock, so the shape alone is checked: eight for the date, four for
  // minutes and seconds.
  EXPECT_TRUE(std::regex_match(panel.Name, std::regex("Tiloma_[0-9]{8}_[0-9]{4}_backup\\.scrp")))
      << panel.Name;
  EXPECT_EQ(panel.TypePattern, "Preferences (*.scrp)|*.scrp|All Files (*.*)|*.*");
  // Cancelled: nothing written, nothing shown.
  EXPECT_TRUE(ui().AlertsShown().empty());
  EXPECT_EQ(ui().BeepCount(), 0);
}

TEST_F(ImportExportTest, ExportWritesTheChosenFileWithTheSettingsExtensionRule) {
  UseChangedState();
  struct Case {
    std::string chosen;
    std::string written;
  };
  const Case cases[] = {
      {Documents() + "/settings", Documents() + "/settings.scrp"},
      {Documents() + "/notes.txt", Documents() + "/notes.txt"},
      {Documents() + "/new folder/backup", Documents() + "/new folder/backup.scrp"},
  };
  for (const Case& c : cases) {
    Export(c.chosen);
    EXPECT_TRUE(std::filesystem::is_regular_file(c.written)) << c.written;
    EXPECT_FALSE(std::filesystem::exists(c.written + ".tmp")) << c.written;
    EXPECT_EQ(Read(c.written), Take(state())) << c.written;
    const AlertRequest& box = ui().AlertsShown().back();
    EXPECT_EQ(box.Message, "Tiloma");
    EXPECT_EQ(box.Informative, "Exported script settings to:\n\r" + c.written + "\n");
  }
  struct stat info {};
  ASSERT_EQ(stat((Documents() + "/new folder").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode; what is left says that the created folder is
  // open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(Documents() + "/settings"));
}

TEST_F(ImportExportTest, ExportThatCannotWriteShowsTheErrorBox) {
  // A file where the folder should be: neither the folder nor the file can be made, even
  // for a user that permissions do not stop.
  testing::WriteFile(Documents() + "/taken", "x");
  std::string chosen = Documents() + "/taken/sub/backup.scrp";
  std::string own = testing::ReadFile(SettingsPath());
  Export(chosen);
  const AlertRequest& box = ui().AlertsShown().back();
  EXPECT_EQ(box.Message, "Error!");
  EXPECT_EQ(box.Informative, "Could not export script settings to:\n\r" + chosen + "\n");
  EXPECT_EQ(box.Icon, AlertIcon::kStop);
  EXPECT_EQ(ui().BeepCount(), 1);
  EXPECT_EQ(testing::ReadFile(SettingsPath()), own);
}

TEST_F(ImportExportTest, ExportedFileImportsBackTheSameScriptsAndSettings) {
  UseChangedState();
  Snapshot exported = Take(state());
  std::string path = Documents() + "/round.scrp";
  Export(path);
  {
    // With the built-in scripts put back, the five scripts found after the import can have come
    // from the file alone.
    std::lock_guard lock(state().StateLock);
    InstallDefaultScripts(state(), app().strings);
  }
  OpenWindow();
  Import(path);

  ASSERT_EQ(ui().PanelsShown().back().Kind, FilePanelKind::kOpen);
  EXPECT_EQ(ui().PanelsShown().back().Title, "Import Tiloma Settings");
  EXPECT_EQ(ui().PanelsShown().back().Folder, Documents());
  EXPECT_EQ(ui().PanelsShown().back().Name, "Tiloma_backup.scrp");
  const std::vector<AlertRequest>& alerts = ui().AlertsShown();
  // Fatal, because size() - 2 is unsigned and would wrap round with fewer than two boxes. The
  // question comes before the report.
  ASSERT_GE(alerts.size(), 2u);
  EXPECT_EQ(alerts[alerts.size() - 2].Message, "Confirm");
  EXPECT_EQ(alerts[alerts.size() - 2].Informative,
            "Importing will replace your current scripts And settings.\n\rContinue?\n");
  EXPECT_EQ(alerts.back().Message, "Tiloma");
  EXPECT_EQ(alerts.back().Informative, "Imported script settings from:\r\n" + path + "\n");

  EXPECT_EQ(Take(state()), exported);
  EXPECT_EQ(Script(3).Prefix, "  >0  ");
  EXPECT_EQ(Read(SettingsPath()), exported);  // now the program's own settings
  EXPECT_EQ(ui().Status().FontPoints, 11);
  EXPECT_EQ(ui().FindMenuItem(kMenuPauseResume)->Text, "Resume Auto-Refresh");
  // 77000 ms is the interval of 77 s of "Extra 0", the active script at index 3, so the import has
  // armed the timer anew.
  EXPECT_EQ(ui().TimerPeriod(app().MainItem().RefreshTimer.Number()), 77000);
  EXPECT_EQ(ui().ControlText(kNameField), "Extra 0");  // the open window follows
  EXPECT_EQ(ui().Control(kScriptTable)->Rows.size(), 5u);
}

TEST_F(ImportExportTest, ImportOfThreeScriptsOverFiveLeavesThreeAndTheFirstActive) {
  UseChangedState();
  std::string path = Documents() + "/three.scrp";
  // The file starts with a UTF-8 byte order mark. Its ActiveIndex of 4 lies outside its three
  // scripts, so the import falls back to 0.
  std::string file =
      "\xEF\xBB\xBF\nActiveIndex = 4\nPaused = 0\nFontSizePt = 12\nScriptCount = 3\n";
  for (int i = 0; i < 3; ++i)
    file += "[Script_" + std::to_string(i) + "]\nName = T" + std::to_string(i) + "\n";
  testing::WriteFile(path, file);
  Import(path);
  EXPECT_EQ(Names(), (std::vector<std::string>{"T0", "T1", "T2"}));
  EXPECT_EQ(Active(), 0);
  std::lock_guard lock(state().StateLock);
  EXPECT_EQ(state().FontSizePt, 12);
  EXPECT_EQ(state().Paused, 0);
  // It was 0 before the import, so a setting the file lacks gets 1 and does not keep its old
  // value.
  EXPECT_EQ(state().ShowToolTips, 1);  // missing from the file
}

TEST_F(ImportExportTest, ImportOfTheProgramsOwnFileChangesNothingButRunsAgain) {
  UseChangedState();
  SaveSettings(app(), SettingsPath());
  Snapshot before = Take(state());
  // Dropping the timer first means that the one found after the import was armed by it.
  app().MainItem().RefreshTimer.Reset();
  int64_t generation = Generation();
  Import(SettingsPath());
  EXPECT_EQ(Take(state()), before);
  EXPECT_TRUE(ui().HasTimer(app().MainItem().RefreshTimer.Number()));
  EXPECT_GT(Generation(), generation);
  EXPECT_EQ(ui().AlertsShown().back().Informative,
            "Imported script settings from:\r\n" + SettingsPath() + "\n");
}

TEST_F(ImportExportTest, CancelledPanelOrNoChangesNothing) {
  UseChangedStateAndSettle();
  SaveSettings(app(), SettingsPath());
  Snapshot before = Take(state());
  std::string own = testing::ReadFile(SettingsPath());
  std::string other = Documents() + "/other.scrp";
  // This is a file that could be imported, so the cancelled panel or the No is what keeps it out.
  testing::WriteFile(other, "\xEF\xBB\xBF\nScriptCount = 1\n[Script_0]\nName = Other\n");
  int64_t generation = Generation();

  // The Import helper would also queue an answer to the question, and with the panel cancelled no
  // question takes it.
  ui().QueueFileAnswer("");  // the panel is cancelled: no question is asked
  EXPECT_TRUE(ui().ChooseMenuItem(kMenuImport));
  Pump();
  EXPECT_TRUE(ui().AlertsShown().empty());
  EXPECT_EQ(ui().BeepCount(), 0);

  Import(other, kNo);
  ASSERT_EQ(ui().AlertsShown().size(), 1u);  // the question only
  EXPECT_EQ(ui().AlertsShown().back().Message, "Confirm");
  EXPECT_EQ(Take(state()), before);
  EXPECT_EQ(testing::ReadFile(SettingsPath()), own);
  EXPECT_EQ(Generation(), generation);
}

TEST_F(ImportExportTest, FileWithoutScriptsIsRefusedAndChangesNothing) {
  UseChangedStateAndSettle();
  SaveSettings(app(), SettingsPath());
  Snapshot before = Take(state());
  std::string own = testing::ReadFile(SettingsPath());
  std::string picture = Documents() + "/photo.png";
  // The length is passed because the text holds zero bytes, where a plain string literal would be
  // cut off; the loop below adds all 256 byte values.
  std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20);
  for (int i = 0; i < 256; ++i)
    png += static_cast<char>(i);
  testing::WriteFile(picture, png);
  std::string empty = Documents() + "/empty.scrp";
  testing::WriteFile(empty, "");
  std::string note = Documents() + "/note.txt";
  // Lines that look like settings, but no script: they must not be applied either.
  testing::WriteFile(note, "Remember: FontSizePt = 10\nShowToolTips = 0\n");
  std::string missing = Documents() + "/missing.scrp";
  int64_t generation = Generation();

  // Wrong content, no content, a path that does not exist and a folder all end in the same box.
  for (const std::string& path : {picture, empty, note, missing, Documents()}) {
    Import(path);
    const AlertRequest& box = ui().AlertsShown().back();
    EXPECT_EQ(box.Message, "Error!") << path;
    EXPECT_EQ(box.Informative, "Could not read settings from:\r\n" + path + "\n") << path;
    EXPECT_EQ(box.Icon, AlertIcon::kStop) << path;
    EXPECT_EQ(Take(state()), before) << path;
    EXPECT_EQ(testing::ReadFile(SettingsPath()), own) << path;
  }
  EXPECT_EQ(Generation(), generation);
}

}  // namespace
}  // namespace tiloma
