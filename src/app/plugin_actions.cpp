#include "app/plugin_actions.h"

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "exec/plugin_program.h"
#include "i18n/string_table.h"
#include "menubar/plugin_face.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "platform/timer.h"

namespace tiloma {
namespace {

// Long enough to read a line, short enough that every line shows within a refresh or two.
constexpr int64_t kTitleCyclePeriodMs = 4000;

}  // namespace

const std::string* PresentPluginResult(App& app, TrayItem& item, const RunResult& result) {
  ItemPresentation& s = item.Shown;
  PluginMenu plugin = result.IsPlugin ? result.Plugin : PluginMenu{};
  const int64_t index = result.IsPlugin ? result.Index : -1;
  const bool items_changed = plugin.Items != s.PresentedPlugin.Items ||
                             (index != s.PluginScriptIndex && !plugin.Items.empty());
  const bool same_script = index == s.PluginScriptIndex;
  s.PresentedPlugin = std::move(plugin);
  s.PluginScriptIndex = index;
  SetPluginFace(item.View, s.PresentedPlugin, s.PresentedScript.Name);
  if (items_changed)
    BuildItemMenu(app, item);  // only then: a menu rebuilt while open would close under the user

  const std::vector<std::string>& lines = s.PresentedPlugin.TitleLines;
  const bool cycle = app.CyclePluginTitles && lines.size() > 1;
  if (cycle && same_script && item.TitleCycleTimer.Active()) {
    // A script refreshed faster than the lines turn would otherwise show its first line only.
    s.PluginTitleShown %= lines.size();
    return &lines[s.PluginTitleShown];
  }
  s.PluginTitleShown = 0;
  StopTitleCycle(item);
  if (cycle && app.platform.WindowExists(kHiddenMainWindow))
    item.TitleCycleTimer = Timer(app.platform, kTitleCyclePeriodMs);
  return nullptr;
}

void ShowNextTitleLine(App& app, TrayItem& item) {
  ItemPresentation& s = item.Shown;
  const std::vector<std::string>& lines = s.PresentedPlugin.TitleLines;
  if (lines.size() < 2) {
    StopTitleCycle(item);
    return;
  }
  s.PluginTitleShown = (s.PluginTitleShown + 1) % lines.size();
  s.LastTitle = ComposeStatusTitle(app, item, s.PresentedScript, lines[s.PluginTitleShown]);
  SetStatusTitle(item.View, s.LastTitle);
}

void StopTitleCycle(TrayItem& item) {
  item.TitleCycleTimer.Reset();
}

bool IsPluginItemId(int64_t id) {
  return id >= kMenuFirstPluginItem && id < kMenuFirstPluginItem + kMenuPluginItemCount;
}

void ClickPluginItem(App& app, TrayItem& tray_item, int64_t id) {
  const ItemPresentation& s = tray_item.Shown;
  const auto k = static_cast<size_t>(id - kMenuFirstPluginItem);
  if (!IsPluginItemId(id) || k >= s.PresentedPlugin.Items.size())
    return;  // a menu of an older result
  // A copy: opening or starting may lead to a new result that replaces the list.
  const PluginItem item = s.PresentedPlugin.Items[k];
  if (item.ItemKind != PluginItem::Kind::kItem || item.Disabled)
    return;
  if (!item.Href.empty() && !app.platform.OpenUri(item.Href)) {
    // The user chose this address on purpose: a click that does nothing would look broken.
    AlertRequest alert;
    alert.Message = LookupText(app.strings, "202");
    alert.Informative = item.Href + "\n\n" + LookupText(app.strings, "203");
    alert.Icon = AlertIcon::kInformation;
    app.platform.RunAlert(alert);
  }
  std::vector<std::string> command_line = PluginCommandLine(item);
  if (std::string terminal = MissingTerminal(item, command_line); !terminal.empty()) {
    // Starting nothing without a word would look like a broken plugin.
    AlertRequest alert;
    alert.Message = LookupText(app.strings, "270");
    alert.Informative = LookupText(app.strings, "271");
    if (size_t at = alert.Informative.find("%1"); at != std::string::npos)
      alert.Informative.replace(at, 2, terminal);
    alert.Icon = AlertIcon::kInformation;
    app.platform.RunAlert(alert);
    command_line.clear();
  }
  if (!command_line.empty()) {
    if (item.Refresh) {
      // The run waits for the program: what it changed is what the script should show.
      if (tray_item.Programs.Start(command_line, [&app, &tray_item] { StartRun(app, tray_item); }))
        return;
    } else {
      StartPluginProgram(command_line);
    }
  }
  if (item.Refresh)
    StartRun(app, tray_item);
}

}  // namespace tiloma
