#pragma once

#include <string>
#include <thread>

#include "core/unique_fd.h"
#include "core/wake_pipe.h"
#include "platform/platform.h"

namespace tiloma {

// Reads menu command ids, one per line, from a file descriptor (standard input in terminal
// mode) and queues them. Other lines are ignored; end of input just stops the reading.
class TerminalInput {
 public:
  TerminalInput(Platform& platform, int fd);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

 private:
  void Read();
  void HandleLine(const std::string& line);

  Platform& platform_;
  int fd_;
  WakePipe stop_;
  std::thread reader_;
};

// The menu command id a line of terminal input names, if any ("  6 " gives 6).
bool ParseCommandId(const std::string& line, int64_t& id);

}  // namespace tiloma
