#pragma once

#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Turns SIGTERM, SIGINT and SIGHUP into menu command -4 on the platform's queue, so every
// termination goes through the ordered shutdown; the main loop watches the handler's pipe.
// The first signal posts the quit, ends the watch and makes the three signals ignored; when
// none came, the handler stays installed until the process exits. Either way a signal during
// the exit never ends the process before its clean-up. One instance at a time.
class TerminationSignals {
 public:
  explicit TerminationSignals(Platform& platform);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  bool Installed() const { return installed_; }

 private:
  void OnSignalled();

  Platform& platform_;
  bool installed_ = false;
  FdWatch watch_;
};

}  // namespace tiloma
