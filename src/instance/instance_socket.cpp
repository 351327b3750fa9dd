/*
 * Finds, claims and talks to the Unix sockets through which running instances of one user reach
 * each other. An endpoint names a socket and a lock file in a private folder; ClaimInstance checks
 * the folder, takes the lock and only then replaces the socket and listens. The sending side
 * repeats the checks on the folder and the socket, connects, compares the peer's user id and waits
 * for one answer line within a deadline. SendToEveryInstance does this for each socket in the
 * folder and gathers the outcomes. RemoveStaleInstances and ReleaseInstance clear up what
 * instances leave behind.
 */
#include "instance/instance_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "settings/settings_store.h"

namespace tiloma {
namespace {

constexpr const char* kInstancesFolder = "tiloma";
constexpr const char* kFallbackFolder = "run";  // in the settings folder
constexpr const char* kTrayName = "tray";
constexpr const char* kModulePrefix = "module-";
constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::string_view kLockSuffix = ".lock";
constexpr int kListenBacklog = 64;
// ReadAnswerLine stops waiting for a newline once this much has come, so a peer cannot feed it
// forever.
constexpr size_t kMaxAnswerBytes = 256;
constexpr auto kBacklogRetryPause = std::chrono::milliseconds(5);

// Four octal digits, including the set-id and sticky bits: a folder open to everyone with the
// sticky bit shows as 1777.
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused as well, because the copy below includes the terminating
  // zero.
  if (path.size() >= sizeof(address.sun_path))
    return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Creates the fallback's folders (config, Tiloma, run) when they are missing.
void CreatePrivateFolders(const std::string& folder) {
  // Starts at 1 to skip the leading slash. For "/a/b/run" it tries "/a" and "/a/b", and the last
  // mkdir makes "/a/b/run". Failures are ignored, as a folder that exists fails too; ClaimInstance
  // checks the result afterwards.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  mkdir(folder.c_str(), 0700);
}

// With a runtime folder of "/run/user/1000" the tray's socket is
// "/run/user/1000/tiloma/tray.sock". Parent stays empty for the fallback, which makes CheckFolders
// skip it.
InstanceEndpoint EndpointNamed(const UserFolders& folders, const std::string& name) {
  InstanceEndpoint endpoint;
  if (!folders.Runtime.empty()) {
    endpoint.Parent = folders.Runtime;
    endpoint.Folder = folders.Runtime + "/" + kInstancesFolder;
  } else {
    // Joined without a slash, so this counts on SettingsFolder ending in one.
    endpoint.Folder = SettingsFolder(folders) + kFallbackFolder;
    endpoint.IsSettingsFolder = true;
  }
  endpoint.SocketPath = endpoint.Folder + "/" + name + std::string(kSocketSuffix);
  endpoint.LockPath = endpoint.Folder + "/" + name + std::string(kLockSuffix);
  return endpoint;
}

// Gives the first problem, or none when the folders will do. The parent matters because whoever
// can write to it could swap the folder inside.
std::optional<std::string> CheckFolders(const InstanceEndpoint& endpoint) {
  if (!endpoint.Parent.empty()) {
    if (auto problem = CheckSocketFolder(endpoint.Parent))
      return problem;
  }
  return CheckSocketFolder(endpoint.Folder);
}

// True when a connection to `path` is refused: nothing listens there any more.
bool NothingListensOn(const std::string& path) {
  auto address = SocketAddress(path);
  if (!address)
    return false;
  // Non-blocking, so a listener with a full backlog cannot hold up the caller; it fails with
  // EAGAIN, which counts as still listening.
  UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.Valid())
    return false;
  if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0)
    return false;
  // Other errors leave it open whether something listens, and the answer is then false so that the
  // socket is kept.
  return errno == ECONNREFUSED || errno == ENOENT;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Rounded up, so 0.4 ms left counts as 1 and a poll with it still waits instead of spinning. Zero
// or less means the time is up.
int64_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
      .count();
}

}  // namespace

bool SendLine(int fd, std::string_view line, std::chrono::steady_clock::time_point deadline) {
  size_t sent = 0;
  while (sent < line.size()) {
    // May take part of the line, hence the offset; a closed peer comes back as an error rather
    // than a SIGPIPE.
    ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && MillisecondsLeft(deadline) > 0) {
      pollfd out{fd, POLLOUT, 0};
      // The result is not needed: the next send shows whether there is room, and the deadline is
      // looked at again if there is not.
      poll(&out, 1, static_cast<int>(MillisecondsLeft(deadline)));
      continue;
    }
    return false;
  }
  return true;
}

// Returns the first line without its newline and leaves what came after it in `received`. From
// "ok\nresult 120\n" it returns "ok" and keeps "result 120\n" for the caller. None on a timeout, a
// closed connection or an answer that is too long.
std::optional<std::string> ReadAnswerLine(int fd, std::string& received,
                                          std::chrono::steady_clock::time_point deadline) {
  while (received.find('\n') == std::string::npos && received.size() < kMaxAnswerBytes) {
    int64_t left = MillisecondsLeft(deadline);
    if (left <= 0)
      return std::nullopt;
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0)
      continue;  // a signal (a child's end), or the time is up: the loop looks again
    char buffer[kMaxAnswerBytes];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n == 0)
      break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR)
        continue;
      break;
    }
    received.append(buffer, static_cast<size_t>(n));
  }
  size_t newline = received.find('\n');
  if (newline == std::string::npos)
    return std::nullopt;
  std::string answer = received.substr(0, newline);
  received.erase(0, newline + 1);
  return answer;
}

InstanceEndpoint InstanceEndpointFor(const UserFolders& folders) {
  return EndpointNamed(folders, kTrayName);
}

InstanceEndpoint ModuleEndpointFor(const UserFolders& folders, int64_t pid) {
  return EndpointNamed(folders, kModulePrefix + std::to_string(pid));
}

std::vector<std::string> InstanceSockets(const InstanceEndpoint& any) {
  std::vector<std::string> sockets;
  std::error_code error;
  std::filesystem::directory_iterator entries(any.Folder, error);
  if (error)
    return sockets;
  for (const auto& entry : entries) {
    std::string path = entry.path().string();
    if (EndsWith(path, kSocketSuffix))
      sockets.push_back(path);
  }
  std::string tray = any.Folder + "/" + kTrayName + std::string(kSocketSuffix);
  // The tray first, then by path as text: module-12 comes before module-9.
  std::sort(sockets.begin(), sockets.end(), [&](const std::string& a, const std::string& b) {
    return (a == tray) != (b == tray) ? a == tray : a < b;
  });
  return sockets;
}

void RemoveStaleInstances(const InstanceEndpoint& any) {
  if (CheckFolders(any))
    return;  // not a folder we may clean
  std::error_code error;
  std::filesystem::directory_iterator entries(any.Folder, error);
  if (error)
    return;
  // Names are gathered before anything is deleted, so the folder does not change under the
  // iterator.
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (EndsWith(name, kSocketSuffix))
      names.push_back(name.substr(0, name.size() - kSocketSuffix.size()));
  }
  for (const std::string& name : names) {
    std::string socket_path = any.Folder + "/" + name + std::string(kSocketSuffix);
    std::string lock_path = any.Folder + "/" + name + std::string(kLockSuffix);
    // Opened without O_CREAT, so cleaning leaves no new lock files. When there is none, the
    // connection test below decides alone.
    UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    // On success the lock is held to the end of this round, which keeps a starting instance from
    // claiming the name while its files are removed.
    if (lock.Valid() && flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
      continue;  // its instance runs
    struct stat info;
    // Anything that is not this user's socket, or that may still be answered, is left in place.
    if (lstat(socket_path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != geteuid() || !NothingListensOn(socket_path)) {
      continue;
    }
    unlink(socket_path.c_str());
    // The tray's lock file stays: it is what decides who the tray is.
    if (lock.Valid() && name != kTrayName)
      unlink(lock_path.c_str());
  }
}

void ReleaseInstance(const InstanceEndpoint& endpoint) {
  unlink(endpoint.SocketPath.c_str());
  // A tray lock file that was removed could still be open and locked in one process while another
  // creates and locks a new one, and both would take themselves for the tray.
  if (endpoint.LockPath != endpoint.Folder + "/" + kTrayName + std::string(kLockSuffix))
    unlink(endpoint.LockPath.c_str());
}

std::optional<std::string> CheckSocketFolder(const std::string& folder) {
  struct stat info;
  // lstat does not follow links, so a symbolic link to a folder is reported as not a folder.
  if (lstat(folder.c_str(), &info) != 0)
    return "the folder " + folder + " cannot be read (" + std::strerror(errno) + ")";
  if (!S_ISDIR(info.st_mode))
    return folder + " is not a folder";
  if (info.st_uid != geteuid())
    return "the folder " + folder + " belongs to another user";
  // Only write access for others is refused: 0755 passes, 0775 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "the folder " + folder + " is writable by others (mode " + ModeText(info.st_mode) + ")";
  return std::nullopt;
}

std::optional<std::string> CheckSocketFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return path + " cannot be read (" + std::strerror(errno) + ")";
  if (!S_ISSOCK(info.st_mode))
    return path + " is not a socket";
  if (info.st_uid != geteuid())
    return "the socket " + path + " belongs to another user";
  // Must match exactly, so stricter modes such as 0400 are refused as well. ClaimInstance sets
  // this mode before it listens.
  if ((info.st_mode & 0777) != 0600)
    return "the socket " + path + " has mode " + ModeText(info.st_mode) + ", not 0600";
  return std::nullopt;
}

// The kernel supplies these credentials, so the peer cannot choose them. None when they cannot be
// read, which SendToInstance treats like another user.
std::optional<uid_t> PeerUserId(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof(credentials)) {
    return std::nullopt;
  }
  return credentials.uid;
}

// The lock, not the socket, decides who owns the endpoint. The caller has to keep the returned
// Lock open for as long as it serves, because closing it lets the next process claim.
InstanceClaim ClaimInstance(const InstanceEndpoint& endpoint) {
  InstanceClaim claim;
  if (endpoint.IsSettingsFolder) {
    CreatePrivateFolders(endpoint.Folder);
  } else if (auto problem = CheckSocketFolder(endpoint.Parent)) {
    claim.Error = *problem;
    return claim;
  } else {
    // Creates just the last folder; the parent must exist already. A failure shows up in the check
    // that follows.
    mkdir(endpoint.Folder.c_str(), 0700);
  }
  if (auto problem = CheckFolders(endpoint)) {
    claim.Error = *problem;
    return claim;
  }
  auto address = SocketAddress(endpoint.SocketPath);
  if (!address) {
    claim.Error = "the socket path " + endpoint.SocketPath + " is too long";
    return claim;
  }
  claim.Lock.Reset(
      open(endpoint.LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!claim.Lock.Valid()) {
    claim.Error = "cannot open " + endpoint.LockPath + " (" + std::strerror(errno) + ")";
    return claim;
  }
  // Does not wait: a lock held elsewhere means an instance runs, which is an outcome of its own
  // and not an error.
  if (flock(claim.Lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    claim.Lock.Reset();
    if (errno == EWOULDBLOCK) {
      claim.Outcome = ClaimOutcome::kOtherInstance;
    } else {
      claim.Error = "cannot lock " + endpoint.LockPath + " (" + std::strerror(errno) + ")";
    }
    return claim;
  }
  // We hold the lock, so a socket left at the path is a crashed instance's, unless it is
  // something we must not remove.
  struct stat info;
  if (lstat(endpoint.SocketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) {
      claim.Error = endpoint.SocketPath + " exists and is not a socket of yours";
      return claim;
    }
    // bind fails on a path that exists, even when nobody listens there any more.
    unlink(endpoint.SocketPath.c_str());
  }
  UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.Valid() ||
      bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    claim.Error = "cannot bind " + endpoint.SocketPath + " (" + std::strerror(errno) + ")";
    return claim;
  }
  // The folder admits nobody else, so the moment between bind and chmod exposes nothing.
  if (chmod(endpoint.SocketPath.c_str(), 0600) != 0 ||
      listen(listener.Get(), kListenBacklog) != 0) {
    claim.Error = "cannot listen on " + endpoint.SocketPath + " (" + std::strerror(errno) + ")";
    // Leaves no socket behind that nobody listens on.
    unlink(endpoint.SocketPath.c_str());
    return claim;
  }
  claim.Listener = std::move(listener);
  claim.Outcome = ClaimOutcome::kClaimed;
  return claim;
}

SendResult SendToInstance(const InstanceEndpoint& endpoint, const RemoteRequest& request,
                          int answer_timeout_ms) {
  // One deadline for connecting, sending and waiting, so a slow step leaves less time for the
  // next.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_timeout_ms);
  struct stat info;
  // A missing folder simply means that nothing has run yet. Other lstat errors fall through to
  // CheckFolders, which puts them into words.
  if (lstat(endpoint.Folder.c_str(), &info) != 0 && errno == ENOENT)
    return {SendOutcome::kNoInstance, {}};
  if (auto problem = CheckFolders(endpoint))
    return {SendOutcome::kRefused, *problem};
  if (lstat(endpoint.SocketPath.c_str(), &info) != 0 && errno == ENOENT)
    return {SendOutcome::kNoInstance, {}};
  if (auto problem = CheckSocketFile(endpoint.SocketPath))
    return {SendOutcome::kRefused, *problem};
  auto address = SocketAddress(endpoint.SocketPath);
  if (!address)
    return {SendOutcome::kRefused, "the socket path " + endpoint.SocketPath + " is too long"};

  UniqueFd connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection.Valid())
    return {SendOutcome::kNoInstance, {}};
  for (;;) {
    if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) ==
        0) {
      break;
    }
    if (errno == EINTR)
      continue;  // a child of ours ended (SIGCHLD): not an answer
    // A full backlog answers EAGAIN on a non-blocking Unix socket: the instance is busy.
    if (errno == EAGAIN && MillisecondsLeft(deadline) > 0) {
      std::this_thread::sleep_for(kBacklogRetryPause);
      continue;
    }
    if (errno == EAGAIN)
      return {SendOutcome::kNoAnswer, {}};
    return {SendOutcome::kNoInstance, {}};
  }
  // The checks on the path say who owns the file; this one says who is listening behind it.
  auto peer = PeerUserId(connection.Get());
  if (!peer || *peer != geteuid())
    return {SendOutcome::kRefused,
            "the process on " + endpoint.SocketPath + " belongs to another user"};

  if (!SendLine(connection.Get(), FormatRemoteRequest(request), deadline))
    return {SendOutcome::kNoAnswer, {}};
  std::string received;
  std::optional<std::string> answer_line = ReadAnswerLine(connection.Get(), received, deadline);
  if (!answer_line)
    return {SendOutcome::kNoAnswer, {}};
  const std::string& answer = *answer_line;
  if (answer == "ok")
    return {SendOutcome::kAccepted, {}};
  constexpr std::string_view kErrorWord = "error ";
  // "error no such script" gives kRejected with the message "no such script". A line that is
  // neither this nor "ok" counts as no answer.
  if (answer.compare(0, kErrorWord.size(), kErrorWord) == 0)
    return {SendOutcome::kRejected, answer.substr(kErrorWord.size())};
  return {SendOutcome::kNoAnswer, {}};
}

BroadcastResult SendToEveryInstance(const InstanceEndpoint& any, const RemoteRequest& request,
                                    int answer_timeout_ms) {
  BroadcastResult broadcast;
  // Adds a line unless it is there already, so several instances declining with the same words
  // give one message.
  auto note = [](std::vector<std::string>& lines, std::string line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
      lines.push_back(std::move(line));
  };
  if (struct stat info; lstat(any.Folder.c_str(), &info) != 0)
    return broadcast;
  if (auto problem = CheckFolders(any)) {
    note(broadcast.Problems, "refusing to talk to the running instance: " + *problem);
    return broadcast;
  }
  for (const std::string& socket_path : InstanceSockets(any)) {
    // Only the socket path differs between instances here; sending does not use the lock path.
    InstanceEndpoint endpoint = any;
    endpoint.SocketPath = socket_path;
    // Instances are asked one after the other, each with the full timeout, so three that hang take
    // three times as long.
    SendResult result = SendToInstance(endpoint, request, answer_timeout_ms);
    switch (result.Outcome) {
      case SendOutcome::kAccepted:
        ++broadcast.Accepted;
        break;
      case SendOutcome::kRejected:
        note(broadcast.Declined, result.Message);
        break;
      case SendOutcome::kNoInstance:
        break;  // a crashed instance's socket, removed by the next start
      case SendOutcome::kRefused:
        note(broadcast.Problems, "refusing to talk to the running instance: " + result.Message);
        break;
      case SendOutcome::kNoAnswer:
        note(broadcast.Problems, "the running instance on " + socket_path + " did not answer");
        break;
    }
  }
  return broadcast;
}

}  // namespace tiloma
