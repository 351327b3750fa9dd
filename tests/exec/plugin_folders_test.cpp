#include "exec/plugin_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless_app.h"

namespace tiloma {
namespace {

namespace fs = std::filesystem;

fs::perms Mode(const std::string& path) {
  return fs::status(path).permissions() & fs::perms::all;
}

TEST(PluginFoldersTest, EachPluginGetsItsOwnPrivateCacheAndDataFolderByItsFileName) {
  testing::TempDir dir;
  const std::string cache = dir / "cache", data = dir / "data";
  const PluginFolders made = MakePluginFolders("/somewhere/else/disk.5m.sh", cache, data);
  EXPECT_EQ(made.Cache, cache + "/Tiloma/plugins/disk.5m.sh");
  EXPECT_EQ(made.Data, data + "/Tiloma/plugins/disk.5m.sh");
  // Made for the user alone, and so is every folder above it that was missing.
  for (const std::string& path :
       {made.Cache, cache + "/Tiloma/plugins", cache + "/Tiloma", cache, made.Data, data})
    EXPECT_EQ(Mode(path), fs::perms::owner_all) << path;

  // What the plugin keeps there stays; an existing folder keeps its mode.
  std::ofstream(made.Data + "/state") << "42";
  fs::permissions(made.Data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const PluginFolders again = MakePluginFolders("/somewhere/else/disk.5m.sh", cache, data);
  EXPECT_EQ(again.Data, made.Data);
  EXPECT_TRUE(fs::exists(made.Data + "/state"));
  EXPECT_EQ(Mode(made.Data), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  // Another plugin, another folder; a trailing slash on a home changes nothing.
  EXPECT_EQ(MakePluginFolders("/p/cpu.1s.py", cache + "/", data).Cache,
            cache + "/Tiloma/plugins/cpu.1s.py");
}

TEST(PluginFoldersTest, AFolderThatCannotBeMadeIsLeftOutNotMadeUp) {
  testing::TempDir dir;
  const std::string file = dir / "a-file";
  std::ofstream(file) << "";
  struct Case {
    const char* what;
    std::string home;
  };
  const Case cases[] = {
      {"no home", ""},
      {"a relative home", "relative/cache"},
      {"a file in the way", file},
      {"a file below the home in the way", dir.Path()},
  };
  std::ofstream(dir / "Tiloma") << "";  // makes dir.Path() unusable as a home
  for (const Case& c : cases) {
    const PluginFolders made = MakePluginFolders("/p/x.sh", c.home, c.home);
    EXPECT_EQ(made.Cache, "") << c.what;
    EXPECT_EQ(made.Data, "") << c.what;
  }
  EXPECT_FALSE(fs::exists("relative"));
}

}  // namespace
}  // namespace tiloma
