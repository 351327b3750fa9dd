/*
 * Drives the program's events, timers, descriptor watches and small desktop services on GLib's
 * default main context. Timer ticks travel through queue_, while descriptor callbacks run directly
 * inside an iteration of the context. WaitEvent and FetchEvent iterate it until the queue yields
 * an event, so timers and watches make no progress while nobody iterates. The constructor installs
 * the queue's wake hook and the style sheet; the destructor removes the hook and the sources
 * before it closes the windows.
 */
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/x_error_trap.h"

#include <glib-unix.h>

#include <algorithm>
#include <climits>

#include "platform/user_environment.h"

namespace tiloma {
namespace {

// Small push buttons, the spin fields' narrow steppers and the bordered summary text.
constexpr const char* kStyleSheet = R"css(
button.tiloma-small { padding: 2px 6px; font-size: smaller; min-height: 0; }
spinbutton.tiloma-spin button { min-width: 8px; padding: 0 2px; }
spinbutton.tiloma-spin entry { min-width: 0; }
notebook.tiloma-tabs > header tab { padding-left: 8px; padding-right: 8px; min-width: 0; }
entry.tiloma-field, spinbutton.tiloma-spin { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
spinbutton.tiloma-spin entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
spinbutton.tiloma-spin button { min-height: 0; padding-top: 0; padding-bottom: 0; }
combobox.tiloma-popup button { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
frame.tiloma-summary > border { border: 1px solid alpha(currentColor, 0.3); }
.tiloma-summary label { padding: 4px 6px; }
)css";

// Bounds the draining of pending toolkit work in FetchEvent.
constexpr int kMaxFetchIterations = 64;

// Belongs to the GLib source, which frees it through FreeTimerTarget. The platform pointer is not
// owning, so the sources must be removed before the platform goes away.
struct TimerTarget {
  DesktopPlatform* Platform;
  int Timer;
};

// Keeps the source alive after each tick; the timer ends when its source is removed by StopTimer
// or the destructor.
gboolean OnTimer(gpointer data) {
  auto* target = static_cast<TimerTarget*>(data);
  target->Platform->TimerFired(target->Timer);
  return G_SOURCE_CONTINUE;
}

// GLib calls this when the source is destroyed, so code that removes a timer must not delete the
// target itself.
void FreeTimerTarget(gpointer data) {
  delete static_cast<TimerTarget*>(data);
}

}  // namespace

// The path of defaults_ is built from folders_, so folders_ has to be initialised first.
DesktopPlatform::DesktopPlatform()
    : folders_(UserFoldersFromEnvironment()), defaults_(folders_.Config + "/Tiloma/defaults") {
  // The indicator library exports the application's name as the tooltip when its title is
  // empty; tooltips that are off must stay empty. Set once: GLib refuses a second name.
  static const bool named = [] {
    g_set_application_name("");
    return true;
  }();
  (void)named;
  // The loop sleeps in poll(); a post from the worker thread ends that sleep at once.
  queue_.SetWakeHook([] { g_main_context_wakeup(g_main_context_default()); });
  // A label inside a window, never shown, so its colour cascades as in the settings window.
  style_window_ = GObjectRef<GtkWidget>(gtk_offscreen_window_new());
  style_label_ = GObjectRef<GtkWidget>(gtk_label_new(""));
  gtk_container_add(GTK_CONTAINER(style_window_.get()), style_label_.get());
  css_ = GObjectRef<GtkCssProvider>(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css_.get(), kStyleSheet, -1, nullptr);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

// The order matters: timers and watches go first, so the closing iterations at the end cannot call
// back into this object through them. Window numbers are copied so that windows_ is not being
// iterated while CloseWindow works.
DesktopPlatform::~DesktopPlatform() {
  queue_.SetWakeHook({});
  for (auto& [key, timer] : timers_)
    g_source_remove(timer.SourceId);
  timers_.clear();
  for (auto& [id, watch] : fd_watches_)
    g_source_remove(watch.SourceId);
  fd_watches_.clear();
  StopWatchingStatusHost();
  std::vector<int> numbers;
  for (const auto& [number, window] : windows_)
    numbers.push_back(number);
  for (int number : numbers)
    CloseWindow(number);
  if (clipboard_used_) {
    // Hands the text to a clipboard manager, where one runs, so it outlives the program.
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  }
  if (style_menu_) {
    gtk_widget_destroy(style_menu_.get());
    style_menu_.Reset();
  }
  style_label_.Reset();
  gtk_widget_destroy(style_window_.get());
  style_window_.Reset();
  // Runs what the teardown left pending, without blocking for more.
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

// ---- Event queue and timers ----------------------------------------------------------

Event DesktopPlatform::WaitEvent() {
  // Queued events come before new toolkit work. An iteration may dispatch something that posts
  // nothing, hence the loop. A post arriving between the check and the sleep is not lost, because
  // the wake-up makes the next poll return at once.
  for (;;) {
    if (auto event = queue_.TryPop())
      return std::move(*event);
    g_main_context_iteration(nullptr, TRUE);
  }
}

// Never sleeps: returns a queued event, or runs up to 64 ready iterations looking for one. The
// last check catches an event posted since the previous one, for instance by another thread.
std::optional<Event> DesktopPlatform::FetchEvent() {
  if (auto event = queue_.TryPop())
    return event;
  for (int i = 0; i < kMaxFetchIterations && g_main_context_iteration(nullptr, FALSE); ++i) {
    if (auto event = queue_.TryPop())
      return event;
  }
  return queue_.TryPop();
}

void DesktopPlatform::PostEvent(Event event) {
  queue_.Post(std::move(event));
}

namespace {

// Holds the callback weakly; the strong reference lives in fd_watches_, so erasing the entry there
// is what ends the callback's life.
struct FdWatchTarget {
  std::weak_ptr<std::function<void()>> OnReady;
};

gboolean OnFdReady(gint, GIOCondition, gpointer data) {
  // Kept alive for the call: the callback may remove its own watch.
  if (std::shared_ptr<std::function<void()>> on_ready =
          static_cast<FdWatchTarget*>(data)->OnReady.lock()) {
    (*on_ready)();
  }
  return G_SOURCE_CONTINUE;
}

void FreeFdWatchTarget(gpointer data) {
  delete static_cast<FdWatchTarget*>(data);
}

}  // namespace

// Returns 0 when no watch was made. Hang-up and error conditions are added to the requested one,
// so the callback also runs when the other end closes and must cope with a descriptor that has
// nothing to read or write. The descriptor itself is not closed here.
int64_t DesktopPlatform::WatchFd(int fd, int condition, std::function<void()> on_ready) {
  if (fd < 0 || !on_ready)
    return 0;
  auto shared = std::make_shared<std::function<void()>>(std::move(on_ready));
  auto* target = new FdWatchTarget{shared};
  guint source = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd,
                                    static_cast<GIOCondition>(condition | G_IO_HUP | G_IO_ERR),
                                    OnFdReady, target, FreeFdWatchTarget);
  if (source == 0)
    return 0;
  int64_t id = next_fd_watch_++;
  fd_watches_[id] = FdWatchSource{source, std::move(shared)};
  return id;
}

int64_t DesktopPlatform::WatchReadable(int fd, std::function<void()> on_ready) {
  return WatchFd(fd, G_IO_IN, std::move(on_ready));
}

int64_t DesktopPlatform::WatchWritable(int fd, std::function<void()> on_ready) {
  return WatchFd(fd, G_IO_OUT, std::move(on_ready));
}

// Unknown or already removed ids are ignored. Called from within the watch's own callback, this
// drops the map's reference while OnFdReady still holds one until the call returns.
void DesktopPlatform::Unwatch(int64_t watch) {
  auto it = fd_watches_.find(watch);
  if (it == fd_watches_.end())
    return;
  g_source_remove(it->second.SourceId);
  fd_watches_.erase(it);
}

// A zero or negative period becomes 1 ms and an overlong one INT32_MAX ms. The clamped value is
// also what TimerFired uses to judge how early a timer may run.
int DesktopPlatform::StartTimer(int64_t period_ms) {
  auto interval = static_cast<guint>(std::clamp<int64_t>(period_ms, 1, INT32_MAX));
  const int timer = next_timer_++;
  auto* target = new TimerTarget{this, timer};
  guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, OnTimer, target, FreeTimerTarget);
  timers_[timer] = TimerSource{id, static_cast<int64_t>(interval)};
  return timer;
}

// Queues the tick, then pulls forward other timers due within a twentieth of their own period, at
// most 50 ms. A 200 ms timer may thus run 10 ms early; a 1000 ms one reaches the 50 ms cap, and a
// 5000 ms one stays at it.
void DesktopPlatform::TimerFired(int timer) {
  queue_.PostTick(timer);
  // Timers armed together (the items at the start) come due a few milliseconds apart; those
  // about to fall due are dispatched in this wake-up, and a timeout's next expiry counts from
  // its dispatch, so they stay together.
  const gint64 now = g_get_monotonic_time();
  for (const auto& [number, source] : timers_) {
    if (number == timer)
      continue;
    GSource* other = g_main_context_find_source_by_id(nullptr, source.SourceId);
    if (other == nullptr)
      continue;
    const gint64 ready = g_source_get_ready_time(other);
    const gint64 early_us = std::min<int64_t>(source.PeriodMs * 1000 / 20, 50'000);
    // Timers already due are left alone, since the loop will dispatch them anyway.
    if (ready > now && ready - now <= early_us)
      g_source_set_ready_time(other, now);
  }
}

// Removing the source stops new ticks; RemoveTicks then discards those already queued, so the
// caller gets none for a timer it has stopped.
void DesktopPlatform::StopTimer(int timer) {
  auto it = timers_.find(timer);
  if (it != timers_.end()) {
    g_source_remove(it->second.SourceId);
    timers_.erase(it);
  }
  queue_.RemoveTicks(timer);
}

// ---- Desktop services -----------------------------------------------------------------

void DesktopPlatform::SetClipboardText(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // A string_view need not end in a null character; the copy does, and its length is passed
  // explicitly.
  std::string copy(text);
  gtk_clipboard_set_text(clipboard, copy.c_str(), static_cast<gint>(copy.size()));
  // A null target list lets GTK offer all of the text's formats for storing, which the
  // destructor's gtk_clipboard_store depends on.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  clipboard_used_ = true;
}

void DesktopPlatform::Beep() {
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_display_beep(display);
}

// Brings forward the windows that are already visible; hidden ones stay hidden.
void DesktopPlatform::Activate() {
  for (auto& [number, window] : windows_) {
    IgnoreXErrors quiet(window.Window);
    if (gtk_widget_get_visible(window.Window))
      gtk_window_present(GTK_WINDOW(window.Window));
  }
}

// The error's details are dropped; the caller learns of a failure from the false result alone.
bool DesktopPlatform::OpenUri(std::string_view uri) {
  std::string text(uri);
  GError* error = nullptr;
  gboolean ok = gtk_show_uri_on_window(nullptr, text.c_str(), GDK_CURRENT_TIME, &error);
  if (error)
    g_error_free(error);
  return ok != FALSE;
}

// Gives monitor geometry, or an empty list without a display. With monitors 0, 1 and 2 and 1 as
// primary, the order is 1, 0, 2; without a primary it is index order.
std::vector<Rect> DesktopPlatform::Desktops() {
  std::vector<Rect> desktops;
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return desktops;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  auto add = [&](GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    desktops.push_back(Rect{area.x, area.y, area.width, area.height});
  };
  // The primary monitor (the one with the panel, as a rule) comes first.
  if (primary)
    add(primary);
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor && monitor != primary)
      add(monitor);
  }
  return desktops;
}

// When the display, seat or pointer is missing, the default-constructed point is returned.
Point DesktopPlatform::MousePosition() {
  Point point;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer)
    gdk_device_get_position(pointer, nullptr, &point.X, &point.Y);
  return point;
}

const UserFolders& DesktopPlatform::Folders() {
  return folders_;
}

std::vector<std::string> DesktopPlatform::PreferredLanguages() {
  return PreferredLanguagesFromEnvironment();
}

std::optional<int64_t> DesktopPlatform::ReadDefault(std::string_view key) {
  return defaults_.Read(key);
}

bool DesktopPlatform::WriteDefault(std::string_view key, int64_t value) {
  return defaults_.Write(key, value);
}

bool DesktopPlatform::DefaultsFileExists() {
  return defaults_.Exists();
}

}  // namespace tiloma
