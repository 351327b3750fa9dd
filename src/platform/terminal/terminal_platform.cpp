/*
 * Shows status items as lines of text for a terminal or a bar, and sends messages for the person
 * to a notice callback. Without Blocks, the single LineItem hands its title to OnTitle at once.
 * With Blocks, each BlockItem edits its Block in blocks_, and BlocksChanged queues an event that
 * WaitEvent or FetchEvent turns into one line. A failed write or a hang-up on the title descriptor
 * ends in LoseOutput, which stops the titles and queues the quit. Items refer back to the
 * platform, so it must outlive them.
 */
#include "platform/terminal/terminal_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/session_appearance.h"

namespace tiloma {
namespace {

// A notice carries texts of scripts and plugins to a terminal: their control characters
// (C0, DEL and the C1 range as UTF-8 writes it) are shown as \xHH, so an address cannot clear
// the screen, retitle the window or move the cursor.
std::string EscapeControlCharacters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](unsigned char byte) {
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    shown += code;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F are written as 0xC2 and a second byte, so both are escaped and ++i steps
      // past the second. Other characters led by 0xC2, such as the degree sign (C2 B0), pass
      // through whole.
      escape(byte);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

// defaults_ takes its path from options_, not from the parameter, which is already moved from;
// options_ must therefore stay declared before defaults_ in the class.
TerminalPlatform::TerminalPlatform(TerminalOptions options)
    : options_(std::move(options)), defaults_(options_.Folders.Config + "/Tiloma/defaults") {
  if (options_.CommandFd >= 0) {
    TerminalInput::ItemOfInstance item_of;
    if (options_.Blocks)
      item_of = [this](std::string_view instance) { return ItemOfInstance(instance); };
    input_ = std::make_unique<TerminalInput>(*this, options_.CommandFd, std::move(item_of));
  }
  if (options_.TitleFd >= 0)
    output_watch_ = loop_.WatchHangUp(options_.TitleFd, [this] { LoseOutput(); });
}

TerminalPlatform::~TerminalPlatform() {
  loop_.Unwatch(output_watch_);
}

std::string TerminalPlatform::AppearanceName() {
  // Asked at every run's start; the session's look changes far less often than that.
  constexpr int64_t kRereadMs = 60000;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // -1 marks a look never read, so the first call reads at once. After a read at 5000 ms, a call
  // at 64999 returns the kept name and one at 65000 reads again. The steady clock keeps a changed
  // system time from altering the interval.
  if (appearance_read_ms_ < 0 || now - appearance_read_ms_ >= kRereadMs) {
    appearance_ = DesktopSessionAppearance(options_.Folders.Config);
    appearance_read_ms_ = now;
  }
  return appearance_;
}

void TerminalPlatform::LoseOutput() {
  loop_.Unwatch(output_watch_);  // it would report the hang-up on every wait
  output_watch_ = 0;
  if (output_lost_)
    return;
  // Never cleared again: the writers test it and stop calling OnTitle, and a second failure finds
  // it set and queues no second quit.
  output_lost_ = true;
  PostEvent(Event::MenuCommand(kPlatformQuitCommand).Coalescing());
}

std::vector<std::string> ClipboardCommand(std::string_view display, std::string_view wayland) {
  // Wayland is tried first, because a Wayland session commonly sets DISPLAY too, for X programs.
  if (!wayland.empty())
    return {"wl-copy"};
  if (!display.empty())
    return {"xclip", "-selection", "clipboard", "-in"};
  return {};
}

bool TerminalPlatform::OpenWindow(const WindowSpec& spec) {
  if (spec.Visible) {
    Notice("this instance runs in a terminal and has no windows; start the tray (tiloma) for \"" +
           spec.Title + "\"");
    return false;
  }
  // emplace leaves an existing entry alone, so a number already in use keeps its first spec and
  // the call returns false.
  return windows_.emplace(spec.Number, spec).second;
}

void TerminalPlatform::CloseWindow(int window) {
  windows_.erase(window);
}

// The line's title goes to OnTitle; the rest has nowhere to show.
class TerminalPlatform::LineItem : public StatusItem {
 public:
  explicit LineItem(TerminalPlatform& platform) : platform_(platform) {
    platform_.item_exists_ = true;
  }
  ~LineItem() override { platform_.item_exists_ = false; }
  LineItem(const LineItem&) = delete;
  LineItem& operator=(const LineItem&) = delete;

  void SetTitle(std::string_view title) override { platform_.SetStatusTitle(title); }
  bool SetSymbol(std::string_view) override { return true; }
  void SetFont(double) override {}
  void SetToolTip(std::string_view text) override { platform_.tool_tip_ = std::string(text); }
  void SetAttention(bool) override {}
  bool ShowsMenu() const override { return false; }
  bool SetMenu(const MenuModel&) override { return true; }
  void SetMenuItemText(int64_t, std::string_view) override {}
  void SetMenuItemChecked(int64_t, bool) override {}

 private:
  TerminalPlatform& platform_;
};

// One block of the status line; its title and urgency go into the next line.
class TerminalPlatform::BlockItem : public StatusItem {
 public:
  BlockItem(TerminalPlatform& platform, std::shared_ptr<Block> block)
      : platform_(platform), block_(std::move(block)) {}
  ~BlockItem() override {
    // blocks_ holds the same shared pointer, so this removes exactly this block, even when another
    // has equal texts. If other blocks remain, the next line is written without it.
    std::erase(platform_.blocks_, block_);
    platform_.BlocksChanged();
  }
  BlockItem(const BlockItem&) = delete;
  BlockItem& operator=(const BlockItem&) = delete;

  void SetTitle(std::string_view title) override {
    // An unchanged title queues nothing, so a script that prints the same text at every run causes
    // no new line.
    if (block_->Title == title)
      return;
    block_->Title = std::string(title);
    platform_.BlocksChanged();
  }
  void SetFace(std::string_view short_title, std::string_view color) override {
    if (block_->ShortTitle == short_title && block_->Color == color)
      return;
    block_->ShortTitle = std::string(short_title);
    block_->Color = std::string(color);
    platform_.BlocksChanged();
  }
  bool SetSymbol(std::string_view) override { return true; }
  void SetFont(double) override {}
  void SetToolTip(std::string_view) override {}
  void SetAttention(bool attention) override {
    if (block_->Urgent == attention)
      return;
    block_->Urgent = attention;
    platform_.BlocksChanged();
  }
  bool ShowsMenu() const override { return false; }
  bool SetMenu(const MenuModel&) override { return true; }
  void SetMenuItemText(int64_t, std::string_view) override {}
  void SetMenuItemChecked(int64_t, bool) override {}

 private:
  TerminalPlatform& platform_;
  std::shared_ptr<Block> block_;
};

// Block-line events are the platform's own: they are handled here and the wait goes on, so the
// caller sees only the others.
Event TerminalPlatform::WaitEvent() {
  for (;;) {
    Event event = loop_.Wait();
    if (event.Kind != EventKind::kBlockLineDue)
      return event;
    WriteBlockLine();
  }
}

std::optional<Event> TerminalPlatform::FetchEvent() {
  for (;;) {
    std::optional<Event> event = loop_.Fetch();
    if (!event || event->Kind != EventKind::kBlockLineDue)
      return event;
    WriteBlockLine();
  }
}

std::optional<int64_t> TerminalPlatform::ReadDefault(std::string_view key) {
  // In a status line a block whose last run failed is urgent, whatever the tray's choice for
  // its own item.
  if (options_.Blocks && key == "AttentionOnFailedRun")
    return 1;
  return defaults_.Read(key);
}

// line_due_ stays true from the first change until WriteBlockLine starts, so three titles set
// while one event is handled queue one event and give one line.
void TerminalPlatform::BlocksChanged() {
  if (line_due_)
    return;
  line_due_ = true;
  PostEvent(Event::Custom(EventKind::kBlockLineDue));
}

void TerminalPlatform::WriteBlockLine() {
  // Cleared before the early returns; left set, it would keep BlocksChanged from ever queuing a
  // line again.
  line_due_ = false;
  if (!options_.OnTitle || output_lost_)
    return;
  if (!header_written_) {
    // Set before the attempt, so the header is tried only once. The "[" opens the protocol's
    // endless array, whose elements are the lines that follow.
    header_written_ = true;
    if (!options_.OnTitle(I3barHeader()) || !options_.OnTitle("[")) {
      LoseOutput();
      return;
    }
  }
  if (blocks_.empty())
    return;  // the shutdown took the blocks: the bar keeps the last line until we are gone
  std::vector<const Block*> shown;
  for (const auto& block : blocks_)
    shown.push_back(block.get());
  // Stable, so blocks of equal Order keep the order they were made in: Orders 2, 1, 1 are shown as
  // second, third, first.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Block* a, const Block* b) { return a->Order < b->Order; });
  if (!options_.OnTitle(FormatBlockLine(shown)))
    LoseOutput();
}

std::optional<int64_t> TerminalPlatform::ItemOfInstance(std::string_view instance) const {
  // The earliest block wins when two share an instance, as two items without a StableId do, both
  // being "main".
  for (const auto& block : blocks_) {
    if (block->Instance == instance)
      return block->Item;
  }
  return std::nullopt;
}

std::unique_ptr<StatusItem> TerminalPlatform::CreateStatusItem(const StatusItemSpec& spec) {
  if (options_.Blocks) {
    auto block = std::make_shared<Block>();
    block->Item = spec.Item;
    block->Instance = spec.StableId.empty() ? "main" : spec.StableId;
    block->Order = spec.Order;
    // Copied here and moved into the item below, so both share one Block: the item's setters
    // change what WriteBlockLine reads.
    blocks_.push_back(block);
    BlocksChanged();
    return std::make_unique<BlockItem>(*this, std::move(block));
  }
  if (item_exists_)
    return nullptr;
  return std::make_unique<LineItem>(*this);
}

void TerminalPlatform::SetStatusTitle(std::string_view title) {
  title_ = std::string(title);
  if (options_.OnTitle && !output_lost_ && !options_.OnTitle(title_))
    LoseOutput();
}

size_t TerminalPlatform::RunAlert(const AlertRequest& request) {
  std::string line = request.Message;
  if (!request.Informative.empty())
    line += ": " + request.Informative;
  // Line breaks become blanks before Notice, which would show them as \x0a: "Failed" with the two
  // lines "a" and "b" gives "Failed: a b".
  for (char& c : line) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  Notice(line);
  return request.CancelButton;
}

void TerminalPlatform::SetClipboardText(std::string_view text) {
  std::vector<std::string> command = ClipboardCommand(options_.Display, options_.WaylandDisplay);
  if (command.empty()) {
    Notice("no desktop session (DISPLAY and WAYLAND_DISPLAY are unset): nothing was copied");
    return;
  }
  if (!options_.RunProgram || !options_.RunProgram(command, text))
    Notice("could not copy: " + command[0] + " is missing or failed");
}

bool TerminalPlatform::OpenUri(std::string_view uri) {
  // xdg-open reads a leading "-" as an option and knows no "--" to end them.
  if (uri.starts_with('-')) {
    Notice("refused to open " + std::string(uri) +
           ": an address that starts with \"-\" would be taken as an option of xdg-open");
    return false;
  }
  if (options_.Display.empty() && options_.WaylandDisplay.empty()) {
    Notice("no desktop session to open " + std::string(uri));
    return false;
  }
  // A failed or missing RunProgram gives no notice here; the false result is all the caller gets.
  return options_.RunProgram && options_.RunProgram({"xdg-open", std::string(uri)}, {});
}

// The class sends its notices through here, so the escaping applies to each of them; without a
// callback they are dropped.
void TerminalPlatform::Notice(std::string_view line) {
  if (options_.Notice)
    options_.Notice(EscapeControlCharacters(line));
}

}  // namespace tiloma
