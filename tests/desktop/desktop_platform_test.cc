// The desktop platform on its own, loaded as the program loads it, under Xvfb with a private
// session bus and a watcher of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop/desktop_test_environment.h"
#include "exec/plugin_output.h"
#include "menubar/plugin_menu_items.h"
#include "platform/desktop_loader.h"

namespace tiloma::testing {
namespace {

// The watcher, the platform and the load error are static and made once for the suite, while each
// test has its own item and probe. Outside a desktop session nothing is made: SetUp skips the test
// and TearDown returns early, which is why TearDown checks the pointers first. After a test the
// item is destroyed before the queue is emptied, so events caused by its removal are dropped too
// and don't reach the next test.
class DesktopPlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!DesktopSessionAvailable())
      return;
    watcher_ = new StatusNotifierWatcher();
    std::string error;
    // Cleared before the load, so a value found afterwards can't be left over from the caller's
    // environment; the GDK_GL test depends on this.
    unsetenv("GDK_GL");
    auto loaded = LoadDesktopPlatform(&error);
    load_error_ = new std::string(error);
    // platform_ points to a shared pointer, so it is set even when the load failed, and the inner
    // pointer is then null. That is why SetUp tests *platform_, and TearDown tests platform_ and
    // then *platform_.
    platform_ = new std::shared_ptr<Platform>(std::move(loaded));
  }
  static void TearDownTestSuite() {
    // Dropped before the watcher, in reverse order of creation, so the watcher still exists while
    // this reference to the platform goes.
    delete platform_;
    delete watcher_;
    delete load_error_;
    platform_ = nullptr;
    watcher_ = nullptr;
  }
  void SetUp() override {
    if (!DesktopSessionAvailable())
      GTEST_SKIP() << "run through scripts/desktop-tests.sh";
    ASSERT_TRUE(*platform_) << *load_error_;
  }
  void TearDown() override {
    if (!platform_ || !*platform_)
      return;
    item_.reset();
    Drain();
  }

  Platform& P() { return **platform_; }
  // The item under test; made by MakeItem.
  StatusItem& S() { return *item_; }
  // S() dereferences item_, so a test must see this return true before it uses S(). The default
  // spec makes an item whose events carry Item 0.
  bool MakeItem() {
    item_ = P().CreateStatusItem(StatusItemSpec{});
    return item_ != nullptr;
  }
  std::unique_ptr<StatusItem> item_;
  // Takes events until the queue has none, without waiting for more. Tests call it just before an
  // action, so that the next event they read is the one the action caused.
  void Drain() {
    while (P().FetchEvent()) {
    }
  }
  // The next event the platform queues within the time, if any.
  std::optional<Event> NextEvent(int timeout_ms = 5000) {
    std::optional<Event> event;
    // The event is kept from inside the predicate because fetching removes it from the queue; a
    // second fetch after the wait would miss it. On a timeout the result stays empty.
    PumpUntil([&] { return (event = P().FetchEvent()).has_value(); }, timeout_ms);
    return event;
  }
  std::string RegisteredItem() {
    // Registration travels over the bus, hence the wait of up to ten seconds, after which the
    // result is an empty string. The first listed item is returned, which suits a test with one
    // item; tests with two search the watcher's list by path instead.
    if (!PumpUntil([&] { return !watcher_->Items().empty(); }, 10000))
      return {};
    return watcher_->Items().front();
  }
  std::string Property(const std::string& name) {
    // An empty text is a valid value, as with tooltips turned off, so a failed read gives a marker
    // that can't be mistaken for one.
    return probe_.ItemProperty(RegisteredItem(), name).value_or("<none>");
  }
  // Waits until the exported property reads `expected` (changes travel as signals).
  bool PropertyBecomes(const std::string& name, const std::string& expected) {
    // Each round asks over the bus again. A value that already matches passes at once, so this
    // proves a change only if the value was different before.
    return PumpUntil([&] { return Property(name) == expected; }, 10000);
  }

  static StatusNotifierWatcher* watcher_;
  static std::shared_ptr<Platform>* platform_;
  static std::string* load_error_;
  DbusProbe probe_;
};

StatusNotifierWatcher* DesktopPlatformTest::watcher_ = nullptr;
std::shared_ptr<Platform>* DesktopPlatformTest::platform_ = nullptr;
std::string* DesktopPlatformTest::load_error_ = nullptr;

// Starts at offset 3 and steps by 4, so it writes the alpha bytes 3, 7, 11 and so on. Each pixel
// becomes opaque, and the colour bytes stay as a new RgbaImage has them.
std::shared_ptr<RgbaImage> SolidImage() {
  auto image = std::make_shared<RgbaImage>();
  for (size_t i = 3; i < image->Pixels.size(); i += 4)
    image->Pixels[i] = 255;
  return image;
}

TEST_F(DesktopPlatformTest, LoadingTheModuleKeepsGlSettingOutOfTheEnvironment) {
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

TEST_F(DesktopPlatformTest, StatusItemShowsTitleIconAndToolTipToThePanel) {
  ASSERT_TRUE(MakeItem());
  S().SetTitle("Starting...");
  EXPECT_TRUE(S().SetSymbol("cpu"));
  S().SetToolTip("Uptime\nhow long");
  std::string item = RegisteredItem();
  ASSERT_FALSE(item.empty());
  EXPECT_NE(item.find("/org/ayatana/NotificationItem/com_vek_Tiloma"), std::string::npos) << item;
  EXPECT_EQ(Property("Id"), "com.vek.Tiloma");
  EXPECT_EQ(Property("Status"), "Active");
  // The names cross over here: SetTitle is exported as XAyatanaLabel, the text beside the icon,
  // while the tooltip is exported as Title.
  EXPECT_TRUE(PropertyBecomes("XAyatanaLabel", "Starting..."));
  EXPECT_TRUE(PropertyBecomes("IconName", "computer-symbolic"));
  EXPECT_TRUE(PropertyBecomes("Title", "Uptime\nhow long"));

  S().SetTitle("up 3 days");
  EXPECT_TRUE(PropertyBecomes("XAyatanaLabel", "up 3 days"));

  // Tooltips off: an empty tooltip, not the program's name in its place.
  S().SetToolTip("");
  EXPECT_TRUE(PropertyBecomes("Title", "")) << Property("Title");
  S().SetToolTip("Disk");
  EXPECT_TRUE(PropertyBecomes("Title", "Disk"));
}

TEST_F(DesktopPlatformTest, SymbolNamesMapToThemeIconsOrTheTransparentIcon) {
  ASSERT_TRUE(MakeItem());
  struct Case {
    const char* Symbol;
    bool Known;
    const char* Icon;
  };
  // The return value and the icon are separate results. An unknown name gives false and still
  // switches to the transparent icon, while an empty or blank name asks for no icon and gives
  // true. The last three rows share one icon, so for the last two it is the return value that
  // tells something new.
  const Case cases[] = {
      {"battery.100", true, "battery-full-symbolic"},
      {"sun.max", true, "weather-clear-symbolic"},
      {"folder-symbolic", true, "folder-symbolic"},  // a theme name works as given
      {"no.such.symbol", false, "tiloma-transparent"},
      {"", true, "tiloma-transparent"},
      {"   ", true, "tiloma-transparent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S().SetSymbol(c.Symbol), c.Known) << c.Symbol;
    EXPECT_TRUE(PropertyBecomes("IconName", c.Icon)) << c.Symbol << " -> " << Property("IconName");
  }
}

TEST_F(DesktopPlatformTest, EveryPresetSymbolDrawsWhiteWhenDarkAndInLabelColourWhenLight) {
  for (const char* name :
       {"cpu", "battery.100", "wifi", "externaldrive", "terminal", "bolt.fill", "checkmark.circle",
        "exclamationmark.triangle", "clock", "folder", "cloud", "sun.max", "network"}) {
    RgbaImage dark;
    ASSERT_TRUE(P().DrawSymbol(name, true, dark)) << name;
    EXPECT_FALSE(dark.IsBlank()) << name;
    RgbaImage light;
    ASSERT_TRUE(P().DrawSymbol(name, false, light)) << name;
    // Offset i is red and i + 3 is alpha. Pixels with an alpha of 200 or less are left out, since
    // the smoothed edges of a symbol need not show its full colour. Red alone serves as the
    // brightness: above 240 is close to white, below 100 is dark.
    for (size_t i = 0; i < dark.Pixels.size(); i += 4) {
      if (dark.Pixels[i + 3] > 200) {
        EXPECT_GT(dark.Pixels[i], 240) << name;
      }
      if (light.Pixels[i + 3] > 200) {
        EXPECT_LT(light.Pixels[i], 100) << name;
      }
    }
  }
  RgbaImage image;
  EXPECT_FALSE(P().DrawSymbol("no.such.symbol", true, image));
  EXPECT_TRUE(image.IsBlank());
}

TEST_F(DesktopPlatformTest, AppearanceNameIsTheThemeName) {
  EXPECT_EQ(P().AppearanceName(), "Adwaita");
  // The variable is set while the platform is already running, so the name has to be worked out on
  // each call and not once at load. It is removed again because later tests share this process and
  // expect the theme from the settings.
  setenv("GTK_THEME", "Adwaita:dark", 1);
  EXPECT_EQ(P().AppearanceName(), "Adwaita:dark");
  unsetenv("GTK_THEME");
}

// A settings portal of the test's own on the private bus, answering on a thread of its own
// (the platform asks it synchronously from this thread): color-scheme as given, and a
// SettingChanged signal on demand.
class FakeSettingsPortal {
 public:
  // Returns when Serve has tried to connect and claim the name, so Owned() has its final answer
  // and loop_ and connection_ are set. The wait has a predicate because the thread may be done
  // before this line is reached, and a notification without a waiter is lost.
  explicit FakeSettingsPortal(uint32_t scheme) : scheme_(scheme) {
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  // Quitting the loop lets Serve run on into its own cleanup. The join waits for that, as the
  // thread uses members of this object until its end.
  ~FakeSettingsPortal() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool Owned() const { return owned_; }
  void Change(uint32_t scheme) {
    // Stored before the signal goes out, so a Read made in answer to the signal already gets the
    // new value. The signal is sent from the test's thread, and the flush makes sure it has left
    // this process before the test goes on.
    scheme_ = scheme;
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  // Static because GDBus takes a plain function pointer; the object comes back through the user
  // data given at registration. It runs on the serving thread, while Change writes scheme_ on the
  // test's thread.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                     gpointer self) {
    auto* portal = static_cast<FakeSettingsPortal*>(self);
    if (std::string(method) != "Read") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "only Read");
      return;
    }
    // Settings.Read wraps the value in a second variant.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(portal->scheme_))));
  }

  void Serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default when the object is
    // registered, so this comes before the connection and the registration. Otherwise calls would
    // go to the main context, which the test's thread does not turn while it waits synchronously
    // for the answer, and the Read would run into its timeout.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (connection_) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.portal.Settings'><method name='Read'>"
          "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='v' direction='out'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {
          &FakeSettingsPortal::OnCall, nullptr, nullptr, {}};
      // The object is registered before the name is requested, so a caller that sees the name on
      // the bus finds the object behind it. Registration holds its own reference to the interface
      // description, which allows the node to be released right after.
      g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                        node->interfaces[0], &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        uint32_t result = 0;
        g_variant_get(reply, "(u)", &result);
        owned_ = result == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      // Reached even when the connection or the name was refused; otherwise the constructor would
      // wait forever. The test then sees the failure through Owned(). The inner block ends the
      // lock before the notification, so the woken thread can take the mutex at once.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    // Everything is released on the thread that created it, and the context goes last because the
    // loop and the registered object use it.
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::atomic<uint32_t> scheme_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool owned_ = false;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

TEST_F(DesktopPlatformTest, ThePortalsColorSchemeDecidesTheAppearance) {
  FakeSettingsPortal portal(1);
  ASSERT_TRUE(portal.Owned());
  // Read once (here, or by an earlier test before the portal was there) and then followed.
  portal.Change(1);
  // Polled because the signal reaches the platform through its main loop. Scheme 1 has to give the
  // dark variant of the theme and 2 the plain one, and since the two differ, the second wait can't
  // pass on the first value.
  EXPECT_TRUE(PumpUntil([&] { return P().AppearanceName() == "Adwaita-dark"; }, 10000))
      << P().AppearanceName();
  portal.Change(2);
  EXPECT_TRUE(PumpUntil([&] { return P().AppearanceName() == "Adwaita"; }, 10000))
      << P().AppearanceName();
  // The platform outlives this test, so the scheme is set back to 0 and the 2 is not left as the
  // last value it was told.
  portal.Change(0);
}

MenuItem Entry(int64_t id, const char* text, bool enabled = true) {
  MenuItem item;
  item.Id = id;
  item.Text = text;
  item.Enabled = enabled;
  return item;
}

// A script item: a check item with its image, checked when active.
MenuItem ScriptEntry(int64_t id, const char* text, bool active) {
  MenuItem item = Entry(id, text);
  item.Checked = active;
  item.Toggle = true;
  item.Image = SolidImage();
  return item;
}

// Nine entries at the top level, and several tests address them by position: 0 is the header, 2
// and 3 the scripts, 5 the pause item, 6 the login item, 7 the submenu and 8 Quit. Adding or
// moving an entry means adjusting those indexes and the expected label lists.
MenuModel SampleMenu() {
  MenuModel menu;
  menu.Items.push_back(Entry(1, "Updated: --:--:--", false));
  menu.Items.push_back(MenuItem::Separator());
  menu.Items.push_back(ScriptEntry(1000, "Uptime", true));
  menu.Items.push_back(ScriptEntry(1001, "Disk", false));
  menu.Items.push_back(MenuItem::Separator());
  menu.Items.push_back(Entry(5, "Pause Auto-Refresh"));
  MenuItem login = Entry(12, "Start at Login");
  login.Toggle = true;
  menu.Items.push_back(login);
  MenuItem more;
  more.ItemType = MenuItem::Type::kSubmenu;
  more.Text = "More...";
  more.Submenu.push_back(Entry(10, "About..."));
  more.Submenu.push_back(MenuItem::Separator());
  more.Submenu.push_back(Entry(14, "Check for updates..."));
  menu.Items.push_back(more);
  menu.Items.push_back(Entry(15, "Quit"));
  return menu;
}

// label -> exported id, for every item of a layout (separators by position).
std::map<std::string, int32_t> IdsByLabel(const MenuNode& node,
                                          std::map<std::string, int32_t> ids = {}) {
  for (size_t i = 0; i < node.Children.size(); ++i) {
    const MenuNode& child = node.Children[i];
    // A separator has no label, so its position within its level makes the key: the one at index 1
    // becomes "-1".
    std::string key = child.IsSeparator() ? "-" + std::to_string(i) : child.Prop("label");
    ids[key] = child.Id;
    // The map goes down by value and comes back with the child's entries added, so the result of
    // the call must be assigned or the submenu's ids are lost.
    ids = IdsByLabel(child, ids);
  }
  return ids;
}

TEST_F(DesktopPlatformTest, ExportedMenuHasEveryItemInOrderWithChecksAndDisabledLines) {
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetMenu(SampleMenu()));
  std::string item = RegisteredItem();
  std::optional<MenuNode> root;
  // The menu may not be exported yet when SetMenu returns, so the layout is read until all nine
  // entries are there. root keeps the last layout read, which the checks below then use without
  // asking again.
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Children.size() == 9;
  }));
  // Refers into root, so it is good up to the next read, which replaces root further down.
  const auto& top = root->Children;
  std::vector<std::string> labels;
  for (const MenuNode& node : top)
    labels.push_back(node.IsSeparator() ? "-" : node.Prop("label"));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Updated: --:--:--", "-", "Uptime", "Disk", "-",
                                      "Pause Auto-Refresh", "Start at Login", "More...", "Quit"}));
  EXPECT_EQ(top[0].Prop("enabled"), "false");
  // Scripts are check items with their images, the active one checked; so is the login item.
  EXPECT_EQ(top[2].Prop("toggle-type"), "checkmark");
  EXPECT_EQ(top[2].Prop("toggle-state"), "1");
  EXPECT_NE(top[2].Prop("icon-data"), "");
  EXPECT_EQ(top[3].Prop("toggle-type"), "checkmark");
  EXPECT_EQ(top[3].Prop("toggle-state"), "0");
  EXPECT_NE(top[3].Prop("icon-data"), "");
  EXPECT_EQ(top[6].Prop("toggle-type"), "checkmark");
  EXPECT_EQ(top[6].Prop("toggle-state"), "0");
  ASSERT_EQ(top[7].Children.size(), 3u);
  EXPECT_EQ(top[7].Children[0].Prop("label"), "About...");
  EXPECT_TRUE(top[7].Children[1].IsSeparator());

  // The header, the pause text and the login check mark change in place.
  S().SetMenuItemText(1, "Updated: 10:15:00");
  S().SetMenuItemText(5, "Resume Auto-Refresh");
  S().SetMenuItemChecked(12, true);
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Find("Updated: 10:15:00") && root->Find("Resume Auto-Refresh") &&
           root->Find("Start at Login")->Prop("toggle-state") == "1";
  })) << "menu did not change in place";
  // The count is still nine, so the three setters changed existing entries and added none.
  EXPECT_EQ(root->Children.size(), 9u);
}

TEST_F(DesktopPlatformTest, EveryItemIsItsOwnStatusNotifierItemAndItsClicksSayWhichItem) {
  ASSERT_TRUE(MakeItem());
  StatusItemSpec spec;
  spec.Item = 7;
  spec.StableId = "script_0123abcd";
  spec.Order = 1;
  std::unique_ptr<StatusItem> second = P().CreateStatusItem(spec);
  ASSERT_NE(second, nullptr);
  S().SetTitle("first");
  second->SetTitle("second");
  ASSERT_TRUE(S().SetMenu(SampleMenu()));
  ASSERT_TRUE(second->SetMenu(SampleMenu()));
  // Found by path: the first keeps the program's own object, the second has one of its own.
  auto find = [&](bool stable) {
    for (const std::string& item : watcher_->Items()) {
      // Both paths contain the program's name, but only the second item's path contains its stable
      // id. Comparing that finding with the flag picks the first item for false and the second for
      // true; an item that is not listed gives an empty string.
      if (item.find("com_vek_Tiloma") != std::string::npos &&
          (item.find("script_0123abcd") != std::string::npos) == stable)
        return item;
    }
    return std::string();
  };
  std::string first_path;
  std::string second_path;
  ASSERT_TRUE(PumpUntil(
      [&] {
        first_path = find(false);
        second_path = find(true);
        return !first_path.empty() && !second_path.empty();
      },
      10000));
  EXPECT_EQ(probe_.ItemProperty(first_path, "Id").value_or(""), "com.vek.Tiloma");
  // The Id is the program's own with the stable id appended, so a panel can tell the two items
  // apart.
  EXPECT_EQ(probe_.ItemProperty(second_path, "Id").value_or(""), "com.vek.Tiloma.script_0123abcd");
  EXPECT_TRUE(PumpUntil(
      [&] { return probe_.ItemProperty(first_path, "XAyatanaLabel").value_or("") == "first"; },
      10000));
  EXPECT_TRUE(PumpUntil(
      [&] { return probe_.ItemProperty(second_path, "XAyatanaLabel").value_or("") == "second"; },
      10000));

  std::optional<MenuNode> root;
  ASSERT_TRUE(PumpUntil(
      [&] {
        root = probe_.MenuLayout(second_path);
        return root && root->Find("Quit");
      },
      10000));
  // Emptied once the menu is there, so the event read after the click belongs to the click.
  Drain();
  ASSERT_TRUE(probe_.Click(second_path, root->Find("Quit")->Id));
  std::optional<Event> event = NextEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Kind, EventKind::kMenuCommand);
  EXPECT_EQ(event->Id, 15);
  // Both items have the same menu, with 15 for Quit in each, so the command id alone can't tell
  // where the click came from. The 7 from the spec does.
  EXPECT_EQ(event->Item, 7);

  // The second goes; the first stays.
  second.reset();
  EXPECT_TRUE(PumpUntil(
      [&] {
        std::string gone = find(true);
        // Three outcomes count as gone: the watcher no longer lists the item, the item no longer
        // answers, which value_or turns into Passive, or it answers Passive itself.
        return gone.empty() || probe_.ItemProperty(gone, "Status").value_or("Passive") == "Passive";
      },
      10000));
  EXPECT_EQ(probe_.ItemProperty(first_path, "Status").value_or(""), "Active");
}

TEST_F(DesktopPlatformTest, TheWheelMiddleClickAndAttentionOfAnItemAreThatItemsOwn) {
  ASSERT_TRUE(MakeItem());
  StatusItemSpec spec;
  spec.Item = 9;
  spec.StableId = "script_00feed00";
  spec.Order = 1;
  std::unique_ptr<StatusItem> second = P().CreateStatusItem(spec);
  ASSERT_NE(second, nullptr);
  MenuModel menu = SampleMenu();
  menu.Items.push_back(Entry(2, "Refresh Script Now"));
  // Marks the entry just added, command 2, as the one a middle click chooses.
  menu.Items.back().MiddleClick = true;
  ASSERT_TRUE(S().SetMenu(SampleMenu()));  // the first has no middle-click item
  ASSERT_TRUE(second->SetMenu(menu));
  std::string first_path;
  std::string second_path;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (const std::string& item : watcher_->Items()) {
          if (item.find("com_vek_Tiloma") == std::string::npos)
            continue;
          // An item of another test that the watcher still lists is neither.
          if (item.find("script_00feed00") != std::string::npos)
            second_path = item;
          else if (item.find("script_") == std::string::npos)
            first_path = item;
        }
        // Paths alone are not enough to go on: the middle click below picks an entry of the second
        // item's menu, so the wait also covers the first successful read of that menu.
        return !first_path.empty() && !second_path.empty() && probe_.MenuLayout(second_path);
      },
      10000));
  Drain();

  struct Case {
    int32_t Delta;
    const char* Orientation;
    int64_t Id;
  };
  // Id carries the direction and not the distance: 120 gives 1 and -3 gives -1. The orientation
  // makes no difference, so a horizontal wheel counts like a vertical one.
  for (const Case& c : {Case{120, "vertical", 1}, Case{-1, "vertical", -1},
                        Case{-3, "horizontal", -1}, Case{1, "horizontal", 1}}) {
    ASSERT_TRUE(
        probe_.CallItem(second_path, "Scroll", g_variant_new("(is)", c.Delta, c.Orientation)))
        << probe_.LastError();
    std::optional<Event> event = NextEvent();
    ASSERT_TRUE(event) << c.Delta << " " << c.Orientation;
    EXPECT_EQ(event->Kind, EventKind::kStatusItemScroll);
    EXPECT_EQ(event->Id, c.Id) << c.Delta << " " << c.Orientation;
    EXPECT_EQ(event->Item, 9);
  }
  // The same call on the first item gives Item 0, the number of the default spec, so the 9 above
  // really comes from the item that was scrolled.
  ASSERT_TRUE(probe_.CallItem(first_path, "Scroll", g_variant_new("(is)", 1, "vertical")));
  std::optional<Event> first_scroll = NextEvent();
  ASSERT_TRUE(first_scroll);
  EXPECT_EQ(first_scroll->Item, 0);

  // A middle click chooses the second's marked item, as that item's command.
  ASSERT_TRUE(probe_.CallItem(second_path, "SecondaryActivate", g_variant_new("(ii)", 10, 10)))
      << probe_.LastError();
  std::optional<Event> middle = NextEvent();
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->Kind, EventKind::kMenuCommand);
  EXPECT_EQ(middle->Id, 2);
  EXPECT_EQ(middle->Item, 9);

  // Attention shows as the item's Status, and the first item has to stay Active meanwhile. Turning
  // it off brings back Active, not the Passive of an item that has gone.
  second->SetAttention(true);
  EXPECT_TRUE(PumpUntil(
      [&] { return probe_.ItemProperty(second_path, "Status").value_or("") == "NeedsAttention"; },
      10000));
  EXPECT_EQ(probe_.ItemProperty(first_path, "Status").value_or(""), "Active");
  second->SetAttention(false);
  EXPECT_TRUE(PumpUntil(
      [&] { return probe_.ItemProperty(second_path, "Status").value_or("") == "Active"; }, 10000));
}

TEST_F(DesktopPlatformTest, ClickingAnItemQueuesItsCommandAndLeavesItsCheckAsSet) {
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetMenu(SampleMenu()));
  std::string item = RegisteredItem();
  std::optional<MenuNode> root;
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Find("Check for updates...") && root->Find("Uptime");
  }));
  Drain();
  struct Case {
    const char* Label;
    int64_t Id;
  };
  // Covers three kinds of entry: a plain one, one inside a submenu and a check item. The last is
  // clicked for the state read below as well.
  for (const Case& c : {Case{"Quit", 15}, Case{"Check for updates...", 14}, Case{"Uptime", 1000}}) {
    ASSERT_TRUE(probe_.Click(item, root->Find(c.Label)->Id)) << c.Label;
    auto event = NextEvent();
    ASSERT_TRUE(event) << c.Label;
    EXPECT_EQ(event->Kind, EventKind::kMenuCommand);
    EXPECT_EQ(event->Id, c.Id);
  }
  // The program, not the click, decides the check mark.
  root = probe_.MenuLayout(item);
  // Uptime was set as checked and a GTK check item flips when it is activated, so a 1 after the
  // click shows that the flip did not reach the panel.
  EXPECT_EQ(root->Find("Uptime")->Prop("toggle-state"), "1");
}

TEST_F(DesktopPlatformTest, ANewMenuKeepsTheIdsOfItsItemsAndAClickWithAnOldIdStillCounts) {
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetMenu(SampleMenu()));
  std::string item = RegisteredItem();
  std::optional<MenuNode> root;
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Find("Check for updates...") && root->Find("Disk");
  }));
  // A full copy of the ids, since root is overwritten by the reads that follow.
  const std::map<std::string, int32_t> before = IdsByLabel(*root);

  // A switch to the second script, a pause, a third script and a dropped About item.
  MenuModel changed = SampleMenu();
  // The order of these edits matters. Entries 2 and 3 are changed before the insertion at 4; after
  // it everything behind has moved by one, so the pause item is now at 6 and the submenu at 8,
  // where SampleMenu has them at 5 and 7.
  changed.Items[2].Checked = false;
  changed.Items[3].Checked = true;
  changed.Items.insert(changed.Items.begin() + 4, ScriptEntry(1002, "Load", false));
  changed.Items[6].Text = "Resume Auto-Refresh";
  changed.Items[8].Submenu.erase(changed.Items[8].Submenu.begin());
  ASSERT_TRUE(S().SetMenu(changed));
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Find("Load") && root->Find("Resume Auto-Refresh") &&
           root->Find("Disk")->Prop("toggle-state") == "1" && !root->Find("About...");
  })) << "the menu did not change";
  std::map<std::string, int32_t> after = IdsByLabel(*root);
  for (const char* label : {"Updated: --:--:--", "Uptime", "Disk", "Start at Login", "More...",
                            "Check for updates...", "Quit"}) {
    EXPECT_EQ(after[label], before.at(label)) << label;
  }
  // The text differs but the exported id is the same, so an entry is not recognised by its label
  // alone.
  EXPECT_EQ(after["Resume Auto-Refresh"], before.at("Pause Auto-Refresh"));
  EXPECT_EQ(root->Find("Uptime")->Prop("toggle-state"), "0");
  EXPECT_NE(root->Find("Load")->Prop("icon-data"), "");
  std::vector<std::string> labels;
  for (const MenuNode& node : root->Children)
    labels.push_back(node.IsSeparator() ? "-" : node.Prop("label"));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Updated: --:--:--", "-", "Uptime", "Disk", "Load", "-",
                                      "Resume Auto-Refresh", "Start at Login", "More...", "Quit"}));

  // The ids read before the change still reach their items.
  Drain();
  // Uses the old id on purpose. A panel may still show the menu it read earlier, and a click there
  // has to reach the same command after the change.
  ASSERT_TRUE(probe_.Click(item, before.at("Quit")));
  auto event = NextEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Kind, EventKind::kMenuCommand);
  EXPECT_EQ(event->Id, 15);
  ASSERT_TRUE(probe_.Click(item, before.at("Disk")));
  event = NextEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Id, 1001);
}

TEST_F(DesktopPlatformTest, PostFromAnotherThreadWakesTheWaitAtOnce) {
  std::thread poster([&] {
    // Gives the main thread time to enter WaitEvent first, so the post has to wake a wait already
    // under way and doesn't just find its place in a queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    P().PostEvent(Event::Custom(EventKind::kRunResult, std::make_shared<int>(7)));
  });
  Event event = P().WaitEvent();
  poster.join();
  EXPECT_EQ(event.Kind, EventKind::kRunResult);
  // The static cast checks nothing, so the payload must be read as the type it was posted with,
  // here int.
  EXPECT_EQ(*std::static_pointer_cast<int>(event.Payload), 7);
}

TEST_F(DesktopPlatformTest, TimerTicksAfterItsPeriodAndStopsWhenRemoved) {
  // Taken before the timer starts, so the measured time can't come out shorter than the period
  // because of the test's own steps.
  auto start = std::chrono::steady_clock::now();
  const int timer = P().StartTimer(40);
  Event tick = P().WaitEvent();
  EXPECT_EQ(tick.Kind, EventKind::kTimerTick);
  EXPECT_EQ(tick.Timer, timer);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  P().StopTimer(timer);
  // At 40 ms a timer still running would tick about five times in these 200 ms, and a tick would
  // then be the next event. Getting the posted command first shows that the timer has stopped. The
  // post also ends the wait, which would otherwise have nothing to wake it.
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    P().PostEvent(Event::MenuCommand(6));
  });
  Event next = P().WaitEvent();
  poster.join();
  EXPECT_EQ(next.Kind, EventKind::kMenuCommand);
}

// Timers armed a moment apart (the start arms every item's) tick in one wake-up: the later one
// is there without another wait, and ticks with the first again a period on.
TEST_F(DesktopPlatformTest, TimersDueWithinAMomentOfEachOtherTickInOneWakeUp) {
  constexpr int64_t kPeriodMs = 400;  // may tick 20 ms early
  const auto before = std::chrono::steady_clock::now();
  const int first = P().StartTimer(kPeriodMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(8));
  const int second = P().StartTimer(kPeriodMs);
  // With more than 15 ms between the starts the two timers may rightly tick apart, so a slow
  // machine leads to a skip and not to a failure.
  if (std::chrono::steady_clock::now() - before > std::chrono::milliseconds(15)) {
    P().StopTimer(first);
    P().StopTimer(second);
    GTEST_SKIP() << "the machine stalled between the two starts";
  }
  // The second round shows that the timers stay together after a tick, not just after being
  // started.
  for (int round = 0; round < 2; ++round) {
    Event tick = P().WaitEvent();
    ASSERT_EQ(tick.Kind, EventKind::kTimerTick) << round;
    EXPECT_EQ(tick.Timer, first) << round;
    // Without waiting: a few turns of the main loop, not the 8 ms to its own due time.
    std::optional<Event> next;
    // FetchEvent does not wait, so five quick tries find the second tick only if it was handled in
    // the same wake-up or right behind it.
    for (int turn = 0; turn < 5 && !next; ++turn)
      next = P().FetchEvent();
    ASSERT_TRUE(next) << "the second timer did not tick with the first, round " << round;
    EXPECT_EQ(next->Kind, EventKind::kTimerTick) << round;
    EXPECT_EQ(next->Timer, second) << round;
  }
  P().StopTimer(first);
  P().StopTimer(second);
}

TEST_F(DesktopPlatformTest, WindowCloseButtonAsksAndKeepsTheWindow) {
  ASSERT_TRUE(P().OpenWindow(WindowSpec{5, "Close Test", 300, 200, true, false, true}));
  // Window numbers are unique while a window is open, so the second 5 is refused and the first
  // window stays as it was.
  EXPECT_FALSE(P().OpenWindow(WindowSpec{5, "Again", 10, 10, true, false, true}));
  GtkWindow* window = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (window = FindToplevel("Close Test")) != nullptr; }));
  EXPECT_FALSE(gtk_window_get_resizable(window));
  // Has the effect of the close button. The platform only reports the request, so the window
  // exists and stays visible until the program hides or closes it, as the steps below do one after
  // the other.
  gtk_window_close(window);
  auto event = NextEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Kind, EventKind::kCloseRequest);
  EXPECT_EQ(event->Window, 5);
  EXPECT_TRUE(P().WindowExists(5));
  EXPECT_TRUE(P().IsWindowVisible(5));
  P().HideWindow(5);
  EXPECT_FALSE(P().IsWindowVisible(5));
  P().CloseWindow(5);
  EXPECT_FALSE(P().WindowExists(5));
}

// Adds an open window, number 7, for the controls under test. The window is looked up by its title
// when a widget is wanted, so the title here and in Widget have to match.
class DesktopControlsTest : public DesktopPlatformTest {
 protected:
  void SetUp() override {
    DesktopPlatformTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the next
    // line would use a platform that was not loaded.
    if (IsSkipped())
      return;
    ASSERT_TRUE(P().OpenWindow(WindowSpec{7, "Controls", 568, 624, true, false, true}));
  }
  void TearDown() override {
    // Closed before the base class empties the queue, so events from the closing are dropped there
    // as well. The pointers are tested because this also runs after a skipped SetUp.
    if (platform_ && *platform_)
      P().CloseWindow(7);
    DesktopPlatformTest::TearDown();
  }
  GtkWidget* Widget(GType type) { return FindWidget(GTK_WIDGET(FindToplevel("Controls")), type); }
};

TEST_F(DesktopControlsTest, TextFieldRefusesEditsPastItsLimitButKeepsProgramTexts) {
  // The 4 is the limit on the text, in UTF-16 units. The number 19 is the one the later calls use.
  ControlSpec field{19, ControlKind::kTextField, -1, {26, 116, 120, 26}, "", 4, 0, 0, false, {},
                    {}};
  ASSERT_TRUE(P().CreateControl(7, field));
  P().SetControlText(19, "offline");  // longer than the limit, kept whole
  EXPECT_EQ(P().ControlText(19), "offline");
  GtkEditable* entry = GTK_EDITABLE(Widget(GTK_TYPE_ENTRY));
  ASSERT_TRUE(entry);
  // Removing the last letter would leave offlin, which has 6 units and is still over 4, so the
  // edit is refused and the text stays whole.
  gtk_editable_delete_text(entry, 6, 7);  // its result is still too long
  EXPECT_EQ(P().ControlText(19), "offline");
  gtk_editable_delete_text(entry, 0, -1);  // replacing the whole text is fine
  gint position = 0;
  gtk_editable_insert_text(entry, "abcd", -1, &position);
  EXPECT_EQ(P().ControlText(19), "abcd");
  // GTK takes the position as a character index and moves it past the inserted text, so it is set
  // again before each insertion. Here e would be the fifth unit, so it is refused.
  position = 4;
  gtk_editable_insert_text(entry, "e", -1, &position);
  EXPECT_EQ(P().ControlText(19), "abcd");
  // UTF-16 units: an emoji counts two.
  gtk_editable_delete_text(entry, 0, -1);
  position = 0;
  // a, b and the emoji make 1 + 1 + 2 = 4 units, exactly the limit, so this is accepted.
  gtk_editable_insert_text(entry, "ab\xF0\x9F\x98\x80", -1, &position);
  EXPECT_EQ(P().ControlText(19), "ab\xF0\x9F\x98\x80");
  // The end of the text is position 3 because GTK counts characters, although the limit counts 4
  // units there. With c there would be 5.
  position = 3;
  gtk_editable_insert_text(entry, "c", -1, &position);
  EXPECT_EQ(P().ControlText(19), "ab\xF0\x9F\x98\x80");
}

TEST_F(DesktopControlsTest, TableSelectionByTheUserQueuesAnEventButNotByTheProgram) {
  ControlSpec tabs{34, ControlKind::kTabView, -1, {16, 14, 536, 438}, "", 0, 0, 0, false, {}, {}};
  ASSERT_TRUE(P().CreateControl(7, tabs));
  // The pages are numbered 0 to 3 and belong to tab view 34.
  for (int page = 0; page < 4; ++page) {
    ControlSpec spec{
        page, ControlKind::kTabPage, 34, {}, "Page " + std::to_string(page), 0, 0, 0, false, {},
        {}};
    ASSERT_TRUE(P().CreateControl(7, spec));
  }
  // This table has number 0 like the first page, and both are accepted, so pages are numbered
  // apart from other controls. The second 0 names that page as its parent.
  ControlSpec table{0,     ControlKind::kTable,
                    0,     {12, 12, 494, 320},
                    "",    0,
                    0,     0,
                    false, {{"Script Name", 200}, {"Description", 226}, {"Interval", 66}},
                    {}};
  ASSERT_TRUE(P().CreateControl(7, table));
  // A row's text holds its cells, divided by newlines: Uptime, how long and 5 fill the three
  // columns. Disk has two newlines in a row, which leaves its description empty.
  P().SetTableRows(0, {TableRow{"Uptime\nhow long\n5", SolidImage()}, TableRow{"Disk\n\n60", {}}});
  P().SetControlValue(0, 1);
  EXPECT_EQ(P().ControlValue(0), 1);
  // Drops what building the controls may have queued, so the next event has to come from the
  // selection made through GTK.
  Drain();
  GtkTreeView* view = GTK_TREE_VIEW(Widget(GTK_TYPE_TREE_VIEW));
  ASSERT_TRUE(view);
  EXPECT_EQ(gtk_tree_view_get_n_columns(view), 3);
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(view)));
  GtkPolicyType horizontal, vertical;
  gtk_scrolled_window_get_policy(scroller, &horizontal, &vertical);
  EXPECT_EQ(horizontal, GTK_POLICY_NEVER);
  GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
  // Selecting through GTK instead of SetControlValue takes the path of a user's click. The row
  // goes from 1 to 0, so there is a change to report.
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
  gtk_tree_path_free(path);
  auto event = P().FetchEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Kind, EventKind::kControlEvent);
  EXPECT_EQ(event->Id, 0);
  EXPECT_EQ(P().ControlValue(0), 0);
  P().SetTableRows(0, {});
  EXPECT_EQ(P().ControlValue(0), -1);
  // Emptying the table ended the selection, as the -1 shows, but that was the program's doing and
  // so queues nothing.
  EXPECT_FALSE(P().FetchEvent());
}

TEST_F(DesktopControlsTest, ButtonsSpinsChecksAndPopupsKeepTheirValues) {
  ControlSpec button{
      39, ControlKind::kPushButton, -1, {434, 578, 119, 30}, "Save Script", 0, 0, 0, false, {}, {}};
  ControlSpec spin{31, ControlKind::kSpinField, -1, {218, 116, 80, 26}, "", 0, 5, 200, false, {},
                   {}};
  ControlSpec check{
      33, ControlKind::kCheckBox, -1, {26, 214, 476, 22}, "Show badge", 0, 0, 0, false, {}, {}};
  ControlSpec popup{21,
                    ControlKind::kImagePopup,
                    -1,
                    {26, 58, 180, 26},
                    "",
                    0,
                    0,
                    0,
                    false,
                    {},
                    {PopupItem{"(none)", {}}, PopupItem{"cpu", SolidImage()}}};
  for (const ControlSpec& spec : {button, spin, check, popup})
    ASSERT_TRUE(P().CreateControl(7, spec)) << spec.Number;
  EXPECT_FALSE(P().CreateControl(7, button));  // numbers are unique

  // The field starts blank and still reports 5, its lowest value, so an empty text does not mean a
  // value of 0.
  EXPECT_EQ(P().ControlText(31), "");
  EXPECT_EQ(P().ControlValue(31), 5);
  // 500 is over the upper end of the range 5 to 200, so the value is held at 200 and the text
  // follows it.
  P().SetControlValue(31, 500);
  EXPECT_EQ(P().ControlValue(31), 200);
  EXPECT_EQ(P().ControlText(31), "200");
  P().SetControlText(31, "42");
  EXPECT_EQ(P().ControlValue(31), 42);

  P().SetControlValue(33, 1);
  EXPECT_EQ(P().ControlValue(33), 1);
  EXPECT_EQ(P().ControlValue(21), -1);
  P().SetControlValue(21, 1);
  EXPECT_EQ(P().ControlValue(21), 1);
  // The popup has two entries, 0 and 1. An index of 5 clears the choice, which reads as -1, and
  // does not keep the earlier 1.
  P().SetControlValue(21, 5);
  EXPECT_EQ(P().ControlValue(21), -1);

  Drain();
  gtk_button_clicked(GTK_BUTTON(Widget(GTK_TYPE_BUTTON)));
  auto event = P().FetchEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->Kind, EventKind::kControlEvent);
  EXPECT_EQ(event->Id, 39);
}

// Answers the next dialog from inside its modal loop.
void AnswerDialogSoon(std::function<void(GtkDialog*)> answer) {
  // Copied to the heap because the timer fires after this function has returned. It has to be
  // armed before the dialog is run, as that call blocks in a loop of its own, and the timer fires
  // inside that loop. The timer tries each 50 ms until a visible dialog exists, then answers,
  // frees the copy and removes itself. Answers may capture the test's locals by reference, since
  // the test is still waiting in the dialog call.
  auto* held = new std::function<void(GtkDialog*)>(std::move(answer));
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* fn = static_cast<std::function<void(GtkDialog*)>*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        GtkDialog* dialog = nullptr;
        for (GList* l = toplevels; l; l = l->next) {
          if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            dialog = GTK_DIALOG(l->data);
        }
        // Frees the list alone; the windows in it belong to GTK.
        g_list_free(toplevels);
        if (!dialog)
          return G_SOURCE_CONTINUE;
        (*fn)(dialog);
        delete fn;
        return G_SOURCE_REMOVE;
      },
      held);
}

std::vector<std::string> ButtonLabels(GtkDialog* dialog) {
  std::vector<std::string> labels;
  // Alert buttons use their index as response id, so the widget for response 0 is the first
  // button, and its parent is the row that holds them all. The children come in the order they
  // were packed, from left to right.
  GtkWidget* area = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(dialog, 0));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = children; l; l = l->next) {
    if (GTK_IS_BUTTON(l->data))
      labels.push_back(gtk_button_get_label(GTK_BUTTON(l->data)));
  }
  g_list_free(children);
  return labels;
}

TEST_F(DesktopPlatformTest, AlertShowsFirstButtonRightmostAndAnswersDefaultAndCancel) {
  // Ok is both the default and the cancel button at first, which is what the two zeros say; the
  // cancel button is changed for the later runs.
  AlertRequest request{"Tiloma 1.01",          "A tray program", {"Ok", "See My Other Apps"}, 0, 0,
                       AlertIcon::kApplication};
  std::vector<std::string> labels;
  AnswerDialogSoon([&](GtkDialog* dialog) {
    labels = ButtonLabels(dialog);
    gtk_window_activate_default(GTK_WINDOW(dialog));  // Return
  });
  EXPECT_EQ(P().RunAlert(request), 0u);
  // The labels are read from left to right, so the first button of the request comes last.
  EXPECT_EQ(labels, (std::vector<std::string>{"See My Other Apps", "Ok"}));

  request.CancelButton = 1;
  AnswerDialogSoon(
      [](GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT); });
  EXPECT_EQ(P().RunAlert(request), 1u);  // Escape or the close button

  // A response id that is a button's index comes back unchanged as the answer.
  AnswerDialogSoon([](GtkDialog* dialog) { gtk_dialog_response(dialog, 1); });
  EXPECT_EQ(P().RunAlert(request), 1u);
}

TEST_F(DesktopPlatformTest, SavePanelOffersTheNameAndAllFilesAndConfirmsOverwriting) {
  // An array and not a literal, because mkdtemp writes the final name over the X characters.
  char folder_template[] = "/tmp/tiloma-panel-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder_template));
  std::string folder = folder_template;
  FilePanelRequest request{FilePanelKind::kSave, "Export Scripts", folder, "Tiloma_backup.scrp",
                           "Tiloma Scripts|*.scrp|All Files|*.*"};
  std::string name, filter;
  gboolean confirm = FALSE;
  AnswerDialogSoon([&](GtkDialog* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK hands out a copy that has to be freed, and null if there is no name. The filter's name
    // below belongs to the filter and is not freed.
    gchar* n = gtk_file_chooser_get_current_name(chooser);
    name = n ? n : "";
    g_free(n);
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    filter = chosen ? gtk_file_filter_get_name(chosen) : "";
    confirm = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  });
  EXPECT_EQ(P().RunFilePanel(request), "");
  EXPECT_EQ(name, "Tiloma_backup.scrp");
  // The filter text holds pairs of label and pattern. The panel starts with All Files although
  // Tiloma Scripts comes first in the list.
  EXPECT_EQ(filter, "All Files");
  EXPECT_TRUE(confirm);

  request.Kind = FilePanelKind::kOpen;
  AnswerDialogSoon([](GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(P().RunFilePanel(request), "");
  // rmdir removes only an empty folder, which this one still is because both panels were
  // cancelled.
  rmdir(folder.c_str());
}

TEST_F(DesktopPlatformTest, ClipboardHoldsTheText) {
  P().SetClipboardText("up 3 days, 4 users");
  // Read through GTK and not through the platform, so the text must really be on the desktop's
  // clipboard. The result is a copy to free, or null without text.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_TRUE(text);
  EXPECT_STREQ(text, "up 3 days, 4 users");
  g_free(text);
}

TEST_F(DesktopPlatformTest, DesktopsHoldThePointer) {
  std::vector<Rect> desktops = P().Desktops();
  ASSERT_FALSE(desktops.empty());
  EXPECT_GT(desktops[0].Width, 0);
  Point mouse = P().MousePosition();
  // With several monitors the pointer is on one of them, so a single match is enough. The edges
  // count as inside.
  EXPECT_TRUE(std::any_of(desktops.begin(), desktops.end(), [&](const Rect& r) {
    return mouse.X >= r.X && mouse.X <= r.X + r.Width && mouse.Y >= r.Y &&
           mouse.Y <= r.Y + r.Height;
  }));
}

// An encoded PNG of one colour, `width` x `height`.
std::string SolidPng(int width, int height, guint32 rgba) {
  // The fill colour is 0xRRGGBBAA, so 0xff0000ff is opaque red and 0x00000080 is black at half
  // alpha. The alpha channel is requested here because the mask tests depend on it.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  // Built with its size, because PNG data contains zero bytes and would be cut at the first one.
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

// The file a panel reads for the item's icon: IconName in IconThemePath, as a host looks an
// icon up in the path it was given.
std::string IconFile(const std::string& theme_path, const std::string& icon_name) {
  return theme_path + "/" + icon_name + ".png";
}

// The pixel at the file's centre as 0xRRGGBBAA, and its size; nullopt when it is no image.
struct FilePixels {
  int Width = 0;
  int Height = 0;
  guint32 Centre = 0;
};
std::optional<FilePixels> ReadPixels(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf)
    return std::nullopt;
  FilePixels read;
  read.Width = gdk_pixbuf_get_width(pixbuf);
  read.Height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Goes down height / 2 rows by the row stride, which may include padding, and then width / 2
  // pixels to the right. For 22 x 22 that is row 11, column 11.
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) +
                    static_cast<ptrdiff_t>(read.Height / 2) * gdk_pixbuf_get_rowstride(pixbuf) +
                    static_cast<ptrdiff_t>(read.Width / 2) * channels;
  // Without an alpha channel the pixel counts as opaque, so the result has the same form for both
  // kinds of file.
  read.Centre = static_cast<guint32>(p[0]) << 24 | static_cast<guint32>(p[1]) << 16 |
                static_cast<guint32>(p[2]) << 8 | (channels == 4 ? p[3] : 255u);
  g_object_unref(pixbuf);
  return read;
}

TEST_F(DesktopPlatformTest, APluginImageIsAFileThePanelFindsByItsIconNameAndThemePath) {
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetSymbol("cpu"));
  ASSERT_TRUE(PropertyBecomes("IconName", "computer-symbolic"));
  // Remembered before the first image, to check at the end that a symbol brings the program's own
  // icon path back.
  const std::string installed = Property("IconThemePath");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");

  // Scaled to the panel's 22 pixels high, the aspect kept up to four times as wide.
  struct Case {
    int Width, Height;
    int ShownWidth, ShownHeight;
  };
  // The scale is 22 / height unless the width would pass 88. 40 x 10 grows by 2.2 to 88 x 22, and
  // 10 x 40 shrinks to 5.5, rounded to 6. 100 x 10 would be 220 wide, so it is scaled by 0.88 to
  // 88 x 8.8, rounded to 9. 2048 x 1 would lose its height altogether and is held at 1.
  const Case cases[] = {{16, 16, 22, 22}, {64, 64, 22, 22}, {40, 10, 88, 22},
                        {10, 40, 6, 22},  {100, 10, 88, 9}, {2048, 1, 88, 1}};
  std::string last_file;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.Width) + "x" + std::to_string(c.Height);
    ASSERT_TRUE(S().SetImage(StatusImage{SolidPng(c.Width, c.Height, 0xff0000ff), false, false}))
        << what;
    std::string file;
    // Name and path are read over the bus and may still be those of the image before, so the wait
    // goes on until the file is a different one and exists.
    ASSERT_TRUE(PumpUntil([&] {
      file = IconFile(Property("IconThemePath"), Property("IconName"));
      return file != last_file && std::filesystem::exists(file);
    })) << what
        << ": " << file;
    // Its own folder in the runtime folder, for the user alone.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(runtime) / "tiloma") << file;
    // Exactly read, write and search for the owner, and nothing for group or others.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::optional<FilePixels> read = ReadPixels(file);
    ASSERT_TRUE(read) << file;
    EXPECT_EQ(read->Width, c.ShownWidth) << what;
    EXPECT_EQ(read->Height, c.ShownHeight) << what;
    EXPECT_EQ(read->Centre, 0xff0000ffu) << what;  // a plain image keeps its colours
    // A new name for each image, and the one before is gone.
    if (!last_file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(last_file)) << last_file;
    }
    last_file = file;
  }

  // The same image again changes nothing the panel would load again.
  const std::string name = Property("IconName");
  // These are the same bytes as in the last table row, so the item has to notice that and keep the
  // file's name.
  ASSERT_TRUE(S().SetImage(StatusImage{SolidPng(2048, 1, 0xff0000ff), false, false}));
  EXPECT_EQ(Property("IconName"), name);

  // Back to a symbol: the theme's icon by name from the program's path, and the file goes.
  ASSERT_TRUE(S().SetSymbol("cpu"));
  EXPECT_TRUE(PropertyBecomes("IconName", "computer-symbolic"));
  EXPECT_TRUE(PropertyBecomes("IconThemePath", installed));
  EXPECT_FALSE(std::filesystem::exists(last_file));

  // The folder goes with the item, and folders that a killed process left go with the next
  // item's first image (no process has such a pid).
  item_.reset();
  const std::filesystem::path left = std::filesystem::path(runtime) / "tiloma/icons-99999999-1";
  std::filesystem::create_directories(left);
  std::ofstream(left / "tiloma-image-3.png") << "old";
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetImage(StatusImage{SolidPng(16, 16, 0x00ff00ff), false, false}));
  // Checked without a wait: the leftover folder is removed during SetImage itself and not at some
  // later turn of the main loop.
  EXPECT_FALSE(std::filesystem::exists(left));
  ASSERT_TRUE(PumpUntil([&] { return Property("IconName").starts_with("tiloma-image-"); }));
  const std::filesystem::path folder = Property("IconThemePath");
  ASSERT_TRUE(std::filesystem::exists(folder));
  // Here too there is no wait, so destroying the item removes its folder before the reset returns.
  item_.reset();
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(DesktopPlatformTest, ATemplateImageTakesThePanelsTextColourAndAPlainOneKeepsItsOwn) {
  ASSERT_TRUE(MakeItem());
  // A black mask, half transparent: what counts is its alpha.
  const std::string mask = SolidPng(16, 16, 0x00000080);
  struct Case {
    const char* What;
    StatusImage Image;
    bool Light;  // the centre comes out light (else dark)
  };
  // The first flag marks a template and the second a dark panel. The same black mask turns light
  // on a dark panel and dark on a light one, but stays dark when it is plain. The white row makes
  // sure that a plain image is not simply darkened on a light panel.
  const Case cases[] = {
      {"template on a dark panel", StatusImage{mask, true, true}, true},
      {"template on a light panel", StatusImage{mask, true, false}, false},
      {"plain on a dark panel", StatusImage{mask, false, true}, false},
      {"plain white on a light panel", StatusImage{SolidPng(16, 16, 0xffffff80), false, false},
       true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(S().SetImage(c.Image)) << c.What;
    std::optional<FilePixels> read;
    ASSERT_TRUE(PumpUntil([&] {
      read = ReadPixels(IconFile(Property("IconThemePath"), Property("IconName")));
      return read.has_value();
    })) << c.What;
    // Centre is 0xRRGGBBAA, so red is the top byte and alpha the lowest. Red alone tells light
    // from dark here.
    const guint32 red = read->Centre >> 24, alpha = read->Centre & 0xff;
    if (c.Light) {
      EXPECT_GT(red, 240u) << c.What << std::hex << " " << read->Centre;
    } else {
      EXPECT_LT(red, 100u) << c.What << std::hex << " " << read->Centre;
    }
    // The mask has alpha 0x80. The bounds 0x60 and 0x90 leave room for scaling and redrawing, but
    // rule out an image that became opaque or vanished.
    EXPECT_GT(alpha, 0x60u) << c.What;  // the mask's alpha stays
    EXPECT_LT(alpha, 0x90u) << c.What;
  }
}

TEST_F(DesktopPlatformTest, AnImageThatCannotBeReadLeavesWhatTheItemShowed) {
  ASSERT_TRUE(MakeItem());
  ASSERT_TRUE(S().SetSymbol("cpu"));
  ASSERT_TRUE(PropertyBecomes("IconName", "computer-symbolic"));
  std::string truncated = SolidPng(16, 16, 0xff0000ff);
  // The PNG signature takes 8 bytes and the header chunk 25, so a cut at 40 leaves the size
  // readable and the pixels missing. The other inputs fail earlier: a signature followed by junk,
  // a bare GIF mark, and nothing at all.
  truncated.resize(40);
  for (const std::string& bytes : {truncated, std::string("\x89PNG\r\n\x1a\nnot a png"),
                                   std::string("GIF89a"), std::string()}) {
    EXPECT_FALSE(S().SetImage(StatusImage{bytes, false, false}));
    EXPECT_EQ(Property("IconName"), "computer-symbolic");
  }
}

TEST_F(DesktopPlatformTest, FontAndSizeShowInTheMenusMarkupWhileTheExportedLabelStaysPlain) {
  ASSERT_TRUE(MakeItem());
  PluginMenu plugin =
      ParsePluginOutput("T\n---\nIn mono | font='DejaVu Sans Mono' size=9 color=red\nPlain\n");
  MenuModel model;
  model.Items = PluginMenuItems(plugin.Items);
  ASSERT_TRUE(S().SetMenu(model));
  const std::string item = RegisteredItem();
  std::optional<MenuNode> root;
  ASSERT_TRUE(PumpUntil([&] {
    root = probe_.MenuLayout(item);
    return root && root->Find("In mono");
  })) << probe_.LastError();
  // The panel gets the plain text, as markup in the exported label might be shown to the user as
  // it stands.
  EXPECT_EQ(root->Find("In mono")->Prop("label"), "In mono");

  // The item's label in the menu this process draws: its markup, and the font Pango reads.
  GtkLabel* label = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l && !label; l = l->next) {
    // Searches depth first with a stack of its own. A menu item's submenu is not among its
    // container children, so it is pushed separately; otherwise entries below the first level
    // would be missed.
    std::vector<GtkWidget*> stack{GTK_WIDGET(l->data)};
    while (!stack.empty() && !label) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      // The text comes without markup, so it can be compared with the plain label. The raw label
      // with its markup is read after the search.
      if (GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))) == "In mono")
        label = GTK_LABEL(widget);
      else if (GTK_IS_MENU_ITEM(widget) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
        stack.push_back(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)));
      if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
          stack.push_back(GTK_WIDGET(c->data));
        g_list_free(children);
      }
    }
  }
  g_list_free(toplevels);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(gtk_label_get_use_markup(label));
  const std::string markup = gtk_label_get_label(label);
  EXPECT_NE(markup.find("font_family=\"DejaVu Sans Mono\""), std::string::npos) << markup;
  PangoAttrList* attributes = nullptr;
  ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, &attributes, nullptr, nullptr, nullptr));
  // A new iterator stands at the first range of attributes, which begins at the start of the text,
  // so the font read from it is the one the label opens with.
  PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
  PangoFontDescription* font = pango_font_description_new();
  pango_attr_iterator_get_font(it, font, nullptr, nullptr);
  EXPECT_STREQ(pango_font_description_get_family(font), "DejaVu Sans Mono");
  // Pango stores sizes in units of 1/1024 point, so size=9 reads as 9216.
  EXPECT_EQ(pango_font_description_get_size(font), 9 * PANGO_SCALE);
  pango_font_description_free(font);
  pango_attr_iterator_destroy(it);
  pango_attr_list_unref(attributes);
}

TEST_F(DesktopPlatformTest, DestroyedStatusItemLeavesThePanel) {
  ASSERT_TRUE(MakeItem());
  ASSERT_FALSE(RegisteredItem().empty());
  item_.reset();
  // What a panel sees: the item passive, its object gone, or the item dropped by the watcher.
  EXPECT_TRUE(PumpUntil([&] {
    // The list is read afresh on each round because the watcher may drop the item at any moment. A
    // property read without an answer counts as the object being gone.
    auto items = watcher_->Items();
    if (items.empty())
      return true;
    auto status = probe_.ItemProperty(items.front(), "Status");
    return !status || *status == "Passive";
  }));
}

}  // namespace
}  // namespace tiloma::testing
