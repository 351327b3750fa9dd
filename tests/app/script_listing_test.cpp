/*
 * Compares the whole text ListScripts builds from a settings folder: one line per script, with a
 * number counted from 1, a tab and the name. Each test works in its own temporary folder and then
 * checks that listing changed nothing on disk.
 */
#include "app/script_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

using testing::FoldersIn;
using testing::SettingsPathIn;
using testing::TempDir;

TEST(ScriptListing, ListsTheFilesScriptsInMenuOrderWithBlankNamesNamedAndTabsKeptOutOfLines) {
  TempDir dir;
  UserFolders folders = FoldersIn(dir);
  // The sections stand out of order, so the expected order must come from their numbers. The tab
  // inside a name becomes a space because a tab separates the number from the name.
  testing::WriteFile(SettingsPathIn(dir),
                     "ScriptCount = 3\n[Script_1]\nName = Second\tTabbed\nCommand = true\n"
                     "[Script_0]\nName = First\nCommand = true\n"
                     "[Script_2]\nName =\nCommand = true\n");
  const std::string before = testing::ReadFile(SettingsPathIn(dir));
  EXPECT_EQ(ListScripts(folders, LoadStringTable("en")),
            "1\tFirst\n2\tSecond Tabbed\n3\tUntitled Script\n");
  EXPECT_EQ(testing::ReadFile(SettingsPathIn(dir)), before);  // only read
}

TEST(ScriptListing, WithoutASettingsFileListsTheBuiltInScriptsInTheLanguageAndWritesNothing) {
  TempDir dir;
  UserFolders folders = FoldersIn(dir);
  EXPECT_EQ(ListScripts(folders, LoadStringTable("de")),
            "1\tCPU-Last\n2\tAkkuladestand\n3\tLokale WLAN-IP\n");
  EXPECT_FALSE(std::filesystem::exists(folders.Config + "/Tiloma"));
}

}  // namespace
}  // namespace tiloma
