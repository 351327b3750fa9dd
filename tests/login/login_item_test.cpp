#include "login/login_item.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "login/autostart_entry.h"
#include "menubar/status_menu.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;
using testing::ReadFile;
using testing::WriteFile;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

class LoginItem : public ::testing::Test {
 protected:
  LoginItem() { h.app.config.ExecutablePath = "/opt/My Apps/100% \"real\"/tiloma"; }
  std::string EntryPath() { return AutostartEntryPath(h.platform.Folders()); }
  std::string DefaultsPath() { return h.platform.Folders().Config + "/Tiloma/defaults"; }

  HeadlessApp h;
};

constexpr const char* kExpectedEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Tiloma\n"
    "Exec=\"/opt/My Apps/100%% \\\\\"real\\\\\"/tiloma\"\n"
    "X-GNOME-Autostart-enabled=true\n"
    "NoDisplay=true\n";

TEST_F(LoginItem, FirstStartStoresZeroEvenWhenAnEntryExists) {
  WriteFile(EntryPath(), "[Desktop Entry]\nExec=/old/tiloma\n");
  h.app.state.StartAtLogin = true;
  ReadStartAtLogin(h.app);
  EXPECT_FALSE(h.app.state.StartAtLogin);
  EXPECT_TRUE(h.platform.DefaultsFileExists());
  EXPECT_EQ(h.platform.ReadDefault("Login"), 0);
  EXPECT_EQ(ReadFile(EntryPath()), "[Desktop Entry]\nExec=/old/tiloma\n");  // left alone

  ToggleStartAtLogin(h.app);  // rewrites the old entry from scratch
  EXPECT_TRUE(h.app.state.StartAtLogin);
  EXPECT_EQ(ReadFile(EntryPath()), kExpectedEntry);
  EXPECT_EQ(h.platform.ReadDefault("Login"), 1);
}

TEST_F(LoginItem, StoredValueIsReadWhenTheDefaultsFileExists) {
  struct Case {
    const char* file;
    bool expected;
  } cases[] = {{"Login=1\n", true},
               {"Login=0\n", false},
               {"Other=1\n", false},
               {"Login=7\n", true},
               {"Login=x\n", false}};
  for (const Case& c : cases) {
    WriteFile(DefaultsPath(), c.file);
    h.app.state.StartAtLogin = !c.expected;
    ReadStartAtLogin(h.app);
    EXPECT_EQ(h.app.state.StartAtLogin, c.expected) << c.file;
    EXPECT_EQ(ReadFile(DefaultsPath()), c.file) << "reading does not write";
  }
}

TEST_F(LoginItem, EnablingWritesTheEntryAndDisablingRemovesIt) {
  ReadStartAtLogin(h.app);
  ToggleStartAtLogin(h.app);
  EXPECT_EQ(ReadFile(EntryPath()), kExpectedEntry);
  EXPECT_EQ(ModeOf(EntryPath()), 0644u);
  EXPECT_FALSE(Exists(EntryPath() + ".tmp"));

  ToggleStartAtLogin(h.app);
  EXPECT_FALSE(h.app.state.StartAtLogin);
  EXPECT_FALSE(Exists(EntryPath()));
  EXPECT_EQ(h.platform.ReadDefault("Login"), 0);
}

TEST_F(LoginItem, EntryIsRewrittenReadableEvenPastAFolderAtItsTemporaryName) {
  std::string folder = AutostartFolder(h.platform.Folders());
  std::filesystem::create_directories(EntryPath() + ".tmp");
  WriteFile(EntryPath(), "an old entry");
  ASSERT_EQ(::chmod(EntryPath().c_str(), 0600), 0);
  ReadStartAtLogin(h.app);
  ToggleStartAtLogin(h.app);
  EXPECT_EQ(ReadFile(EntryPath()), kExpectedEntry);
  EXPECT_EQ(ModeOf(EntryPath()), 0644u);
  EXPECT_TRUE(std::filesystem::is_directory(EntryPath() + ".tmp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(LoginItem, DisablingWithoutAnEntryOnlyStoresZero) {
  WriteFile(DefaultsPath(), "Login=1\n");
  ReadStartAtLogin(h.app);
  ToggleStartAtLogin(h.app);
  EXPECT_FALSE(h.app.state.StartAtLogin);
  EXPECT_EQ(h.platform.ReadDefault("Login"), 0);
  EXPECT_FALSE(Exists(AutostartFolder(h.platform.Folders())));
}

TEST_F(LoginItem, MissingAutostartFolderIsCreatedPrivate) {
  std::filesystem::remove_all(h.platform.Folders().Config);
  ReadStartAtLogin(h.app);
  ToggleStartAtLogin(h.app);
  EXPECT_EQ(ModeOf(AutostartFolder(h.platform.Folders())), 0700u);
  EXPECT_EQ(ReadFile(EntryPath()), kExpectedEntry);
}

TEST_F(LoginItem, FlagStillChangesWhenNoEntryCanBeWritten) {
  struct Case {
    const char* what;
    std::string executable;
    bool block_folder;
  } cases[] = {
      {"no executable path", "", false},
      {"a path that is not UTF-8", "/opt/\xff/tiloma", false},
      {"a file where the folder belongs", "/opt/tiloma", true},
  };
  for (const Case& c : cases) {
    HeadlessApp app;
    app.app.config.ExecutablePath = c.executable;
    std::string folder = AutostartFolder(app.platform.Folders());
    if (c.block_folder)
      WriteFile(folder, "not a folder");
    ReadStartAtLogin(app.app);
    ToggleStartAtLogin(app.app);
    EXPECT_TRUE(app.app.state.StartAtLogin) << c.what;
    EXPECT_EQ(app.platform.ReadDefault("Login"), 1) << c.what;
    EXPECT_FALSE(Exists(AutostartEntryPath(app.platform.Folders()))) << c.what;
  }
}

TEST_F(LoginItem, CheckMarkOfTheMenuItemFollowsTheFlag) {
  WriteFile(DefaultsPath(), "Login=1\n");
  StartUp(h.app);
  auto checked = [&] {
    const MenuItem* item = h.platform.FindMenuItem(kMenuStartAtLogin);
    return item != nullptr && item->Checked;
  };
  EXPECT_TRUE(checked());
  for (bool expected : {false, true}) {
    ASSERT_TRUE(h.platform.ChooseMenuItem(kMenuStartAtLogin));
    for (;;) {
      Event event = h.platform.WaitEvent();
      bool toggle = event.Kind == EventKind::kMenuCommand && event.Id == kMenuStartAtLogin;
      DispatchEvent(h.app, std::move(event));
      if (toggle)
        break;
    }
    EXPECT_EQ(checked(), expected);
    EXPECT_EQ(Exists(EntryPath()), expected);
  }
  ShutDown(h.app);
}

TEST(AutostartEntry, ExecArgumentSurvivesTheQuotingAndStringEscapes) {
  struct Case {
    const char* path;
    const char* exec;  // as it stands in the file
  } cases[] = {
      {"/usr/bin/tiloma", R"("/usr/bin/tiloma")"},
      {"/a b/t", R"("/a b/t")"},
      {"/a\\b/t", R"("/a\\\\b/t")"},
      {"/a\"b/t", R"("/a\\"b/t")"},
      {"/a$HOME/t", R"("/a\\$HOME/t")"},
      {"/a`x`/t", R"("/a\\`x\\`/t")"},
      {"/100%u/t", R"("/100%%u/t")"},
      {"/a'b;c&d|e>f<g~h*i?j#k(l)m/t", R"("/a'b;c&d|e>f<g~h*i?j#k(l)m/t")"},
      {"/a\nb\tc/t", R"("/a\nb\tc/t")"},
      {"/\xc3\xa9t\xc3\xa9/t", "\"/\xc3\xa9t\xc3\xa9/t\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteExecArgument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, TextsADesktopEntryCannotHoldAreRefused) {
  EXPECT_EQ(QuoteExecArgument("/a\xff/t"), std::nullopt);
  EXPECT_EQ(QuoteExecArgument("/a\xc3"), std::nullopt);
  EXPECT_EQ(QuoteExecArgument(std::string("/a\0b", 4)), std::nullopt);
  EXPECT_EQ(ComposeAutostartEntry("/a\xed\xa0\x80"), std::nullopt);  // a lone surrogate
}

}  // namespace
}  // namespace tiloma
