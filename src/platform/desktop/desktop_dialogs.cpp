/*
 * Shows GTK's modal message and file-chooser dialogs and turns their answers into plain values: a
 * button index, or a path that is empty when nothing was chosen. Both dialogs take the active
 * window as parent, block in gtk_dialog_run and are destroyed before the result is returned. While
 * they block, a nested main loop runs, so timers and descriptor callbacks can still fire. No state
 * is kept here between calls.
 */
#include "platform/desktop/desktop_platform.h"

#include <algorithm>

namespace tiloma {
namespace {

GtkMessageType MessageTypeFor(AlertIcon icon) {
  switch (icon) {
    case AlertIcon::kInformation:
      return GTK_MESSAGE_INFO;
    case AlertIcon::kStop:
      return GTK_MESSAGE_ERROR;
    case AlertIcon::kApplication:
      break;
  }
  // kApplication ends up here, and so would a value outside the enumeration.
  return GTK_MESSAGE_OTHER;
}

struct FileType {
  std::string Description;
  std::string Pattern;
};

// "Description|*.ext|Description|*.*" -> pairs; "*.*" means every file, as on the desktop it
// was written for (a glob "*.*" would miss names without a dot).
std::vector<FileType> ParseTypePattern(const std::string& pattern) {
  // For example, "Text|*.txt|All|*.*" splits into four parts and yields {Text, *.txt} and {All,
  // *}.
  std::vector<std::string> parts;
  size_t start = 0;
  // The test includes size() so that a trailing bar still yields an empty last part; "A|" gives
  // "A" and "".
  while (start <= pattern.size()) {
    size_t bar = pattern.find('|', start);
    parts.push_back(
        pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos)
      break;
    start = bar + 1;
  }
  std::vector<FileType> types;
  // Parts are taken in twos, so a last description without a pattern is dropped, and an empty
  // input, which splits into one empty part, gives no types.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i + 1].empty())
      continue;
    types.push_back(FileType{parts[i], parts[i + 1] == "*.*" ? "*" : parts[i + 1]});
  }
  return types;
}

// Returns the visible window that has the focus, or null when none does; the dialog then opens
// without a parent.
GtkWindow* VisibleWindow() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window)) {
      found = window;
      break;
    }
  }
  // Frees the list only; the windows in it belong to GTK.
  g_list_free(toplevels);
  return found;
}

}  // namespace

size_t DesktopPlatform::RunAlert(const AlertRequest& request) {
  GtkWindow* parent = VisibleWindow();
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageTypeFor(request.Icon),
                                             GTK_BUTTONS_NONE, "%s", request.Message.c_str());
  if (!request.Informative.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             request.Informative.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), "Tiloma");
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "com.vek.Tiloma");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // GTK packs buttons left to right in the order added; the seam's first button is rightmost.
  std::vector<std::string> buttons = request.Buttons;
  if (buttons.empty())
    buttons.push_back("OK");
  // Each response id is the button's index in the request, whatever its place on screen. With two
  // buttons, id 1 is added first and id 0 last, so the result needs no translation.
  for (size_t i = buttons.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<gint>(i));
  // The fallback button above guarantees at least one entry, so this cannot wrap around.
  const size_t last = buttons.size() - 1;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  static_cast<gint>(std::min(request.DefaultButton, last)));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Escape and the close button answer with the cancel button.
  if (response < 0 || static_cast<size_t>(response) > last)
    return std::min(request.CancelButton, last);
  return static_cast<size_t>(response);
}

std::string DesktopPlatform::RunFilePanel(const FilePanelRequest& request) {
  const bool save = request.Kind == FilePanelKind::kSave;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request.Title.c_str(), VisibleWindow(),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Restricts the choice to local files, since the result is handed back as a file name and not as
  // a URI.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!request.Folder.empty())
    gtk_file_chooser_set_current_folder(chooser, request.Folder.c_str());
  if (save) {
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.Name.empty())
      gtk_file_chooser_set_current_name(chooser, request.Name.c_str());
  }
  // Remembers the first filter that matches everything, so that it can be preselected and no
  // second one is added.
  GtkFileFilter* every_file = nullptr;
  for (const FileType& type : ParseTypePattern(request.TypePattern)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, type.Description.c_str());
    gtk_file_filter_add_pattern(filter, type.Pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    if (type.Pattern == "*" && !every_file)
      every_file = filter;
  }
  if (!every_file) {
    every_file = gtk_file_filter_new();
    gtk_file_filter_set_name(every_file, "All Files");
    gtk_file_filter_add_pattern(every_file, "*");
    gtk_file_chooser_add_filter(chooser, every_file);
  }
  // The catch-all filter is the initial choice even when it is listed last: "Text|*.txt" offers
  // Text and All Files and starts on All Files.
  gtk_file_chooser_set_filter(chooser, every_file);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The name can be null even after an accept, which leaves the path empty; otherwise it is a
    // new string that has to be released with g_free.
    if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(dialog);
  return path;
}

}  // namespace tiloma
