#include "app/tray_attachment.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "app/stream_cycle.h"
#include "base/ids.h"

namespace tiloma {

AttachedResult ToAttachedResult(const RunResult& result) {
  return AttachedResult{result.Output,     result.ExitCode, result.ErrorFlag, result.TimedOut,
                        result.DurationMs, result.IsPlugin, result.Plugin};
}

TrayResultFeed::TrayResultFeed(App& app)
    : app_(app),
      server_(app.platform,
              AttachServer::Hooks{
                  [this](const std::string& name, const std::string& id) { return Find(name, id); },
                  [this](int64_t key) { return Current(key); },
                  [&app](int64_t key) {
                    app.platform.PostEvent(Event::MenuCommand(kMenuRefreshNow, key).Coalescing());
                  }}) {
  app_.OnPresented = [this](TrayItem& item, const RunResult& result) {
    presented_[item.Key] = ItemStableId(item.Shown.PresentedScript);
    // A switch shows another script on the main item: its modules go before they see it.
    server_.DropUnshown();
    server_.Publish(item.Key, ToAttachedResult(result));
  };
}

TrayResultFeed::~TrayResultFeed() {
  app_.OnPresented = nullptr;
}

std::optional<int64_t> TrayResultFeed::Find(const std::string& name, const std::string& id) {
  std::optional<int64_t> found;
  for (const auto& item : app_.Items) {
    if (PinnedScriptGone(app_, *item))
      continue;
    const ScriptEntry script = ItemScript(app_, *item);
    if (script.Name != name || ItemStableId(script) != id)
      continue;
    if (item->Pin)
      return item->Key;
    if (!found)
      found = item->Key;
  }
  return found;
}

std::optional<AttachedResult> TrayResultFeed::Current(int64_t key) {
  TrayItem* item = FindItem(app_, key);
  // Only a result of the script the item shows now: after a switch its last one is another's.
  auto presented = presented_.find(key);
  if (!item || presented == presented_.end() ||
      presented->second != ItemStableId(ItemScript(app_, *item)))
    return std::nullopt;
  const ItemPresentation& shown = item->Shown;
  std::lock_guard lock(app_.state.StateLock);
  AttachedResult current{shown.LastOutput,     shown.LastExitCode,   shown.LastErrorFlag,
                         shown.LastTimedOut,   shown.LastDurationMs, shown.PluginScriptIndex >= 0,
                         shown.PresentedPlugin};
  return current;
}

TrayAttachment::TrayAttachment(App& app, InstanceEndpoint tray, int answer_timeout_ms)
    : app_(app),
      tray_(std::move(tray)),
      answer_timeout_ms_(answer_timeout_ms),
      retry_(app.platform, [this] { RetryDue(); }) {
  app_.RunsElsewhere = [this](TrayItem& item) { return RunsElsewhere(item); };
  app_.RefreshElsewhere = [this](TrayItem& item) { return RefreshElsewhere(item); };
}

TrayAttachment::~TrayAttachment() {
  app_.RunsElsewhere = nullptr;
  app_.RefreshElsewhere = nullptr;
}

bool TrayAttachment::RunsElsewhere(TrayItem& item) {
  if (item.Key != 0)
    return false;  // a module's one line is its main item
  if (PinnedScriptGone(app_, item)) {
    link_.reset();
    return false;  // it says so itself
  }
  const ScriptEntry script = ItemScript(app_, item);
  const std::string id = ItemStableId(script);
  if (link_ && (script.Name != name_ || id != id_)) {
    link_.reset();  // the module shows another script now: the tray may show that one too
    next_try_ = {};
  }
  if (link_)
    return true;
  if (std::chrono::steady_clock::now() < next_try_)
    return false;
  return TryAttach(item, script, id);
}

bool TrayAttachment::TryAttach(TrayItem& item, const ScriptEntry& script, const std::string& id) {
  retry_after_ = std::chrono::seconds(std::clamp<int64_t>(script.IntervalSec, 1, kLongestRetrySec));
  next_try_ = std::chrono::steady_clock::now() + retry_after_;
  link_ = AttachLink::Attach(
      app_.platform, tray_, script.Name, id, answer_timeout_ms_,
      AttachLink::Hooks{[this](AttachedResult result) { Present(std::move(result)); },
                        [this] { Ended(); }});
  if (!link_) {
    retry_.Arm(std::chrono::milliseconds(retry_after_).count());
    return false;
  }
  retry_.Stop();
  name_ = script.Name;
  id_ = id;
  {
    // A run of its own still in flight is not shown over the tray's.
    std::lock_guard lock(app_.state.StateLock);
    ++item.Run.Generation;
  }
  StopStream(item);
  link_->ServeWaiting();
  return link_ != nullptr;
}

void TrayAttachment::RetryDue() {
  TrayItem& item = app_.MainItem();
  if (link_ || PinnedScriptGone(app_, item))
    return;
  const ScriptEntry script = ItemScript(app_, item);
  TryAttach(item, script, ItemStableId(script));
}

bool TrayAttachment::RefreshElsewhere(TrayItem& item) {
  if (item.Key != 0 || !link_)
    return false;
  link_->AskRefresh();  // a gone tray shows as the link's end, which runs the script here
  return true;
}

void TrayAttachment::Present(AttachedResult attached) {
  TrayItem& item = app_.MainItem();
  int64_t index;
  const ScriptEntry script = ItemScript(app_, item, &index);
  if (script.Name != name_ || ItemStableId(script) != id_)
    return;  // the module's next run looks again, and leaves the tray
  auto result = std::make_shared<RunResult>();
  result->Index = index;
  result->Output = std::move(attached.Output);
  result->ExitCode = attached.ExitCode;
  result->ErrorFlag = attached.ErrorFlag;
  result->TimedOut = attached.TimedOut;
  result->DurationMs = attached.DurationMs;
  result->IsPlugin = attached.IsPlugin;
  result->Plugin = std::move(attached.Plugin);
  result->Item = item.Key;
  {
    std::lock_guard lock(app_.state.StateLock);
    result->Generation = item.Run.Generation;
  }
  item.RunStartedWith = script;
  app_.platform.PostEvent(Event::Custom(EventKind::kRunResult, std::move(result)));
}

void TrayAttachment::Ended() {
  link_.reset();
  next_try_ = std::chrono::steady_clock::now() + retry_after_;
  retry_.Arm(std::chrono::milliseconds(retry_after_).count());
  // Runs the script here at once, from the loop rather than from inside the link's watch.
  app_.platform.PostEvent(Event::Custom(EventKind::kRemoteRefresh).Coalescing());
}

}  // namespace tiloma
