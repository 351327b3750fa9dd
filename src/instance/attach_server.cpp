/*
 * Keeps the bar modules attached to the tray's items and feeds them results without blocking the
 * main loop. Take answers a request, stores the connection under a fresh id and sends the current
 * result; Publish later sends each new one to the subscribers of that item. Both go through Send,
 * which queues the bytes, and Flush, which writes what the socket takes and leaves the rest to a
 * write watch. ReadFrom handles what modules send back. Several of these can drop a subscriber, so
 * they pass ids around and look them up again.
 */
#include "instance/attach_server.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tiloma {
namespace {

// With a 64-byte buffer this is at most 1024 bytes from one module before the loop turns to
// others.
constexpr int kMaxReadsPerWake = 16;

// The answer is a line that fits any socket buffer: a failed write of it means the module is
// gone, and it is never queued.
bool SendAnswer(int fd, const std::string& line) {
  // A short write counts as failure too, since half a line is no answer. MSG_NOSIGNAL turns a
  // closed peer into an error instead of a SIGPIPE.
  ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return n == static_cast<ssize_t>(line.size());
}

}  // namespace

AttachServer::~AttachServer() {
  subscribers_.clear();
}

void AttachServer::Take(UniqueFd socket, const RemoteRequest& request, std::string rest) {
  std::optional<int64_t> item;
  if (hooks_.Find)
    item = hooks_.Find(request.Script, request.ScriptId);
  if (!item) {
    SendAnswer(socket.Get(),
               "error script \"" + request.Script + "\" is shown by no item of the tray\n");
    return;
  }
  if (subscribers_.size() >= kMaxSubscribers) {
    SendAnswer(socket.Get(), "error the tray has as many bar modules attached as it takes\n");
    return;
  }
  // Written before the subscriber exists, so the answer line is ahead of any result on the
  // connection.
  if (!SendAnswer(socket.Get(), "ok\n"))
    return;
  // Ids only go up and are not reused, so a watch or a target list that still names a dropped
  // subscriber finds nothing rather than a newer module.
  const int64_t id = next_id_++;
  // A std::map reference, which stays good while other subscribers come and go, but not after this
  // one is dropped.
  Subscriber& subscriber = subscribers_[id];
  subscriber.Socket = std::move(socket);
  subscriber.Item = *item;
  subscriber.Name = request.Script;
  subscriber.ScriptId = request.ScriptId;
  subscriber.Received = std::move(rest);
  subscriber.ReadWatch = FdWatch(platform_, subscriber.Socket.Get(), [this, id] { ReadFrom(id); });
  if (hooks_.Current) {
    if (std::optional<AttachedResult> current = hooks_.Current(*item)) {
      std::optional<std::string> message = EncodeAttachedResult(*current);
      // When Send fails it has dropped the subscriber already and the second Drop erases nothing.
      // The return matters: `subscriber` is gone by then.
      if (!message || !Send(id, *message)) {
        Drop(id);
        return;
      }
    }
  }
  // A refresh sent right behind the request.
  if (!subscriber.Received.empty())
    ReadFrom(id);
}

void AttachServer::Publish(int64_t item, const AttachedResult& result) {
  // Ids are collected first because Send and Drop can erase from the map, which would break a loop
  // running over it.
  std::vector<int64_t> targets;
  for (const auto& [id, subscriber] : subscribers_) {
    if (subscriber.Item == item)
      targets.push_back(id);
  }
  if (targets.empty())
    return;
  // Encoded once for all of them.
  std::optional<std::string> message = EncodeAttachedResult(result);
  for (int64_t id : targets) {
    if (!message)
      Drop(id);  // too big to hand over: the module runs the script itself
    else
      Send(id, *message);
  }
}

void AttachServer::DropUnshown() {
  if (subscribers_.empty() || !hooks_.Find)
    return;
  std::vector<int64_t> gone;
  for (const auto& [id, subscriber] : subscribers_) {
    // Compares an optional with a key: none differs from every key, so a script no longer shown
    // and one that moved to another item both end here.
    if (hooks_.Find(subscriber.Name, subscriber.ScriptId) != subscriber.Item)
      gone.push_back(id);
  }
  for (int64_t id : gone)
    Drop(id);
}

bool AttachServer::Send(int64_t id, const std::string& bytes) {
  auto it = subscribers_.find(id);
  if (it == subscribers_.end())
    return false;
  const std::string& queued = it->second.Queued;
  // With 200 KiB waiting, a 900 KiB message makes 1100 KiB, over the 1024 KiB limit, and the
  // module is dropped; with 100 KiB waiting it is still queued.
  if (!queued.empty() && queued.size() + bytes.size() > kMaxQueuedBytes) {
    Drop(id);  // it reads nothing, or slower than the script changes
    return false;
  }
  it->second.Queued += bytes;
  return Flush(id);
}

bool AttachServer::Flush(int64_t id) {
  auto it = subscribers_.find(id);
  if (it == subscribers_.end())
    return false;
  Subscriber& subscriber = it->second;
  size_t sent = 0;
  while (sent < subscriber.Queued.size()) {
    ssize_t n = send(subscriber.Socket.Get(), subscriber.Queued.data() + sent,
                     subscriber.Queued.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // The socket is full for now. What was not sent stays queued for the write watch.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    Drop(id);  // the module is gone
    return false;
  }
  subscriber.Queued.erase(0, sent);
  if (subscriber.Queued.empty()) {
    // A socket with room counts as writable, so a watch kept with an empty queue would wake the
    // loop for nothing.
    subscriber.WriteWatch.Reset();
  } else if (!subscriber.WriteWatch.Active()) {
    subscriber.WriteWatch =
        FdWatch::Writable(platform_, subscriber.Socket.Get(), [this, id] { Flush(id); });
  }
  return true;
}

void AttachServer::ReadFrom(int64_t id) {
  auto it = subscribers_.find(id);
  if (it == subscribers_.end())
    return;
  Subscriber& subscriber = it->second;
  char buffer[kMaxAttachCommandBytes];
  // A bounded share of one wake: the watch comes back for the rest.
  for (int reads = 0; reads < kMaxReadsPerWake; ++reads) {
    size_t newline;
    // Lines are handled before the first read, since Take may have left some in Received.
    while ((newline = subscriber.Received.find('\n')) != std::string::npos) {
      if (std::string_view(subscriber.Received).substr(0, newline + 1) != kAttachRefreshLine) {
        Drop(id);  // nothing else is asked on this connection
        return;
      }
      subscriber.Received.erase(0, newline + 1);
      if (hooks_.Refresh)
        hooks_.Refresh(subscriber.Item);
    }
    // The complete lines are gone by now, so this is an unfinished one, already longer than any
    // command.
    if (subscriber.Received.size() >= kMaxAttachCommandBytes) {
      Drop(id);
      return;
    }
    ssize_t n = read(subscriber.Socket.Get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    // All that came has been read; a partial line stays in Received until the next wake.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (n <= 0) {
      Drop(id);  // the module went away
      return;
    }
    subscriber.Received.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tiloma
