// What runs inside the real binary once it is idle, and the terminal mode's clipboard under X.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/desktop_test_environment.h"
#include "desktop/tiloma_process.h"

namespace tiloma::testing {
namespace {

constexpr int kWaitMs = 20000;

class ProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DesktopSessionAvailable())
      GTEST_SKIP() << "run through scripts/desktop-tests.sh";
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directories(root_ / "config" / "Tiloma");
    std::ofstream(root_ / "config" / "Tiloma" / "settings.scrp", std::ios::binary)
        << "\xEF\xBB\xBF\nActiveIndex = 0\nPaused = 0\nFontSizePt = 13\nShowToolTips = 1\n"
        << "ScriptCount = 1\n[Script_0]\nName = one\nCommand = echo copied text\n"
        << "SymbolName = cpu\nIntervalSec = 3600\nTimeoutSec = 5\nPrefix = \nEmptyText = --\n"
        << "MaxLen = 45\nCleanOutput = 1\nShowErrBadge = 1\n";
  }
  void Start(std::vector<const char*> args, GSubprocessFlags flags) {
    GSubprocessLauncher* launcher = tiloma_.NewLauncher(flags);
    g_subprocess_launcher_unsetenv(launcher, "XDG_RUNTIME_DIR");
    args.insert(args.begin(), TILOMA_BINARY);
    std::string error;
    ASSERT_TRUE(tiloma_.Spawn(launcher, args, &error)) << error;
    pid_ = tiloma_.Pid();
  }
  // The names of the process's threads but the main one (which carries the program's name).
  std::vector<std::string> OtherThreads() {
    std::vector<std::string> names;
    std::error_code error;
    std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      if (task.path().filename() == std::to_string(pid_))
        continue;
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    return names;
  }

  TilomaProcess tiloma_{"threads"};
  const std::filesystem::path& root_ = tiloma_.Root();
  int pid_ = 0;
};

// Threads GLib, GIO and dconf start for themselves; a thread of ours carries "tiloma".
bool IsToolkitThread(const std::string& name) {
  static const std::set<std::string> exact = {"gmain", "gdbus", "dconf worker", "pool-spawner",
                                              "gvfs"};
  return exact.count(name) != 0 || name.rfind("pool-", 0) == 0;
}

#if defined(__SANITIZE_THREAD__)
constexpr size_t kRuntimeThreads = 1;  // ThreadSanitizer's own background thread
#else
constexpr size_t kRuntimeThreads = 0;
#endif

TEST_F(ProcessFixture, AnIdleDesktopInstanceHasTheToolkitsThreadsAndItsMainThreadOnly) {
  StatusNotifierWatcher watcher;
  DbusProbe probe;
  Start({}, G_SUBPROCESS_FLAGS_NONE);
  // Idle: the first title is shown and the run that made it is over.
  std::string seen = "no item";
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto items = watcher.Items();
        if (items.empty())
          return false;
        auto label = probe.ItemProperty(items.front(), "XAyatanaLabel");
        seen = label.value_or("no label");
        return label && *label == "copied text";
      },
      kWaitMs))
      << seen;
  std::vector<std::string> others;
  EXPECT_TRUE(PumpUntil(
      [&] {
        others = OtherThreads();
        auto ours = std::count_if(others.begin(), others.end(),
                                  [](const std::string& name) { return !IsToolkitThread(name); });
        return static_cast<size_t>(ours) <= kRuntimeThreads;
      },
      kWaitMs))
      << ::testing::PrintToString(others);
}

TEST_F(ProcessFixture, CopyInTerminalModePutsTheOutputOnTheSessionsClipboard) {
  if (!g_find_program_in_path("xclip"))
    GTEST_SKIP() << "xclip is not installed";
  Start({"--terminal"}, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(tiloma_.Child()));
  // Lines are read asynchronously, so the wait for the title has its deadline.
  struct LineRead {
    bool done = false;
    std::optional<std::string> line;
  };
  auto next_line = [&]() -> std::optional<std::string> {
    LineRead read;
    g_data_input_stream_read_line_async(
        out, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* state = static_cast<LineRead*>(data);
          gchar* text = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source),
                                                                  result, nullptr, nullptr);
          if (text)
            state->line = text;
          g_free(text);
          state->done = true;
        },
        &read);
    PumpUntil([&] { return read.done; }, kWaitMs);
    return read.line;
  };
  std::string line;
  while (line != "copied text") {
    std::optional<std::string> read = next_line();
    ASSERT_TRUE(read) << "the title never came";
    line = *read;
  }
  // The pipe stays open: a bar module ends as soon as nobody reads its titles.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(out), FALSE);
  g_object_unref(out);
  GOutputStream* in = g_subprocess_get_stdin_pipe(tiloma_.Child());
  ASSERT_TRUE(g_output_stream_write_all(in, "4\n", 2, nullptr, nullptr, nullptr));
  // Read in-process: a spawned reader would wait on this process whenever an earlier test
  // left it the clipboard's owner.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::string clipboard;
  EXPECT_TRUE(PumpUntil(
      [&] {
        gchar* text = gtk_clipboard_wait_for_text(board);
        clipboard = text ? text : "";
        g_free(text);
        return clipboard == "copied text";
      },
      kWaitMs))
      << clipboard;
}

}  // namespace
}  // namespace tiloma::testing
