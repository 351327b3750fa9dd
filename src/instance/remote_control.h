#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "base/app_state.h"
#include "base/unique_fd.h"
#include "instance/attach_server.h"
#include "instance/remote_request.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Serves the instance socket from the main loop: each request from a process of the same user
// becomes the menu command it names, queued as a coalescing event (a burst costs one event of
// each kind; a switch or a pause keeps the latest wish). Every connection is served at once,
// each with its own deadline, so a silent peer delays nobody. At most kMaxOpenConnections (and
// a quarter of the descriptor limit) are open; beyond that the oldest goes first, after a last
// look for a request it may have sent. When descriptors run out, the oldest connection or a
// spare descriptor makes room for the next one.
class RemoteControl {
 public:
  // A request must arrive whole within this time and size, or it is dropped unanswered.
  static constexpr int kRequestTimeoutMs = 1000;
  // Connections beyond this drop the oldest first.
  static constexpr size_t kMaxOpenConnections = 64;

  // `listener` is the bound, listening socket from ClaimInstance; `state` gives the script
  // count that a switch is checked against.
  RemoteControl(Platform& platform, AppState& state, UniqueFd listener,
                int request_timeout_ms = kRequestTimeoutMs);
  ~RemoteControl();
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  size_t OpenConnections() const { return connections_.size(); }
  size_t MaxOpenConnections() const { return max_connections_; }
  // A bar module pinned to one script answers --next and --switch with this error (without
  // "error "); empty: they are taken.
  void RefuseSwitches(std::string reason) { switch_refusal_ = std::move(reason); }
  // Whether an item shows the script at this index (asked on the main thread): a refresh of a
  // script no item shows is declined.
  void TellWhatIsShown(std::function<bool(int64_t)> shown) { shown_ = std::move(shown); }
  // Where attach requests go (the tray's); without one they are declined.
  void ServeAttach(AttachServer* server) { attach_ = server; }

 private:
  struct Connection {
    UniqueFd Socket;
    std::string Received;
    std::chrono::steady_clock::time_point Deadline;
    FdWatch Watch;
  };
  using ConnectionList = std::list<Connection>;

  // Queues the request as the matching event; the answer line for the sender, without its
  // line feed.
  std::string Accept(const RemoteRequest& request);
  // The index of the script a refresh names; none, with the reason in `why`.
  std::optional<int64_t> FindScript(const std::string& script, std::string& why);
  void WatchListener();
  void AcceptConnections();
  // The next connection waiting, making room for it when descriptors ran out; `starved` when
  // none could be taken for want of descriptors or memory.
  UniqueFd AcceptOne(bool& starved);
  bool ConnectionWaiting() const;
  // Stops watching the listener for kAcceptRetryMs.
  void Rest();
  void DropOldest();
  void Erase(ConnectionList::iterator connection);
  // Reads what has come; true when the connection is done (answered or refused) and gone.
  bool ReadFrom(ConnectionList::iterator connection);
  void DropExpired();
  // Set to the earliest deadline, or the end of a rest.
  void ArmDeadlineTimer();

  Platform& platform_;
  AppState& state_;
  UniqueFd listener_;
  int request_timeout_ms_;
  size_t max_connections_;
  UniqueFd spare_;  // given up to take one connection when descriptors run out
  std::string switch_refusal_;
  std::function<bool(int64_t)> shown_;
  AttachServer* attach_ = nullptr;
  UniqueFd deadline_timer_;     // a timerfd set to the earliest deadline
  ConnectionList connections_;  // oldest first
  std::optional<std::chrono::steady_clock::time_point> resting_until_;
  // Destroyed first: no callback runs once the connections start going.
  FdWatch deadline_watch_;
  FdWatch listener_watch_;
};

}  // namespace tiloma
