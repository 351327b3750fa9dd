#include "menubar/status_item.h"

#include <algorithm>
#include <mutex>

#include "base/utf8_text.h"
#include "context/app_context.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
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

int64_t ClampFontSize(int64_t points) {
  return std::clamp(points, kMinFontPt, kMaxFontPt);
}

}  // namespace

void CreateStatusItem(AppContext& app) {
  int64_t font_pt;
  {
    std::lock_guard lock(app.state.StateLock);
    app.state.FontSizePt = ClampFontSize(app.state.FontSizePt);
    font_pt = app.state.FontSizePt;
  }
  // The platform replaces an item it still holds, so a second creation leaves one item.
  app.state.StatusItemExists = app.platform.CreateStatusItem();
  if (!app.state.StatusItemExists)
    return;
  SetStatusFont(app, font_pt);
  BuildStatusMenu(app);
  SetStatusImage(app, "");
  RefreshStatusToolTip(app, false);
  SetStatusTitle(app, LookupText(app.strings, "10"));
}

void DestroyStatusItem(AppContext& app) {
  if (app.state.StatusItemExists)
    app.platform.DestroyStatusItem();
  app.state.StatusItemExists = false;
}

void SetStatusImage(AppContext& app, std::string_view symbol_name) {
  if (!app.state.StatusItemExists)
    return;
  // A name the system lacks clears the image too, so an earlier one does not stay. While
  // paused the item shows that instead of the script's symbol: the title stays the script's.
  app.platform.SetStatusSymbol(IsPaused(app) ? kPausedSymbol : TrimSpaces(symbol_name));
}

void SetStatusTitle(AppContext& app, std::string_view title) {
  if (app.state.StatusItemExists)
    app.platform.SetStatusTitle(title);
}

void SetStatusFont(AppContext& app, int64_t points) {
  if (app.state.StatusItemExists)
    app.platform.SetStatusFont(static_cast<double>(ClampFontSize(points)));
}

void SetStatusToolTipText(AppContext& app, std::string_view text) {
  if (app.state.StatusItemExists)
    app.platform.SetStatusToolTip(TrimSpaces(text));
}

void RefreshStatusToolTip(AppContext& app, bool with_description) {
  bool show;
  {
    std::lock_guard lock(app.state.StateLock);
    show = app.state.ShowToolTips != 0;
  }
  if (!show) {
    SetStatusToolTipText(app, "");
    return;
  }
  ScriptEntry script = SnapshotActiveScript(app.state, app.strings);
  std::string text = script.Name;
  if (IsPaused(app))
    text += "\n" + LookupText(app.strings, "201");
  if (with_description && !TrimSpaces(script.Description).empty())
    text += "\n" + script.Description;
  SetStatusToolTipText(app, text);
}

void RefreshStatusAttention(AppContext& app) {
  const AppState& s = app.state;
  const bool failed = s.LastErrorFlag != 0 || s.LastTimedOut != 0;
  if (app.state.StatusItemExists)
    app.platform.SetStatusAttention(s.AttentionOnFailure && failed);
}

void ReadAttentionOnFailure(AppContext& app) {
  app.state.AttentionOnFailure = app.platform.ReadDefault(kAttentionKey).value_or(0) != 0;
}

void SetAttentionOnFailure(AppContext& app, bool wanted) {
  if (wanted == app.state.AttentionOnFailure)
    return;
  app.state.AttentionOnFailure = wanted;
  app.platform.WriteDefault(kAttentionKey, wanted ? 1 : 0);
}

}  // namespace tiloma
