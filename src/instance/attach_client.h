#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "instance/attach_message.h"
#include "instance/instance_socket.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// A bar module's side of an attachment: a connection to the tray that hands over the results
// of one script, read on the main loop.
class AttachLink {
 public:
  // Each result as it comes; and the end of the attachment (the tray quit, stopped showing the
  // script, or sent something that is no message), after which nothing more is called.
  struct Hooks {
    std::function<void(AttachedResult)> OnResult;
    std::function<void()> OnEnd;
  };

  // Asks the tray at `tray` for the results of the script with this name and ItemStableId
  // and waits up to `answer_timeout_ms` for its answer. Null when nothing listens there, it
  // fails a check (another user's, a socket of the wrong mode), declines or does not answer.
  // A result that came with the answer waits for ServeWaiting.
  static std::unique_ptr<AttachLink> Attach(Platform& platform, const InstanceEndpoint& tray,
                                            const std::string& name, const std::string& script_id,
                                            int answer_timeout_ms, Hooks hooks);

  AttachLink(const AttachLink&) = delete;
  AttachLink& operator=(const AttachLink&) = delete;

  // Asks the tray to refresh the script now; its result comes back as the others do. False
  // when the connection is gone (or the request cannot be written now, so it is dropped).
  bool AskRefresh();
  // Hands over what came with the answer; call once the link is stored where its hooks look.
  void ServeWaiting() { Serve(false); }

 private:
  AttachLink(Platform& platform, UniqueFd socket, std::string received, Hooks hooks);
  // Reads what came (with `read`) and hands over each whole result; ends the link on a
  // hang-up or something malformed. OnEnd may destroy the link: nothing follows it.
  void Serve(bool read);

  Platform& platform_;
  UniqueFd socket_;
  Hooks hooks_;
  AttachMessageReader reader_;
  bool ended_ = false;
  FdWatch watch_;
};

// A one-shot timer of the main loop for the next attempt to attach (a timerfd, so it needs no
// timer id of the app's).
class AttachRetryTimer {
 public:
  AttachRetryTimer(Platform& platform, std::function<void()> on_due);
  AttachRetryTimer(const AttachRetryTimer&) = delete;
  AttachRetryTimer& operator=(const AttachRetryTimer&) = delete;

  // Fires once, `delay_ms` from now (a later Arm replaces it).
  void Arm(int64_t delay_ms);
  void Stop();

 private:
  std::function<void()> on_due_;
  UniqueFd timer_;
  FdWatch watch_;
};

}  // namespace tiloma
