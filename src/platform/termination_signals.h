#pragma once

#include <thread>

#include "core/unique_fd.h"
#include "core/wake_pipe.h"
#include "platform/platform.h"

namespace tiloma {

// Turns SIGTERM, SIGINT and SIGHUP into menu command -4 on the platform's queue, so every
// termination goes through the ordered shutdown. One instance per process.
class TerminationSignals {
 public:
  explicit TerminationSignals(Platform& platform);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  bool Installed() const { return installed_; }

 private:
  void Watch();

  Platform& platform_;
  UniqueFd read_end_;
  WakePipe stop_;
  bool installed_ = false;
  std::thread watcher_;
};

}  // namespace tiloma
