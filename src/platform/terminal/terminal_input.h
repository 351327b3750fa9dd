#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Reads lines from a file descriptor (standard input in terminal mode) watched by the main
// loop: a menu command id, or a bar's click event, is queued as that menu command. Other lines
// are ignored; end of input just stops the reading.
class TerminalInput {
 public:
  // The item a click's "instance" names (a status line of several blocks); none: the click is
  // for a block that is gone, and does nothing. Without it every click is the first item's.
  using ItemOfInstance = std::function<std::optional<int64_t>(std::string_view instance)>;

  TerminalInput(Platform& platform, int fd, ItemOfInstance item_of = {});
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

 private:
  void Read();
  void HandleLine(const std::string& line);

  Platform& platform_;
  int fd_;
  ItemOfInstance item_of_;
  std::string line_;
  bool overlong_ = false;
  FdWatch watch_;
};

// The menu command id a line of terminal input names, if any ("  6 " gives 6).
bool ParseCommandId(const std::string& line, int64_t& id);

// The menu command of an i3bar click event (a JSON object with an integer "button", as i3bar
// and i3blocks send it, with or without the array's leading "," or "["): button 1 refreshes,
// 3 runs the next script, 2 opens the settings; none for other buttons and anything else.
std::optional<int64_t> ParseClickEvent(std::string_view line);
// The "instance" of such a click event; empty when it has none.
std::string ParseClickInstance(std::string_view line);
// The button (1..5) of such a click event; none for other buttons and anything else.
std::optional<int> ParseClickButton(std::string_view line);

// True when `fd` is a pipe that i3blocks 1.4 reads as its own standard input: it leaves its click
// stream from i3bar open to a block (BLOCK_NAME in the environment), and whatever the block
// reads of it is lost to the other blocks. The nearest i3blocks among our ancestors decides, so
// shells and wrappers in between change nothing; without one, standard input is ours.
bool SharesInputWithI3blocks(int fd);

}  // namespace tiloma
