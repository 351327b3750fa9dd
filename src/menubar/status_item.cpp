/*
 * Puts a script's state onto its status item: title, image, font, tooltip and the attention mark.
 * Creation gets the item from the platform and then runs the same setters that later refreshes can
 * use; without an item they change nothing on screen. Font size, pause and the tooltip switch are
 * read from the shared state under StateLock, which is released before the item is touched.
 */
#include "menubar/status_item.h"

#include <algorithm>
#include <mutex>

#include "base/utf8_text.h"
#include "context/app_context.h"
#include "i18n/string_table.h"
#include "menubar/plugin_face.h"
#include "menubar/status_menu.h"

namespace tiloma {
namespace {

constexpr int64_t kMinFontPt = 10;
constexpr int64_t kMaxFontPt = 13;
constexpr std::string_view kAttentionKey = "AttentionOnFailedRun";

bool IsPaused(AppContext& app) {
  std::lock_guard lock(app.state.StateLock);
  return app.state.Paused != 0;
}

// A size outside the range moves to the nearer bound: 8 gives 10 and 20 gives 13.
int64_t ClampFontSize(int64_t points) {
  return std::clamp(points, kMinFontPt, kMaxFontPt);
}

}  // namespace

StatusWords LookUpStatusWords(const StringTable& strings) {
  StatusWords words;
  words.Menu = LookUpMenuWords(strings);
  words.Starting = LookupText(strings, "10");
  words.PausedLine = LookupText(strings, "201");
  return words;
}

void CreateStatusItem(AppContext& app, ItemView& view, const StatusItemSpec& spec,
                      const MenuSource& menu, const ScriptEntry& shown) {
  CreateStatusItem(app, view, spec, menu, shown, LookUpStatusWords(app.strings));
}

void CreateStatusItem(AppContext& app, ItemView& view, const StatusItemSpec& spec,
                      const MenuSource& menu, const ScriptEntry& shown, const StatusWords& words) {
  int64_t font_pt;
  {
    std::lock_guard lock(app.state.StateLock);
    // The clamped size is written back, so later readers of the state see the size that is used
    // here.
    app.state.FontSizePt = ClampFontSize(app.state.FontSizePt);
    font_pt = app.state.FontSizePt;
  }
  // A second creation keeps the item it has (a panel knows it) and gives it the start look.
  if (!view.Item)
    view.Item = app.platform.CreateStatusItem(spec);
  if (!view.Item)
    return;
  SetStatusFont(view, font_pt);
  BuildStatusMenu(app, view, menu, words.Menu);
  // The empty name asks for no symbol, yet a paused app still gets the pause symbol, and a Face
  // kept from an earlier item can show its image again.
  SetStatusImage(app, view, "");
  view.Item->SetAttention(false);
  // The pause line is passed whether or not the app is paused: the callee checks the flag itself.
  RefreshStatusToolTip(app, view, shown, false, words.PausedLine);
  SetStatusTitle(view, words.Starting);
}

// MenuExists falls with the item that held the menu. Face is left alone, so an item made later can
// take it up.
void DestroyStatusItem(ItemView& view) {
  view.Item.reset();
  view.MenuExists = false;
}

void SetStatusImage(AppContext& app, ItemView& view, std::string_view symbol_name) {
  if (!view.Item)
    return;
  // A name the system lacks clears the image too, so an earlier one does not stay. While
  // paused the item shows that instead of the script's symbol: the title stays the script's.
  if (IsPaused(app)) {
    // Returning here also passes over the plugin's image, so a broken one causes no notice from
    // this call.
    view.Item->SetSymbol(kPausedSymbol);
    return;
  }
  if (!ShowPluginImage(app, view))
    view.Item->SetSymbol(TrimSpaces(symbol_name));
}

void SetStatusTitle(ItemView& view, std::string_view title) {
  if (view.Item)
    view.Item->SetTitle(title);
}

void SetStatusFace(ItemView& view, std::string_view short_title, std::string_view color) {
  if (view.Item)
    view.Item->SetFace(short_title, color);
}

void SetStatusFont(ItemView& view, int64_t points) {
  // Clamped here as well, since a caller can pass a size that did not come from the stored state.
  if (view.Item)
    view.Item->SetFont(static_cast<double>(ClampFontSize(points)));
}

void SetStatusToolTipText(ItemView& view, std::string_view text) {
  if (view.Item)
    view.Item->SetToolTip(TrimSpaces(text));
}

void RefreshStatusToolTip(AppContext& app, ItemView& view, const ScriptEntry& script,
                          bool with_description) {
  RefreshStatusToolTip(app, view, script, with_description,
                       IsPaused(app) ? LookupText(app.strings, "201") : std::string());
}

void RefreshStatusToolTip(AppContext& app, ItemView& view, const ScriptEntry& script,
                          bool with_description, std::string_view paused_line) {
  bool show;
  bool paused;
  {
    // Both flags are copied under one lock, so they belong to the same moment.
    std::lock_guard lock(app.state.StateLock);
    show = app.state.ShowToolTips != 0;
    paused = app.state.Paused != 0;
  }
  // Only spaces, or nothing, say nothing.
  auto blank = [](std::string_view text) { return text.find_first_not_of(' ') == text.npos; };
  std::string text;
  if (show) {
    // A plugin's own tooltip stands for the script's name and description.
    const bool own = !blank(view.Face.ToolTip);
    // For the name "cpu" and the description "Load", a paused app gives "cpu", the pause line and
    // "Load" on three lines. With an own tooltip "72 C" it gives "72 C" and the pause line only.
    text = own ? view.Face.ToolTip : script.Name;
    if (paused)
      text += "\n" + std::string(paused_line);
    if (!own && with_description && !blank(script.Description))
      text += "\n" + script.Description;
  }
  // With tooltips off the text is empty but still set, in place of the earlier one.
  SetStatusToolTipText(view, text);
}

// Worked out anew from the last result at each call, so a good run that is not urgent takes the
// mark off.
void RefreshStatusAttention(AppContext& app, ItemView& view, const ItemPresentation& shown) {
  const bool failed = shown.LastErrorFlag != 0 || shown.LastTimedOut != 0;
  if (view.Item)
    view.Item->SetAttention((app.state.AttentionOnFailure && failed) || shown.LastFace.Urgent);
}

void ReadAttentionOnFailure(AppContext& app) {
  // A default that was never written counts as off.
  app.state.AttentionOnFailure = app.platform.ReadDefault(kAttentionKey).value_or(0) != 0;
}

void SetAttentionOnFailure(AppContext& app, bool wanted) {
  // An unchanged choice writes nothing to the user defaults.
  if (wanted == app.state.AttentionOnFailure)
    return;
  app.state.AttentionOnFailure = wanted;
  app.platform.WriteDefault(kAttentionKey, wanted ? 1 : 0);
}

}  // namespace tiloma
