#include "instance/attach_client.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tiloma {
namespace {

constexpr size_t kReadChunkBytes = 4096;
// Messages read per wake: a tray that floods the link cannot keep the module from its work.
constexpr int kMaxReadsPerWake = 64;

// Connects to `path` without waiting; an invalid descriptor when nothing takes it at once.
UniqueFd ConnectNow(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_fd.Valid())
    return {};
  for (;;) {
    if (connect(socket_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
        0) {
      return socket_fd;
    }
    if (errno != EINTR)
      return {};  // nothing listens, or its backlog is full: the next try is soon enough
  }
}

}  // namespace

std::unique_ptr<AttachLink> AttachLink::Attach(Platform& platform, const InstanceEndpoint& tray,
                                               const std::string& name,
                                               const std::string& script_id, int answer_timeout_ms,
                                               Hooks hooks) {
  // The cheap look first: with no tray there is no socket.
  struct stat info;
  if (lstat(tray.SocketPath.c_str(), &info) != 0)
    return nullptr;
  if (CheckSocketFolder(tray.Folder) || CheckSocketFile(tray.SocketPath))
    return nullptr;
  RemoteRequest request{RemoteCommand::kAttach, 0};
  request.Script = name;
  request.ScriptId = script_id;
  const std::string line = FormatRemoteRequest(request);
  if (line.size() > kMaxRequestBytes || name.find('\n') != std::string::npos)
    return nullptr;  // a name the request cannot carry: the module runs it itself
  UniqueFd socket_fd = ConnectNow(tray.SocketPath);
  if (!socket_fd.Valid())
    return nullptr;
  auto peer = PeerUserId(socket_fd.Get());
  if (!peer || *peer != geteuid())
    return nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_timeout_ms);
  if (!SendLine(socket_fd.Get(), line, deadline))
    return nullptr;
  std::string received;
  std::optional<std::string> answer = ReadAnswerLine(socket_fd.Get(), received, deadline);
  if (!answer || *answer != "ok")
    return nullptr;
  return std::unique_ptr<AttachLink>(
      new AttachLink(platform, std::move(socket_fd), std::move(received), std::move(hooks)));
}

AttachLink::AttachLink(Platform& platform, UniqueFd socket, std::string received, Hooks hooks)
    : platform_(platform), socket_(std::move(socket)), hooks_(std::move(hooks)) {
  reader_.Append(received);
  watch_ = FdWatch(platform_, socket_.Get(), [this] { Serve(true); });
}

bool AttachLink::AskRefresh() {
  if (ended_)
    return false;
  // A short line into an idle socket: it fits, or the tray is too far behind to want it.
  ssize_t n = send(socket_.Get(), kAttachRefreshLine.data(), kAttachRefreshLine.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
  return n == static_cast<ssize_t>(kAttachRefreshLine.size());
}

void AttachLink::Serve(bool read_more) {
  if (ended_)
    return;
  char buffer[kReadChunkBytes];
  bool closed = false;
  for (int reads = 0; read_more && reads < kMaxReadsPerWake; ++reads) {
    ssize_t n = read(socket_.Get(), buffer, sizeof(buffer));
    if (n > 0) {
      reader_.Append(std::string_view(buffer, static_cast<size_t>(n)));
      if (reader_.Buffered() > kMaxAttachMessageBytes + kReadChunkBytes)
        break;  // a whole message is there, or the peer is malformed: decode first
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    closed = true;
    break;
  }
  for (;;) {
    AttachedResult result;
    AttachMessageReader::Status status = reader_.Next(result);
    if (status == AttachMessageReader::Status::kNeedMore)
      break;
    if (status == AttachMessageReader::Status::kMalformed) {
      closed = true;
      break;
    }
    if (hooks_.OnResult)
      hooks_.OnResult(std::move(result));
  }
  if (!closed)
    return;
  ended_ = true;
  watch_.Reset();
  socket_.Reset();
  if (hooks_.OnEnd) {
    auto on_end = std::move(hooks_.OnEnd);
    on_end();  // may destroy this link
  }
}

AttachRetryTimer::AttachRetryTimer(Platform& platform, std::function<void()> on_due)
    : on_due_(std::move(on_due)),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
  if (!timer_.Valid())
    return;
  watch_ = FdWatch(platform, timer_.Get(), [this] {
    uint64_t expirations;
    if (read(timer_.Get(), &expirations, sizeof(expirations)) > 0 && on_due_)
      on_due_();
  });
}

void AttachRetryTimer::Arm(int64_t delay_ms) {
  if (!timer_.Valid())
    return;
  itimerspec when{};
  delay_ms = std::max<int64_t>(delay_ms, 1);  // zero would disarm it
  when.it_value.tv_sec = static_cast<time_t>(delay_ms / 1000);
  when.it_value.tv_nsec = static_cast<long>((delay_ms % 1000) * 1'000'000);
  timerfd_settime(timer_.Get(), 0, &when, nullptr);
}

void AttachRetryTimer::Stop() {
  if (timer_.Valid()) {
    itimerspec never{};
    timerfd_settime(timer_.Get(), 0, &never, nullptr);
  }
}

}  // namespace tiloma
