#pragma once

#include <string>

#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Reads menu command ids, one per line, from a file descriptor (standard input in terminal
// mode) watched by the main loop, and queues them. Other lines are ignored; end of input just
// stops the reading.
class TerminalInput {
 public:
  TerminalInput(Platform& platform, int fd);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

 private:
  void Read();
  void HandleLine(const std::string& line);

  Platform& platform_;
  int fd_;
  std::string line_;
  bool overlong_ = false;
  FdWatch watch_;
};

// The menu command id a line of terminal input names, if any ("  6 " gives 6).
bool ParseCommandId(const std::string& line, int64_t& id);

}  // namespace tiloma
