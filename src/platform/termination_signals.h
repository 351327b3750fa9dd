#pragma once

#include "base/unique_fd.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Turns SIGTERM, SIGINT and SIGHUP into menu command -4 on the platform's queue, so every
// termination goes through the ordered shutdown; the main loop watches the handler's pipe.
// One instance per process.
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
  UniqueFd read_end_;
  bool installed_ = false;
  FdWatch watch_;
};

}  // namespace tiloma
