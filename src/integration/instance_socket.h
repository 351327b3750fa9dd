#pragma once

#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "integration/remote_request.h"
#include "platform/platform.h"

namespace tiloma {

// Where the running instance listens: a socket and a lock file in $XDG_RUNTIME_DIR, or in the
// settings folder when the variable is unset.
struct InstanceEndpoint {
  std::string Folder;  // no trailing "/"
  std::string SocketPath;
  std::string LockPath;
  bool IsSettingsFolder = false;  // the fallback, created when missing
};

InstanceEndpoint InstanceEndpointFor(const UserFolders& folders);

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

// The user id of the process at the other end of a Unix socket, if the kernel tells it.
std::optional<uid_t> PeerUserId(int fd);

}  // namespace tiloma
