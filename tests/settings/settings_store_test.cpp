/*
 * Exercises the settings file from raw bytes to application state and back, including what happens
 * on disk during a save. The fixture mirrors the application: a load is the store's read followed
 * by CompleteSettings, and a save is the same completion followed by a write of a copy of the
 * state. Tests that call LoadSettingsFile or SaveSettingsFile directly see the store without that
 * completion. The first groups of tests cover defaults, parsing, limits and round trips; the later
 * ones cover file modes, obstacles at the temporary name, the script cap, failures and symbolic
 * links.
 */
#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/app_state.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
#include "settings/prefs_document.h"
#include "support/headless_platform.h"
#include "support/settings_test_support.h"

namespace tiloma {
namespace {

// The UTF-8 byte order mark on a line of its own, so the first key after it also follows a line
// break.
const std::string kMark = "\xEF\xBB\xBF\n";
const std::string kData = std::string(TILOMA_TEST_DATA) + "/settings/";

// The texts that completion and the built-in scripts look up by id. "19" is the name given to a
// script whose name is blank. Descriptions "173" and "175" have Linux counterparts in "190" and
// "191", which accounts for the two differing descriptions expected in the defaults test.
StringTable EnglishStrings() {
  StringTable strings;
  strings.Texts = {
      {"19", "Untitled Script"},
      {"170", "CPU Load Average"},
      {"171", "1m, 5m, and 15m system load averages"},
      {"172", "Battery Percentage"},
      {"173", "Current battery charge percentage from pmset"},
      {"174", "Local Wi-Fi IP"},
      {"175", "IPv4 address on interface en0 or offline"},
      {"176", "Load: "},
      {"190", "Charge of the first battery, from /sys/class/power_supply"},
      {"191", "IPv4 address of the Wi-Fi interface, else of the default route, or offline"},
  };
  return strings;
}

// Line breaks are dropped, and a last line without one still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The values lie within the limits a load enforces, so a script made here comes back unchanged.
// Several differ from the defaults (interval 7 instead of 10, CleanOutput 0 instead of 1), which
// shows that they were read and not filled in.
ScriptEntry SampleScript(const std::string& name) {
  ScriptEntry entry;
  entry.Name = name;
  entry.Description = "about " + name;
  entry.Command = "echo " + name;
  entry.WorkDir = "/tmp";
  entry.ExtraPath = "/usr/bin";
  entry.SymbolName = "star";
  entry.IntervalSec = 7;
  entry.TimeoutSec = 3;
  entry.Prefix = "> ";
  entry.EmptyText = "-";
  entry.MaxLen = 20;
  entry.CleanOutput = 0;
  entry.ShowErrBadge = 1;
  return entry;
}

// Holds one state for the whole test, so a second Load or Save works on what the first one left.
// Call the store directly instead of these helpers when a test is about what the store does before
// completion.
class SettingsStore : public ::testing::Test {
 protected:
  // As the app adopts a load: the store's read, then the completion in the UI language.
  SettingsLoadReport Load(const std::string& content) {
    WriteFileBytes(path_, content);
    SettingsLoadReport report = LoadSettingsFile(state_, path_);
    // The step that needs the string table: a blank name becomes "Untitled Script", and an empty
    // list becomes the built-in scripts.
    CompleteSettings(state_, strings_);
    return report;
  }
  // As the app saves: the completion, then the store's write of a copy.
  std::string Save() {
    // Completion changes state_ itself, not a copy, so after a Save the tests can find the
    // corrected values in the state as well as in the file.
    CompleteSettings(state_, strings_);
    EXPECT_TRUE(SaveSettingsFile(SettingsOf(state_), path_));
    return ReadFileBytes(path_);
  }

  // Declared before path_, whose initializer calls it; members are initialized in declaration
  // order.
  SettingsTempFolder folder_;
  std::string path_ = folder_.File("settings.scrp");
  StringTable strings_ = EnglishStrings();
  AppState state_;
};

TEST_F(SettingsStore, BuiltInEnglishDefaultsAreWrittenByteForByte) {
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kMacOS);
  EXPECT_EQ(Save(), ReadFileBytes(kData + "builtin_english_macos.scrp"));

  // Installing again replaces the macOS set in the same state; appending would give six scripts
  // and break the comparison.
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  std::string linux_file = Save();
  EXPECT_EQ(linux_file, ReadFileBytes(kData + "builtin_english_linux.scrp"));

  std::vector<std::string> mac = Lines(ReadFileBytes(kData + "builtin_english_macos.scrp"));
  std::vector<std::string> linux_lines = Lines(linux_file);
  ASSERT_EQ(mac.size(), linux_lines.size());
  // The Linux set differs in its commands, its extra PATH and the two descriptions that name
  // macOS tools; names, symbols and limits are the same.
  std::map<std::string, int> differing;
  for (size_t i = 0; i < mac.size(); ++i) {
    if (mac[i] != linux_lines[i]) {
      // For a line without " = ", such as a group header, find returns npos and the whole line
      // serves as the key.
      std::string key = mac[i].substr(0, mac[i].find(" = "));
      ++differing[key];
      // rfind with position 0 is a starts-with test: the Linux line must hold the same key, so the
      // two files differ in values and not in layout.
      EXPECT_EQ(linux_lines[i].rfind(key + " = ", 0), 0u) << linux_lines[i];
    }
  }
  EXPECT_EQ(differing,
            (std::map<std::string, int>{{"Command", 3}, {"Description", 2}, {"ExtraPath", 3}}));
}

TEST_F(SettingsStore, MissingGroupsLeaveNoGapAndTheNextSaveRenumbers) {
  SettingsLoadReport report =
      Load("ScriptCount = 3\n[Script_0]\nName = first\n[Script_2]\nName = third\n");
  EXPECT_TRUE(report.Opened);
  EXPECT_TRUE(report.HadScripts);
  ASSERT_EQ(state_.ScriptList.size(), 2u);
  EXPECT_EQ(state_.ScriptList[0].Name, "first");
  EXPECT_EQ(state_.ScriptList[1].Name, "third");
  std::string saved = Save();
  EXPECT_NE(saved.find("ScriptCount = 2\n[Script_0]\nName = first\n"), std::string::npos);
  EXPECT_NE(saved.find("[Script_1]\nName = third\n"), std::string::npos);
  EXPECT_EQ(saved.find("Script_2"), std::string::npos);
}

TEST_F(SettingsStore, FilesWithoutUsableGroupsLoadAsTheBuiltInDefaults) {
  const std::string top = "ActiveIndex = 2\nPaused = 1\nFontSizePt = 11\nShowToolTips = 0\n";
  // Each text fails in its own way: a count of zero or below, a number not less than the count
  // (valid numbers run from 0 to count - 1), numbers not in plain decimal form, no groups, no
  // settings, no bytes.
  const std::string cases[] = {
      top + "ScriptCount = 0\n[Script_0]\nName = x\n",
      top + "ScriptCount = -4\n[Script_0]\nName = x\n",
      top + "ScriptCount = 1\n[Script_1]\nName = beyond the count\n",
      top + "ScriptCount = 2\n[Script_01]\n[Script_+1]\n[Script_]\n[Script_ 0]\n",
      top + "ScriptCount = 3\n",
      "this is not a settings file at all\n\x01\x02\xff",
      "",
  };
  for (const std::string& content : cases) {
    SettingsLoadReport report = Load(content);
    EXPECT_TRUE(report.Opened) << content;
    EXPECT_FALSE(report.HadScripts) << content;
    ASSERT_EQ(state_.ScriptList.size(), 3u) << content;
    EXPECT_EQ(state_.ScriptList[0].Name, "CPU Load Average");
    // The file's own ActiveIndex, Paused and FontSizePt are dropped too. The store alone would
    // keep Paused = 1 and a font size of 11; it is completion that resets them when it installs
    // the built-in scripts.
    EXPECT_EQ(state_.ActiveIndex, 0);
    EXPECT_EQ(state_.Paused, 0);
    EXPECT_EQ(state_.FontSizePt, 13);
    EXPECT_EQ(state_.ShowToolTips, 1);
  }
}

TEST_F(SettingsStore, GroupsAreFoundIgnoringCaseAndReadWithTheirDefaults) {
  // Three things at once: headers in other cases are matched, group 0 has no Name key, and group 2
  // has one that is blank. A missing name becomes "Script 1", a blank one "Untitled Script".
  Load("ScriptCount = 3\n[script_0]\nCommand = date\n[SCRIPT_2]\nName =   \n");
  ASSERT_EQ(state_.ScriptList.size(), 2u);
  const ScriptEntry& first = state_.ScriptList[0];
  EXPECT_EQ(first.Name, "Script 1");
  EXPECT_EQ(first.Command, "date");
  EXPECT_EQ(first.Description, "");
  EXPECT_EQ(first.WorkDir, "");
  EXPECT_EQ(first.ExtraPath, "$HOME/.local/bin:/usr/local/bin");
  EXPECT_EQ(first.SymbolName, "");
  EXPECT_EQ(first.IntervalSec, 10);
  EXPECT_EQ(first.TimeoutSec, 5);
  EXPECT_EQ(first.Prefix, "");
  EXPECT_EQ(first.EmptyText, "--");
  EXPECT_EQ(first.MaxLen, 45);
  EXPECT_EQ(first.CleanOutput, 1);
  EXPECT_EQ(first.ShowErrBadge, 1);
  EXPECT_EQ(state_.ScriptList[1].Name, "Untitled Script");
  Load("ScriptCount = 3\n[Script_2]\nCommand = date\n");
  // The number in the name comes from the group, 2 + 1, even though the script sits at position 0
  // of the list.
  EXPECT_EQ(state_.ScriptList.at(0).Name, "Script 3");
}

TEST_F(SettingsStore, LoadClampsAndNormalises) {
  struct Case {
    std::string top;
    std::string group;
    int64_t ScriptEntry::*field;  // null: check the application settings
    int64_t expected;
  };
  const Case cases[] = {
      {"", "IntervalSec = 0", &ScriptEntry::IntervalSec, 1},
      {"", "IntervalSec = -5", &ScriptEntry::IntervalSec, 1},
      {"", "TimeoutSec = 0", &ScriptEntry::TimeoutSec, 1},
      {"", "MaxLen = 3", &ScriptEntry::MaxLen, 5},
      {"", "CleanOutput = 7", &ScriptEntry::CleanOutput, 1},
      {"", "ShowErrBadge = 0", &ScriptEntry::ShowErrBadge, 0},
      {"", "IntervalSec = 99999999999999999999", &ScriptEntry::IntervalSec, INT64_MAX},
  };
  for (const Case& c : cases) {
    Load(c.top + "ScriptCount = 1\n[Script_0]\n" + c.group + "\n");
    ASSERT_EQ(state_.ScriptList.size(), 1u);
    EXPECT_EQ(state_.ScriptList[0].*c.field, c.expected) << c.group;
  }

  struct AppCase {
    std::string line;
    int64_t AppState::*field;
    int64_t expected;
  };
  // Font sizes are clamped to 10 through 13, so 9 gives 10 and 20 gives 13. An index outside the
  // list goes to 0 instead of the nearest script. Paused and ShowToolTips keep values other than 0
  // and 1, unlike the flags of a script.
  const AppCase app_cases[] = {
      {"FontSizePt = 9", &AppState::FontSizePt, 10},
      {"FontSizePt = 20", &AppState::FontSizePt, 13},
      {"FontSizePt = -5", &AppState::FontSizePt, 10},
      {"FontSizePt = 12", &AppState::FontSizePt, 12},
      {"ActiveIndex = 5", &AppState::ActiveIndex, 0},
      {"ActiveIndex = -1", &AppState::ActiveIndex, 0},
      {"ActiveIndex = 2", &AppState::ActiveIndex, 2},
      {"Paused = 2", &AppState::Paused, 2},
      {"ShowToolTips = 5", &AppState::ShowToolTips, 5},
  };
  // Three empty groups are enough for three scripts with default fields, which makes index 2 valid
  // and index 5 invalid.
  const std::string three = "ScriptCount = 3\n[Script_0]\n[Script_1]\n[Script_2]\n";
  for (const AppCase& c : app_cases) {
    Load(c.line + "\n" + three);
    EXPECT_EQ(state_.*c.field, c.expected) << c.line;
  }
}

TEST_F(SettingsStore, PausedTwoIsSavedBackAsTwo) {
  // Paused is an integer that passes through unchanged; reducing it to 0 or 1 would lose the 2 at
  // the next save.
  Load("Paused = 2\nScriptCount = 1\n[Script_0]\n");
  EXPECT_NE(Save().find("\nPaused = 2\n"), std::string::npos);
  LoadSettingsFile(state_, path_);
  EXPECT_EQ(state_.Paused, 2);
}

TEST_F(SettingsStore, PrefixIsWrappedSoItsSpacesSurvive) {
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  // Values are trimmed when read, so the prefix is written between the bytes 2 and 3 to protect
  // its outer spaces. The description has no such wrapping and loses its leading spaces, as the
  // last check shows.
  state_.ScriptList[0].Prefix = "  x  ";
  state_.ScriptList[0].Description = "   leading spaces";
  EXPECT_NE(Save().find("Prefix = \x02  x  \x03\n"), std::string::npos);
  LoadSettingsFile(state_, path_);
  EXPECT_EQ(state_.ScriptList[0].Prefix, "  x  ");
  EXPECT_EQ(state_.ScriptList[0].Description, "leading spaces");
}

TEST_F(SettingsStore, PrefixLinesAreUnwrappedAsTheRuleSays) {
  struct Case {
    std::string line;
    std::string expected;
  };
  // Text between an opening and a later closing byte is taken as it is, and whatever surrounds the
  // pair is dropped. Without a complete pair the whole value is trimmed and a lone opening byte
  // stays in it; a closing byte ahead of the opening one does not count. When adding rows, do not
  // put a hexadecimal digit right after \x02 or \x03, since the escape would swallow it.
  const Case cases[] = {
      {"Prefix =   plain  ", "plain"},
      {"Prefix = \x02open only ", "\x02open only"},
      {"Prefix = a\x02 b \x03 c", " b "},
      {"Prefix = \x03\x02z\x03", "z"},
      {"Prefix =", ""},
  };
  for (const Case& c : cases) {
    Load("ScriptCount = 1\n[Script_0]\n" + c.line + "\n");
    ASSERT_EQ(state_.ScriptList.size(), 1u);
    EXPECT_EQ(state_.ScriptList[0].Prefix, c.expected) << c.line;
  }
}

TEST_F(SettingsStore, HostileScriptCountLooksOnlyAtTheGroupsTheFileHolds) {
  // The count is the largest int64_t, so a loop over all numbers below it would not end in
  // practice. Group ...806 is below the count and is read as the third script; group ...807 equals
  // the count and is left out.
  SettingsLoadReport report = Load(
      "ScriptCount = 9223372036854775807\n[Script_0]\nName = a\n[Script_1]\nName = b\n"
      "[Script_9223372036854775806]\nName = c\n[Script_9223372036854775807]\nName = d\n");
  EXPECT_TRUE(report.HadScripts);
  ASSERT_EQ(state_.ScriptList.size(), 3u);
  EXPECT_EQ(state_.ScriptList[2].Name, "c");
}

TEST_F(SettingsStore, GroupsAreReadInNumberOrderWhateverTheirFileOrder) {
  // Group 0 appears twice, and the first one is read: the name is "a", not "x". Sorting by number
  // puts it ahead of group 2, which comes first in the file.
  Load("ScriptCount = 3\n[Script_2]\nName = c\n[Script_0]\nName = a\n[Script_0]\nName = x\n");
  ASSERT_EQ(state_.ScriptList.size(), 2u);
  EXPECT_EQ(state_.ScriptList[0].Name, "a");
  EXPECT_EQ(state_.ScriptList[1].Name, "c");
}

TEST_F(SettingsStore, LineBreaksInsideValuesDoNotMakeBogusKeysOrGroups) {
  state_.ScriptList = {SampleScript("one")};
  // Written as it is, this value would start a new line that reads as a key and change the
  // interval of 7.
  state_.ScriptList[0].Name = "pasted\nIntervalSec = 1";
  state_.ScriptList[0].Command = "echo a\r\n[Script_5]\r\nName = evil";
  Save();
  LoadSettingsFile(state_, path_);
  ASSERT_EQ(state_.ScriptList.size(), 1u);
  EXPECT_EQ(state_.ScriptList[0].Name, "pasted IntervalSec = 1");
  EXPECT_EQ(state_.ScriptList[0].IntervalSec, 7);
  // Each carriage return and each line feed becomes one space, so every "\r\n" leaves two.
  EXPECT_EQ(state_.ScriptList[0].Command, "echo a  [Script_5]  Name = evil");
}

TEST_F(SettingsStore, SaveAndLoadRoundTripEveryField) {
  state_.ScriptList = {SampleScript("one"), SampleScript("two"), SampleScript("\xC3\xA9t\xC3\xA9")};
  state_.ActiveIndex = 2;
  state_.Paused = 1;
  state_.FontSizePt = 11;
  state_.ShowToolTips = 0;
  // Copied before Save, which completes state_ in place. The comparison therefore also shows that
  // completion leaves valid scripts alone.
  ScriptList saved = state_.ScriptList;
  Save();
  // A fresh state loaded by the store alone, so neither old values nor completion can hide a field
  // that was not written.
  AppState loaded;
  SettingsLoadReport report = LoadSettingsFile(loaded, path_);
  EXPECT_TRUE(report.Opened);
  EXPECT_EQ(loaded.ScriptList, saved);
  EXPECT_EQ(loaded.ActiveIndex, 2);
  EXPECT_EQ(loaded.Paused, 1);
  EXPECT_EQ(loaded.FontSizePt, 11);
  EXPECT_EQ(loaded.ShowToolTips, 0);
}

TEST_F(SettingsStore, PluginOutputIsWrittenOnlyForThePluginScriptsAndReadBack) {
  ScriptEntry plugin = SampleScript("plugin");
  plugin.PluginOutput = 1;
  state_.ScriptList = {SampleScript("plain"), plugin};
  // Equal first and last positions below mean that the key occurs once, and the checks after that
  // place it in the second group.
  std::string saved = Save();
  // One line, in the plugin's group only, after its last usual key.
  EXPECT_EQ(saved.find("PluginOutput"), saved.rfind("PluginOutput"));
  EXPECT_NE(saved.find("ShowErrBadge = 1\nPluginOutput = 1\n"), std::string::npos);
  EXPECT_GT(saved.find("PluginOutput"), saved.find("[Script_1]"));

  AppState loaded;
  ASSERT_TRUE(LoadSettingsFile(loaded, path_).Opened);
  ASSERT_EQ(loaded.ScriptList.size(), 2u);
  EXPECT_EQ(loaded.ScriptList[0].PluginOutput, 0);
  EXPECT_EQ(loaded.ScriptList[1].PluginOutput, 1);

  // Any nonzero value turns it on and is saved back as 1; the file stays what others read.
  Load("\xEF\xBB\xBF\nScriptCount = 1\n[Script_0]\nName = p\nPluginOutput = 7\n");
  ASSERT_EQ(state_.ScriptList.size(), 1u);
  EXPECT_EQ(state_.ScriptList[0].PluginOutput, 1);
  std::string again = Save();
  EXPECT_NE(again.find("\nPluginOutput = 1\n"), std::string::npos);
  // An explicit 0 is the same as an absent key: the next save drops the line.
  Load("\xEF\xBB\xBF\nScriptCount = 1\n[Script_0]\nName = p\nPluginOutput = 0\n");
  EXPECT_EQ(Save().find("PluginOutput"), std::string::npos);
}

TEST_F(SettingsStore, StreamingIsWrittenOnlyWhenOnAndReadBack) {
  ScriptEntry stream = SampleScript("stream");
  stream.Streaming = 1;
  state_.ScriptList = {SampleScript("plain"), stream};
  std::string saved = Save();
  EXPECT_EQ(saved.find("Streaming"), saved.rfind("Streaming"));
  EXPECT_GT(saved.find("\nStreaming = 1\n"), saved.find("[Script_1]"));

  AppState loaded;
  ASSERT_TRUE(LoadSettingsFile(loaded, path_).Opened);
  ASSERT_EQ(loaded.ScriptList.size(), 2u);
  EXPECT_EQ(loaded.ScriptList[0].Streaming, 0);
  EXPECT_EQ(loaded.ScriptList[1].Streaming, 1);

  Load("\xEF\xBB\xBF\nScriptCount = 1\n[Script_0]\nName = s\nStreaming = 0\n");
  EXPECT_EQ(Save().find("Streaming"), std::string::npos);
}

TEST_F(SettingsStore, SaveNormalisesTheStateItWrites) {
  state_.ScriptList = {SampleScript("one")};
  state_.ScriptList[0].IntervalSec = 0;
  state_.ActiveIndex = 4;
  state_.FontSizePt = 30;
  // The corrections are expected in two places, the state and the file, because the helper
  // completes state_ before the store copies it.
  std::string saved = Save();
  EXPECT_EQ(state_.ScriptList[0].IntervalSec, 1);
  EXPECT_EQ(state_.ActiveIndex, 0);
  EXPECT_EQ(state_.FontSizePt, 13);
  EXPECT_NE(saved.find("ActiveIndex = 0\n"), std::string::npos);
  EXPECT_NE(saved.find("FontSizePt = 13\n"), std::string::npos);
  EXPECT_NE(saved.find("IntervalSec = 1\n"), std::string::npos);
}

TEST_F(SettingsStore, EmptyListIsSavedAsTheBuiltInDefaults) {
  state_.ScriptList.clear();
  // Does not survive: with an empty list, completion resets the application settings along with
  // installing the scripts, and the result must match the default file byte for byte.
  state_.Paused = 1;
  std::string saved = Save();
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  EXPECT_EQ(saved, ReadFileBytes(kData + "builtin_english_linux.scrp"));
}

TEST_F(SettingsStore, StaleTemporaryFileIsRemovedByTheNextSave) {
  WriteFileBytes(path_ + ".tmp", "left by an interrupted save");
  // Read-only, so a save that tried to reopen the leftover for writing would be refused. It has to
  // remove the file and create its own.
  ASSERT_EQ(::chmod((path_ + ".tmp").c_str(), 0400), 0);
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  Save();
  EXPECT_FALSE(PathExists(path_ + ".tmp"));
  EXPECT_EQ(ReadFileBytes(path_), ReadFileBytes(kData + "builtin_english_linux.scrp"));
}

// Uses lstat, so for a symbolic link it reports on the link and not its target. The mask keeps the
// permission bits without the file type, and a missing file gives 0, which matches none of the
// modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(SettingsStore, SaveKeepsTheModeOfTheFileItReplaces) {
  // A read-only file is replaced like any other, as the folder allows (editors do the same),
  // and stays read-only: a save never makes the file wider than the user left it.
  for (mode_t mode : {0600, 0640, 0444}) {
    WriteFileBytes(path_, "old");
    // Replacing a file by rename needs write permission on the folder, not on the file. The new
    // file starts with a mode of its own, so the old one has to be carried over for this check to
    // hold.
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
    EXPECT_EQ(Save(), ReadFileBytes(kData + "builtin_english_linux.scrp")) << std::oct << mode;
    EXPECT_EQ(ModeOf(path_), mode) << std::oct << mode;
    EXPECT_FALSE(PathExists(path_ + ".tmp"));
  }
}

TEST_F(SettingsStore, NewSettingsFileIsPrivateWhateverTheUmask) {
  // With 022 a file created in the usual way, with 0666, would end up as 0644 and be readable by
  // others. The expected 0600 under both masks shows that the save chooses the mode itself. The
  // old file is removed first because an existing one would pass on its mode.
  for (mode_t mask : {022, 077}) {
    ::unlink(path_.c_str());
    mode_t old_mask = ::umask(mask);
    InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
    bool saved = SaveSettingsFile(SettingsOf(state_), path_);
    ::umask(old_mask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ModeOf(path_), 0600u) << std::oct << "umask " << mask;
  }
}

TEST_F(SettingsStore, SomethingNotOursAtTheTemporaryNameDoesNotBlockTheSave) {
  // A second folder, so that the victim does not count among the names in folder_ at the end.
  SettingsTempFolder elsewhere;
  std::string victim = elsewhere.File("victim");
  const std::string temporary = path_ + ".tmp";
  struct Case {
    const char* what;
    mode_t type;
  };
  const Case cases[] = {{"a folder", S_IFDIR}, {"a FIFO", S_IFIFO}, {"a symbolic link", S_IFLNK}};
  for (const Case& c : cases) {
    // remove_all does not follow a symbolic link: it removes the link and leaves the target.
    // Starting without a settings file makes the first save of each case a creation.
    std::filesystem::remove_all(temporary);
    ::unlink(path_.c_str());
    switch (c.type) {
      case S_IFDIR:
        ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
        // With something in it the folder cannot be removed by a plain rmdir, and its content can
        // be checked afterwards.
        WriteFileBytes(temporary + "/inside", "kept");
        break;
      case S_IFIFO:
        // A plain open of a FIFO for writing waits for a reader, so a save that used this name
        // unchecked would hang here.
        ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
        break;
      default:
        WriteFileBytes(victim, "victim");
        // A save that followed this link would overwrite the victim, whose bytes are checked
        // below.
        ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);
    }
    // The first save creates the settings file and the second replaces it, both with the temporary
    // name still occupied.
    for (int save = 0; save < 2; ++save) {
      state_.ScriptList = {SampleScript("save " + std::to_string(save))};
      ASSERT_TRUE(SaveSettingsFile(SettingsOf(state_), path_)) << c.what;
      AppState loaded;
      LoadSettingsFile(loaded, path_);
      ASSERT_EQ(loaded.ScriptList.size(), 1u) << c.what;
      EXPECT_EQ(loaded.ScriptList[0].Name, "save " + std::to_string(save)) << c.what;
    }
    struct stat info {};
    // lstat looks at the obstacle itself, so a link replaced by a regular file would be noticed.
    ASSERT_EQ(::lstat(temporary.c_str(), &info), 0) << c.what;
    EXPECT_EQ(info.st_mode & S_IFMT, c.type) << c.what;
    if (c.type == S_IFDIR) {
      EXPECT_EQ(ReadFileBytes(temporary + "/inside"), "kept");
    }
    if (c.type == S_IFLNK) {
      EXPECT_EQ(ReadFileBytes(victim), "victim");
    }
    // Nothing but the file and what stood in the way.
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      ++names;
    // The settings file and the obstacle. The iterator does not descend into folders, so "inside"
    // is not counted, while a leftover under another temporary name would make three.
    EXPECT_EQ(names, 2u) << c.what;
  }
}

TEST_F(SettingsStore, LoadTakesTheFirstThousandScriptsAndTheSaveKeepsTheRestAsTheyWere) {
  std::string content = kMark + "ScriptCount = 1500\n";
  for (int i = 0; i < 1000; ++i)
    content += "[Script_" + std::to_string(i) + "]\nName = s" + std::to_string(i) + "\n";
  // Beyond the cap, groups out of order, with comments, keys the program does not know, a key
  // twice, and a second header of a group that a lookup never reads.
  std::string beyond;
  for (int i = 1000; i < 1500; ++i) {
    beyond += "[Script_" + std::to_string(i) + "]\n; mine " + std::to_string(i) + "\nName = s" +
              std::to_string(i) + "\nOwnKey = x\nOwnKey = y\n";
  }
  content += beyond;
  content += "[Script_1200]\nName = never read\n";
  SettingsLoadReport report = Load(content);
  EXPECT_TRUE(report.HadScripts);
  ASSERT_EQ(state_.ScriptList.size(), 1000u);
  for (size_t i = 0; i < state_.ScriptList.size(); ++i)
    ASSERT_EQ(state_.ScriptList[i].Name, "s" + std::to_string(i));
  // Groups 1000 to 1499 are carried along in the state without becoming entries in ScriptList; the
  // repeated header of group 1200 adds nothing.
  ASSERT_EQ(state_.ScriptsBeyondCap.size(), 500u);

  std::string saved = Save();
  EXPECT_NE(saved.find("\nScriptCount = 1500\n"), std::string::npos);
  // Runs to the end of the file, so equality proves that the kept groups come last, in order and
  // with nothing after them.
  const std::string kept = saved.substr(saved.find("[Script_1000]"));
  EXPECT_EQ(kept, beyond) << kept.substr(0, 300);
  EXPECT_EQ(saved.find("never read"), std::string::npos);

  // One loaded script fewer: the kept groups move up one number, unchanged, and the next load
  // takes the first of them.
  state_.ScriptList.erase(state_.ScriptList.begin());
  saved = Save();
  EXPECT_NE(saved.find("\nScriptCount = 1499\n"), std::string::npos);
  EXPECT_NE(saved.find("[Script_999]\n; mine 1000\nName = s1000\nOwnKey = x\nOwnKey = y\n"),
            std::string::npos);
  AppState again;
  LoadSettingsFile(again, path_);
  ASSERT_EQ(again.ScriptList.size(), 1000u);
  EXPECT_EQ(again.ScriptList.back().Name, "s1000");
  EXPECT_EQ(again.ScriptsBeyondCap.size(), 499u);
}

TEST_F(SettingsStore, LoadOfNothingOrAFolderFailsAndChangesNothing) {
  state_.ScriptList = {SampleScript("kept")};
  state_.Paused = 1;
  // No path, no such file, and a folder. On Linux a folder can be opened for reading and fails
  // only at the read, so a successful open alone is not proof of a readable file.
  for (const std::string& path : {std::string(), folder_.File("missing"), folder_.Path()}) {
    SettingsLoadReport report = LoadSettingsFile(state_, path);
    EXPECT_FALSE(report.Opened) << path;
    ASSERT_EQ(state_.ScriptList.size(), 1u);
    EXPECT_EQ(state_.Paused, 1);
  }
  EXPECT_FALSE(SaveSettingsFile(SettingsOf(state_), ""));
}

TEST_F(SettingsStore, SaveIntoAReadOnlyFolderFailsAndTouchesNothing) {
  // Root is not held back by permission bits, so the refusal could not be seen with root's
  // privileges.
  EXPECT_TRUE(RunWithoutRootPrivileges([this] {
    SettingsTempFolder folder;
    std::string path = folder.File("settings.scrp");
    const std::string old_content = kMark + "ScriptCount = 1\n[Script_0]\nName = old\n";
    WriteFileBytes(path, old_content);
    // Mode 0500 allows listing and entering but not creating or renaming names, so a temporary
    // file cannot be put beside the settings.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
    state_.ScriptList = {SampleScript("new")};
    state_.ScriptList[0].IntervalSec = 0;  // the save would normalise it
    ScriptList before = state_.ScriptList;
    EXPECT_FALSE(SaveSettingsFile(SettingsOf(state_), path));
    EXPECT_EQ(ReadFileBytes(path), old_content);
    EXPECT_FALSE(PathExists(path + ".tmp"));
    EXPECT_EQ(state_.ScriptList, before);
  }));
}

TEST_F(SettingsStore, SaveThroughASymbolicLinkKeepsTheLink) {
  // The target lives in a different folder from the link. Renaming over path_ would replace the
  // link with a regular file and leave the real file with its old content.
  SettingsTempFolder elsewhere;
  std::string real = elsewhere.File("real.scrp");
  WriteFileBytes(real, "old");
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  Save();
  struct stat info;
  ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFileBytes(real), ReadFileBytes(kData + "builtin_english_linux.scrp"));
  EXPECT_FALSE(PathExists(path_ + ".tmp"));
}

TEST_F(SettingsStore, RefusedRenameCopiesIntoTheTargetOnAnotherFileSystem) {
  struct stat here, shm;
  // A rename cannot cross file systems, and differing st_dev values show that this setup has two.
  // The test is skipped where /dev/shm is absent, shares the device or is not writable.
  if (::stat(folder_.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  // The process id keeps test runs at the same time from sharing one file. No temporary folder
  // covers this path, hence the unlink at the end.
  std::string real = "/dev/shm/tiloma-settings-" + std::to_string(::getpid()) + ".scrp";
  WriteFileBytes(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  InstallDefaultScripts(state_, strings_, DefaultCommandSet::kLinux);
  // The new content has to arrive in the existing target while the link at path_ stays a link and
  // the temporary file is gone.
  Save();
  EXPECT_EQ(ReadFileBytes(real), ReadFileBytes(kData + "builtin_english_linux.scrp"));
  EXPECT_FALSE(PathExists(path_ + ".tmp"));
  struct stat info;
  ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ::unlink(real.c_str());
}

}  // namespace
}  // namespace tiloma
