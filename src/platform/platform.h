#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"

// The seam: everything the subsystems need of a desktop and of the loop. It has three
// implementations: platform/desktop (GTK 3), platform/terminal (a bar module) and the
// in-memory one of the tests.
// All calls but PostEvent are made on the main thread.
namespace tiloma {

struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int X = 0;
  int Y = 0;
};

// 16x16 pixels, 8-bit RGBA, alpha not premultiplied, rows top to bottom.
struct RgbaImage {
  static constexpr int kSize = 16;
  // Starts as white with alpha 0: whatever a symbol does not cover stays transparent.
  std::array<uint8_t, kSize * kSize * 4> Pixels;
  RgbaImage() {
    for (size_t i = 0; i < Pixels.size(); i += 4) {
      Pixels[i] = Pixels[i + 1] = Pixels[i + 2] = 255;
      Pixels[i + 3] = 0;
    }
  }
  bool IsBlank() const {
    for (size_t i = 3; i < Pixels.size(); i += 4) {
      if (Pixels[i] != 0)
        return false;
    }
    return true;
  }
  bool operator==(const RgbaImage&) const = default;
};
using ImageRef = std::shared_ptr<const RgbaImage>;

// ---- Menus ----------------------------------------------------------------------------

struct MenuItem {
  enum class Type { kItem, kSeparator, kSubmenu };
  Type ItemType = Type::kItem;
  int64_t Id = 0;  // 0 for separators and submenu openers
  std::string Text;
  bool Enabled = true;
  bool Checked = false;
  ImageRef Image;
  std::vector<MenuItem> Submenu;
  bool Toggle = false;  // a check item even while unchecked (Checked implies it)
  // A plugin's own image (PNG, JPEG or GIF bytes) when Image is empty; the platform fits it to
  // the menu and ignores one it cannot read.
  std::string EncodedImage{};
  std::string ToolTip{};
  // Pango markup of Text (a plugin's colours) for menus that can draw it; Text is what the
  // others show. Empty for none; markup that does not parse falls back to Text.
  std::string Markup{};
  // The system symbol Image was drawn from, in one colour: the platform draws it in the menu's
  // own text colour and may hand the symbol's name to a panel that draws the menu itself.
  std::string SymbolName{};
  // What a middle click on the status item chooses (at most one item of a menu).
  bool MiddleClick = false;

  static MenuItem Separator() {
    MenuItem separator;
    separator.ItemType = Type::kSeparator;
    return separator;
  }
  static MenuItem Command(int64_t id, std::string text) {
    MenuItem item;
    item.Id = id;
    item.Text = std::move(text);
    return item;
  }
};

struct MenuModel {
  std::vector<MenuItem> Items;
};

// ---- Windows and controls -------------------------------------------------------------

struct WindowSpec {
  int Number = 0;
  std::string Title;
  int Width = 0;  // content size in points
  int Height = 0;
  bool Closable = true;
  bool Resizable = false;
  bool Visible = true;  // shown (and key) at once when created
};

enum class ControlKind {
  kTabView,
  kTabPage,  // a page of the tab view named by Container; its Number is the page index
  kTable,
  kPushButton,
  kLabel,
  kTextField,
  kImagePopup,
  kPopup,
  kSpinField,
  kCheckBox,
  kBox,
  kSummaryText,
};

struct TableColumn {
  std::string Title;
  int Width = 0;
};

struct PopupItem {
  std::string Text;
  ImageRef Image;  // image pop-ups show an empty 16x16 placeholder when none
};

struct TableRow {
  std::string Text;  // the cells, separated by line feeds
  ImageRef Image;    // drawn at the start of the first cell
};

struct ControlSpec {
  int Number = 0;
  ControlKind Kind = ControlKind::kLabel;
  // -1: the window's content area; otherwise the index of a page of the window's tab view
  // (for a kTabPage: the tab view's control number).
  int Container = -1;
  Rect Frame;
  std::string Text;       // caption, label, initial text or page title
  int64_t MaxLength = 0;  // text fields: UTF-16 code units, 0 for none
  int64_t Minimum = 0;    // spin fields
  int64_t Maximum = 0;
  bool SmallSize = false;  // push buttons
  std::vector<TableColumn> Columns;
  std::vector<PopupItem> Items;
};

// ---- Dialogs --------------------------------------------------------------------------

enum class AlertIcon { kApplication, kInformation, kStop };

struct AlertRequest {
  std::string Message;
  std::string Informative;
  // In the order added; the platform places the first added rightmost.
  std::vector<std::string> Buttons;
  size_t DefaultButton = 0;  // answers Return
  size_t CancelButton = 0;   // answers Escape or the window's close button
  AlertIcon Icon = AlertIcon::kApplication;
};

enum class FilePanelKind { kSave, kOpen };

struct FilePanelRequest {
  FilePanelKind Kind = FilePanelKind::kSave;
  std::string Title;
  std::string Folder;       // starting folder
  std::string Name;         // suggested file name
  std::string TypePattern;  // "Description|*.ext|Description|*.*"
};

// ---- The user's folders ---------------------------------------------------------------

struct UserFolders {
  std::string Home;       // absolute, no trailing "/"
  std::string Config;     // $XDG_CONFIG_HOME or ~/.config, no trailing "/"
  std::string Documents;  // the XDG documents folder, no trailing "/"
  std::string Runtime;    // $XDG_RUNTIME_DIR, empty when unset
};

// ---- Status items ---------------------------------------------------------------------

struct StatusItemSpec {
  // What the item's events carry in Event::Item.
  int64_t Item = 0;
  // Who the item is to a panel across starts: empty for the program's first item (its id has
  // never changed), else a name made of letters, digits and "_" that the caller keeps stable.
  std::string StableId;
  // The place among the program's items, from 0 (panels that sort by it keep the order).
  int Order = 0;
};

// A plugin's own image for a status item: PNG, JPEG or GIF bytes whose type and stated size
// were checked. A template image is a mask (its alpha counts), drawn in the panel's text
// colour: light on a dark panel.
struct StatusImage {
  std::string Encoded;
  bool Template = false;
  bool Dark = false;
  bool operator==(const StatusImage&) const = default;
};

// One status item: a symbol image left of a text title, a tooltip and its menu. Besides its
// menu's commands it sends kStatusItemScroll for its mouse wheel, with its spec's Item.
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual void SetTitle(std::string_view title) = 0;
  // A bar block's short title (for a crowded bar) and colour (#RRGGBB or #RRGGBBAA); "" for
  // none. A panel that draws neither ignores them.
  virtual void SetFace(std::string_view /*short_title*/, std::string_view /*color*/) {}
  // Empty clears the image; a name the system lacks clears it too and returns false.
  virtual bool SetSymbol(std::string_view symbol_name) = 0;
  // Shows `image` in place of the symbol until the next SetSymbol. False when the bytes cannot
  // be read, and then the item shows what it did.
  virtual bool SetImage(const StatusImage& image) {
    (void)image;
    return false;
  }
  // Whether the item shows SetImage's images at all (a bar's line has no icon).
  virtual bool ShowsImages() const { return false; }
  virtual void SetFont(double points) = 0;
  virtual void SetToolTip(std::string_view text) = 0;
  // Asks the panel to draw the user's eye to the item (a failed run, where the user wants it).
  virtual void SetAttention(bool attention) = 0;
  // Whether anything shows the item's menu (a terminal's line and a bar's block show none, and
  // their menu is not built at all).
  virtual bool ShowsMenu() const { return true; }
  // Replaces the item's menu. False when no menu could be made.
  virtual bool SetMenu(const MenuModel& menu) = 0;
  virtual void SetMenuItemText(int64_t id, std::string_view text) = 0;
  virtual void SetMenuItemChecked(int64_t id, bool checked) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Event queue. Wait blocks until an event is queued; Fetch never blocks. Both handle
  // platform input first. Post is safe from any thread and wakes a blocked Wait at once.
  virtual Event WaitEvent() = 0;
  virtual std::optional<Event> FetchEvent() = 0;
  virtual void PostEvent(Event event) = 0;
  // The same for an event that may wait a few milliseconds for the loop's next wake-up, so
  // that events posted close together take one (the results of runs started together).
  virtual void PostEventSoon(Event event) { PostEvent(std::move(event)); }

  // Descriptors the main loop watches: `on_ready` runs on the main thread, from WaitEvent and
  // FetchEvent, each time `fd` is readable, hung up or in error, until Unwatch (allowed from
  // inside the callback). The watch does not own the descriptor. Returns 0 when it failed.
  virtual int64_t WatchReadable(int fd, std::function<void()> on_ready) = 0;
  // The same for room to write (a socket whose peer reads slowly).
  virtual int64_t WatchWritable(int fd, std::function<void()> on_ready) = 0;
  virtual void Unwatch(int64_t watch) = 0;

  // Timers: a repeating tick (an event whose Timer is the number StartTimer returned), the
  // first one period after the start. A tick is not queued while an identical tick is the last
  // event waiting; stopping a timer also removes its queued ticks. Numbers are not reused.
  // Use them through Timer (platform/timer.h), which stops its timer with it.
  virtual int StartTimer(int64_t period_ms) = 0;
  virtual void StopTimer(int timer) = 0;

  // Numbered windows.
  virtual bool OpenWindow(const WindowSpec& spec) = 0;
  virtual void CloseWindow(int window) = 0;
  virtual bool WindowExists(int window) = 0;
  virtual void ShowWindow(int window) = 0;  // shows it, makes it key, brings it forward
  virtual void HideWindow(int window) = 0;
  virtual bool IsWindowVisible(int window) = 0;
  virtual void MoveWindow(int window, int x, int y) = 0;  // top-left corner of the frame

  // Numbered controls, unique in the program.
  virtual bool CreateControl(int window, const ControlSpec& spec) = 0;
  virtual bool ControlExists(int control) = 0;
  virtual void SetControlText(int control, std::string_view text) = 0;
  virtual std::string ControlText(int control) = 0;
  // Check box state, spin value, pop-up selection or table selection (-1 none).
  virtual void SetControlValue(int control, int64_t value) = 0;
  virtual int64_t ControlValue(int control) = 0;
  virtual void SetControlEnabled(int control, bool enabled) = 0;
  virtual void SetPopupItems(int control, const std::vector<PopupItem>& items) = 0;
  virtual void SetTableRows(int control, const std::vector<TableRow>& rows) = 0;
  virtual void FocusControl(int control) = 0;

  // A status item; null when none could be made. It goes away with the object. The events of
  // its menu carry spec.Item.
  virtual std::unique_ptr<StatusItem> CreateStatusItem(const StatusItemSpec& spec) = 0;

  // Symbols and appearance.
  virtual std::string AppearanceName() = 0;
  // Draws the named system symbol scaled to 16x16 into `image`, white when dark and in the
  // label colour when light. False when the system has no symbol of that name.
  virtual bool DrawSymbol(std::string_view symbol_name, bool dark, RgbaImage& image) = 0;

  // Modal dialogs. RunAlert returns the index of the clicked button in request.Buttons;
  // RunFilePanel returns the chosen path, or empty when cancelled.
  virtual size_t RunAlert(const AlertRequest& request) = 0;
  virtual std::string RunFilePanel(const FilePanelRequest& request) = 0;

  // Desktop services.
  virtual void SetClipboardText(std::string_view text) = 0;
  virtual void Beep() = 0;
  virtual void Activate() = 0;  // brings the program to the front
  virtual bool OpenUri(std::string_view uri) = 0;
  virtual std::vector<Rect> Desktops() = 0;  // y downward from the top of the first
  virtual Point MousePosition() = 0;

  // The user's folders, preferred languages and the program's own user defaults.
  virtual const UserFolders& Folders() = 0;
  virtual std::vector<std::string> PreferredLanguages() = 0;
  virtual std::optional<int64_t> ReadDefault(std::string_view key) = 0;
  virtual bool WriteDefault(std::string_view key, int64_t value) = 0;
  virtual bool DefaultsFileExists() = 0;
};

}  // namespace tiloma
