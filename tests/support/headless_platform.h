#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/key_file_defaults.h"
#include "platform/platform.h"
#include "platform/poll_loop.h"

namespace tiloma {

struct HeadlessOptions {
  UserFolders Folders;
  std::vector<std::string> Languages;
};

struct HeadlessStatusItem {
  StatusItemSpec Spec;
  bool Exists = false;
  std::string Title;
  std::string Symbol;                // empty: no image
  std::optional<StatusImage> Image;  // a plugin's image, shown in place of the symbol
  double FontPoints = 0;
  std::string ToolTip;
  bool Attention = false;
  std::string ShortTitle;
  std::string Color;
  std::vector<std::string> TitleHistory;
};

struct HeadlessWindow {
  WindowSpec Spec;
  bool Visible = false;
  int X = 0;
  int Y = 0;
  int ShowCount = 0;
};

struct HeadlessControl {
  int Window = 0;
  ControlSpec Spec;
  std::string Text;
  int64_t Value = 0;
  bool Enabled = true;
  std::vector<PopupItem> Items;
  std::vector<TableRow> Rows;
  std::vector<std::string> Pages;  // tab views: the page titles
};

// The seam in memory, for tests only. Tests read every state and act as the user: choose menu
// items, click, type, close windows and answer dialogs with answers they queue beforehand.
class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(HeadlessOptions options);

  // Platform.
  Event WaitEvent() override;
  std::optional<Event> FetchEvent() override;
  void PostEvent(Event event) override;
  int64_t WatchReadable(int fd, std::function<void()> on_ready) override;
  int64_t WatchWritable(int fd, std::function<void()> on_ready) override;
  void Unwatch(int64_t watch) override;
  int StartTimer(int64_t period_ms) override;
  void StopTimer(int timer) override;
  bool OpenWindow(const WindowSpec& spec) override;
  void CloseWindow(int window) override;
  bool WindowExists(int window) override;
  void ShowWindow(int window) override;
  void HideWindow(int window) override;
  bool IsWindowVisible(int window) override;
  void MoveWindow(int window, int x, int y) override;
  bool CreateControl(int window, const ControlSpec& spec) override;
  bool ControlExists(int control) override;
  void SetControlText(int control, std::string_view text) override;
  std::string ControlText(int control) override;
  void SetControlValue(int control, int64_t value) override;
  int64_t ControlValue(int control) override;
  void SetControlEnabled(int control, bool enabled) override;
  void SetPopupItems(int control, const std::vector<PopupItem>& items) override;
  void SetTableRows(int control, const std::vector<TableRow>& rows) override;
  void FocusControl(int control) override;
  std::unique_ptr<StatusItem> CreateStatusItem(const StatusItemSpec& spec) override;
  std::string AppearanceName() override;
  bool DrawSymbol(std::string_view symbol_name, bool dark, RgbaImage& image) override;
  size_t RunAlert(const AlertRequest& request) override;
  std::string RunFilePanel(const FilePanelRequest& request) override;
  void SetClipboardText(std::string_view text) override;
  void Beep() override;
  void Activate() override;
  bool OpenUri(std::string_view uri) override;
  std::vector<Rect> Desktops() override;
  Point MousePosition() override;
  const UserFolders& Folders() override;
  std::vector<std::string> PreferredLanguages() override;
  std::optional<int64_t> ReadDefault(std::string_view key) override;
  bool WriteDefault(std::string_view key, int64_t value) override;
  bool DefaultsFileExists() override;

  // ---- What tests read and do ----
  // Status items by the number their events carry (StatusItemSpec::Item); the latest one made
  // with that number, gone or not. Without a number: item 0, the one of a single-item app.
  const HeadlessStatusItem& Status(int64_t item = 0) const;
  const MenuModel* Menu(int64_t item = 0) const;
  bool MenuAttached(int64_t item = 0) const { return Menu(item) && Status(item).Exists; }
  const MenuItem* FindMenuItem(int64_t id, int64_t item = 0) const;
  // As the user choosing an item of an item's menu: queues its command when it exists and is
  // enabled.
  bool ChooseMenuItem(int64_t id, int64_t item = 0);
  // The items that exist now, in the order they were made.
  std::vector<const HeadlessStatusItem*> LiveItems() const;

  bool HasTimer(int timer) const;
  int64_t TimerPeriod(int timer) const;
  // Queues a tick now, by the same rule a due timer follows.
  void FireTimer(int timer);
  size_t QueuedEventCount() { return loop_.QueuedEventCount(); }
  // Serves the watched descriptors (sockets, pipes) for up to `timeout_ms` without handling
  // any event, as the loop does while it waits.
  bool ServeWatches(int timeout_ms) { return loop_.ServeWatches(timeout_ms); }

  const HeadlessWindow* Window(int window) const;
  const HeadlessControl* Control(int control) const;
  int FocusedControl() const { return focused_control_; }
  void PressCloseButton(int window);
  bool ClickButton(int control);
  // Replaces a text field's text as an edit would; refused when longer than its limit.
  bool EditText(int control, std::string_view text);
  bool SelectRow(int control, int64_t row);
  bool SelectPopupItem(int control, int64_t index);
  bool SetCheckBox(int control, bool on);
  bool SetSpinValue(int control, int64_t value);

  void QueueAlertAnswer(size_t button) { alert_answers_.push_back(button); }
  void QueueFileAnswer(std::string path) { file_answers_.push_back(std::move(path)); }
  const std::vector<AlertRequest>& AlertsShown() const { return alerts_; }
  const std::vector<FilePanelRequest>& PanelsShown() const { return panels_; }

  const std::string& Clipboard() const { return clipboard_; }
  int BeepCount() const { return beeps_; }
  int ActivateCount() const { return activations_; }
  const std::vector<std::string>& OpenedUris() const { return opened_uris_; }
  // As a desktop without any program for addresses: OpenUri records and fails.
  void SetUriHandlerMissing(bool missing) { uri_handler_missing_ = missing; }

  void SetAppearanceName(std::string name) { appearance_ = std::move(name); }
  void SetKnownSymbols(std::set<std::string> names) { known_symbols_ = std::move(names); }
  const std::set<std::string>& KnownSymbols() const { return known_symbols_; }
  void SetDesktops(std::vector<Rect> desktops) { desktops_ = std::move(desktops); }
  void SetMousePosition(Point point) { mouse_ = point; }

 private:
  class Item;
  struct ItemRecord {
    HeadlessStatusItem Status;
    MenuModel Menu;
    bool HasMenu = false;
  };
  ItemRecord* Latest(int64_t item) const;
  HeadlessControl* MutableControl(int control);
  static MenuItem* FindMutableMenuItem(ItemRecord& record, int64_t id);

  HeadlessOptions options_;
  PollLoop loop_;
  std::map<int, HeadlessWindow> windows_;
  std::map<int, HeadlessControl> controls_;
  int focused_control_ = -1;
  // Every item ever made, in order; an item object shares its record.
  std::vector<std::shared_ptr<ItemRecord>> items_;
  std::deque<size_t> alert_answers_;
  std::deque<std::string> file_answers_;
  std::vector<AlertRequest> alerts_;
  std::vector<FilePanelRequest> panels_;
  std::string clipboard_;
  int beeps_ = 0;
  int activations_ = 0;
  std::vector<std::string> opened_uris_;
  bool uri_handler_missing_ = false;
  std::string appearance_ = "Adwaita";
  std::set<std::string> known_symbols_;
  std::vector<Rect> desktops_ = {Rect{0, 0, 1920, 1080}};
  Point mouse_ = {960, 540};
  KeyFileDefaults defaults_;
};

}  // namespace tiloma
