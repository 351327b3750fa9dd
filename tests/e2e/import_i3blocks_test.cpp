/*
 * Runs the built program on small i3blocks configs and checks its exit status, its messages and
 * the settings file it leaves. The first test imports into settings that already hold a script,
 * then has --once run the new script, so the import is proven by its result as well as its text.
 * The second feeds it paths that cannot be imported and compares the settings before and after.
 */
#include <gtest/gtest.h>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::InstanceSession;
using testing::RunTiloma;

TEST(ImportI3blocks, BlocksBecomeBlockletScriptsAndTheStatusLineShowsThem) {
  InstanceSession session;
  session.WriteScripts({{"mine", "M:", "echo mine"}});
  const std::string config = session.dir / "i3blocks.conf";
  testing::WriteFile(config,
                     "interval=5\ncolor=#00FF00\n\n[load]\ncommand=echo 0.11; echo 0.11\n"
                     "label=L:\n\n[static]\nfull_text=hi\n");
  testing::Finished imported = RunTiloma(session, {"--import-i3blocks", config});
  EXPECT_EQ(imported.Status, 0) << imported.Errors;
  EXPECT_EQ(imported.Output, "imported 1 block from " + config + " (2 lines skipped)\n");
  EXPECT_NE(imported.Errors.find("[load] (line 4): color= is not carried over"), std::string::npos)
      << imported.Errors;
  EXPECT_NE(imported.Errors.find("[static] (line 8): skipped, it has no command"),
            std::string::npos)
      << imported.Errors;
  const std::string settings = testing::ReadFile(testing::SettingsPathIn(session.dir));
  EXPECT_NE(settings.find("Name = mine"), std::string::npos);  // what was there stays
  EXPECT_NE(settings.find("Name = load"), std::string::npos) << settings;
  EXPECT_NE(settings.find("BlockletOutput = 1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("PanelItem = 1"), std::string::npos) << settings;

  // The imported block, as the status line shows it: the figure once.
  testing::Finished once = RunTiloma(session, {"--once", "--script", "load"});
  // The command prints 0.11 twice, on two lines; the title is the label followed by the first of
  // them.
  EXPECT_EQ(once.Output, "L:0.11\n");
}

TEST(ImportI3blocks, AnUnreadableFileExitsTwoAndWritesNothing) {
  InstanceSession session;
  session.WriteScripts({{"mine", "M:", "echo mine"}});
  const std::string before = testing::ReadFile(testing::SettingsPathIn(session.dir));
  const std::string latin1 = session.dir / "latin1.conf";
  testing::WriteFile(latin1, "[caf\xE9]\ncommand=echo x\n");
  // Three kinds of failure: no such file, a lone 0xE9 byte that is not valid UTF-8, and a
  // directory in place of a file.
  for (const std::string& path : {session.dir / "missing.conf", latin1, session.dir.Path()}) {
    testing::Finished imported = RunTiloma(session, {"--import-i3blocks", path});
    EXPECT_EQ(imported.Status, 2) << path;
    EXPECT_EQ(imported.Output, "") << path;
    EXPECT_FALSE(imported.Errors.empty()) << path;
  }
  EXPECT_EQ(testing::ReadFile(testing::SettingsPathIn(session.dir)), before);
}

}  // namespace
}  // namespace tiloma
