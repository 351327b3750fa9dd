#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "instance/remote_request.h"
#include "platform/platform.h"

namespace tiloma {

// Where one running instance listens: a socket and a lock file in the instances' folder,
// $XDG_RUNTIME_DIR/tiloma/, or run/ in the settings folder when the variable is unset. The
// tray is "tray"; each bar module has one of its own, named for its process id.
struct InstanceEndpoint {
  std::string Folder;  // the instances' folder, no trailing "/"
  std::string Parent;  // the folder above it that must be private too; empty for none
  std::string SocketPath;
  std::string LockPath;
  bool IsSettingsFolder = false;  // the fallback, whose parents are created when missing
};

// The tray's endpoint: the one instance a plain second start hands over to.
InstanceEndpoint InstanceEndpointFor(const UserFolders& folders);
// The endpoint of the bar module with process id `pid`, in the same folder.
InstanceEndpoint ModuleEndpointFor(const UserFolders& folders, int64_t pid);

// The sockets in the instances' folder, the tray's first; empty when there is no folder.
std::vector<std::string> InstanceSockets(const InstanceEndpoint& any);
// Removes what crashed instances left in the folder: the socket of each lock that nobody
// holds (and nothing answers on), and a bar module's lock with it.
void RemoveStaleInstances(const InstanceEndpoint& any);
// Removes this instance's socket, and a module's lock file; call while the lock is held.
void ReleaseInstance(const InstanceEndpoint& endpoint);

// Why `folder` may not hold the socket (missing, not a folder, not ours, writable by others);
// none when it is fine.
std::optional<std::string> CheckSocketFolder(const std::string& folder);
// Why `path` is not a socket we may talk to (not a socket, another user's, not mode 0600).
std::optional<std::string> CheckSocketFile(const std::string& path);

enum class ClaimOutcome {
  kClaimed,        // this process is the instance; Listener is bound and listening
  kOtherInstance,  // another process holds the lock
  kUnavailable,    // no remote control (Error says why); Lock may still be held
};

struct InstanceClaim {
  ClaimOutcome Outcome = ClaimOutcome::kUnavailable;
  UniqueFd Lock;
  UniqueFd Listener;
  std::string Error;
};

// Takes the instance lock and binds the socket (mode 0600). The lock, not the socket, decides
// who the instance is, so two starts at once never both listen.
InstanceClaim ClaimInstance(const InstanceEndpoint& endpoint);

enum class SendOutcome {
  kAccepted,    // the instance answered "ok"
  kRejected,    // it answered with an error (Message)
  kNoInstance,  // nothing listens
  kRefused,     // the folder, the socket or its peer failed a check (Message)
  kNoAnswer,    // it took the connection but gave no answer in time
};

struct SendResult {
  SendOutcome Outcome = SendOutcome::kNoInstance;
  std::string Message;
};

SendResult SendToInstance(const InstanceEndpoint& endpoint, const RemoteRequest& request,
                          int answer_timeout_ms);

// What a command sent to every instance came to.
struct BroadcastResult {
  int Accepted = 0;  // instances that answered "ok"
  // What instances answered instead of "ok" (no such script, a pinned module's refusal).
  std::vector<std::string> Declined;
  // Instances that failed a check or gave no answer in time.
  std::vector<std::string> Problems;
  // Both lists leave duplicates out.
};

// Sends `request` to every socket in the instances' folder, one after the other.
BroadcastResult SendToEveryInstance(const InstanceEndpoint& any, const RemoteRequest& request,
                                    int answer_timeout_ms);

// The user id of the process at the other end of a Unix socket, if the kernel tells it.
std::optional<uid_t> PeerUserId(int fd);

// Writes the whole line to a non-blocking socket before the deadline; false when the peer does
// not take it in time.
bool SendLine(int fd, std::string_view line, std::chrono::steady_clock::time_point deadline);
// The peer's answer line (without its line feed), read before the deadline; what came after it
// stays in `received`. None when no whole line of at most 256 bytes came in time.
std::optional<std::string> ReadAnswerLine(int fd, std::string& received,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace tiloma
