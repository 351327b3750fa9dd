/*
 * Serves a listening Unix socket from the platform's event loop and turns one-line requests into
 * posted events. AcceptConnections gives each admitted peer a deadline and a read watch; ReadFrom
 * collects bytes until a line feed, has Accept queue the event and sends back its answer;
 * DropExpired removes connections that took too long. One timer serves them all, so
 * ArmDeadlineTimer must run after connections are added or removed while serving. An "ok" says the
 * event was queued, not that it has been carried out.
 */
#include "integration/remote_control.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "base/ids.h"
#include "integration/instance_socket.h"

namespace tiloma {
namespace {

// What the sender is told; best effort, the sender may be gone already.
void Answer(int fd, const std::string& text) {
  std::string line = text + "\n";
  // MSG_NOSIGNAL keeps a sender that has hung up from raising SIGPIPE, which by default ends the
  // process; MSG_DONTWAIT keeps a full socket buffer from stalling the loop.
  ssize_t ignored = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

}  // namespace

RemoteControl::RemoteControl(Platform& platform, AppState& state, UniqueFd listener)
    : platform_(platform), state_(state), listener_(std::move(listener)) {
  if (!listener_.Valid())
    return;
  deadline_timer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!deadline_timer_.Valid())
    return;
  deadline_watch_ = FdWatch(platform_, deadline_timer_.Get(), [this] {
    uint64_t expirations;
    // The read resets the expiry count, so the descriptor stops being readable. Its result does
    // not matter, as DropExpired compares the deadlines with the clock itself.
    ssize_t ignored = read(deadline_timer_.Get(), &expirations, sizeof(expirations));
    (void)ignored;
    DropExpired();
  });
  listener_watch_ = FdWatch(platform_, listener_.Get(), [this] { AcceptConnections(); });
}

RemoteControl::~RemoteControl() {
  // These two watches lead to code that changes connections_, so they end before the list is
  // emptied.
  listener_watch_.Reset();
  deadline_watch_.Reset();
  connections_.clear();
}

std::string RemoteControl::Accept(const RemoteRequest& request) {
  bool is_switch =
      request.Command == RemoteCommand::kNext || request.Command == RemoteCommand::kSwitch;
  if (is_switch && !switch_refusal_.empty())
    return "error " + switch_refusal_;
  switch (request.Command) {
    case RemoteCommand::kRefresh:
      platform_.PostEvent(Event::MenuCommand(kMenuRefreshNow).Coalescing());
      break;
    case RemoteCommand::kNext:
      platform_.PostEvent(Event::MenuCommand(kMenuRunNext).Coalescing());
      break;
    case RemoteCommand::kPause:
    case RemoteCommand::kResume: {
      Event wish = Event::Custom(EventKind::kRemotePause);
      wish.Id = request.Command == RemoteCommand::kPause ? 1 : 0;
      platform_.PostEvent(std::move(wish).Coalescing());
      break;
    }
    case RemoteCommand::kSwitch: {
      int64_t count;
      {
        // The lock covers just the count and is released before the event is posted. With 3
        // scripts, 1 to 3 pass and 4 is answered "error there is no script 4 (there are 3)".
        std::lock_guard lock(state_.StateLock);
        count = static_cast<int64_t>(state_.ScriptList.size());
      }
      if (request.ScriptNumber < 1 || request.ScriptNumber > count) {
        return "error there is no script " + std::to_string(request.ScriptNumber) + " (there are " +
               std::to_string(count) + ")";
      }
      Event wish = Event::Custom(EventKind::kRemoteSwitch);
      wish.Id = request.ScriptNumber;
      platform_.PostEvent(std::move(wish).Coalescing());
      break;
    }
    case RemoteCommand::kSettings:
      platform_.PostEvent(Event::MenuCommand(kMenuSettings).Coalescing());
      break;
    case RemoteCommand::kQuit:
      platform_.PostEvent(Event::MenuCommand(kMenuQuit).Coalescing());
      break;
  }
  return "ok";
}

void RemoteControl::AcceptConnections() {
  for (;;) {
    UniqueFd socket(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.Valid()) {
      if (errno == EINTR)
        continue;
      break;  // EAGAIN: all taken; anything else: the next readiness tries again
    }
    auto peer = PeerUserId(socket.Get());
    if (!peer || *peer != geteuid())
      continue;  // another user's process: closed unanswered
    if (connections_.size() >= kMaxOpenConnections)
      connections_.pop_front();  // the oldest has waited longest for nothing
    connections_.push_back(
        Connection{std::move(socket),
                   {},
                   std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs),
                   {}});
    // The watch is added after the push because its callback holds the iterator, which must stay
    // valid until this connection is erased.
    auto it = std::prev(connections_.end());
    it->Watch = FdWatch(platform_, it->Socket.Get(), [this, it] { ReadFrom(it); });
  }
  ArmDeadlineTimer();
}

void RemoteControl::ReadFrom(ConnectionList::iterator connection) {
  char buffer[kMaxRequestBytes];
  for (;;) {
    size_t newline = connection->Received.find('\n');
    if (newline != std::string::npos) {
      std::string_view line = std::string_view(connection->Received).substr(0, newline);
      if (auto request = ParseRemoteRequest(line))
        Answer(connection->Socket.Get(), Accept(*request));
      break;  // answered, or malformed: closed unanswered
    }
    // Tested after the search, so a request whose line feed is the last permitted byte still
    // passes. It also keeps the size of the next read above zero, so a result of 0 means the
    // sender closed.
    if (connection->Received.size() >= kMaxRequestBytes)
      break;  // oversized
    ssize_t n =
        read(connection->Socket.Get(), buffer, kMaxRequestBytes - connection->Received.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      return;  // the rest comes later
    if (n <= 0)
      break;  // closed before a whole request
    connection->Received.append(buffer, static_cast<size_t>(n));
  }
  // Answered and dropped connections both end here. The iterator is dead afterwards, so the
  // connection must not be touched again.
  connections_.erase(connection);
  ArmDeadlineTimer();
}

void RemoteControl::DropExpired() {
  auto now = std::chrono::steady_clock::now();
  std::erase_if(connections_, [&](const Connection& c) { return c.Deadline <= now; });
  ArmDeadlineTimer();
}

void RemoteControl::ArmDeadlineTimer() {
  itimerspec when{};
  // With no connections the value stays zero, which disarms the timer.
  if (!connections_.empty()) {
    auto earliest = std::min_element(connections_.begin(), connections_.end(),
                                     [](const Connection& a, const Connection& b) {
                                       return a.Deadline < b.Deadline;
                                     })
                        ->Deadline;
    // A deadline already past gives zero or less, raised below to 1 ns so the timer fires almost
    // at once. 1,500,000,000 ns left becomes 1 s and 500,000,000 ns.
    auto left =
        std::chrono::ceil<std::chrono::nanoseconds>(earliest - std::chrono::steady_clock::now())
            .count();
    left = std::max<int64_t>(left, 1);  // zero would disarm it
    when.it_value.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left % 1'000'000'000);
  }
  timerfd_settime(deadline_timer_.Get(), 0, &when, nullptr);
}

}  // namespace tiloma
