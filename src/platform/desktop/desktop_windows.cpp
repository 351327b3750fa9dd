/*
 * Builds the program's GTK windows and their controls and drives them by number. A window holds a
 * scroller, and inside that a GtkFixed on which the controls are placed by their frames. Calls
 * look the number up in windows_ or controls_, and an unknown number changes nothing. In the other
 * direction, signal handlers carry the platform and a number and post an Event. The program's own
 * changes to texts, values and rows run under Suppress, so they do not come back as events. A
 * window must be opened before its controls are created, and a tab page before the controls on it.
 */
#include "platform/desktop/desktop_platform.h"

#include <gdk/gdkx.h>

#include "platform/desktop/x_error_trap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"
#include "platform/desktop/pixbuf_image.h"

namespace tiloma {
namespace {

// Keys of data hung on GObjects. This one holds a text field's control number, by which
// EntryMaxLength gets from the widget back to its record.
constexpr const char* kControlKey = "tiloma-control";
constexpr const char* kWindowKey = "tiloma-window";
// Holds an int on the heap, which the column owns and deletes through its destroy notify.
constexpr const char* kColumnWidthKey = "tiloma-width";

// What a signal handler is given. It holds a number and not a pointer to a record, since records
// can be erased while the widget still emits; the platform must outlive the connection.
struct SignalTarget {
  DesktopPlatform* Platform;
  int Number;
};

SignalTarget* Target(gpointer data) {
  return static_cast<SignalTarget*>(data);
}

// Makes one target for one connection. The closure owns it and frees it through FreeTarget when
// the handler is disconnected, so two connections must not share a target: it would be deleted
// twice.
gpointer NewTarget(DesktopPlatform* platform, int number) {
  return new SignalTarget{platform, number};
}

void FreeTarget(gpointer data, GClosure*) {
  delete static_cast<SignalTarget*>(data);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  // The close button asks; the program decides (it hides the window, never destroys it).
  Target(data)->Platform->PostFromToolkit(Event::Close(Target(data)->Number));
  // TRUE ends the emission. With FALSE, GTK's default handling would go on to destroy the window.
  return TRUE;
}

// The widget is passed along with the number, so that the platform can tell this window from a
// later one opened under the same number.
void OnWindowDestroy(GtkWidget* widget, gpointer data) {
  Target(data)->Platform->OnWindowDestroyed(widget, Target(data)->Number);
}

// Another client destroyed the window's X window (xdotool windowclose). Left to GDK, the
// frame clock goes first and GTK then tears the window down with a style update still queued
// on it, which it reports as criticals. Seen here, before GDK reads the event, the window is
// torn down while its clock still works; the X calls on the gone window fail quietly.
GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* widget = static_cast<GtkWidget*>(data);
  const auto* event = static_cast<const XEvent*>(native);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // DestroyNotify can also tell of a child window, so the id in the event is compared with the
  // toplevel's own. Other events go on to GDK untouched.
  if (event->type != DestroyNotify || !gdk ||
      event->xdestroywindow.window != gdk_x11_window_get_xid(gdk))
    return GDK_FILTER_CONTINUE;
  {
    IgnoreXErrors quiet(widget);
    gtk_widget_destroy(widget);  // the destroy handler forgets it and posts a close
  }
  // GDK must not read this event any more: the GdkWindow it speaks of went with the widget.
  return GDK_FILTER_REMOVE;
}

// The GdkWindow exists only from realize on, and GTK's own realize handler runs before this one,
// so it is there to be filtered. On a backend other than X11 no filter is set.
void OnWindowRealize(GtkWidget* widget, gpointer) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (GDK_IS_X11_WINDOW(gdk))
    gdk_window_add_filter(gdk, OnXEvent, widget);
}

// The filter is found again by the same function and data it was added with. The two calls must
// stay a pair, or a filter would keep a pointer to the widget after it is gone.
void OnWindowUnrealize(GtkWidget* widget, gpointer) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (GDK_IS_X11_WINDOW(gdk))
    gdk_window_remove_filter(gdk, OnXEvent, widget);
}

// A window of fixed size offers no maximise (it would do nothing) and no minimise button.
void OnFixedWindowRealize(GtkWidget* widget, gpointer) {
  // These hints belong to the GdkWindow, which is why they are set at realize and not when the
  // window is made.
  GdkWindow* gdk = gtk_widget_get_window(widget);
  gdk_window_set_functions(gdk, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(gdk,
                             GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

// The frame's size is known once the window manager has framed the window.
gboolean OnWindowConfigure(GtkWidget*, GdkEvent*, gpointer data) {
  Target(data)->Platform->FitWindowToScreen(Target(data)->Number);
  // FALSE lets GTK handle the configure event as well.
  return FALSE;
}

// Posts only the control's number. A click made while Suppress is held posts nothing.
void OnButtonClicked(GtkButton*, gpointer data) {
  if (!Target(data)->Platform->Suppressed())
    Target(data)->Platform->PostFromToolkit(Event::Control(Target(data)->Number));
}

// GTK emits this for changes from code too, such as a cleared store, so the Suppressed check is
// what keeps SetTableRows and SetControlValue silent. The event does not carry the row;
// ControlValue gives it.
void OnSelectionChanged(GtkTreeSelection*, gpointer data) {
  if (!Target(data)->Platform->Suppressed())
    Target(data)->Platform->PostFromToolkit(Event::Control(Target(data)->Number));
}

// The whole text as a copy: -1 stands for the end, and GTK's string is freed here.
std::string EntryText(GtkEditable* editable) {
  gchar* text = gtk_editable_get_chars(editable, 0, -1);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Turns GTK's character position into a byte position in the UTF-8 text; a negative one means the
// end. In "aéb" position 2 gives byte 3, since é takes two bytes. The position must not lie beyond
// the text's last character.
size_t ByteOffset(const std::string& text, gint chars) {
  if (chars < 0)
    return text.size();
  const char* at = g_utf8_offset_to_pointer(text.c_str(), chars);
  return std::min(static_cast<size_t>(at - text.c_str()), text.size());
}

// An edit whose result would be longer than the limit is refused; the program's own texts are
// set with the handlers quiet, so they are kept whole.
void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data) {
  // Runs before the entry's own handler inserts anything, so the entry still holds the old text
  // and the result has to be worked out here.
  DesktopPlatform* platform = Target(data)->Platform;
  int64_t limit = platform->EntryMaxLength(GTK_WIDGET(editable));
  // A limit of zero or less means no limit.
  if (platform->Suppressed() || limit <= 0)
    return;
  std::string current = EntryText(editable);
  // GTK passes a negative length for a text that ends at its null byte.
  std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
  // For example, "xyz" put at position 1 of "ab" gives "axyzb", five units; with a limit of 4 the
  // insertion is refused whole, not cut to fit.
  current.insert(ByteOffset(current, *position), inserted);
  if (Utf16Length(current) > static_cast<size_t>(limit)) {
    // Stopping the emission keeps the default handler from running, so the entry stays as it was.
    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editable));
  }
}

// A deletion can break the limit only where the program has set a longer text. With a limit of 3
// and "abcdef", deleting one letter leaves five and is refused, while deleting three leaves three
// and goes through.
void OnDeleteText(GtkEditable* editable, gint start, gint end, gpointer data) {
  DesktopPlatform* platform = Target(data)->Platform;
  int64_t limit = platform->EntryMaxLength(GTK_WIDGET(editable));
  if (platform->Suppressed() || limit <= 0)
    return;
  std::string current = EntryText(editable);
  size_t from = ByteOffset(current, start);
  // A negative end means the end of the text, which ByteOffset turns into its size.
  size_t to = ByteOffset(current, end);
  if (to > from)
    current.erase(from, to - from);
  if (Utf16Length(current) > static_cast<size_t>(limit)) {
    g_signal_stop_emission_by_name(editable, "delete-text");
    gtk_widget_error_bell(GTK_WIDGET(editable));
  }
}

// The frame is relative to the container, which may be a tab page. The floor of 1 keeps negative
// sizes away from GTK, where -1 would mean the widget's natural size. The request is a minimum: a
// widget that needs more room still gets it.
void Place(GtkWidget* container, GtkWidget* widget, const Rect& frame) {
  gtk_widget_set_size_request(widget, std::max(frame.Width, 1), std::max(frame.Height, 1));
  gtk_fixed_put(GTK_FIXED(container), widget, frame.X, frame.Y);
}

// Gives one part more than there are line breaks, so never an empty list: "" gives one empty part,
// "a\nb" gives "a" and "b", and "a\n" gives "a" and an empty part.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return parts;
}

// Store column 0 is the image and column 1 the text, as both kinds of popup expect.
void FillPopupStore(GtkListStore* store, const std::vector<PopupItem>& items) {
  gtk_list_store_clear(store);
  for (const PopupItem& item : items) {
    GdkPixbuf* pixbuf = item.Image ? PixbufFromImage(*item.Image) : nullptr;
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    // The store takes its own reference to the pixbuf, so ours is dropped below. A null pixbuf
    // leaves the cell empty.
    gtk_list_store_set(store, &iter, 0, pixbuf, 1, item.Text.c_str(), -1);
    if (pixbuf)
      g_object_unref(pixbuf);
  }
}

}  // namespace

// ---- Windows --------------------------------------------------------------------------

bool DesktopPlatform::OpenWindow(const WindowSpec& spec) {
  // A number already in use is refused before any widget is made, so the open window is left as it
  // is.
  if (windows_.count(spec.Number))
    return false;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window)
    return false;
  gtk_window_set_title(GTK_WINDOW(window), spec.Title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), spec.Resizable);
  gtk_window_set_deletable(GTK_WINDOW(window), spec.Closable);
  // A dialog-type window gets only a close button from the window manager.
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_icon_name(GTK_WINDOW(window), "com.vek.Tiloma");
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // The content scrolls only when the screen is smaller than the window; otherwise the
  // scroller is exactly as large as the content (FitWindowToScreen).
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(window), scroller);
  GtkWidget* content = gtk_fixed_new();
  gtk_widget_set_size_request(content, std::max(spec.Width, 1), std::max(spec.Height, 1));
  gtk_container_add(GTK_CONTAINER(scroller), content);
  // A GtkFixed cannot scroll by itself, so the scrolled window has put a viewport round it, and it
  // is the viewport that has the adjustments.
  if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); GTK_IS_VIEWPORT(viewport)) {
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    // A control that takes the keyboard focus scrolls into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(content),
                                        gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(viewport)));
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(content),
                                        gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(viewport)));
  }
  g_object_set_data(G_OBJECT(window), kWindowKey, GINT_TO_POINTER(spec.Number));
  // Each of these connections gets its own target, because each closure frees the one it holds.
  g_signal_connect_data(window, "delete-event", G_CALLBACK(OnDeleteEvent),
                        NewTarget(this, spec.Number), FreeTarget, GConnectFlags(0));
  g_signal_connect_data(window, "destroy", G_CALLBACK(OnWindowDestroy),
                        NewTarget(this, spec.Number), FreeTarget, GConnectFlags(0));
  g_signal_connect_data(window, "configure-event", G_CALLBACK(OnWindowConfigure),
                        NewTarget(this, spec.Number), FreeTarget, GConnectFlags(0));
  // The window is not realized yet. These handlers must be connected before ShowWindow, or the
  // first realize would pass them by.
  g_signal_connect(window, "realize", G_CALLBACK(OnWindowRealize), nullptr);
  g_signal_connect(window, "unrealize", G_CALLBACK(OnWindowUnrealize), nullptr);
  if (!spec.Resizable)
    g_signal_connect(window, "realize", G_CALLBACK(OnFixedWindowRealize), nullptr);
  // Stored before the calls below, as FitWindowToScreen and ShowWindow find the window by its
  // number.
  windows_[spec.Number] = WindowRecord{spec, window, scroller, content};
  // Shows the contents only. The window itself stays hidden until ShowWindow, which a spec that is
  // not Visible leaves to a later call.
  gtk_widget_show_all(scroller);
  // Measured once shown: a hidden content asks for no room.
  FitWindowToScreen(spec.Number);
  if (spec.Visible)
    ShowWindow(spec.Number);
  return true;
}

// Erases the records and touches no widget: the controls' widgets go with their window. Iterators
// and pointers to these records are invalid afterwards. The controls' numbers become free along
// with the window's.
void DesktopPlatform::ForgetWindow(int window) {
  std::erase_if(controls_, [&](const auto& entry) { return entry.second.Window == window; });
  windows_.erase(window);
}

// Closes at the program's own wish, and so posts no Close event, unlike a destruction that comes
// from outside.
void DesktopPlatform::CloseWindow(int window) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  // Copied out, because ForgetWindow erases the record that holds it.
  GtkWidget* widget = it->second.Window;
  // Forgotten first: the destroy handler then finds nothing to do.
  ForgetWindow(window);
  // Tearing the controls down can emit signals, such as a changed selection, which must not be
  // posted as the user's.
  Suppress quiet(*this);
  gtk_widget_destroy(widget);
}

void DesktopPlatform::OnWindowDestroyed(GtkWidget* widget, int window) {
  auto it = windows_.find(window);
  // Nothing to do after CloseWindow, which has erased the record. The widget is compared too, so
  // that a destroy signal of an old window cannot forget a new one with the same number.
  if (it == windows_.end() || it->second.Window != widget)
    return;
  // Erased before posting, so whoever handles the event finds the window and its controls gone.
  ForgetWindow(window);
  PostFromToolkit(Event::Close(window));
}

bool DesktopPlatform::WindowExists(int window) {
  return windows_.count(window) != 0;
}

void DesktopPlatform::ShowWindow(int window) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  IgnoreXErrors quiet(it->second.Window);
  // Shows every widget inside as well, even one that had been hidden singly.
  gtk_widget_show_all(it->second.Window);
  gtk_window_present(GTK_WINDOW(it->second.Window));
}

// Keeps the widgets and the records, so controls can still be read and set while hidden, and
// ShowWindow brings the window back as it was.
void DesktopPlatform::HideWindow(int window) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  IgnoreXErrors quiet(it->second.Window);
  gtk_widget_hide(it->second.Window);
}

// Tells whether the window is shown in GTK's sense; one that is minimised or covered still counts.
// An unknown number gives false.
bool DesktopPlatform::IsWindowVisible(int window) {
  auto it = windows_.find(window);
  return it != windows_.end() && gtk_widget_get_visible(it->second.Window);
}

void DesktopPlatform::MoveWindow(int window, int x, int y) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return;
  // The whole frame stays inside the work area of the screen the place is on, as a window
  // manager would keep it: a corner left of or above the screen would hide the title bar.
  GtkWidget* widget = it->second.Window;
  IgnoreXErrors quiet(widget);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  // The centre decides which screen the window belongs to: at 100, 100 with a size of 800 by 600
  // it is 500, 400.
  const Point centre{x + width / 2, y + height / 2};
  GdkMonitor* monitor = MonitorFor(it->second, &centre);
  if (monitor) {
    // Fitted against the same point as the monitor above, so the size and the limits below come
    // from one screen. The result includes the window manager's frame.
    const Rect outer = FitWindowToScreen(window, &centre);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // With a work area from 0 to 1920 and an outer width of 400, x = 1800 becomes 1520 and x = -50
    // becomes 0. The max comes last, so when the window is larger than the area its left and top
    // edges are the ones kept inside.
    x = std::max(area.x, std::min(x, area.x + area.width - outer.Width));
    y = std::max(area.y, std::min(y, area.y + area.height - outer.Height));
  }
  gtk_window_move(GTK_WINDOW(widget), x, y);
}

// ---- Controls -------------------------------------------------------------------------

DesktopPlatform::ControlRecord* DesktopPlatform::FindControl(int control) {
  // The pointer leads into controls_ and must not be kept across ForgetWindow, which erases
  // records.
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : &it->second;
}

// Gives 0, meaning no limit, when no record is found. That is so while a text field is still being
// created, as its record is stored last.
int64_t DesktopPlatform::EntryMaxLength(GtkWidget* entry) const {
  auto number = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), kControlKey));
  auto it = controls_.find(number);
  return it == controls_.end() ? 0 : it->second.Spec.MaxLength;
}

GtkWidget* DesktopPlatform::ContainerFor(int window, const ControlSpec& spec) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    return nullptr;
  // A negative Container means the window's own content; otherwise it is the index of a tab page.
  if (spec.Container < 0)
    return it->second.Content;
  // A page of the window's tab view.
  for (auto& [number, control] : controls_) {
    // Takes a tab view of this window that has a page of that index. When none has, the result is
    // null and CreateControl fails, so pages must exist before their controls.
    if (control.Window != window || control.Kind != ControlKind::kTabView)
      continue;
    if (spec.Container < static_cast<int>(control.Pages.size()))
      return control.Pages[static_cast<size_t>(spec.Container)];
  }
  return nullptr;
}

bool DesktopPlatform::CreateControl(int window, const ControlSpec& spec) {
  if (!windows_.count(window))
    return false;
  // For a tab page, Container is the control number of the tab view and not a page index. The page
  // gets no record in controls_; it is only added to the tab view's Pages.
  if (spec.Kind == ControlKind::kTabPage) {
    ControlRecord* tabs = FindControl(spec.Container);
    if (!tabs || tabs->Kind != ControlKind::kTabView || tabs->Window != window)
      return false;
    GtkWidget* page = gtk_fixed_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(tabs->Inner), page, gtk_label_new(spec.Text.c_str()));
    // Shown at once, since a notebook refuses to switch to a page whose child is hidden.
    gtk_widget_show_all(page);
    // Kept in the order of the notebook's pages, so an index means the same page in both.
    tabs->Pages.push_back(page);
    FitWindow(window);
    return true;
  }
  if (controls_.count(spec.Number))
    return false;
  GtkWidget* container = ContainerFor(window, spec);
  if (!container)
    return false;

  // Filled in here and put into controls_ only at the end, so a creation that fails leaves no
  // record behind.
  ControlRecord record;
  record.Window = window;
  record.Kind = spec.Kind;
  record.Spec = spec;
  record.Text = spec.Text;
  auto connect = [&](GtkWidget* widget, const char* signal, GCallback callback) {
    g_signal_connect_data(widget, signal, callback, NewTarget(this, spec.Number), FreeTarget,
                          GConnectFlags(0));
  };

  switch (spec.Kind) {
    case ControlKind::kTabView: {
      // Every tab stays in the strip: the tab view is as wide as its tabs need.
      record.Outer = record.Inner = gtk_notebook_new();
      gtk_notebook_set_scrollable(GTK_NOTEBOOK(record.Inner), FALSE);
      gtk_style_context_add_class(gtk_widget_get_style_context(record.Inner), "tiloma-tabs");
      break;
    }
    case ControlKind::kTable: {
      // At least one column, so that a table without column specs can still show a text.
      size_t columns = std::max<size_t>(spec.Columns.size(), 1);
      // Store column 0 is the row's image and the texts follow, so table column c reads store
      // column c + 1. A table of three columns has a store of four.
      std::vector<GType> types(columns + 1, G_TYPE_STRING);
      types[0] = GDK_TYPE_PIXBUF;
      record.Store = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
      GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(record.Store));
      // From here on record.Store is a borrowed pointer, good for as long as the view lives.
      g_object_unref(record.Store);  // the view holds it
      gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), TRUE);
      gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(view), GTK_TREE_VIEW_GRID_LINES_NONE);
      for (size_t c = 0; c < columns; ++c) {
        const char* title = c < spec.Columns.size() ? spec.Columns[c].Title.c_str() : "";
        GtkTreeViewColumn* column = gtk_tree_view_column_new();
        gtk_tree_view_column_set_title(column, title);
        // The image shares the first column with its text and so needs no heading of its own.
        if (c == 0) {
          GtkCellRenderer* image = gtk_cell_renderer_pixbuf_new();
          gtk_tree_view_column_pack_start(column, image, FALSE);
          gtk_tree_view_column_add_attribute(column, image, "pixbuf", 0);
        }
        GtkCellRenderer* text = gtk_cell_renderer_text_new();
        g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        gtk_tree_view_column_pack_start(column, text, TRUE);
        gtk_tree_view_column_add_attribute(column, text, "text", static_cast<gint>(c + 1));
        // A column with no width given is left to GTK's own sizing.
        if (c < spec.Columns.size() && spec.Columns[c].Width > 0) {
          gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
          gtk_tree_view_column_set_fixed_width(column, spec.Columns[c].Width);
          // The layout's width, which the fitting starts from each time.
          g_object_set_data_full(G_OBJECT(column), kColumnWidthKey, new int(spec.Columns[c].Width),
                                 [](gpointer p) { delete static_cast<int*>(p); });
        }
        gtk_tree_view_column_set_reorderable(column, FALSE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
      }
      GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
      gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
      // Connected by hand because the signal belongs to the selection, which is no widget and so
      // does not fit the connect helper.
      g_signal_connect_data(selection, "changed", G_CALLBACK(OnSelectionChanged),
                            NewTarget(this, spec.Number), FreeTarget, GConnectFlags(0));
      GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
      // Rows scroll up and down only; the columns have to fit the width.
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                     GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(scroller), view);
      // Outer is the widget that is placed, shown and disabled. Inner is the one that texts and
      // values are read from and set on.
      record.Outer = scroller;
      record.Inner = view;
      break;
    }
    case ControlKind::kPushButton: {
      record.Outer = record.Inner = gtk_button_new_with_label(spec.Text.c_str());
      if (spec.SmallSize)
        gtk_style_context_add_class(gtk_widget_get_style_context(record.Inner), "tiloma-small");
      connect(record.Inner, "clicked", G_CALLBACK(OnButtonClicked));
      break;
    }
    case ControlKind::kLabel: {
      record.Outer = record.Inner = gtk_label_new(spec.Text.c_str());
      gtk_label_set_xalign(GTK_LABEL(record.Inner), 0.0f);
      gtk_label_set_ellipsize(GTK_LABEL(record.Inner), PANGO_ELLIPSIZE_END);
      gtk_label_set_single_line_mode(GTK_LABEL(record.Inner), TRUE);
      break;
    }
    case ControlKind::kTextField: {
      record.Outer = record.Inner = gtk_entry_new();
      g_object_set_data(G_OBJECT(record.Inner), kControlKey, GINT_TO_POINTER(spec.Number));
      // An entry asks for a good deal of width by default. With one character the spec's frame
      // decides instead.
      gtk_entry_set_width_chars(GTK_ENTRY(record.Inner), 1);
      gtk_style_context_add_class(gtk_widget_get_style_context(record.Inner), "tiloma-field");
      {
        Suppress quiet(*this);
        gtk_entry_set_text(GTK_ENTRY(record.Inner), spec.Text.c_str());
      }
      // Connected after the first text is set, so that text is not measured against the limit.
      connect(record.Inner, "insert-text", G_CALLBACK(OnInsertText));
      connect(record.Inner, "delete-text", G_CALLBACK(OnDeleteText));
      break;
    }
    case ControlKind::kImagePopup:
    case ControlKind::kPopup: {
      // Both kinds of popup use the same two columns, which lets FillPopupStore serve both; a
      // plain popup just has no renderer for the image.
      record.Store = gtk_list_store_new(2, GDK_TYPE_PIXBUF, G_TYPE_STRING);
      GtkWidget* combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(record.Store));
      g_object_unref(record.Store);
      if (spec.Kind == ControlKind::kImagePopup) {
        GtkCellRenderer* image = gtk_cell_renderer_pixbuf_new();
        // Items without an image keep an empty 16x16 place, so the texts line up.
        gtk_cell_renderer_set_fixed_size(image, RgbaImage::kSize, RgbaImage::kSize);
        gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), image, FALSE);
        gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), image, "pixbuf", 0);
      }
      GtkCellRenderer* text = gtk_cell_renderer_text_new();
      gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), text, TRUE);
      gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), text, "text", 1);
      FillPopupStore(record.Store, spec.Items);
      gtk_style_context_add_class(gtk_widget_get_style_context(combo), "tiloma-popup");
      record.Outer = record.Inner = combo;
      break;
    }
    case ControlKind::kSpinField: {
      // A Maximum below the Minimum gives a range of one value: 5 and 3 become 5 to 5. The arrows
      // step by 1 and the page keys by 10.
      GtkAdjustment* range =
          gtk_adjustment_new(static_cast<double>(spec.Minimum), static_cast<double>(spec.Minimum),
                             static_cast<double>(std::max(spec.Maximum, spec.Minimum)), 1, 10, 0);
      GtkWidget* spin = gtk_spin_button_new(range, 1, 0);
      // Not numeric: a numeric spin button writes its value over the empty text when realized.
      gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), FALSE);
      gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), FALSE);
      // A typed text that is no number or lies out of range does not change the button's value.
      gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_IF_VALID);
      gtk_entry_set_width_chars(GTK_ENTRY(spin), 1);
      gtk_style_context_add_class(gtk_widget_get_style_context(spin), "tiloma-spin");
      {
        // Starts at the lower limit with an empty text part.
        Suppress quiet(*this);
        gtk_entry_set_text(GTK_ENTRY(spin), "");
      }
      record.Outer = record.Inner = spin;
      break;
    }
    case ControlKind::kCheckBox: {
      record.Outer = record.Inner = gtk_check_button_new_with_label(spec.Text.c_str());
      break;
    }
    case ControlKind::kBox: {
      record.Outer = record.Inner = gtk_frame_new(nullptr);
      break;
    }
    case ControlKind::kSummaryText: {
      GtkWidget* frame = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
      gtk_style_context_add_class(gtk_widget_get_style_context(frame), "tiloma-summary");
      GtkWidget* label = gtk_label_new(spec.Text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
      gtk_label_set_selectable(GTK_LABEL(label), FALSE);
      gtk_container_add(GTK_CONTAINER(frame), label);
      record.Outer = frame;
      record.Inner = label;
      break;
    }
    // Handled at the top; listed so that the switch names this kind too.
    case ControlKind::kTabPage:
      return false;
  }
  Place(container, record.Outer, spec.Frame);
  gtk_widget_show_all(record.Outer);
  // The caret goes to the start, so a text longer than its field shows its beginning.
  if (spec.Kind == ControlKind::kSpinField || spec.Kind == ControlKind::kTextField) {
    Suppress quiet(*this);
    gtk_editable_set_position(GTK_EDITABLE(record.Inner), 0);
  }
  controls_[spec.Number] = std::move(record);
  FitWindow(window);
  return true;
}

bool DesktopPlatform::ControlExists(int control) {
  return controls_.count(control) != 0;
}

void DesktopPlatform::SetControlText(int control, std::string_view text) {
  ControlRecord* c = FindControl(control);
  if (!c)
    return;
  // A string_view need not end in a null byte, which the GTK calls below rely on.
  std::string copy(text);
  Suppress quiet(*this);
  switch (c->Kind) {
    case ControlKind::kSpinField:
      // Reads the leading number and clamps it: "12abc" is 12, and "abc" is 0, which a range of 1
      // to 10 makes 1. SetControlValue holds a Suppress of its own inside this one, so the two
      // must nest.
      SetControlValue(control, std::atoll(copy.c_str()));
      return;
    case ControlKind::kTextField:
      gtk_entry_set_text(GTK_ENTRY(c->Inner), copy.c_str());
      break;
    case ControlKind::kLabel:
    case ControlKind::kSummaryText:
      gtk_label_set_text(GTK_LABEL(c->Inner), copy.c_str());
      break;
    case ControlKind::kPushButton:
    case ControlKind::kCheckBox:
      gtk_button_set_label(GTK_BUTTON(c->Inner), copy.c_str());
      break;
    default:
      break;
  }
  // The other kinds show no text of their own here; for them this copy is what ControlText
  // returns.
  c->Text = copy;
  // A new caption may need another width.
  if (c->Kind == ControlKind::kLabel || c->Kind == ControlKind::kPushButton ||
      c->Kind == ControlKind::kCheckBox)
    FitWindow(c->Window);
}

std::string DesktopPlatform::ControlText(int control) {
  ControlRecord* c = FindControl(control);
  if (!c)
    return {};
  // Fields are read from the widget, as the user may have typed since the text was last set.
  switch (c->Kind) {
    case ControlKind::kTextField:
    case ControlKind::kSpinField:
      return gtk_entry_get_text(GTK_ENTRY(c->Inner));
    case ControlKind::kLabel:
    case ControlKind::kSummaryText:
      return gtk_label_get_text(GTK_LABEL(c->Inner));
    default:
      return c->Text;
  }
}

void DesktopPlatform::SetControlValue(int control, int64_t value) {
  ControlRecord* c = FindControl(control);
  if (!c)
    return;
  Suppress quiet(*this);
  switch (c->Kind) {
    case ControlKind::kSpinField: {
      // std::clamp needs its upper bound not to be below the lower, hence the max.
      int64_t clamped =
          std::clamp(value, c->Spec.Minimum, std::max(c->Spec.Maximum, c->Spec.Minimum));
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(c->Inner), static_cast<double>(clamped));
      // set_value leaves the text alone when the value does not change.
      gtk_entry_set_text(GTK_ENTRY(c->Inner), std::to_string(clamped).c_str());
      break;
    }
    case ControlKind::kCheckBox:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->Inner), value != 0);
      break;
    case ControlKind::kPopup:
    case ControlKind::kImagePopup: {
      // A value outside the list selects nothing: with three items, 3 and -1 both give -1.
      gint count = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->Store), nullptr);
      gtk_combo_box_set_active(GTK_COMBO_BOX(c->Inner),
                               value >= 0 && value < count ? static_cast<gint>(value) : -1);
      break;
    }
    case ControlKind::kTable: {
      GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->Inner));
      gint count = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->Store), nullptr);
      if (value < 0 || value >= count) {
        gtk_tree_selection_unselect_all(selection);
        break;
      }
      // The -1 ends the list of indices; it is not part of the path.
      GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(value), -1);
      gtk_tree_selection_select_path(selection, path);
      // Without alignment the table scrolls only as far as it must to bring the row into view.
      gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->Inner), path, nullptr, FALSE, 0, 0);
      gtk_tree_path_free(path);
      break;
    }
    case ControlKind::kTabView:
      // GTK takes a negative number as the last page and ignores one that is too large.
      gtk_notebook_set_current_page(GTK_NOTEBOOK(c->Inner), static_cast<gint>(value));
      break;
    default:
      break;
  }
}

// Gives -1 for an unknown control and for a popup or table with nothing selected, and 0 for the
// kinds that have no value.
int64_t DesktopPlatform::ControlValue(int control) {
  ControlRecord* c = FindControl(control);
  if (!c)
    return -1;
  switch (c->Kind) {
    case ControlKind::kSpinField: {
      // A typed number counts as soon as it is there, clamped to the range.
      std::string text = gtk_entry_get_text(GTK_ENTRY(c->Inner));
      int64_t low = c->Spec.Minimum;
      int64_t high = std::max(c->Spec.Maximum, c->Spec.Minimum);
      // An empty field stands for the value the button holds, which is the Minimum at the start.
      if (text.empty())
        return std::clamp(
            static_cast<int64_t>(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c->Inner))), low,
            high);
      // In a range of 1 to 60 a typed "75" counts as 60 and "abc", read as 0, as 1, even before
      // the spin button has taken the text over.
      return std::clamp<int64_t>(std::atoll(text.c_str()), low, high);
    }
    case ControlKind::kCheckBox:
      return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->Inner)) ? 1 : 0;
    case ControlKind::kPopup:
    case ControlKind::kImagePopup:
      return gtk_combo_box_get_active(GTK_COMBO_BOX(c->Inner));
    case ControlKind::kTable: {
      GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->Inner));
      GtkTreeModel* model = nullptr;
      GtkTreeIter iter;
      if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return -1;
      GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
      // The rows form a flat list, so the path has one index, and that is the row. It is read
      // before the path is freed.
      int64_t row = gtk_tree_path_get_indices(path)[0];
      gtk_tree_path_free(path);
      return row;
    }
    case ControlKind::kTabView:
      return gtk_notebook_get_current_page(GTK_NOTEBOOK(c->Inner));
    default:
      return 0;
  }
}

// Set on the outermost widget, from which GTK passes it down to those inside.
void DesktopPlatform::SetControlEnabled(int control, bool enabled) {
  if (ControlRecord* c = FindControl(control))
    gtk_widget_set_sensitive(c->Outer, enabled);
}

void DesktopPlatform::SetPopupItems(int control, const std::vector<PopupItem>& items) {
  ControlRecord* c = FindControl(control);
  if (!c || (c->Kind != ControlKind::kPopup && c->Kind != ControlKind::kImagePopup))
    return;
  Suppress quiet(*this);
  // The popup is left with nothing selected; a caller that wants a selection sets it afterwards
  // with SetControlValue.
  gtk_combo_box_set_active(GTK_COMBO_BOX(c->Inner), -1);
  FillPopupStore(c->Store, items);
}

void DesktopPlatform::SetTableRows(int control, const std::vector<TableRow>& rows) {
  ControlRecord* c = FindControl(control);
  if (!c || c->Kind != ControlKind::kTable)
    return;
  Suppress quiet(*this);
  // Counts the image column too, so the texts run from 1 to columns - 1.
  const gint columns = gtk_tree_model_get_n_columns(GTK_TREE_MODEL(c->Store));
  gtk_list_store_clear(c->Store);
  for (const TableRow& row : rows) {
    GtkTreeIter iter;
    gtk_list_store_append(c->Store, &iter);
    GdkPixbuf* pixbuf = row.Image ? PixbufFromImage(*row.Image) : nullptr;
    gtk_list_store_set(c->Store, &iter, 0, pixbuf, -1);
    if (pixbuf)
      g_object_unref(pixbuf);
    // One line for each cell. In a table of three columns "a\nb" fills two cells and leaves the
    // third empty, and lines beyond the last column are dropped.
    std::vector<std::string> cells = SplitLines(row.Text);
    for (gint col = 1; col < columns; ++col) {
      size_t index = static_cast<size_t>(col - 1);
      const char* cell = index < cells.size() ? cells[index].c_str() : "";
      gtk_list_store_set(c->Store, &iter, col, cell, -1);
    }
  }
  // No row stays selected after a refill, and being under Suppress this posts nothing. A caller
  // that wants to keep its row must select it again.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->Inner)));
}

void DesktopPlatform::FocusControl(int control) {
  ControlRecord* c = FindControl(control);
  if (!c)
    return;
  Suppress quiet(*this);
  // Inner and not Outer: for a table it is the view that takes the keyboard, not the scroller
  // round it.
  gtk_widget_grab_focus(c->Inner);
}

}  // namespace tiloma
