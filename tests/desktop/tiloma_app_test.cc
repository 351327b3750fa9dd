// The real tiloma binary on the desktop: what a panel reads over D-Bus and what a person gets.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop/desktop_test_environment.h"

namespace tiloma::testing {
namespace {

constexpr int kWaitMs = 20000;

class TilomaAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopSessionAvailable())
      GTEST_SKIP() << "run through scripts/desktop-tests.sh";
    // This process reads the clipboard as another program would.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    char folder[] = "/tmp/tiloma-app-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    root_ = folder;
    for (const char* sub : {"home", "config", "data", "cache"})
      std::filesystem::create_directories(root_ / sub);
  }
  void TearDown() override {
    if (child_) {
      if (!g_subprocess_get_if_exited(child_) && !exited_) {
        g_subprocess_force_exit(child_);
        g_subprocess_wait(child_, nullptr, nullptr);
      }
      g_object_unref(child_);
    }
    if (!root_.empty())
      std::filesystem::remove_all(root_);
  }

  void Start() {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "HOME", (root_ / "home").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", (root_ / "cache").c_str(), TRUE);
    GError* error = nullptr;
    child_ = g_subprocess_launcher_spawn(launcher, &error, TILOMA_BINARY, nullptr);
    g_object_unref(launcher);
    ASSERT_TRUE(child_) << (error ? error->message : "spawn failed");
  }
  // Waits for the child; its exit status, or -1 when it is still running after the time.
  int WaitForExit(int timeout_ms = kWaitMs) {
    bool done = false;
    g_subprocess_wait_async(
        child_, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
    if (!PumpUntil([&] { return done; }, timeout_ms))
      return -1;
    exited_ = true;
    return g_subprocess_get_if_exited(child_) ? g_subprocess_get_exit_status(child_) : -2;
  }
  std::string Item() {
    PumpUntil([&] { return !watcher_->Items().empty(); }, kWaitMs);
    auto items = watcher_->Items();
    return items.empty() ? std::string() : items.front();
  }
  std::string Property(const std::string& name) {
    return probe_.ItemProperty(Item(), name).value_or("<none>");
  }
  std::optional<MenuNode> MenuWith(const std::string& label) {
    std::optional<MenuNode> root;
    PumpUntil(
        [&] {
          root = probe_.MenuLayout(Item());
          return root && root->Find(label);
        },
        kWaitMs);
    return root && root->Find(label) ? root : std::nullopt;
  }
  bool Choose(const std::string& label) {
    auto root = MenuWith(label);
    return root && probe_.Click(Item(), root->Find(label)->Id);
  }

  std::filesystem::path root_;
  GSubprocess* child_ = nullptr;
  bool exited_ = false;
  std::unique_ptr<StatusNotifierWatcher> watcher_ = std::make_unique<StatusNotifierWatcher>();
  DbusProbe probe_;
};

TEST_F(TilomaAppTest, PanelSeesStartingThenTitlesAndTheWholeMenuAndQuitEndsWithZero) {
  Start();
  std::string item = Item();
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(Property("Id"), "com.vek.Tiloma");
  std::string first;
  ASSERT_TRUE(PumpUntil([&] {
    first = Property("XAyatanaLabel");
    return first != "Starting..." && first != "" && first != "<none>";
  })) << first;
  EXPECT_NE(Property("IconName"), "<none>");

  auto root = MenuWith("Quit");
  ASSERT_TRUE(root);
  std::vector<std::string> labels;
  for (const MenuNode& node : root->Children)
    labels.push_back(node.IsSeparator() ? "-" : node.Prop("label"));
  ASSERT_GE(labels.size(), 20u);
  EXPECT_EQ(labels[1], "-");
  EXPECT_EQ(labels.back(), "Quit");
  EXPECT_EQ(root->Children[0].Prop("enabled"), "false");
  EXPECT_EQ(root->Children[2].Prop("toggle-state"), "1");  // the active script
  for (const char* label :
       {"Run Next Script", "Copy Last Script Output", "Pause Auto-Refresh", "Refresh Script Now",
        "Script Settings...", "Start at Login", "More...", "About...", "Check for updates..."}) {
    EXPECT_TRUE(root->Find(label)) << label;
  }
  EXPECT_TRUE(PumpUntil([&] {
    auto menu = probe_.MenuLayout(item);
    return menu && menu->Children[0].Prop("label").rfind("Updated: ", 0) == 0 &&
           menu->Children[0].Prop("label") != "Updated: --:--:--";
  }));

  ASSERT_TRUE(Choose("Copy Last Script Output"));
  EXPECT_TRUE(PumpUntil([&] {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    bool match = text && !std::string(text).empty();
    g_free(text);
    return match;
  }));

  ASSERT_TRUE(Choose("Pause Auto-Refresh"));
  EXPECT_TRUE(MenuWith("Resume Auto-Refresh"));

  std::string second_name = root->Children[3].Prop("label");
  ASSERT_TRUE(Choose("Run Next Script"));
  EXPECT_TRUE(PumpUntil([&] {
    auto menu = probe_.MenuLayout(item);
    return menu && menu->Find(second_name) && menu->Find(second_name)->Prop("toggle-state") == "1";
  })) << second_name;

  ASSERT_TRUE(Choose("Quit"));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(PumpUntil([&] { return watcher_->Items().empty(); }));
}

TEST_F(TilomaAppTest, WithoutAWatcherItStillRunsAndQuitsCleanlyOnSigterm) {
  watcher_.reset();
  Start();
  // The fallback tray icon shows; the item stays exported for a watcher that comes later.
  const auto pid = static_cast<uint32_t>(std::atoi(g_subprocess_get_identifier(child_)));
  std::optional<std::string> item;
  ASSERT_TRUE(PumpUntil([&] { return (item = probe_.ItemOfProcess(pid)).has_value(); }, kWaitMs));
  EXPECT_TRUE(PumpUntil([&] {
    auto label = probe_.ItemProperty(*item, "XAyatanaLabel");
    return label && *label != "Starting..." && !label->empty();
  }));
  g_subprocess_send_signal(child_, SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
}  // namespace tiloma::testing
