#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/script_entry.h"
#include "instance/attach_client.h"
#include "instance/attach_server.h"
#include "instance/instance_socket.h"

namespace tiloma {

struct App;
struct TrayItem;
struct RunResult;

// The tray's half: every result an item shows goes to the bar modules attached to that item
// (App::OnPresented), and a module's refresh is "Refresh Script Now" on the item. A module
// may attach to the item that shows its script: the main item's active script, or a script
// with an item of its own (the latter first: it keeps its script when the active one changes).
class TrayResultFeed {
 public:
  explicit TrayResultFeed(App& app);
  ~TrayResultFeed();
  TrayResultFeed(const TrayResultFeed&) = delete;
  TrayResultFeed& operator=(const TrayResultFeed&) = delete;

  AttachServer& Server() { return server_; }
  // Ends the attachments of scripts no item shows any more (a switch, an edit, a removed item).
  void DropUnshown() { server_.DropUnshown(); }

 private:
  std::optional<int64_t> Find(const std::string& name, const std::string& id);
  std::optional<AttachedResult> Current(int64_t key);

  App& app_;
  // The items that have shown a result, with the ItemStableId of its script.
  std::map<int64_t, std::string> presented_;
  AttachServer server_;
};

// A bar module's half: while the tray shows the module's script, the module runs nothing and
// shows what the tray hands it (App::RunsElsewhere, App::RefreshElsewhere). When the tray
// quits or stops showing the script, the module runs it itself at once, and asks again at
// the script's interval.
class TrayAttachment {
 public:
  // Long enough for a busy tray to answer; a module waits for it at most once a retry.
  static constexpr int kAnswerTimeoutMs = 1000;
  // A module that runs its script itself asks the tray again at its interval, and at least
  // this often, so one started before the tray soon leaves the runs to it.
  static constexpr int64_t kLongestRetrySec = 10;

  TrayAttachment(App& app, InstanceEndpoint tray, int answer_timeout_ms = kAnswerTimeoutMs);
  ~TrayAttachment();
  TrayAttachment(const TrayAttachment&) = delete;
  TrayAttachment& operator=(const TrayAttachment&) = delete;

  bool Attached() const { return link_ != nullptr; }

 private:
  // True while the tray runs the item's script; asks the tray when it is time.
  bool RunsElsewhere(TrayItem& item);
  bool RefreshElsewhere(TrayItem& item);
  // Asks the tray for the item's script now; true when it takes the runs over.
  bool TryAttach(TrayItem& item, const ScriptEntry& script, const std::string& id);
  void RetryDue();
  void Present(AttachedResult attached);
  void Ended();

  App& app_;
  InstanceEndpoint tray_;
  int answer_timeout_ms_;
  std::unique_ptr<AttachLink> link_;
  std::string name_;  // the attached script's name and ItemStableId
  std::string id_;
  std::chrono::steady_clock::time_point next_try_{};
  std::chrono::seconds retry_after_{1};
  AttachRetryTimer retry_;  // last: it stops before the rest goes
};

// The record that carries a result to a module, and back into a module's result.
AttachedResult ToAttachedResult(const RunResult& result);

}  // namespace tiloma
