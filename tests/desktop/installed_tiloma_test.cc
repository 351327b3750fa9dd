// An installed tiloma (cmake --install into any prefix, or the Debian package) starts the
// desktop from its own tree: the module from <prefix>/<libdir>/tiloma/, the icons from
// <prefix>/share/icons. scripts/install-test.sh and scripts/package-test.sh run it with
// TILOMA_INSTALLED_BINARY set; elsewhere it skips.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop/desktop_test_environment.h"
#include "desktop/tiloma_process.h"

namespace tiloma::testing {
namespace {

constexpr int kWaitMs = 20000;

class InstalledTilomaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopSessionAvailable())
      GTEST_SKIP() << "run through scripts/desktop-tests.sh";
    const char* binary = std::getenv("TILOMA_INSTALLED_BINARY");
    if (!binary || !binary[0])
      GTEST_SKIP() << "set TILOMA_INSTALLED_BINARY to an installed tiloma";
    binary_ = binary;
    // The prefix is the folder above bin/.
    prefix_ = std::filesystem::path(binary_).parent_path().parent_path();
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directories(root_ / "config/Tiloma");
  }

  void Start() {
    GSubprocessLauncher* launcher = tiloma_.NewLauncher();
    // Only the system's themes: the program's own icons must come from its install.
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_DIRS", "/usr/share", TRUE);
    std::string error;
    ASSERT_TRUE(tiloma_.Spawn(launcher, {binary_.c_str()}, &error)) << error;
  }
  int WaitForExit() { return tiloma_.WaitForExit(kWaitMs); }
  std::string Item() {
    PumpUntil([&] { return !watcher_.Items().empty(); }, kWaitMs);
    auto items = watcher_.Items();
    return items.empty() ? std::string() : items.front();
  }
  std::string Property(const std::string& name) {
    return probe_.ItemProperty(Item(), name).value_or("<none>");
  }

  std::string binary_;
  std::filesystem::path prefix_;
  TilomaProcess tiloma_{"installed"};
  const std::filesystem::path& root_ = tiloma_.Root();
  StatusNotifierWatcher watcher_;
  DbusProbe probe_;
};

TEST_F(InstalledTilomaTest, ItemRegistersWithItsTitleAndTheIconsOfItsOwnPrefix) {
  // A symbol that only the install's icon folder has: the app's own icon.
  std::ofstream(root_ / "config/Tiloma/settings.scrp", std::ios::binary)
      << "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
      << "ScriptCount = 1\n[Script_0]\nName = Installed\nDescription = \n"
      << "Command = echo from the install\nWorkDir = \nExtraPath = \n"
      << "SymbolName = com.vek.Tiloma\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \n"
      << "EmptyText = --\nMaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\n";
  Start();
  ASSERT_FALSE(Item().empty()) << "no item registered: the desktop module was not loaded";
  EXPECT_EQ(Property("Id"), "com.vek.Tiloma");
  EXPECT_TRUE(PumpUntil([&] { return Property("XAyatanaLabel") == "from the install"; }, kWaitMs))
      << Property("XAyatanaLabel");

  const std::filesystem::path icons = std::filesystem::canonical(prefix_ / "share" / "icons");
  EXPECT_EQ(Property("IconThemePath"), icons.string());
  EXPECT_TRUE(std::filesystem::exists(icons / "hicolor/scalable/status/tiloma-transparent.svg"));
  EXPECT_TRUE(PumpUntil([&] { return Property("IconName") == "com.vek.Tiloma"; }, kWaitMs))
      << Property("IconName");

  g_subprocess_send_signal(tiloma_.Child(), SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
}  // namespace tiloma::testing
