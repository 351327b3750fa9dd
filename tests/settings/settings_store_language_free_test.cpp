// The settings store with no string table in reach: this file includes settings/ and base/
// headers only, so a store that needed the UI language would not build here.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/app_state.h"
#include "base/script_fields.h"
#include "base/settings_record.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

// Gives each test a fresh folder with one settings path in it. Tests put raw bytes there or let
// the store save, then look at the bytes or at the loaded state.
class LanguageFreeStore : public ::testing::Test {
 protected:
  LanguageFreeStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiloma-store-XXXXXX");
    // mkdtemp overwrites the X's inside the buffer it is given, so after success pattern itself
    // holds the real folder name.
    folder_ = ::mkdtemp(pattern.data()) ? pattern : "";
    path_ = folder_ + "/settings.scrp";
  }
  ~LanguageFreeStore() override { std::filesystem::remove_all(folder_); }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next load opens it.
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The group of script `number` as the file holds it, up to the next group.
  std::string Group(const std::string& file, int number) const {
    size_t start = file.find("[Script_" + std::to_string(number) + "]\n");
    // The count of end - start + 1 keeps the line break before the next header, so the last key of
    // a group can be matched with its "\n". For the last group end is npos, and substr cuts the
    // oversized count at the end of the file.
    size_t end = start == std::string::npos ? start : file.find("\n[", start + 1);
    return start == std::string::npos ? "" : file.substr(start, end - start + 1);
  }

  std::string folder_;
  std::string path_;
};

// A script whose every field differs from its default.
ScriptEntry EveryFieldSet() {
  ScriptEntry entry = DefaultScript();
  for (const ScriptField& field : kScriptFields) {
    if (IsTextField(field))
      entry.*field.Text = "set " + std::string(field.Key);
    else if (field.Storage == FieldStorage::kInteger)
      entry.*field.Integer = field.DefaultInteger + 77;
    else
      entry.*field.Integer = field.DefaultInteger != 0 ? 0 : 1;
  }
  return entry;
}

TEST_F(LanguageFreeStore, ReadsBlankNamesAndFilesWithoutScriptsAsTheyAre) {
  Write(
      "\xEF\xBB\xBF\nPaused = 1\nScriptCount = 2\n[Script_0]\nName =   \nIntervalSec = 0\n"
      "[Script_1]\nCommand = date\n");
  AppState state;
  SettingsLoadReport report = LoadSettingsFile(state, path_);
  EXPECT_TRUE(report.Opened);
  EXPECT_TRUE(report.HadScripts);
  ASSERT_EQ(state.ScriptList.size(), 2u);
  EXPECT_EQ(state.ScriptList[0].Name, "");  // named by the app, in its language
  EXPECT_EQ(state.ScriptList[0].IntervalSec, 1);
  // A key that is absent gets a name from the group number plus one, so [Script_1] gives "Script
  // 2". The blank name above is a different case and stays empty.
  EXPECT_EQ(state.ScriptList[1].Name, "Script 2");
  EXPECT_EQ(state.Paused, 1);

  // Without a script group nothing is installed: the list stays empty for the app to fill.
  Write("Paused = 1\nFontSizePt = 11\nScriptCount = 0\n");
  // The same state is loaded again on purpose: the two scripts from the first load must be gone,
  // while the application settings of the new file are taken.
  report = LoadSettingsFile(state, path_);
  EXPECT_TRUE(report.Opened);
  EXPECT_FALSE(report.HadScripts);
  EXPECT_TRUE(state.ScriptList.empty());
  EXPECT_EQ(state.Paused, 1);
  EXPECT_EQ(state.FontSizePt, 11);
}

TEST_F(LanguageFreeStore, SaveWritesWhatItIsGivenAndALoadBringsItIntoRange) {
  // One bad value followed through a save and a load. The expected text starts with a line break
  // so that it matches a key at the start of its line, and the captureless lambdas convert to
  // plain function pointers.
  struct Case {
    const char* what;
    void (*spoil)(SettingsRecord&);
    const char* written;
    bool (*loaded)(const AppState&);
  };
  const Case cases[] = {
      {"a blank name", [](SettingsRecord& s) { s.ScriptList[0].Name = "  "; }, "\nName =   \n",
       [](const AppState& s) { return s.ScriptList.at(0).Name.empty(); }},
      {"an interval of 0", [](SettingsRecord& s) { s.ScriptList[0].IntervalSec = 0; },
       "\nIntervalSec = 0\n",
       [](const AppState& s) { return s.ScriptList.at(0).IntervalSec == 1; }},
      {"a flag of 7", [](SettingsRecord& s) { s.ScriptList[0].CleanOutput = 7; },
       "\nCleanOutput = 7\n",
       [](const AppState& s) { return s.ScriptList.at(0).CleanOutput == 1; }},
      {"an index outside the list", [](SettingsRecord& s) { s.ActiveIndex = 4; },
       "\nActiveIndex = 4\n", [](const AppState& s) { return s.ActiveIndex == 0; }},
      {"a font size out of range", [](SettingsRecord& s) { s.FontSizePt = 30; },
       "\nFontSizePt = 30\n", [](const AppState& s) { return s.FontSizePt == 13; }},
      {"an empty list", [](SettingsRecord& s) { s.ScriptList.clear(); }, "\nScriptCount = 0\n",
       [](const AppState& s) { return s.ScriptList.empty(); }},
  };
  for (const Case& c : cases) {
    SettingsRecord settings;
    settings.ScriptList = {DefaultScript()};
    c.spoil(settings);
    const SettingsRecord before = settings;
    ASSERT_TRUE(SaveSettingsFile(settings, path_)) << c.what;
    // The save must leave its argument alone. A font size of 30 goes to the file as 30 and becomes
    // 13 only when it is loaded.
    EXPECT_EQ(settings, before) << c.what;
    EXPECT_NE(Read().find(c.written), std::string::npos) << c.what << "\n" << Read();
    AppState loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, path_).Opened) << c.what;
    EXPECT_TRUE(c.loaded(loaded)) << c.what;
  }

  // From a state: the copy is taken under its lock and the state stays as it was.
  AppState state;
  state.ScriptList = {DefaultScript()};
  // Both values are ones a load would correct (MaxLen has a minimum of 5), so any normalising
  // during the save would show up below.
  state.ScriptList[0].MaxLen = 1;
  state.ActiveIndex = -3;
  ASSERT_TRUE(SaveSettingsFile(SettingsOf(state), path_));
  EXPECT_EQ(state.ScriptList[0].MaxLen, 1);
  EXPECT_EQ(state.ActiveIndex, -3);
}

TEST_F(LanguageFreeStore, EveryTableFieldRoundTripsAndAMissingKeyReadsItsDefault) {
  SettingsRecord settings;
  settings.ScriptList = {EveryFieldSet()};
  ASSERT_TRUE(SaveSettingsFile(settings, path_));
  const std::string file = Read();
  AppState loaded;
  ASSERT_TRUE(LoadSettingsFile(loaded, path_).HadScripts);
  ASSERT_EQ(loaded.ScriptList.size(), 1u);
  EXPECT_EQ(loaded.ScriptList[0], settings.ScriptList[0]);

  const ScriptEntry defaults = DefaultScript();
  for (const ScriptField& field : kScriptFields) {
    // The saved file without this key's line.
    std::string without = file;
    size_t line = without.find("\n" + std::string(field.Key) + " = ");
    ASSERT_NE(line, std::string::npos) << field.Key;
    // Erases from just after the preceding line break through the key's own line break. In "\nName
    // = x\n" the match is at 0 and the next break at 9, so 9 characters go, starting at 1, and the
    // neighbouring lines stay intact.
    without.erase(line + 1, without.find('\n', line + 1) - line);
    Write(without);
    ASSERT_TRUE(LoadSettingsFile(loaded, path_).HadScripts) << field.Key;
    const ScriptEntry& read = loaded.ScriptList.at(0);
    // Name is the exception in the table: its fallback depends on the group number, not on
    // DefaultScript().
    if (field.Key == "Name")
      EXPECT_EQ(read.Name, "Script 1");
    else if (IsTextField(field))
      EXPECT_EQ(read.*field.Text, defaults.*field.Text) << field.Key;
    else
      EXPECT_EQ(read.*field.Integer, defaults.*field.Integer) << field.Key;
  }
}

TEST_F(LanguageFreeStore, KeysWrittenOnlyWhenOnLeaveOtherGroupsAsEveryReaderWritesThem) {
  SettingsRecord settings;
  // Two scripts that differ in these flags alone: the first must show no trace of the keys, the
  // second must hold them as 1.
  settings.ScriptList = {DefaultScript(), DefaultScript()};
  for (const ScriptField& field : kScriptFields) {
    if (field.Storage == FieldStorage::kFlagWhenOn)
      settings.ScriptList[1].*field.Integer = 1;
  }
  ASSERT_TRUE(SaveSettingsFile(settings, path_));
  const std::string file = Read();
  for (const ScriptField& field : kScriptFields) {
    if (field.Storage != FieldStorage::kFlagWhenOn)
      continue;
    const std::string key = "\n" + std::string(field.Key) + " = ";
    EXPECT_EQ(Group(file, 0).find(key), std::string::npos) << field.Key;
    EXPECT_NE(Group(file, 1).find(key + "1\n"), std::string::npos) << field.Key;
  }
}

}  // namespace
}  // namespace tiloma
