// The plugin variables window of the desktop module, as GTK builds and lays it out in each
// language: a real field, check box or pop-up per variable with its value, nothing cut or on
// top of another; and reached from the settings window's button.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/event_loop.h"
#include "base/ids.h"
#include "context/script_ops.h"
#include "desktop/desktop_test_environment.h"
#include "desktop/settings_window_languages.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "settingswindow/settings_window.h"
#include "settingswindow/variables_layout.h"
#include "settingswindow/variables_window.h"

namespace tiloma::testing {
namespace {

// A plugin file with one variable of each kind and a values file beside it, in a folder of
// its own.
class PluginFolder {
 public:
  PluginFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiloma-vars-XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    plugin_ = folder_ + "/weather.1h.sh";
    std::ofstream(plugin_)
        << "#!/bin/sh\n"
        << "# <xbar.var>string(VAR_CITY=\"New York\"): The city whose weather is shown in the "
           "panel.</xbar.var>\n"
        << "# <xbar.var>number(VAR_DAYS=3): How many days ahead.</xbar.var>\n"
        << "# <xbar.var>boolean(VAR_SHOW=false): Show the wind speed and direction "
           "too.</xbar.var>\n"
        << "# <xbar.var>select(VAR_STYLE=\"small\"): Style. [small, normal, big]</xbar.var>\n"
        << "echo \"$VAR_CITY\"\n";
  }
  ~PluginFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void Store(const std::string& json) const { std::ofstream(plugin_ + ".vars.json") << json; }
  const std::string& Plugin() const { return plugin_; }

 private:
  std::string folder_;
  std::string plugin_;
};

class VariablesWindowDesktopTest : public SettingsWindowLanguageTest {
 protected:
  void TearDown() override {
    if (HasPlatform())
      platform().CloseWindow(kPluginVariablesWindow);
    SettingsWindowLanguageTest::TearDown();
  }
};

// The placed widgets of a kind, in the order they were made (the layout's order).
std::vector<GtkWidget*> PlacedOf(GtkWidget* content, GType type) {
  std::vector<GtkWidget*> found;
  for (GtkWidget* widget : Placed(content)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && !GTK_IS_SPIN_BUTTON(widget))
      found.push_back(widget);
  }
  return found;
}

TEST_P(VariablesWindowDesktopTest, EachVariableHasItsControlWithItsValueAndNothingIsCut) {
  PluginFolder folder;
  // A values file with one value that does not fit: the notice shows too.
  folder.Store(R"({"VAR_CITY": "Berlin", "VAR_SHOW": true, "VAR_STYLE": "big", "VAR_DAYS": "x"})");
  App app(platform());
  UseStrings(app, LoadStringTable(GetParam()));
  ASSERT_TRUE(OpenVariablesWindow(app, app.Variables, folder.Plugin()));
  GtkWindow* found = FindToplevel(LookupText(app.strings, "282"));
  ASSERT_TRUE(found);
  GtkWidget* window = GTK_WIDGET(found);
  GtkWidget* content = FindWidget(window, GTK_TYPE_FIXED);
  ASSERT_TRUE(content);
  Settle(window);

  const std::vector<GtkWidget*> entries = PlacedOf(content, GTK_TYPE_ENTRY);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "Berlin");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[1])), "3");
  const std::vector<GtkWidget*> checks = PlacedOf(content, GTK_TYPE_CHECK_BUTTON);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(checks[0])));
  const std::vector<GtkWidget*> popups = PlacedOf(content, GTK_TYPE_COMBO_BOX);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(popups[0])), 2);
  // The value that did not fit is named in the notice, in the window's language.
  std::string notice;
  for (GtkWidget* widget : Placed(content)) {
    if (GTK_IS_FRAME(widget) && GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(widget))))
      notice = gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))));
  }
  const std::string said = LookupText(app.strings, "291");
  EXPECT_EQ(notice,
            said.substr(0, said.find("%1")) + "VAR_DAYS" + said.substr(said.find("%1") + 2));
  // Reset, Cancel and Save.
  size_t buttons = 0;
  for (GtkWidget* widget : Placed(content))
    buttons += GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget) ? 1 : 0;
  EXPECT_EQ(buttons, 3u);

  ExpectControlsFit(content, window, GetParam());
}

TEST_P(VariablesWindowDesktopTest, TheSettingsWindowsButtonOpensTheSelectedPluginsWindow) {
  PluginFolder folder;
  App app(platform());
  GtkWidget* settings = OpenWindow(app);
  ASSERT_TRUE(settings);
  GtkButton* button = nullptr;
  const std::string caption = LookupText(app.strings, "281");
  auto find_button = [&] {
    std::vector<GtkWidget*> pending{settings};
    while (!pending.empty() && !button) {
      GtkWidget* widget = pending.back();
      pending.pop_back();
      if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
          caption == gtk_button_get_label(GTK_BUTTON(widget)))
        button = GTK_BUTTON(widget);
      else if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next)
          pending.push_back(GTK_WIDGET(l->data));
        g_list_free(children);
      }
    }
  };
  find_button();
  ASSERT_TRUE(button);
  // The built-in scripts are no plugins.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(button)));

  ScriptEntry plugin = NewScriptEntry(app.strings);
  plugin.Name = "Weather";
  plugin.Command = "'" + folder.Plugin() + "'";
  plugin.PluginOutput = 1;
  {
    std::lock_guard lock(app.state.StateLock);
    app.state.ScriptList.insert(app.state.ScriptList.begin(), plugin);
  }
  PopulateSettingsWindow(app, 0);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button)));
  while (platform().FetchEvent()) {
  }
  gtk_button_clicked(button);
  bool opened = PumpUntil([&] {
    while (std::optional<Event> event = platform().FetchEvent())
      DispatchEvent(app, std::move(*event));
    return FindToplevel(LookupText(app.strings, "282")) != nullptr;
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(app.Variables.PluginPath, folder.Plugin());
}

INSTANTIATE_TEST_SUITE_P(Languages, VariablesWindowDesktopTest,
                         ::testing::Values("en", "de", "fr", "es", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& language) {
                           return std::string(language.param);
                         });

}  // namespace
}  // namespace tiloma::testing
