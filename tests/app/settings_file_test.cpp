/*
 * Loads settings at startup and saves them again in real temporary folders, then compares memory,
 * file content and permission bits. Most tests build a HeadlessPlatform and an App, give it
 * strings, call LoadSettingsAtStartup, change app.state directly and call SaveSettings. The result
 * is read back through LoadSettingsFile or a second App, so that a value still held in memory
 * cannot pass for a saved one. Saves to the app's own settings path and exports to another path
 * are held to different rules.
 */
#include "app/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/add_plugin.h"
#include "app/app.h"
#include "base/app_state.h"
#include "i18n/string_table.h"
#include "settings/settings_store.h"
#include "support/headless_platform.h"
#include "support/settings_test_support.h"

namespace tiloma {
namespace {

// The UTF-8 byte order mark and a line feed, which the tests put before settings content they
// write by hand.
const std::string kMark = "\xEF\xBB\xBF\n";

// Holds just the texts these tests need. Key "19" is the name a blank script gets, which the tests
// on blank names compare against.
StringTable EnglishStrings() {
  StringTable strings;
  strings.Texts = {
      {"19", "Untitled Script"}, {"170", "CPU Load Average"}, {"172", "Battery Percentage"},
      {"174", "Local Wi-Fi IP"}, {"176", "Load: "},
  };
  return strings;
}

// Gives each script the same fixed field values, so a test can spoil one, such as IntervalSec = 0,
// and see what a save does with it.
ScriptEntry SampleScript(const std::string& name) {
  ScriptEntry entry;
  entry.Name = name;
  entry.Command = "echo sample";
  entry.IntervalSec = 7;
  entry.TimeoutSec = 3;
  entry.EmptyText = "-";
  entry.MaxLen = 20;
  entry.ShowErrBadge = 1;
  return entry;
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. A missing path
// gives 0, which means a check for 0600 or 0700 also proves that the path exists. The mask 07777
// keeps the setuid, setgid and sticky bits, so one of those being set would fail the check too.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SettingsStartup : public ::testing::Test {
 protected:
  // Only the config folder differs between tests; some pass the temporary folder itself and others
  // a subfolder that does not exist yet.
  HeadlessOptions Options(const std::string& config) {
    HeadlessOptions options;
    options.Folders.Home = home_.Path();
    options.Folders.Config = config;
    options.Folders.Documents = home_.Path();
    return options;
  }
  SettingsTempFolder home_;
};

TEST_F(SettingsStartup, CreatesThePrivateFolderAndLoadsTheFileThere) {
  std::string config = home_.File("config");  // missing too: created as XDG asks
  HeadlessPlatform platform(Options(config));
  App app(platform);
  UseStrings(app, EnglishStrings());
  LoadSettingsAtStartup(app);
  EXPECT_EQ(app.state.SettingsPath, config + "/Tiloma/settings.scrp");
  struct stat info;
  ASSERT_EQ(::stat((config + "/Tiloma").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // With no file to read, the three built-in scripts are taken. Loading alone must not write them
  // out, and a file that is merely missing must not be treated as an unreadable one.
  EXPECT_EQ(app.state.ScriptList.size(), 3u);
  EXPECT_FALSE(PathExists(app.state.SettingsPath));
  EXPECT_FALSE(PathExists(app.state.SettingsPath + ".unreadable"));

  app.state.ScriptList = {SampleScript("mine")};
  ASSERT_TRUE(SaveSettings(app, app.state.SettingsPath));
  // A second App shares no state with the first, so the name "mine" can only reach it through the
  // file.
  App again(platform);
  LoadSettingsAtStartup(again);
  ASSERT_EQ(again.state.ScriptList.size(), 1u);
  EXPECT_EQ(again.state.ScriptList[0].Name, "mine");
}

TEST_F(SettingsStartup, ASaveKeepsWhatAnotherProcessWroteSinceItsLastReadAndItsOwnChange) {
  HeadlessOptions options = Options(home_.File("config"));
  HeadlessPlatform platform(options);
  App app(platform);
  UseStrings(app, EnglishStrings());
  LoadSettingsAtStartup(app);
  const std::string path = app.state.SettingsPath;
  // This save is the app's last sight of the file, so the plugin added below is a change it does
  // not know about.
  ASSERT_TRUE(SaveSettings(app, path));  // the three built-in scripts
  // Another process adds a plugin; this one has not read the file since.
  const std::string plugin = home_.File("clock.1m.sh");
  // The title in the plugin's header, and not its file name, is expected as the script's name
  // further down.
  WriteFileBytes(plugin, "#!/bin/sh\n# <xbar.title>Clock</xbar.title>\ndate\n");
  ASSERT_EQ(::chmod(plugin.c_str(), 0755), 0);
  std::string error;
  ASSERT_EQ(AddPluginToSettings(options.Folders, app.strings, plugin, &error),
            AddPluginOutcome::kAdded)
      << error;
  // Its own change, a switch and a pause: saved with the add, and the add is in memory too.
  app.state.ActiveIndex = 1;
  app.state.Paused = 1;
  ASSERT_TRUE(SaveSettings(app, path));
  AppState loaded;
  LoadSettingsFile(loaded, path);
  // Three built-in scripts and the added one make 4. ActiveIndex and Paused come from this app's
  // own change, so one file has to hold both writers' work.
  ASSERT_EQ(loaded.ScriptList.size(), 4u);
  EXPECT_EQ(loaded.ScriptList[3].Name, "Clock");
  EXPECT_EQ(loaded.ActiveIndex, 1);
  EXPECT_EQ(loaded.Paused, 1);
  ASSERT_EQ(app.state.ScriptList.size(), 4u);
  // The file unchanged since: the next save is its own, the removal stands.
  app.state.ScriptList.erase(app.state.ScriptList.begin() + 3);
  ASSERT_TRUE(SaveSettings(app, path));
  LoadSettingsFile(loaded, path);
  EXPECT_EQ(loaded.ScriptList.size(), 3u);
  // An export goes where it is aimed and merges nothing in.
  const std::string exported = home_.File("backup.scrp");
  WriteFileBytes(exported, kMark + "ScriptCount = 1\n[Script_0]\nName = other\n");
  // The target already holds one script named "other". Three scripts afterwards mean its content
  // was replaced: a merge would have given four.
  ASSERT_TRUE(SaveSettings(app, exported));
  LoadSettingsFile(loaded, exported);
  EXPECT_EQ(loaded.ScriptList.size(), 3u);
}

TEST_F(SettingsStartup, AnAddPastTheScriptsALoadTakesIsRefusedAndTheFileStaysAsItWas) {
  HeadlessOptions options = Options(home_.File("config"));
  std::filesystem::create_directories(home_.File("config/Tiloma"));
  const std::string path = home_.File("config/Tiloma/settings.scrp");
  // Tries both sides of the limit: a file with exactly 1000 scripts has no room for another, and
  // one with 1001 is already past it. Both get the same message.
  for (int scripts : {1000, 1001}) {
    std::string content = kMark + "ScriptCount = " + std::to_string(scripts) + "\n";
    for (int i = 0; i < scripts; ++i)
      content += "[Script_" + std::to_string(i) + "]\nName = s" + std::to_string(i) + "\n";
    WriteFileBytes(path, content);
    const std::string plugin = home_.File("clock.1m.sh");
    WriteFileBytes(plugin, "#!/bin/sh\ndate\n");
    ASSERT_EQ(::chmod(plugin.c_str(), 0755), 0);
    std::string error;
    EXPECT_EQ(AddPluginToSettings(options.Folders, EnglishStrings(), plugin, &error),
              AddPluginOutcome::kRefused);
    EXPECT_EQ(error, path +
                         " holds 1000 scripts or more, the most Tiloma loads; the plugin "
                         "was not added");
    // Compares bytes and not just the script count, so rewriting the file with the same scripts
    // would fail as well.
    EXPECT_EQ(ReadFileBytes(path), content);
  }
}

TEST_F(SettingsStartup, SaveRecreatesARemovedSettingsFolderButNotAnExportsFolder) {
  HeadlessPlatform platform(Options(home_.File("config")));
  App app(platform);
  UseStrings(app, EnglishStrings());
  LoadSettingsAtStartup(app);
  std::string folder = home_.File("config/Tiloma");
  ASSERT_TRUE(SaveSettings(app, app.state.SettingsPath));
  std::filesystem::remove_all(folder);

  app.state.ScriptList = {SampleScript("after the folder went")};
  // The path is the app's own settings path, so the save makes the removed folder again, with
  // access for the owner alone on both folder and file.
  ASSERT_TRUE(SaveSettings(app, app.state.SettingsPath));
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(app.state.SettingsPath), 0600u);
  AppState loaded;
  LoadSettingsFile(loaded, app.state.SettingsPath);
  ASSERT_EQ(loaded.ScriptList.size(), 1u);
  EXPECT_EQ(loaded.ScriptList[0].Name, "after the folder went");

  // An export names a folder the user chose; one that has gone is not made up.
  std::string export_path = home_.File("gone/backup.scrp");
  EXPECT_FALSE(SaveSettings(app, export_path));
  EXPECT_FALSE(PathExists(home_.File("gone")));
}

TEST_F(SettingsStartup, UnreadableSettingsFileSurvivesAsUnreadable) {
  // Root can read a file whatever its mode, so as root the file would not be unreadable at all.
  // The temporary folder is made inside the body, and so with the privileges the body runs under.
  EXPECT_TRUE(RunWithoutRootPrivileges([this] {
    SettingsTempFolder home;
    HeadlessPlatform platform(Options(home.Path()));
    std::string folder = home.File("Tiloma");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::string path = folder + "/settings.scrp";
    const std::string precious = kMark + "ScriptCount = 1\n[Script_0]\nName = precious\n";
    // The second round finds the name ".unreadable" taken by the first. It must move on to
    // ".unreadable.1" and not overwrite the copy kept earlier.
    for (int round = 0; round < 2; ++round) {
      WriteFileBytes(path, precious);
      ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
      App app(platform);
      UseStrings(app, EnglishStrings());
      LoadSettingsAtStartup(app);
      EXPECT_EQ(app.state.SettingsPath, path);
      EXPECT_EQ(app.state.ScriptList.size(), 3u);
      EXPECT_FALSE(PathExists(path));
      // The path is free once the old file has been moved aside, so a save works again; the next
      // round then writes over the saved file.
      EXPECT_TRUE(SaveSettings(app, app.state.SettingsPath));
    }
    for (const std::string& aside : {path + ".unreadable", path + ".unreadable.1"}) {
      // The files were given mode 0000 above, so reading has to be allowed again before their
      // content can be compared.
      ASSERT_EQ(::chmod(aside.c_str(), 0600), 0) << aside;
      EXPECT_EQ(ReadFileBytes(aside), precious) << aside;
    }
  }));
}

TEST_F(SettingsStartup, FolderInThePlaceOfTheFileIsMovedAside) {
  std::string folder = home_.File("Tiloma");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A directory stands where the file belongs. While it stays there no file can be written under
  // that name, so startup has to move it away before the save below can succeed.
  ASSERT_EQ(::mkdir((folder + "/settings.scrp").c_str(), 0700), 0);
  HeadlessPlatform platform(Options(home_.Path()));
  App app(platform);
  LoadSettingsAtStartup(app);
  EXPECT_TRUE(PathExists(folder + "/settings.scrp.unreadable"));
  EXPECT_TRUE(SaveSettings(app, app.state.SettingsPath));
}

TEST_F(SettingsStartup, SaveNamesBlankNamesInTheUILanguageAndKeepsWhatItWrote) {
  HeadlessPlatform platform(Options(home_.File("config")));
  App app(platform);
  UseStrings(app, EnglishStrings());
  LoadSettingsAtStartup(app);
  app.state.ScriptList = {SampleScript("   "), SampleScript("kept")};
  app.state.ScriptList[1].IntervalSec = 0;
  app.state.ActiveIndex = 9;
  ASSERT_TRUE(SaveSettings(app, app.state.SettingsPath));
  // The save corrects the state in memory along with the file: the blank name is filled in, an
  // interval of 0 becomes 1, and index 9 in a list of two goes back to 0, not to the last script.
  EXPECT_EQ(app.state.ScriptList[0].Name, "Untitled Script");
  EXPECT_EQ(app.state.ScriptList[1].IntervalSec, 1);
  EXPECT_EQ(app.state.ActiveIndex, 0);
  AppState loaded;
  ASSERT_TRUE(LoadSettingsFile(loaded, app.state.SettingsPath).HadScripts);
  // Whole entries are compared, so memory and file must agree in each field that equality covers.
  EXPECT_EQ(loaded.ScriptList, app.state.ScriptList);

  // A blank name in the file is named when the load is adopted, in the language then in use.
  WriteFileBytes(app.state.SettingsPath, kMark + "ScriptCount = 1\n[Script_0]\nName =  \n");
  App german(platform);
  // The table is labelled "en" but holds a German text, which shows that the name comes from the
  // table's text and not from its language code.
  UseStrings(german, StringTable{"en", {{"19", "Unbenanntes Skript"}}});
  LoadSettingsAtStartup(german);
  ASSERT_EQ(german.state.ScriptList.size(), 1u);
  EXPECT_EQ(german.state.ScriptList[0].Name, "Unbenanntes Skript");
}

TEST_F(SettingsStartup, FailedSaveLeavesTheStateAsItWas) {
  HeadlessPlatform platform(Options(home_.File("config")));
  App app(platform);
  UseStrings(app, EnglishStrings());
  LoadSettingsAtStartup(app);
  app.state.ScriptList = {SampleScript("  ")};
  app.state.ScriptList[0].MaxLen = 0;
  // A save that works would turn the blank name into "Untitled Script". Comparing with this copy
  // catches a save that corrects the state before it knows that the write succeeded.
  ScriptList before = app.state.ScriptList;
  EXPECT_FALSE(SaveSettings(app, home_.File("gone/backup.scrp")));
  EXPECT_EQ(app.state.ScriptList, before);
}

}  // namespace
}  // namespace tiloma
