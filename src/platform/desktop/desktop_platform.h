#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/gobject_ref.h"
#include "platform/desktop/portal_color_scheme.h"
#include "platform/event_queue.h"
#include "platform/key_file_defaults.h"
#include "platform/platform.h"

namespace tiloma {

// The seam on GTK 3 and an AppIndicator. Made by the module's factory after gtk_init_check
// succeeded; everything but PostEvent runs on the thread that made it.
class DesktopPlatform : public Platform {
 public:
  DesktopPlatform();
  ~DesktopPlatform() override;
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  Event WaitEvent() override;
  std::optional<Event> FetchEvent() override;
  void PostEvent(Event event) override;
  int64_t WatchReadable(int fd, std::function<void()> on_ready) override;
  int64_t WatchWritable(int fd, std::function<void()> on_ready) override;
  void Unwatch(int64_t watch) override;
  int StartTimer(int64_t period_ms) override;
  void StopTimer(int timer) override;
  // A timer's tick (from its GLib source): queued, and the timers due within a twentieth of
  // their period (at most 50 ms) are brought forward into the same wake-up.
  void TimerFired(int timer);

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

  // Signal handlers reach the platform through these (C callbacks cannot be members).
  void PostFromToolkit(Event event) { queue_.Post(std::move(event)); }
  bool Suppressed() const { return suppress_ > 0; }
  int64_t EntryMaxLength(GtkWidget* entry) const;
  // The toolkit destroyed a window the program did not close (its X window went away): the
  // records go, and the program hears a close request, so its next open builds it anew.
  void OnWindowDestroyed(GtkWidget* widget, int window);
  // Sizes the window so that its frame fits the work area of the screen at `at` (else the one
  // it is on); its content scrolls when the screen is smaller. Returns the frame's size.
  Rect FitWindowToScreen(int window, const Point* at = nullptr);

  // The theme icon name a symbol name stands for ("cpu" -> "computer-symbolic").
  static std::string ThemeIconName(std::string_view symbol_name);

 private:
  friend class DesktopStatusItem;
  // A GLib fd source for `condition` (a GIOCondition) plus hang-up and error.
  int64_t WatchFd(int fd, int condition, std::function<void()> on_ready);
  struct TimerSource {
    guint SourceId = 0;
    int64_t PeriodMs = 0;
  };
  struct WindowRecord {
    WindowSpec Spec;
    GtkWidget* Window = nullptr;    // owned by GTK's toplevel list; destroyed in CloseWindow
    GtkWidget* Scroller = nullptr;  // scrolls the content when the screen is smaller
    GtkWidget* Content = nullptr;
  };
  struct ControlRecord {
    int Window = 0;
    ControlKind Kind = ControlKind::kLabel;
    ControlSpec Spec;
    GtkWidget* Outer = nullptr;     // what sits on the GtkFixed
    GtkWidget* Inner = nullptr;     // the working widget (entry, tree view, label, ...)
    GtkListStore* Store = nullptr;  // owned by the view it is set on
    std::vector<GtkWidget*> Pages;  // tab views: a GtkFixed per page
    std::string Text;
  };
  struct FdWatchSource {
    guint SourceId = 0;
    // Shared with a running callback, which may remove its own watch.
    std::shared_ptr<std::function<void()>> OnReady;
  };
  // RAII guard: toolkit signals caused by the program's own changes post nothing.
  class Suppress {
   public:
    explicit Suppress(DesktopPlatform& p) : p_(p) { ++p_.suppress_; }
    ~Suppress() { --p_.suppress_; }
    Suppress(const Suppress&) = delete;
    Suppress& operator=(const Suppress&) = delete;

   private:
    DesktopPlatform& p_;
  };

  ControlRecord* FindControl(int control);
  // Gives every control of the window the room GTK needs to draw it (desktop_layout_fit.cpp).
  void FitWindow(int window);
  Rect FitContainer(int window, GtkWidget* container, int page, int extra);
  // The screen at `at`, else the one the window is on, else the primary one.
  GdkMonitor* MonitorFor(const WindowRecord& record, const Point* at);
  void ForgetWindow(int window);
  GtkWidget* ContainerFor(int window, const ControlSpec& spec);
  // A status item came or went: the host watch runs while there is one.
  void StatusItemMade();
  void StatusItemGone();
  void WatchStatusHost();
  void OnStatusHost(bool present);
  void PrintNoHostNotice();
  void StopWatchingStatusHost();
  std::optional<GdkRGBA> LabelColour();
  // The text colour of an item in a menu of this program's theme.
  std::optional<GdkRGBA> MenuTextColour();
  // A number for the next status item's image folder, unique in the process.
  int NextImageFolder() { return ++image_folders_; }

  EventQueue queue_;
  UserFolders folders_;
  KeyFileDefaults defaults_;
  std::map<int, TimerSource> timers_;
  int next_timer_ = 1;
  std::map<int64_t, FdWatchSource> fd_watches_;
  int64_t next_fd_watch_ = 1;
  std::map<int, WindowRecord> windows_;
  std::map<int, ControlRecord> controls_;
  int suppress_ = 0;

  int status_items_ = 0;
  int image_folders_ = 0;
  guint host_watch_ = 0;  // the bus name watch on the StatusNotifier watcher
  guint host_grace_ = 0;  // the timeout before the no-host notice
  bool host_seen_ = false;
  bool host_notice_printed_ = false;

  GObjectRef<GtkWidget> style_window_;
  GObjectRef<GtkWidget> style_label_;  // gives the theme's label colour
  GObjectRef<GtkWidget> style_menu_;   // a menu with one item, never shown: the menu colour
  GObjectRef<GtkCssProvider> css_;
  PortalColorScheme portal_scheme_;
  bool clipboard_used_ = false;
};

}  // namespace tiloma
