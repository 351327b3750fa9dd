#include "instance/remote_control.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "base/ids.h"
#include "instance/instance_socket.h"

namespace tiloma {
namespace {

// Accepted per wake of the loop: a flood of connections cannot keep it from its other work.
constexpr int kMaxAcceptsPerWake = 64;
// How long the listener rests when no descriptor can be had at all.
constexpr int64_t kAcceptRetryMs = 100;

// A quarter of the descriptors the process may open, so that silent connections never take
// those a run needs (its pipes), and at most `bound`.
size_t ConnectionBound(size_t bound) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return bound;
  return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 1, bound);
}

UniqueFd OpenSpare() {
  return UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// What the sender is told; best effort, the sender may be gone already.
void Answer(int fd, const std::string& text) {
  std::string line = text + "\n";
  ssize_t ignored = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

}  // namespace

RemoteControl::RemoteControl(Platform& platform, AppState& state, UniqueFd listener,
                             int request_timeout_ms)
    : platform_(platform),
      state_(state),
      listener_(std::move(listener)),
      request_timeout_ms_(request_timeout_ms),
      max_connections_(ConnectionBound(kMaxOpenConnections)),
      spare_(OpenSpare()) {
  if (!listener_.Valid())
    return;
  deadline_timer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!deadline_timer_.Valid())
    return;
  deadline_watch_ = FdWatch(platform_, deadline_timer_.Get(), [this] {
    uint64_t expirations;
    ssize_t ignored = read(deadline_timer_.Get(), &expirations, sizeof(expirations));
    (void)ignored;
    DropExpired();
  });
  WatchListener();
}

void RemoteControl::WatchListener() {
  listener_watch_ = FdWatch(platform_, listener_.Get(), [this] { AcceptConnections(); });
  resting_until_.reset();
}

RemoteControl::~RemoteControl() {
  listener_watch_.Reset();
  deadline_watch_.Reset();
  connections_.clear();
}

std::optional<int64_t> RemoteControl::FindScript(const std::string& script, std::string& why) {
  std::lock_guard lock(state_.StateLock);
  const ScriptList& scripts = state_.ScriptList;
  // A number names a position, as --script does; a script whose name is a number goes by it.
  if (auto number = ParseScriptNumber(script)) {
    if (*number <= static_cast<int64_t>(scripts.size()))
      return *number - 1;
    why = "there is no script " + script + " (there are " + std::to_string(scripts.size()) + ")";
    return std::nullopt;
  }
  for (size_t k = 0; k < scripts.size(); ++k) {
    if (scripts[k].Name == script)
      return static_cast<int64_t>(k);
  }
  why = "there is no script \"" + script + "\"";
  return std::nullopt;
}

std::string RemoteControl::Accept(const RemoteRequest& request) {
  bool is_switch =
      request.Command == RemoteCommand::kNext || request.Command == RemoteCommand::kSwitch;
  if (is_switch && !switch_refusal_.empty())
    return "error " + switch_refusal_;
  switch (request.Command) {
    case RemoteCommand::kRefresh: {
      Event wish = Event::Custom(EventKind::kRemoteRefresh);
      if (request.Script.empty()) {
        platform_.PostEvent(std::move(wish).Coalescing());
        break;
      }
      std::string why;
      std::optional<int64_t> index = FindScript(request.Script, why);
      if (!index)
        return "error " + why;
      if (shown_ && !shown_(*index))
        return "error script \"" + request.Script + "\" is shown by no item here";
      // Not merged with another: a refresh of one script must not take another's place.
      wish.Id = *index + 1;
      platform_.PostEvent(std::move(wish));
      break;
    }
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
    case RemoteCommand::kAttach:
      return "error only the tray hands its results to bar modules";
  }
  return "ok";
}

UniqueFd RemoteControl::AcceptOne(bool& starved) {
  starved = false;
  for (;;) {
    UniqueFd socket(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (socket.Valid())
      return socket;
    int error = errno;
    if (error == EINTR)
      continue;
    if (error == EMFILE || error == ENFILE) {
      // The descriptor is taken before the queue is looked at: make room only for a peer
      // that is really waiting.
      if (!ConnectionWaiting())
        return {};
      // Out of descriptors: the oldest connection makes room, or else the spare one does, so
      // the listener is never left readable with nobody able to take what waits there.
      if (!connections_.empty()) {
        DropOldest();
        continue;
      }
      if (spare_.Valid()) {
        spare_.Reset();
        continue;
      }
    }
    starved = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    return {};  // EAGAIN: all taken; anything else: the next readiness tries again
  }
}

bool RemoteControl::ConnectionWaiting() const {
  pollfd listener{listener_.Get(), POLLIN, 0};
  return poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN) != 0;
}

void RemoteControl::AcceptConnections() {
  for (int accepted = 0; accepted < kMaxAcceptsPerWake; ++accepted) {
    bool starved;
    UniqueFd socket = AcceptOne(starved);
    if (!socket.Valid()) {
      if (starved)
        Rest();
      break;
    }
    auto peer = PeerUserId(socket.Get());
    if (!peer || *peer != geteuid())
      continue;  // another user's process: closed unanswered
    while (connections_.size() >= max_connections_)
      DropOldest();
    connections_.push_back(Connection{
        std::move(socket),
        {},
        std::chrono::steady_clock::now() + std::chrono::milliseconds(request_timeout_ms_),
        {}});
    auto it = std::prev(connections_.end());
    // A request sent right after the connect is usually there already: answered now, it
    // cannot be pushed out by connections that come after it.
    if (ReadFrom(it))
      continue;
    it->Watch = FdWatch(platform_, it->Socket.Get(), [this, it] {
      if (ReadFrom(it))
        ArmDeadlineTimer();
    });
  }
  ArmDeadlineTimer();
}

void RemoteControl::Rest() {
  // Nothing to free: the listener is looked at again a little later instead of at once.
  listener_watch_.Reset();
  resting_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcceptRetryMs);
}

void RemoteControl::DropOldest() {
  // A last look first: a request that has arrived is answered, not thrown away.
  auto oldest = connections_.begin();
  if (!ReadFrom(oldest))
    Erase(oldest);
}

void RemoteControl::Erase(ConnectionList::iterator connection) {
  connections_.erase(connection);
  if (!spare_.Valid())
    spare_ = OpenSpare();
}

bool RemoteControl::ReadFrom(ConnectionList::iterator connection) {
  char buffer[kMaxRequestBytes];
  for (;;) {
    size_t newline = connection->Received.find('\n');
    if (newline != std::string::npos) {
      std::string_view line = std::string_view(connection->Received).substr(0, newline);
      auto request = ParseRemoteRequest(line);
      if (request && request->Command == RemoteCommand::kAttach && attach_) {
        // The connection stays open, as the attach server's.
        std::string rest = connection->Received.substr(newline + 1);
        connection->Watch.Reset();
        attach_->Take(std::move(connection->Socket), *request, std::move(rest));
      } else if (request) {
        Answer(connection->Socket.Get(), Accept(*request));
      }
      break;  // answered, or malformed: closed unanswered
    }
    if (connection->Received.size() >= kMaxRequestBytes)
      break;  // oversized
    ssize_t n =
        read(connection->Socket.Get(), buffer, kMaxRequestBytes - connection->Received.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      return false;  // the rest comes later
    if (n <= 0)
      break;  // closed before a whole request
    connection->Received.append(buffer, static_cast<size_t>(n));
  }
  Erase(connection);
  return true;
}

void RemoteControl::DropExpired() {
  auto now = std::chrono::steady_clock::now();
  for (auto it = connections_.begin(); it != connections_.end();) {
    auto next = std::next(it);
    if (it->Deadline <= now)
      Erase(it);
    it = next;
  }
  if (resting_until_ && *resting_until_ <= now)
    WatchListener();
  ArmDeadlineTimer();
}

void RemoteControl::ArmDeadlineTimer() {
  std::optional<std::chrono::steady_clock::time_point> earliest = resting_until_;
  for (const Connection& connection : connections_) {
    if (!earliest || connection.Deadline < *earliest)
      earliest = connection.Deadline;
  }
  itimerspec when{};
  if (earliest) {
    auto left =
        std::chrono::ceil<std::chrono::nanoseconds>(*earliest - std::chrono::steady_clock::now())
            .count();
    left = std::max<int64_t>(left, 1);  // zero would disarm it
    when.it_value.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left % 1'000'000'000);
  }
  timerfd_settime(deadline_timer_.Get(), 0, &when, nullptr);
}

}  // namespace tiloma
