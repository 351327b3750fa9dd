// The real tiloma binary on the desktop: what a panel reads over D-Bus and what a person gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "desktop/desktop_test_environment.h"
#include "desktop/tiloma_process.h"

namespace tiloma::testing {
namespace {

constexpr int kWaitMs = 20000;
// A 16x16 red disc with alpha, as plugins embed their icons.
constexpr const char* kSmallPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/"
    "9hAAAAO0lEQVR4nGO4o6HBQAnGJfEfBybKAFyasRpCqmYMQ8jRjGIIuZrhhowaQ"
    "EUDKI5GqiQkqiRlqmQmkjAAnk3HdB+XkmsAAAAASUVORK5CYII=";

std::string ScriptSection(int index, const std::string& name, const std::string& command,
                          int interval_sec = 3600);

// True when no process holds the instance lock at `path` (or there is none).
bool LockIsFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return true;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

class TilomaAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopSessionAvailable())
      GTEST_SKIP() << "run through scripts/desktop-tests.sh";
    // This process reads the clipboard as another program would.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_FALSE(root_.empty());
  }

  // Starts the program; its standard error goes to a file (StandardError reads it).
  // `environment`: more variables, "NAME=value" each.
  void Start(const char* current_desktop = nullptr,
             const std::vector<std::string>& environment = {}) {
    GSubprocessLauncher* launcher = tiloma_.NewLauncher();
    for (const std::string& variable : environment) {
      const size_t equals = variable.find('=');
      g_subprocess_launcher_setenv(launcher, variable.substr(0, equals).c_str(),
                                   variable.substr(equals + 1).c_str(), TRUE);
    }
    std::filesystem::remove(root_ / "stderr");
    g_subprocess_launcher_set_stderr_file_path(launcher, (root_ / "stderr").c_str());
    if (!display_.empty())
      g_subprocess_launcher_setenv(launcher, "DISPLAY", display_.c_str(), TRUE);
    if (current_desktop)
      g_subprocess_launcher_setenv(launcher, "XDG_CURRENT_DESKTOP", current_desktop, TRUE);
    else
      g_subprocess_launcher_unsetenv(launcher, "XDG_CURRENT_DESKTOP");
    std::string error;
    ASSERT_TRUE(tiloma_.Spawn(launcher, {TILOMA_BINARY}, &error)) << error;
  }
  // Waits for the child; its exit status, or -1 when it is still running after the time.
  int WaitForExit(int timeout_ms = kWaitMs) { return tiloma_.WaitForExit(timeout_ms); }
  // Puts a settings file in place before the start, as a person who used it before has one.
  void WriteSettings(const std::string& scripts, int count) {
    std::filesystem::create_directories(root_ / "config" / "Tiloma");
    std::ofstream out(root_ / "config" / "Tiloma" / "settings.scrp", std::ios::binary);
    out << "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
        << "ScriptCount = " << count << "\n"
        << scripts;
  }
  std::string StandardError() {
    std::ifstream in(root_ / "stderr", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  std::string SettingsText() {
    std::ifstream in(root_ / "config" / "Tiloma" / "settings.scrp", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Label() { return probe_.ItemProperty(Item(), "XAyatanaLabel").value_or(""); }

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
    if (!root) {
      ADD_FAILURE() << "no item \"" << label << "\" in the menu: " << probe_.LastError();
      return false;
    }
    bool clicked = probe_.Click(Item(), root->Find(label)->Id);
    if (!clicked)
      ADD_FAILURE() << "clicking \"" << label << "\" failed: " << probe_.LastError();
    return clicked;
  }

  // Clicks "Quit" (by the id given, else by its label). The program flushes the bus before it
  // ends, but the bus may still see it leave before the answer to the click: that counts as
  // the click taken, and the caller checks the exit status.
  bool ChooseQuit(int32_t id = 0) {
    if (id == 0) {
      auto root = MenuWith("Quit");
      if (!root) {
        ADD_FAILURE() << "no item \"Quit\" in the menu: " << probe_.LastError();
        return false;
      }
      id = root->Find("Quit")->Id;
    }
    if (probe_.Click(Item(), id))
      return true;
    const bool left = probe_.LastError().find("NoReply") != std::string::npos;
    if (!left)
      ADD_FAILURE() << "clicking \"Quit\" failed: " << probe_.LastError();
    return left;
  }

  std::string display_;  // the display the program starts on; empty: the tests' own
  TilomaProcess tiloma_{"app"};
  const std::filesystem::path& root_ = tiloma_.Root();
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

  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(PumpUntil([&] { return watcher_->Items().empty(); }));
}

TEST_F(TilomaAppTest, IdsReadBeforeASwitchStillWorkAfterItSoQuitWithTheOldIdQuits) {
  WriteSettings(ScriptSection(0, "First", "echo one") + ScriptSection(1, "Second", "echo two"), 2);
  Start();
  auto before = MenuWith("Quit");
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->Find("First"));
  const int32_t quit = before->Find("Quit")->Id;
  const int32_t first = before->Find("First")->Id;
  const int32_t next = before->Find("Run Next Script")->Id;
  ASSERT_TRUE(probe_.Click(Item(), next));
  ASSERT_TRUE(PumpUntil([&] {
    auto menu = probe_.MenuLayout(Item());
    return menu && menu->Find("Second") && menu->Find("Second")->Prop("toggle-state") == "1";
  }));
  auto after = probe_.MenuLayout(Item());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Find("First")->Id, first);
  EXPECT_EQ(after->Find("First")->Prop("toggle-state"), "0");
  EXPECT_NE(after->Find("First")->Prop("icon-data"), "");
  EXPECT_NE(after->Find("Second")->Prop("icon-data"), "");
  EXPECT_EQ(after->Find("Start at Login")->Prop("toggle-type"), "checkmark");
  ASSERT_TRUE(ChooseQuit(quit));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(TilomaAppTest, WithoutAWatcherItStillRunsAndQuitsCleanlyOnSigterm) {
  watcher_.reset();
  Start();
  // The fallback tray icon shows; the item stays exported for a watcher that comes later.
  const auto pid = static_cast<uint32_t>(tiloma_.Pid());
  std::optional<std::string> item;
  ASSERT_TRUE(PumpUntil([&] { return (item = probe_.ItemOfProcess(pid)).has_value(); }, kWaitMs));
  EXPECT_TRUE(PumpUntil([&] {
    auto label = probe_.ItemProperty(*item, "XAyatanaLabel");
    return label && *label != "Starting..." && !label->empty();
  }));
  g_subprocess_send_signal(tiloma_.Child(), SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(TilomaAppTest, WithoutAHostItSaysOnceWhatToInstallAndRegistersWhenAHostStartsLater) {
  struct Case {
    const char* Desktop;
    const char* Advice;
  };
  const Case cases[] = {
      {"ubuntu:GNOME", "gnome-shell-extension-appindicator"},
      {"XFCE", "xfce4-statusnotifier-plugin"},
      {"sway", "\"tray\" module"},
  };
  for (const Case& c : cases) {
    watcher_.reset();
    Start(c.Desktop);
    ASSERT_TRUE(
        PumpUntil([&] { return StandardError().find(c.Advice) != std::string::npos; }, kWaitMs))
        << c.Desktop << ": " << StandardError();
    // A panel that starts now gets the item, with its title and menu.
    watcher_ = std::make_unique<StatusNotifierWatcher>();
    ASSERT_TRUE(PumpUntil([&] { return !watcher_->Items().empty(); }, kWaitMs)) << c.Desktop;
    EXPECT_TRUE(PumpUntil([&] {
      std::string label = Label();
      return !label.empty() && label != "Starting...";
    })) << c.Desktop;
    ASSERT_TRUE(ChooseQuit()) << c.Desktop;
    EXPECT_EQ(WaitForExit(), 0) << c.Desktop;
    EXPECT_EQ(Count(StandardError(), "no tray host"), 1u) << c.Desktop << ": " << StandardError();
  }
}

TEST_F(TilomaAppTest, WithAHostFromTheStartItRegistersAndPrintsNoNotice) {
  // Runs a second apart, each counting one up: the sixth title comes well after the time the
  // program gives a host to appear, by the program's own clock.
  const std::string counter = (root_ / "counter").string();
  WriteSettings(
      ScriptSection(0, "Counter",
                    "n=$(cat '" + counter + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                        counter + "'; echo run $n",
                    1),
      1);
  Start("GNOME");
  ASSERT_FALSE(Item().empty());
  ASSERT_TRUE(PumpUntil([&] { return Label() == "run 6"; }, kWaitMs * 2)) << Label();
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(StandardError().find("no tray host"), std::string::npos) << StandardError();
}

// One script section of a settings file.
std::string ScriptSection(int index, const std::string& name, const std::string& command,
                          int interval_sec) {
  return "[Script_" + std::to_string(index) + "]\nName = " + name +
         "\nDescription = \nCommand = " + command +
         "\nWorkDir = \nExtraPath = \nSymbolName = cpu\nIntervalSec = " +
         std::to_string(interval_sec) +
         "\nTimeoutSec = 5\n"
         "Prefix = \nEmptyText = --\nMaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\n";
}

// Runs an X tool (xdotool, xwininfo, import, convert) and gives its standard output.
std::optional<std::string> Tool(const std::vector<std::string>& args) {
  std::vector<gchar*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                              &out, nullptr, &status, nullptr);
  std::optional<std::string> result;
  if (ran && g_spawn_check_wait_status(status, nullptr))
    result = std::string(out ? out : "");
  g_free(out);
  return result;
}

TEST_F(TilomaAppTest, AddPluginWithNoTrayRunningReturnsAndStartsTheTrayDetachedShowingIt) {
  const std::string plugin = (root_ / "added.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\necho 'Added title'\necho ---\necho 'Details'\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  GSubprocessLauncher* launcher = tiloma_.NewLauncher();
  g_subprocess_launcher_set_stdout_file_path(launcher, (root_ / "stdout").c_str());
  g_subprocess_launcher_set_stderr_file_path(launcher, (root_ / "stderr").c_str());
  std::string error;
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(tiloma_.Spawn(launcher, {TILOMA_BINARY, "--add-plugin", plugin.c_str()}, &error))
      << error;
  // It must return, not become the tray; how fast is reported, not asserted.
  ASSERT_EQ(WaitForExit(), 0) << StandardError();
  auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
  RecordProperty("add_plugin_return_ms", std::to_string(took.count()));
  std::printf("--add-plugin returned after %.1f ms\n", took.count());
  std::ifstream said(root_ / "stdout");
  std::string line;
  std::getline(said, line);
  const std::string log = (root_ / "home/.local/state/tiloma/tiloma.log").string();
  EXPECT_EQ(line,
            "tiloma: added " + plugin + "; started the tray (its messages go to " + log + ")");
  EXPECT_EQ(StandardError(), "");
  // The tray it started detached (no child of ours) registers and shows the plugin.
  EXPECT_TRUE(PumpUntil([&] { return Label() == "Added title"; }, kWaitMs)) << Label();
  EXPECT_TRUE(std::filesystem::exists(log));
  GSubprocessLauncher* quit = tiloma_.NewLauncher();
  ASSERT_TRUE(tiloma_.Spawn(quit, {TILOMA_BINARY, "--quit"}, &error)) << error;
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(PumpUntil([&] { return watcher_->Items().empty(); }, kWaitMs));
  // The detached tray is no child of ours: its lock, freed at its exit, says it has ended.
  const std::string lock = (root_ / "runtime/tiloma/tray.lock").string();
  EXPECT_TRUE(PumpUntil([&] { return LockIsFree(lock); }, kWaitMs)) << lock;
}

TEST_F(TilomaAppTest, RefreshScriptNowShowsTheNextTitle) {
  // Each run counts one up, so every refresh has a title of its own.
  const std::string counter = (root_ / "counter").string();
  WriteSettings(
      ScriptSection(0, "Counter",
                    "n=$(cat '" + counter + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                        counter + "'; echo run $n"),
      1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "run 1"; }, kWaitMs)) << Label();
  ASSERT_TRUE(Choose("Refresh Script Now"));
  EXPECT_TRUE(PumpUntil([&] { return Label() == "run 2"; }, kWaitMs)) << Label();
  ASSERT_TRUE(Choose("Refresh Script Now"));
  EXPECT_TRUE(PumpUntil([&] { return Label() == "run 3"; }, kWaitMs)) << Label();
}

TEST_F(TilomaAppTest, ABarModuleBesideTheTrayShowsTheTraysRunsOfTheScriptWhichRunsOnce) {
  // Each run notes who ran it and prints its number, so a second runner shows as a gap.
  const std::string runs = (root_ / "runs").string();
  WriteSettings(
      ScriptSection(0, "Counter",
                    "echo $PPID >> '" + runs + "'; echo run $(wc -l < '" + runs + "')", 1),
      1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "run 1"; }, kWaitMs)) << Label();

  // The module as a bar starts it, its titles going to a file.
  const std::string titles = (root_ / "module-titles").string();
  GSubprocessLauncher* launcher = tiloma_.NewLauncher();
  if (!display_.empty())
    g_subprocess_launcher_setenv(launcher, "DISPLAY", display_.c_str(), TRUE);
  g_subprocess_launcher_set_stdout_file_path(launcher, titles.c_str());
  const char* argv[] = {TILOMA_BINARY, "--terminal", "--stdin-commands", "off", nullptr};
  GError* error = nullptr;
  std::unique_ptr<GSubprocess, void (*)(GSubprocess*)> module(
      g_subprocess_launcher_spawnv(launcher, argv, &error), [](GSubprocess* child) {
        g_subprocess_send_signal(child, SIGTERM);
        g_subprocess_wait(child, nullptr, nullptr);
        g_object_unref(child);
      });
  g_object_unref(launcher);
  ASSERT_TRUE(module) << (error ? error->message : "spawn failed");
  auto module_titles = [&] {
    std::ifstream in(titles);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line != "Starting...")
        lines.push_back(line);
    }
    return lines;
  };

  // Three more of the tray's runs, each shown in the panel and in the module.
  ASSERT_TRUE(PumpUntil([&] { return Label() == "run 4"; }, kWaitMs)) << Label();
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<std::string> lines = module_titles();
        return !lines.empty() && lines.back() == Label();
      },
      kWaitMs))
      << Label();
  // The module took the tray's title at once and every run after it: no gap, no run of its own.
  const std::vector<std::string> lines = module_titles();
  ASSERT_FALSE(lines.empty());
  const int first = std::stoi(lines.front().substr(4));
  EXPECT_LE(first, 2);  // the tray's run 1, or run 2 when that was already on its way
  for (size_t k = 0; k < lines.size(); ++k)
    EXPECT_EQ(lines[k], "run " + std::to_string(first + static_cast<int>(k)));
  std::ifstream in(runs);
  const std::string tray_pid = std::to_string(tiloma_.Pid());
  for (std::string pid; std::getline(in, pid);)
    EXPECT_EQ(pid, tray_pid);
}

TEST_F(TilomaAppTest, AStreamingScriptsLinesReachThePanelAndRefreshIsALineOnItsInput) {
  WriteSettings(ScriptSection(0, "Stream", "echo ready; while read b; do echo got$b; done") +
                    "Streaming = 1\n",
                1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "ready"; }, kWaitMs)) << Label();
  ASSERT_TRUE(Choose("Refresh Script Now"));
  EXPECT_TRUE(PumpUntil([&] { return Label() == "got1"; }, kWaitMs)) << Label();
}

TEST_F(TilomaAppTest, PluginScriptExportsItsOwnMenuAndItsClicksRunDirectly) {
  const std::string marker = (root_ / "clicked").string();
  const std::string plugin = (root_ / "panel.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\n"
        << "echo 'Plugin title'\n"
        << "echo ---\n"
        << "echo 'Status: fine | disabled=true'\n"
        << "echo 'Details'\n"
        << "echo '--Mark it | bash=/usr/bin/touch param1=" << marker << " terminal=false'\n"
        << "echo '--On | checked=true'\n"
        << "echo 'Icon | image=" << kSmallPngBase64 << "'\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  WriteSettings(ScriptSection(0, "Plugin", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Plugin title"; }, kWaitMs)) << Label();
  auto root = MenuWith("Mark it");
  ASSERT_TRUE(root);
  // Below the header line and its separator, before the script list.
  ASSERT_GE(root->Children.size(), 7u);
  EXPECT_EQ(root->Children[2].Prop("label"), "Status: fine");
  EXPECT_EQ(root->Children[2].Prop("enabled"), "false");
  EXPECT_EQ(root->Children[3].Prop("label"), "Details");
  EXPECT_EQ(root->Children[3].Prop("children-display"), "submenu");
  ASSERT_EQ(root->Children[3].Children.size(), 2u);
  EXPECT_EQ(root->Children[3].Children[1].Prop("toggle-state"), "1");
  EXPECT_EQ(root->Children[4].Prop("label"), "Icon");
  EXPECT_FALSE(root->Children[4].Prop("icon-data").empty());
  EXPECT_TRUE(root->Children[5].IsSeparator());
  // The plugin's "---" and ours look alike: a disabled heading says where ours begin.
  EXPECT_EQ(root->Children[6].Prop("label"), "Tiloma");
  EXPECT_EQ(root->Children[6].Prop("enabled"), "false");
  EXPECT_EQ(root->Children[7].Prop("label"), "Plugin");

  ASSERT_TRUE(Choose("Mark it"));
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(marker); }, kWaitMs));
}

TEST_F(TilomaAppTest, PluginFormatAsRealPluginsWriteItReachesThePanelMenu) {
  const std::string marker = (root_ / "shell ran").string();
  const std::string plugin = (root_ / "format.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\n"
        << "echo 'First|href=http://example.org/'\n"
        << "echo 'Second | dropdown=false'\n"
        << "echo 'Third:rocket:'\n"
        << "echo ---\n"
        << "echo 'name     12|color=red'\n"
        << "echo 'Held | alternate=true'\n"
        << "printf '\\033[31mRed\\033[0m text\\n'\n"
        << "echo \"Run it | bash='touch \\\"" << marker << "\\\"' terminal=false\"\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  WriteSettings(ScriptSection(0, "Plugin", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "First"; }, kWaitMs)) << Label();
  auto root = MenuWith("Run it");
  ASSERT_TRUE(root);
  // The title lines are listed (but the one marked dropdown=false), blanks kept, the
  // alternate item left out, colours gone from the exported label.
  EXPECT_TRUE(root->Find("First"));
  EXPECT_FALSE(root->Find("Second"));
  EXPECT_TRUE(root->Find("Third\U0001F680"));
  EXPECT_TRUE(root->Find("name     12"));
  EXPECT_FALSE(root->Find("Held"));
  EXPECT_TRUE(root->Find("Red text"));
  ASSERT_TRUE(Choose("Run it"));
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(marker); }, kWaitMs));
}

// A counter script: each run prints "<name> <n>", n one more than the last run's of any script
// sharing the counter file.
std::string CountingCommand(const std::string& counter, const std::string& name) {
  return "n=$(cat '" + counter + "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + counter +
         "'; echo " + name + " $n";
}

TEST_F(TilomaAppTest, TheWheelSwitchesScriptsBothWaysAndAMiddleClickRefreshes) {
  const std::string counter = (root_ / "counter").string();
  WriteSettings(ScriptSection(0, "First", CountingCommand(counter, "first")) +
                    ScriptSection(1, "Second", "echo second") +
                    ScriptSection(2, "Third", "echo third"),
                3);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "first 1"; }, kWaitMs)) << Label();
  auto active = [&](const std::string& name) {
    return PumpUntil([&] {
      auto menu = probe_.MenuLayout(Item());
      return menu && menu->Find(name) && menu->Find(name)->Prop("toggle-state") == "1";
    });
  };
  // Down (a positive delta) goes on through the list; up goes back and wraps to the last.
  struct Case {
    int32_t Delta;
    const char* Orientation;
    const char* Active;
  };
  const Case cases[] = {
      {1, "vertical", "Second"}, {120, "vertical", "Third"},   {1, "vertical", "First"},
      {-1, "vertical", "Third"}, {-120, "vertical", "Second"}, {-1, "horizontal", "First"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(probe_.CallItem(Item(), "Scroll", g_variant_new("(is)", c.Delta, c.Orientation)))
        << probe_.LastError();
    EXPECT_TRUE(active(c.Active)) << c.Delta << " " << c.Orientation << " -> " << c.Active;
  }
  // Each switch to the first script ran it (twice above); a middle click runs it again.
  ASSERT_TRUE(PumpUntil([&] { return Label() == "first 3"; }, kWaitMs)) << Label();
  ASSERT_TRUE(probe_.CallItem(Item(), "SecondaryActivate", g_variant_new("(ii)", 10, 10)))
      << probe_.LastError();
  EXPECT_TRUE(PumpUntil([&] { return Label() == "first 4"; }, kWaitMs)) << Label();
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(TilomaAppTest, AFailedRunAsksForAttentionOnlyWhenTheUserTurnedThatOn) {
  struct Case {
    bool Wanted;
    const char* Command;
    const char* Status;
  };
  const Case cases[] = {
      {false, "echo broken; exit 3", "Active"},
      {true, "echo broken; exit 3", "NeedsAttention"},
      {true, "echo fine", "Active"},
  };
  for (const Case& c : cases) {
    WriteSettings(ScriptSection(0, "Check", c.Command), 1);
    {
      std::ofstream defaults(root_ / "config" / "Tiloma" / "defaults", std::ios::binary);
      defaults << "AttentionOnFailedRun=" << (c.Wanted ? 1 : 0) << "\n";
    }
    Start();
    const std::string title =
        std::string(c.Command).find("exit") != std::string::npos ? "[Err 3] broken" : "fine";
    ASSERT_TRUE(PumpUntil([&] { return Label() == title; }, kWaitMs)) << Label();
    EXPECT_TRUE(PumpUntil([&] { return Property("Status") == c.Status; }))
        << c.Command << " wanted " << c.Wanted << ": " << Property("Status");
    if (std::string(c.Status) == "NeedsAttention") {
      EXPECT_EQ(Property("AttentionIconName"), "dialog-warning-symbolic");
      EXPECT_EQ(Property("IconName"), "computer-symbolic");  // the item keeps its own icon
    }
    ASSERT_TRUE(ChooseQuit());
    EXPECT_EQ(WaitForExit(), 0);
  }
}

TEST_F(TilomaAppTest, PausedShowsInThePanelAsThePauseSymbolAndTheToolTipWhileTheTitleStays) {
  WriteSettings(ScriptSection(0, "Greeting", "echo hello"), 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "hello"; }, kWaitMs)) << Label();
  ASSERT_TRUE(PumpUntil([&] { return Property("IconName") == "computer-symbolic"; }))
      << Property("IconName");
  ASSERT_TRUE(Choose("Pause Auto-Refresh"));
  EXPECT_TRUE(PumpUntil([&] { return Property("IconName") == "media-playback-pause-symbolic"; }))
      << Property("IconName");
  EXPECT_TRUE(PumpUntil([&] { return Property("Title") == "Greeting\nAuto-refresh paused"; }))
      << Property("Title");
  EXPECT_EQ(Label(), "hello");
  ASSERT_TRUE(Choose("Resume Auto-Refresh"));
  EXPECT_TRUE(PumpUntil([&] { return Property("IconName") == "computer-symbolic"; }))
      << Property("IconName");
  EXPECT_TRUE(PumpUntil([&] { return Property("Title") == "Greeting"; })) << Property("Title");
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
}

// The mean brightness (0 to 255) of the opaque pixels of a PNG, or -1 when it has none.
int InkBrightness(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  long sum = 0;
  long count = 0;
  if (pixbuf && gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        if (p[3] > 128) {
          sum += (p[0] + p[1] + p[2]) / 3;
          ++count;
        }
      }
    }
  }
  g_object_unref(loader);
  return count == 0 ? -1 : static_cast<int>(sum / count);
}

TEST_F(TilomaAppTest, MenuSymbolsTakeTheMenuTextColourOfTheThemeAndGoToThePanelByName) {
  // Light windows with dark menus, as panels' themes often have: the program's appearance reads
  // light, the menu's text is light.
  const std::filesystem::path theme = root_ / "data" / "themes" / "NightMenus" / "gtk-3.0";
  std::filesystem::create_directories(theme);
  {
    std::ofstream css(theme / "gtk.css");
    css << "@import url(\"resource:///org/gtk/libgtk/theme/Adwaita/gtk-contained.css\");\n"
        << "menu, menu menuitem { color: #eeeeec; background-color: #2e3436; }\n";
  }
  struct Case {
    const char* Theme;
    bool Light;
  };
  for (const Case& c :
       {Case{"Adwaita:dark", true}, Case{"NightMenus", true}, Case{"Adwaita", false}}) {
    WriteSettings(ScriptSection(0, "Load", "echo 1"), 1);
    Start(nullptr, {std::string("GTK_THEME=") + c.Theme});
    auto root = MenuWith("Load");
    ASSERT_TRUE(root) << c.Theme;
    const MenuNode* load = root->Find("Load");
    auto data = load->Bytes.find("icon-data");
    ASSERT_NE(data, load->Bytes.end()) << c.Theme;
    const int ink = InkBrightness(data->second);
    ASSERT_GE(ink, 0) << c.Theme << ": no symbol in the icon data";
    if (c.Light)
      EXPECT_GT(ink, 180) << c.Theme;
    else
      EXPECT_LT(ink, 100) << c.Theme;
    // A panel that draws the menu in a theme of its own draws the symbol by its name.
    EXPECT_EQ(load->Prop("icon-name"), "computer-symbolic") << c.Theme;
    ASSERT_TRUE(ChooseQuit()) << c.Theme;
    EXPECT_EQ(WaitForExit(), 0) << c.Theme;
  }
}

TEST_F(TilomaAppTest, APluginsTitleImageAndToolTipReachThePanelAndABrokenImageKeepsTheSymbol) {
  const std::string title = (root_ / "title").string();
  const std::string plugin = (root_ / "face.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\ncat '" << title << "'\necho ---\necho 'Details'\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  auto prints = [&](const std::string& line) {
    std::ofstream out(title + ".part");
    out << line << "\n";
    out.close();
    std::filesystem::rename(title + ".part", title);
  };
  prints(std::string("Disk | image=") + kSmallPngBase64 + " tooltip='Disk: 80% used'");
  WriteSettings(ScriptSection(0, "Plugin", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Disk"; }, kWaitMs)) << Label();
  std::string file;
  ASSERT_TRUE(PumpUntil(
      [&] {
        file = Property("IconThemePath") + "/" + Property("IconName") + ".png";
        return std::filesystem::exists(file);
      },
      kWaitMs))
      << file;
  EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path(), root_ / "runtime" / "tiloma");
  GdkPixbuf* shown = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 22);
  EXPECT_EQ(gdk_pixbuf_get_height(shown), 22);
  g_object_unref(shown);
  EXPECT_TRUE(PumpUntil([&] { return Property("Title") == "Disk: 80% used"; }, kWaitMs))
      << Property("Title");

  // A header that states a huge image: refused before anyone decodes it; the symbol is back,
  // the script's name is the tooltip, and stderr says why, once.
  prints("Huge | image=iVBORw0KGgoAAAANSUhEUgAAJxAAACcQCAYAAAA=");
  ASSERT_TRUE(Choose("Refresh Script Now"));
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Huge"; }, kWaitMs)) << Label();
  EXPECT_TRUE(PumpUntil([&] { return Property("IconName") == "computer-symbolic"; }, kWaitMs))
      << Property("IconName");
  EXPECT_EQ(Property("Title"), "Plugin");
  EXPECT_FALSE(std::filesystem::exists(file));
  prints("Huger | image=iVBORw0KGgoAAAANSUhEUgAAJxAAACcQCAYAAAA=");
  ASSERT_TRUE(Choose("Refresh Script Now"));
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Huger"; }, kWaitMs)) << Label();
  EXPECT_EQ(Count(StandardError(), "the title image of \"Plugin\""), 1u) << StandardError();

  // The image again, then the quit: the folder of the item's images goes with it.
  prints(std::string("Back | templateImage=") + kSmallPngBase64);
  ASSERT_TRUE(Choose("Refresh Script Now"));
  ASSERT_TRUE(PumpUntil([&] { return Property("IconName").starts_with("tiloma-image-"); }, kWaitMs))
      << Property("IconName");
  const std::filesystem::path folder = Property("IconThemePath");
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(TilomaAppTest, AnAddressThatNoProgramOpensBringsANotice) {
  const std::string plugin = (root_ / "links.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\necho Links\necho ---\necho 'Open the page | href=https://example.org/x'\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  WriteSettings(ScriptSection(0, "Links", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  // No application for any address: the data folders hold only the program's own, and no
  // xdg-open is on the path.
  std::filesystem::create_directories(root_ / "empty-data");
  Start(nullptr,
        {"XDG_DATA_DIRS=" + std::string(TILOMA_SOURCE_DIR) +
             "/data:" + (root_ / "empty-data").string(),
         "XDG_DATA_HOME=" + (root_ / "empty-data").string(), "PATH=/nonexistent", "BROWSER="});
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Links"; }, kWaitMs)) << Label();
  auto notice = [&] {
    auto found = Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(tiloma_.Pid()),
                       "--name", "^Tiloma$"});
    return found && !found->empty();
  };
  EXPECT_FALSE(notice());
  ASSERT_TRUE(Choose("Open the page"));
  EXPECT_TRUE(PumpUntil(notice, kWaitMs));
}

TEST_F(TilomaAppTest, ATerminalClickWithNoTerminalProgramBringsANotice) {
  const std::string marker = (root_ / "ran").string();
  const std::string plugin = (root_ / "top.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\necho Top\necho ---\necho 'Touch it | bash=/usr/bin/touch param1=" << marker
        << "'\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  WriteSettings(ScriptSection(0, "Top", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  // No TERMINAL and no x-terminal-emulator on the path.
  Start(nullptr, {"PATH=/nonexistent", "TERMINAL="});
  ASSERT_TRUE(PumpUntil([&] { return Label() == "Top"; }, kWaitMs)) << Label();
  auto notice = [&] {
    auto found = Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(tiloma_.Pid()),
                       "--name", "^Tiloma$"});
    return found && !found->empty();
  };
  EXPECT_FALSE(notice());
  ASSERT_TRUE(Choose("Touch it"));
  EXPECT_TRUE(PumpUntil(notice, kWaitMs));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The settings window as a person meets it: driven by pointer and keys through the X server.
class SettingsWindowAppTest : public TilomaAppTest {
 protected:
  // An X tool on the display the program was started on.
  std::optional<std::string> XTool(std::vector<std::string> args) {
    if (!display_.empty())
      args.insert(args.begin(), {"env", "DISPLAY=" + display_});
    return Tool(args);
  }
  // The X window titled "Script Settings" once it is mapped.
  std::string WaitForWindow() {
    std::string id;
    PumpUntil(
        [&] {
          auto found = XTool({"xdotool", "search", "--onlyvisible", "--name", "^Script Settings$"});
          if (found && !found->empty())
            id = found->substr(0, found->find('\n'));
          return !id.empty();
        },
        kWaitMs);
    return id;
  }
  // The pixels of the tab page (below the tab strip, above the summary), as raw RGB.
  std::string PageImage(const std::string& window) {
    const std::string shot = (root_ / "shot.png").string();
    if (!XTool({"import", "-window", window, shot}))
      return {};
    return Tool({"convert", shot, "-crop", "530x380+19+62", "+repage", "rgb:-"}).value_or("");
  }
  bool PageBecomes(const std::string& window, const std::function<bool(const std::string&)>& ok) {
    return PumpUntil(
        [&] {
          std::string image = PageImage(window);
          return !image.empty() && ok(image);
        },
        kWaitMs);
  }
  // Runs another tiloma beside the first one, with its folders, and gives its exit status.
  int RunBeside(const std::vector<const char*>& args) {
    GSubprocessLauncher* launcher = tiloma_.NewLauncher();
    if (!display_.empty())
      g_subprocess_launcher_setenv(launcher, "DISPLAY", display_.c_str(), TRUE);
    std::vector<const char*> argv = {TILOMA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!child) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return -1;
    }
    bool done = false;
    g_subprocess_wait_async(
        child, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
    const bool ended = PumpUntil([&] { return done; }, kWaitMs);
    if (!ended)
      g_subprocess_force_exit(child);
    PumpUntil([&] { return done; }, kWaitMs);
    int status =
        ended && g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child) : -1;
    g_object_unref(child);
    return status;
  }
  // The window's place and size on the screen, from xwininfo: x, y, width, height.
  std::optional<std::vector<int>> Geometry(const std::string& window) {
    auto info = XTool({"xwininfo", "-id", window});
    if (!info)
      return std::nullopt;
    std::vector<int> values;
    for (const char* key :
         {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
      size_t at = info->find(key);
      if (at == std::string::npos)
        return std::nullopt;
      values.push_back(std::atoi(info->c_str() + at + std::strlen(key)));
    }
    return values;
  }
};

TEST_F(SettingsWindowAppTest, OpensWithItsSizeAndFourTabsAndSaveScriptRenamesTheScript) {
  WriteSettings(ScriptSection(0, "Load", "cut -d ' ' -f 1 /proc/loadavg") +
                    ScriptSection(1, "Greeting", "echo hello"),
                2);
  Start();
  ASSERT_TRUE(MenuWith("Load"));
  ASSERT_TRUE(Choose("Script Settings..."));
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty());

  auto info = Tool({"xwininfo", "-id", window});
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Width: 568\n"), std::string::npos) << *info;
  EXPECT_NE(info->find("Height: 624\n"), std::string::npos) << *info;
  // Not resizable: the smallest and the largest size are the same.
  auto hints = Tool({"xprop", "-id", window, "WM_NORMAL_HINTS"});
  ASSERT_TRUE(hints);
  EXPECT_NE(hints->find("minimum size: 568 by 624"), std::string::npos) << *hints;
  EXPECT_NE(hints->find("maximum size: 568 by 624"), std::string::npos) << *hints;
  // Nor maximisable (it would do nothing) or minimisable: the window manager is told it may
  // only move and close it (functions 0x24: move 0x4, close 0x20).
  auto motif = Tool({"xprop", "-id", window, "_MOTIF_WM_HINTS"});
  ASSERT_TRUE(motif);
  EXPECT_NE(motif->find("= 0x3, 0x24,"), std::string::npos) << *motif;

  // Four tabs, all in the strip: three steps to the next page give three other pages, and
  // steps back give them again. Control+Alt+Page Down and Up step (the table keeps
  // Control+Page Down for itself).
  auto step_tab = [&](const char* key) {
    return Tool({"xdotool", "windowfocus", "--sync", window, "key", key}).has_value();
  };
  auto next_tab = [&] { return step_tab("ctrl+alt+Next"); };
  auto previous_tab = [&] { return step_tab("ctrl+alt+Prior"); };
  std::vector<std::string> pages;
  ASSERT_TRUE(PageBecomes(window, [&](const std::string& image) {
    pages.push_back(image);
    return pages.size() >= 2 && pages[pages.size() - 2] == image;  // drawn and settled
  }));
  std::vector<std::string> seen = {pages.back()};
  for (int step = 1; step <= 3; ++step) {
    ASSERT_TRUE(next_tab());
    ASSERT_TRUE(PageBecomes(window,
                            [&](const std::string& image) {
                              return std::find(seen.begin(), seen.end(), image) == seen.end();
                            }))
        << "tab " << step + 1;
    pages.clear();
    ASSERT_TRUE(PageBecomes(window, [&](const std::string& image) {
      pages.push_back(image);
      return pages.size() >= 2 && pages[pages.size() - 2] == image;
    }));
    seen.push_back(pages.back());
  }
  ASSERT_TRUE(previous_tab());
  EXPECT_TRUE(PageBecomes(window, [&](const std::string& image) { return image == seen[2]; }));

  // The second tab holds the name field; "Save Script" saves and hides the window.
  ASSERT_TRUE(previous_tab());
  ASSERT_TRUE(PageBecomes(window, [&](const std::string& image) { return image == seen[1]; }));
  ASSERT_TRUE(Tool({"xdotool", "windowfocus", "--sync", window}));
  ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, "223", "123", "click", "1", "key",
                    "ctrl+a", "type", "Load Now"}));
  ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, "493", "593", "click", "1"}));
  EXPECT_TRUE(MenuWith("Load Now"));
  EXPECT_TRUE(PumpUntil([&] {
    return SettingsText().find("Name = Load Now\n") != std::string::npos;
  })) << SettingsText();
  EXPECT_TRUE(PumpUntil([&] {
    auto state = Tool({"xwininfo", "-id", window});
    return state && state->find("IsUnMapped") != std::string::npos;
  }));
}

// The main item and five scripts with an item of their own, in one process.
class PanelItemsAppTest : public SettingsWindowAppTest {
 protected:
  // Each run counts one up in a file of its own and prints the script's name and the count.
  std::string Counting(int index, const std::string& name, int interval_sec, bool own) {
    const std::string counter = (root_ / ("count-" + name)).string();
    return ScriptSection(index, name,
                         "n=$(cat '" + counter +
                             "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + counter +
                             "'; echo " + name + " $n",
                         interval_sec) +
           (own ? "PanelItem = 1\n" : "");
  }
  // The key the Ayatana indicator service (xfce4-panel's indicator plugin) sorts items by,
  // highest first, in steps of two: an index of 0 stands for one made of the category
  // (application status: 128) and the first three bytes of the id.
  uint32_t PanelSortKey(const std::string& item) {
    uint32_t index = static_cast<uint32_t>(
        std::stoul(probe_.ItemProperty(item, "XAyatanaOrderingIndex").value_or("0")));
    if (index == 0) {
      const std::string id = probe_.ItemProperty(item, "Id").value_or("") + std::string(3, '\0');
      index = 128u | static_cast<uint32_t>(static_cast<unsigned char>(id[0])) << 8 |
              static_cast<uint32_t>(static_cast<unsigned char>(id[1])) << 16 |
              static_cast<uint32_t>(static_cast<unsigned char>(id[2])) << 24;
    }
    return index / 2;
  }
  // The shown items (a removed one is passive until the panel lets it go), ordered as a panel
  // that sorts by the ordering index shows them.
  std::vector<std::string> Shown() {
    std::vector<std::pair<uint32_t, std::string>> shown;
    for (const std::string& item : watcher_->Items()) {
      if (probe_.ItemProperty(item, "Status").value_or("") != "Active")
        continue;
      shown.emplace_back(PanelSortKey(item), item);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> items;
    for (const auto& [order, item] : shown)
      items.push_back(item);
    return items;
  }
  std::string LabelOf(const std::string& item) {
    return probe_.ItemProperty(item, "XAyatanaLabel").value_or("");
  }
  // Every shown item's label, in the panel's order: "Main 1|Fast 3|...".
  std::string Labels() {
    std::string labels;
    for (const std::string& item : Shown())
      labels += LabelOf(item) + "|";
    return labels;
  }
  // The shown item whose label starts with `name` and a space.
  std::string ItemNamed(const std::string& name) {
    for (const std::string& item : Shown()) {
      if (LabelOf(item).rfind(name + " ", 0) == 0)
        return item;
    }
    return {};
  }
  bool ChooseIn(const std::string& item, const std::string& label) {
    std::optional<MenuNode> root;
    PumpUntil(
        [&] {
          root = probe_.MenuLayout(item);
          return root && root->Find(label);
        },
        kWaitMs);
    if (!root || !root->Find(label)) {
      ADD_FAILURE() << "no \"" << label << "\" in the menu of " << item;
      return false;
    }
    return probe_.Click(item, root->Find(label)->Id);
  }
};

TEST_F(PanelItemsAppTest, SixItemsInListOrderEachOnItsIntervalRefreshedAloneAndReordered) {
  WriteSettings(Counting(0, "Main", 3600, false) + Counting(1, "Fast", 1, true) +
                    Counting(2, "Two", 2, true) + Counting(3, "C", 3600, true) +
                    Counting(4, "D", 3600, true) + Counting(5, "E", 3600, true),
                6);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Shown().size() == 6; }, kWaitMs)) << Labels();
  // Registered in list order, the main item first, and in that order too for a panel that
  // sorts by the ordering index.
  const std::vector<std::string> registered = watcher_->Items();
  ASSERT_EQ(registered.size(), 6u);
  const char* names[] = {"Main", "Fast", "Two", "C", "D", "E"};
  ASSERT_TRUE(PumpUntil([&] { return LabelOf(registered[5]) == "E 1"; }, kWaitMs));
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(LabelOf(registered[k]).rfind(std::string(names[k]) + " ", 0), 0u)
        << k << ": " << LabelOf(registered[k]);
  }
  EXPECT_EQ(Shown(), registered);
  EXPECT_EQ(probe_.ItemProperty(registered[0], "XAyatanaOrderingIndex").value_or(""), "0");

  // Each on its own interval: the one-second item runs again and again, the hourly ones not.
  ASSERT_TRUE(PumpUntil([&] { return LabelOf(ItemNamed("Fast")) == "Fast 4"; }, kWaitMs))
      << Labels();
  EXPECT_TRUE(PumpUntil([&] { return LabelOf(ItemNamed("Two")) == "Two 2"; }, kWaitMs)) << Labels();
  EXPECT_EQ(LabelOf(ItemNamed("Main")), "Main 1");
  EXPECT_EQ(LabelOf(ItemNamed("C")), "C 1");
  EXPECT_EQ(LabelOf(ItemNamed("E")), "E 1");

  // Its own menu's refresh reruns that item alone.
  const std::string d = ItemNamed("D");
  ASSERT_TRUE(ChooseIn(d, "Refresh Script Now"));
  ASSERT_TRUE(PumpUntil([&] { return LabelOf(d) == "D 2"; }, kWaitMs)) << Labels();
  EXPECT_EQ(LabelOf(ItemNamed("C")), "C 1");
  EXPECT_EQ(LabelOf(ItemNamed("E")), "E 1");
  EXPECT_EQ(LabelOf(ItemNamed("Main")), "Main 1");

  // The settings from E's menu open on E (the window's row is the active script, so the main
  // item shows E too); Move Up puts E above D, and the items follow.
  ASSERT_TRUE(ChooseIn(ItemNamed("E"), "Script Settings..."));
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(XTool({"xdotool", "windowfocus", "--sync", window}));
  std::vector<std::string> pages;  // drawn and settled
  ASSERT_TRUE(PageBecomes(window, [&](const std::string& image) {
    pages.push_back(image);
    return pages.size() >= 2 && pages[pages.size() - 2] == image;
  }));
  ASSERT_TRUE(XTool({"xdotool", "mousemove", "--window", window, "251", "418", "click", "1"}));
  ASSERT_TRUE(PumpUntil(
      [&] { return SettingsText().find("Name = E\n") < SettingsText().find("Name = D\n"); },
      kWaitMs))
      << SettingsText();
  std::string order;
  EXPECT_TRUE(PumpUntil(
      [&] {
        order.clear();
        for (const std::string& item : Shown())
          order += LabelOf(item).substr(0, LabelOf(item).find(' ')) + "|";
        return order == "E|Fast|Two|C|E|D|";  // the main item shows E since
      },
      kWaitMs))
      << order;
  // A moved item keeps what it showed, without a run.
  EXPECT_EQ(LabelOf(ItemNamed("D")), "D 2");
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
}

// The plugin folder: one item per executable plugin, after the main item, in file-name order.
class PluginFolderAppTest : public PanelItemsAppTest {
 protected:
  std::filesystem::path Folder() { return root_ / "config" / "Tiloma" / "plugins"; }
  // A plugin that prints "NAME N", N counting its runs, so a rerun shows.
  void Plugin(const std::string& name, const std::string& label, bool executable = true) {
    std::filesystem::create_directories(Folder());
    const std::string counter = (root_ / ("count-" + label)).string();
    const std::string path = (Folder() / name).string();
    const std::string temporary = path + ".part";
    {
      std::ofstream out(temporary, std::ios::binary);
      out << "#!/bin/sh\nn=$(cat '" << counter
          << "' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" << counter << "'; echo " << label
          << " $n\n";
    }
    chmod(temporary.c_str(), executable ? 0755 : 0644);
    std::filesystem::rename(temporary, path);  // the watch sees the whole file arrive
  }
  // The shown items' names (the label's first word) in the panel's order: "Main|A|B|".
  std::string Names() {
    std::string names;
    for (const std::string& item : Shown()) {
      const std::string label = LabelOf(item);
      names += label.substr(0, label.find(' ')) + "|";
    }
    return names;
  }
  // Waits for the names, and reports how long the panel took to show them.
  bool NamesBecome(const std::string& wanted, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    const bool shown = PumpUntil([&] { return Names() == wanted; }, kWaitMs);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    RecordProperty(what, static_cast<int>(ms));
    std::printf("[ folder   ] %s: shown after %lld ms\n", what, static_cast<long long>(ms));
    return shown;
  }
};

// The library keeps the middle click's item ("Refresh Script Now") without a reference; the
// menu a plugin's first result brings must not leave it looking at a gone widget.
TEST_F(PluginFolderAppTest, APluginsMenuReplacingTheFirstOneLeavesGtkNothingToComplainOf) {
  WriteSettings(Counting(0, "Main", 3600, false), 1);
  std::filesystem::create_directories(Folder());
  const std::filesystem::path plugin = Folder() / "greet.1h.sh";
  std::ofstream(plugin) << "#!/bin/sh\necho Hello there\necho ---\n"
                        << "echo 'Say it | bash=/bin/echo param1=hi terminal=false'\n";
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  Start();
  ASSERT_TRUE(NamesBecome("Main|Hello|", "start")) << Names();
  ASSERT_TRUE(
      PumpUntil([&] { return probe_.MenuLayout(ItemNamed("Hello")).has_value(); }, kWaitMs));
  EXPECT_EQ(StandardError().find("CRITICAL"), std::string::npos) << StandardError();
}

TEST_F(PluginFolderAppTest, FivePluginsGiveFiveItemsThatFollowTheFolderAndADisabledOneStaysOff) {
  WriteSettings(Counting(0, "Main", 3600, false), 1);
  for (const char* name : {"E", "C", "A", "D", "B"})
    Plugin(std::string(1, static_cast<char>(name[0] + 32)) + ".1h.sh", name);
  Plugin("skip.1h.sh", "Skip");
  std::ofstream(Folder() / ".tilomaignore") << "# kept out\nskip.*\n";
  Start();
  ASSERT_TRUE(NamesBecome("Main|A|B|C|D|E|", "start")) << Names();
  // Registered in that order too, and with ids that sort in it (a panel may sort by either).
  EXPECT_EQ(Shown(), watcher_->Items());
  std::vector<std::string> ids;
  for (const std::string& item : Shown())
    ids.push_back(probe_.ItemProperty(item, "Id").value_or(""));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << ::testing::PrintToString(ids);

  Plugin("f.1h.sh", "F");
  ASSERT_TRUE(NamesBecome("Main|A|B|C|D|E|F|", "added")) << Names();
  std::filesystem::remove(Folder() / "c.1h.sh");
  ASSERT_TRUE(NamesBecome("Main|A|B|D|E|F|", "removed")) << Names();
  std::filesystem::rename(Folder() / "a.1h.sh", Folder() / "g.1h.sh");
  ASSERT_TRUE(NamesBecome("Main|B|D|E|F|A|", "renamed")) << Names();  // its file still says A
  Plugin("h.1h.sh", "H", false);
  ASSERT_TRUE(PumpUntil(
      [&] { return StandardError().find("h.1h.sh is not executable") != std::string::npos; },
      kWaitMs))
      << StandardError();
  EXPECT_EQ(Names(), "Main|B|D|E|F|A|");
  chmod((Folder() / "h.1h.sh").c_str(), 0755);
  ASSERT_TRUE(NamesBecome("Main|B|D|E|F|A|H|", "made executable")) << Names();
  EXPECT_EQ(Labels().find("Skip"), std::string::npos);  // ignored, never run
  EXPECT_FALSE(std::filesystem::exists(root_ / "count-Skip"));

  // The main menu's Plugins submenu lists them; a plugin's own menu turns it off.
  EXPECT_TRUE(MenuWith("Open Plugin Folder"));
  ASSERT_TRUE(ChooseIn(ItemNamed("D"), "Disable Plugin"));
  ASSERT_TRUE(NamesBecome("Main|B|E|F|A|H|", "disabled")) << Names();
  EXPECT_NE(SettingsText().find("DisabledPlugins = d.1h.sh\n"), std::string::npos)
      << SettingsText();
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);

  watcher_.reset();  // a fresh panel, that knows only what registers from now on
  watcher_ = std::make_unique<StatusNotifierWatcher>();
  Start();
  ASSERT_TRUE(NamesBecome("Main|B|E|F|A|H|", "restarted")) << Names();
  EXPECT_EQ(Names().find("D|"), std::string::npos);
  ASSERT_TRUE(ChooseQuit());
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
}  // namespace tiloma::testing

namespace tiloma::testing {
namespace {

// An X server of its own with one screen of the given size; Display() is empty when it did
// not start.
class XvfbScreen {
 public:
  explicit XvfbScreen(const char* size) {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    const std::string screen = std::string(size) + "x24";
    const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp", nullptr};
    server_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);  // closes our copy of the write end
    // It writes its display number once it listens.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (server_ && poll(&ready, 1, 20000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty())
      display_ = ":" + number;
  }
  ~XvfbScreen() {
    if (!server_)
      return;
    g_subprocess_send_signal(server_, SIGTERM);
    g_subprocess_wait(server_, nullptr, nullptr);
    g_object_unref(server_);
  }
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  const std::string& Display() const { return display_; }

 private:
  GSubprocess* server_ = nullptr;
  std::string display_;
};

// A laptop screen lower than the window: the window keeps inside it, its content scrolls, and
// the bottom row's "Save Script" can be scrolled to and clicked.
TEST_F(SettingsWindowAppTest, OnAScreenLowerThanTheWindowSaveScriptCanBeScrolledToAndClicked) {
  XvfbScreen screen("1024x600");
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  display_ = screen.Display();
  WriteSettings(ScriptSection(0, "Load", "cut -d ' ' -f 1 /proc/loadavg"), 1);
  Start();
  ASSERT_TRUE(Choose("Script Settings..."));
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty());

  // The whole window on the screen, as wide as the layout and as high as the screen.
  std::optional<std::vector<int>> place;
  ASSERT_TRUE(PumpUntil([&] {
    place = Geometry(window);
    return place && (*place)[3] == 600;
  })) << (place ? std::to_string((*place)[3]) : "no geometry");
  const int x = (*place)[0], y = (*place)[1], width = (*place)[2], height = (*place)[3];
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + width, 1024);
  EXPECT_LE(y + height, 600);
  EXPECT_GE(width, 568);

  // The name field on the second tab, near the top: no scrolling needed.
  ASSERT_TRUE(XTool({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+alt+Next"}));
  ASSERT_TRUE(XTool({"xdotool", "mousemove", "--window", window, "223", "123", "click", "1", "key",
                     "ctrl+a", "type", "Small Screen"}));
  // The wheel over the status summary scrolls the content to its end; the click that follows
  // is read after the scroll, so it lands where the button is now: its right and bottom edges
  // keep the window's 16-pixel margin.
  ASSERT_TRUE(XTool(
      {"xdotool", "mousemove", "--window", window, "280", "520", "click", "--repeat", "8", "5"}));
  ASSERT_TRUE(XTool({"xdotool", "mousemove", "--window", window, std::to_string(width - 16 - 40),
                     std::to_string(height - 16 - 12), "click", "1"}));
  EXPECT_TRUE(PumpUntil([&] {
    return SettingsText().find("Name = Small Screen\n") != std::string::npos;
  })) << SettingsText();
  EXPECT_TRUE(MenuWith("Small Screen"));
}

// Another client destroys the window's X window (xdotool windowclose): each way of
// opening it afterwards shows a working window again, and GTK reports nothing.
TEST_F(SettingsWindowAppTest, DestroyedFromOutsideEveryWayOfOpeningBuildsTheWindowAgain) {
  WriteSettings(ScriptSection(0, "Load", "cut -d ' ' -f 1 /proc/loadavg"), 1);
  Start();
  ASSERT_TRUE(Choose("Script Settings..."));
  struct Way {
    const char* Name;
    std::function<bool()> Open;
  };
  const std::vector<Way> ways = {
      {"tiloma --settings", [&] { return RunBeside({"--settings"}) == 0; }},
      {"a second start", [&] { return RunBeside({}) == 0; }},
      {"Script Settings...", [&] { return Choose("Script Settings..."); }},
  };
  // Once the window is mapped, a menu read over the bus comes back only after the program has
  // finished building the window (it answers from its main loop): it is idle then, as when a
  // person has the window open. Then the window is drawn twice alike.
  auto settled = [&](const std::string& window) {
    if (!MenuWith("Load"))
      return false;
    std::vector<std::string> pages;
    return PageBecomes(window, [&](const std::string& image) {
      pages.push_back(image);
      return pages.size() >= 2 && pages[pages.size() - 2] == image;
    });
  };
  std::string window = WaitForWindow();
  for (const Way& way : ways) {
    ASSERT_FALSE(window.empty()) << way.Name;
    ASSERT_TRUE(settled(window)) << way.Name;
    ASSERT_TRUE(XTool({"xdotool", "windowclose", window})) << way.Name;
    ASSERT_TRUE(PumpUntil(
        [&] {
          return !XTool({"xwininfo", "-id", window});
        },
        kWaitMs))
        << way.Name;
    // The X server sent the program its DestroyNotify before it answered xwininfo; a menu
    // read over the bus then comes back after the program has read it (both in its main loop).
    ASSERT_TRUE(MenuWith("Load")) << way.Name << "\n" << StandardError();
    ASSERT_TRUE(way.Open()) << way.Name << "\n" << StandardError();
    const std::string again = WaitForWindow();
    ASSERT_FALSE(again.empty()) << way.Name << " showed no window\n" << StandardError();
    EXPECT_NE(again, window) << way.Name;
    // A working window: its controls are there and answer (a tab step changes the page).
    ASSERT_TRUE(settled(again)) << way.Name;
    std::string before = PageImage(again);
    ASSERT_TRUE(XTool({"xdotool", "windowfocus", "--sync", again, "key", "ctrl+alt+Next"}));
    EXPECT_TRUE(PageBecomes(again, [&](const std::string& image) { return image != before; }))
        << way.Name;
    window = again;
  }
  const std::string errors = StandardError();
  EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("-WARNING"), std::string::npos) << errors;
}

// A plugin's variables as a person edits them: the window from the item's menu over the bus,
// a value typed in, Save clicked; the values file is xbar's and the plugin runs with it at once.
TEST_F(SettingsWindowAppTest, PluginVariablesChosenInTheMenuAreSavedAndTheNextRunSeesThemAtOnce) {
  const std::string plugin = (root_ / "weather.1h.sh").string();
  {
    std::ofstream out(plugin);
    out << "#!/bin/sh\n"
        << "# <xbar.var>string(VAR_CITY=\"New York\"): The city.</xbar.var>\n"
        << "# <xbar.var>boolean(VAR_SHOW=false): Show the wind.</xbar.var>\n"
        << "echo \"$VAR_CITY $VAR_SHOW\"\n";
  }
  std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);
  std::ofstream(plugin + ".vars.json") << R"({"VAR_SHOW": true, "KEPT": 1})";
  WriteSettings(ScriptSection(0, "Weather", "'" + plugin + "'") + "PluginOutput = 1\n", 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Label() == "New York true"; }, kWaitMs)) << Label();
  ASSERT_TRUE(Choose("Plugin Variables..."));
  std::string window;
  PumpUntil(
      [&] {
        auto found = XTool({"xdotool", "search", "--onlyvisible", "--name", "^Plugin Variables$"});
        if (found && !found->empty())
          window = found->substr(0, found->find('\n'));
        return !window.empty();
      },
      kWaitMs);
  ASSERT_FALSE(window.empty());
  // The first field has the focus; Save is the last button of the bottom row.
  ASSERT_TRUE(
      XTool({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+a", "type", "Berlin"}));
  ASSERT_TRUE(XTool({"xdotool", "mousemove", "--window", window, "467", "157", "click", "1"}));
  const std::string vars = plugin + ".vars.json";
  auto stored = [&] {
    std::ifstream in(vars, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(PumpUntil([&] { return Label() == "Berlin true"; }, kWaitMs)) << Label();
  EXPECT_EQ(stored(), "{\n  \"KEPT\": 1,\n  \"VAR_CITY\": \"Berlin\",\n  \"VAR_SHOW\": true\n}\n");
  EXPECT_EQ(std::filesystem::status(vars).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(PumpUntil([&] {
    auto state = XTool({"xwininfo", "-id", window});
    return !state || state->find("IsViewable") == std::string::npos;
  }));
}

}  // namespace
}  // namespace tiloma::testing
