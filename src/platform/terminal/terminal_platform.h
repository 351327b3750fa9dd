#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_watch.h"
#include "platform/key_file_defaults.h"
#include "platform/platform.h"
#include "platform/poll_loop.h"
#include "platform/terminal/block_line.h"
#include "platform/terminal/terminal_input.h"

namespace tiloma {

struct TerminalOptions {
  UserFolders Folders;
  std::vector<std::string> Languages;
  // Receives the status item's title each time it is set; the mode prints it as a line.
  // False when it could not be written because the reader is gone (EPIPE).
  std::function<bool(std::string_view title)> OnTitle;
  // Runs a program with `input` on its standard input and waits for it; true when it ended
  // with status 0. The clipboard and the address opener go through it (only exec/ starts
  // programs).
  std::function<bool(const std::vector<std::string>& argv, std::string_view input)> RunProgram;
  // Where notices for the person at the terminal go (standard error).
  std::function<void(std::string_view line)> Notice;
  // Reads menu command ids and bar clicks from this descriptor (standard input); -1 for none.
  int CommandFd = -1;
  // Where the titles go (standard output); -1 for none. When its reader goes away the
  // platform asks the app to quit: a bar module must not outlive its bar.
  int TitleFd = -1;
  // An i3bar status line: any number of items, each a block; OnTitle gets the protocol's
  // header, then one line with every block each time one or more of them changed.
  bool Blocks = false;
  // The session's variables, read once (DISPLAY, WAYLAND_DISPLAY).
  std::string Display;
  std::string WaylandDisplay;
};

// The seam for a bar module: no windows to show and no menu to draw. Titles are handed to
// OnTitle, lines of menu ids on the command descriptor become menu commands, the clipboard is
// the desktop session's (wl-copy, xclip) when there is one. It keeps the current title and
// tooltip only, never a history.
class TerminalPlatform : public Platform {
 public:
  explicit TerminalPlatform(TerminalOptions options);
  ~TerminalPlatform() override;

  Event WaitEvent() override;
  std::optional<Event> FetchEvent() override;
  void PostEvent(Event event) override { loop_.Post(std::move(event)); }
  void PostEventSoon(Event event) override { loop_.PostSoon(std::move(event)); }
  int64_t WatchReadable(int fd, std::function<void()> on_ready) override {
    return loop_.Watch(fd, std::move(on_ready));
  }
  int64_t WatchWritable(int fd, std::function<void()> on_ready) override {
    return loop_.WatchWritable(fd, std::move(on_ready));
  }
  void Unwatch(int64_t watch) override { loop_.Unwatch(watch); }
  int StartTimer(int64_t period_ms) override { return loop_.StartTimer(period_ms); }
  void StopTimer(int timer) override { loop_.StopTimer(timer); }

  // Only invisible windows (the timers' holder) exist here; a window to be shown is refused
  // with a notice.
  bool OpenWindow(const WindowSpec& spec) override;
  void CloseWindow(int window) override;
  bool WindowExists(int window) override { return windows_.count(window) != 0; }
  void ShowWindow(int) override {}
  void HideWindow(int) override {}
  bool IsWindowVisible(int) override { return false; }
  void MoveWindow(int, int, int) override {}
  bool CreateControl(int, const ControlSpec&) override { return false; }
  bool ControlExists(int) override { return false; }
  void SetControlText(int, std::string_view) override {}
  std::string ControlText(int) override { return {}; }
  void SetControlValue(int, int64_t) override {}
  int64_t ControlValue(int) override { return -1; }
  void SetControlEnabled(int, bool) override {}
  void SetPopupItems(int, const std::vector<PopupItem>&) override {}
  void SetTableRows(int, const std::vector<TableRow>&) override {}
  void FocusControl(int) override {}

  // A bar module is one line: there is one item at a time, and a second is refused; a status
  // line of blocks takes any number.
  std::unique_ptr<StatusItem> CreateStatusItem(const StatusItemSpec& spec) override;

  // The desktop session's appearance when there is one (read again after a minute at most),
  // "terminal" otherwise.
  std::string AppearanceName() override;
  bool DrawSymbol(std::string_view, bool, RgbaImage&) override { return false; }

  // Nobody can answer at a bar: the message goes to the notice line, the cancel button
  // answers and no file is chosen.
  size_t RunAlert(const AlertRequest& request) override;
  std::string RunFilePanel(const FilePanelRequest&) override { return {}; }

  void SetClipboardText(std::string_view text) override;
  void Beep() override {}
  void Activate() override {}
  bool OpenUri(std::string_view uri) override;
  std::vector<Rect> Desktops() override { return {Rect{0, 0, 1920, 1080}}; }
  Point MousePosition() override { return {0, 0}; }

  const UserFolders& Folders() override { return options_.Folders; }
  std::vector<std::string> PreferredLanguages() override { return options_.Languages; }
  std::optional<int64_t> ReadDefault(std::string_view key) override;
  bool WriteDefault(std::string_view key, int64_t value) override {
    return defaults_.Write(key, value);
  }
  bool DefaultsFileExists() override { return defaults_.Exists(); }

  const std::string& ToolTip() const { return tool_tip_; }
  bool OutputLost() const { return output_lost_; }

  // The line's title: handed to OnTitle (what its item's SetTitle does).
  void SetStatusTitle(std::string_view title);

 private:
  class LineItem;
  class BlockItem;
  // A block changed: the line is written once the events already queued are handled.
  void BlocksChanged();
  void WriteBlockLine();
  // The item of a click's instance, when its block is still there.
  std::optional<int64_t> ItemOfInstance(std::string_view instance) const;
  void Notice(std::string_view line);
  // The titles' reader is gone: queue the platform's quit once, so the ordered shutdown
  // stops a run in progress with its process tree.
  void LoseOutput();

  TerminalOptions options_;
  PollLoop loop_;
  KeyFileDefaults defaults_;
  std::map<int, WindowSpec> windows_;
  std::string title_;
  std::string appearance_;
  int64_t appearance_read_ms_ = -1;
  std::string tool_tip_;
  std::unique_ptr<TerminalInput> input_;
  bool output_lost_ = false;
  bool item_exists_ = false;
  int64_t output_watch_ = 0;
  std::vector<std::shared_ptr<Block>> blocks_;  // in the order they were made
  bool header_written_ = false;
  bool line_due_ = false;
};

// The program that takes the clipboard's text on its standard input in this session:
// wl-copy under Wayland, xclip under X; empty without a desktop session.
std::vector<std::string> ClipboardCommand(std::string_view display, std::string_view wayland);

}  // namespace tiloma
