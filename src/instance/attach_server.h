#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "instance/attach_message.h"
#include "instance/remote_request.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// The tray's side of "one run feeds every view": a bar module that shows a script one of the
// tray's items shows asks over the instance socket to be handed that item's results, and runs
// nothing itself while it is. Everything happens on the main loop: writes never block, and a
// module that does not take what it is sent is dropped once its queue is full (it then runs its
// script itself), so no module can hold the tray up.
class AttachServer {
 public:
  static constexpr size_t kMaxSubscribers = 32;
  // What may wait for one module beyond what its socket took: a module this far behind is
  // dropped. A single message is always taken while nothing waits, however large.
  static constexpr size_t kMaxQueuedBytes = 1024 * 1024;

  struct Hooks {
    // The key of the item that shows the script with this name and ItemStableId; none when
    // no item does.
    std::function<std::optional<int64_t>(const std::string& name, const std::string& id)> Find;
    // The item's last shown result, handed to a module the moment it attaches; none before
    // the item's first result.
    std::function<std::optional<AttachedResult>(int64_t item)> Current;
    // A module asked for a refresh ("Refresh Script Now" on the item).
    std::function<void(int64_t item)> Refresh;
  };

  AttachServer(Platform& platform, Hooks hooks) : platform_(platform), hooks_(std::move(hooks)) {}
  AttachServer(const AttachServer&) = delete;
  AttachServer& operator=(const AttachServer&) = delete;
  ~AttachServer();

  // Answers an attach request that came on `socket` (`rest`: what was read after its line):
  // "ok" and the item's current result when an item shows the script, and the connection is
  // kept; else "error ..." and it is closed.
  void Take(UniqueFd socket, const RemoteRequest& request, std::string rest);
  // A new result the item shows: sent to every module attached to it.
  void Publish(int64_t item, const AttachedResult& result);
  // Ends the attachments whose script no item shows any more (or another item shows now).
  void DropUnshown();

  size_t Subscribers() const { return subscribers_.size(); }

 private:
  struct Subscriber {
    UniqueFd Socket;
    int64_t Item = 0;
    std::string Name;
    std::string ScriptId;
    std::string Queued;  // bytes the socket has not taken yet
    std::string Received;
    FdWatch ReadWatch;
    FdWatch WriteWatch;  // only while something is queued
  };

  // Queues `bytes` and writes what the socket takes; false when the subscriber was dropped.
  bool Send(int64_t id, const std::string& bytes);
  // Writes what is queued; false when the subscriber was dropped.
  bool Flush(int64_t id);
  void ReadFrom(int64_t id);
  void Drop(int64_t id) { subscribers_.erase(id); }

  Platform& platform_;
  Hooks hooks_;
  std::map<int64_t, Subscriber> subscribers_;
  int64_t next_id_ = 1;
};

}  // namespace tiloma
