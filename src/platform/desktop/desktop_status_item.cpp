#include "platform/desktop/desktop_platform.h"

#include "base/utf8_text.h"
#include "platform/desktop/pixbuf_image.h"

namespace tiloma {
namespace {

constexpr const char* kIndicatorId = "com.vek.Tiloma";
// Installed with the program: shown for an empty or unknown symbol so no earlier image remains.
constexpr const char* kTransparentIcon = "tiloma-transparent";
constexpr const char* kMenuIdKey = "tiloma-menu-id";

void OnMenuActivate(GtkWidget* widget, gpointer data) {
  static_cast<DesktopPlatform*>(data)->OnMenuItemActivated(widget);
}

int64_t MenuIdOf(GtkWidget* widget) {
  auto* id = static_cast<int64_t*>(g_object_get_data(G_OBJECT(widget), kMenuIdKey));
  return id ? *id : 0;
}

void SetMenuId(GtkWidget* widget, int64_t id) {
  g_object_set_data_full(G_OBJECT(widget), kMenuIdKey, new int64_t(id),
                         [](gpointer p) { delete static_cast<int64_t*>(p); });
}

}  // namespace

bool DesktopPlatform::CreateStatusItem() {
  if (indicator_) {
    // The item takes its start-up look again; a second exported object would clash with the
    // first on the same path.
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    ApplyStatusIcon(kTransparentIcon);
    app_indicator_set_title(indicator_.get(), "");
    app_indicator_set_label(indicator_.get(), "", "");
    status_title_.clear();
    AttachMenu();
    return true;
  }
  AppIndicator* indicator =
      app_indicator_new(kIndicatorId, kTransparentIcon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator)
    return false;
  indicator_ = GObjectRef<AppIndicator>(indicator);
  g_object_unref(indicator);  // the ref taken by GObjectRef is the one we keep
  // Lets a panel find the transparent icon where the program is installed.
  app_indicator_set_icon_theme_path(indicator, TILOMA_ICON_DIR);
  app_indicator_set_title(indicator, "");
  app_indicator_set_label(indicator, "", "");
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  status_title_.clear();
  AttachMenu();
  return true;
}

void DesktopPlatform::DestroyStatusItem() {
  if (!indicator_)
    return;
  // Passive first: the panel drops the item before the object goes away.
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  indicator_.Reset();
}

void DesktopPlatform::SetStatusTitle(std::string_view title) {
  if (!indicator_)
    return;
  status_title_ = std::string(title);
  app_indicator_set_label(indicator_.get(), status_title_.c_str(), status_title_.c_str());
}

void DesktopPlatform::ApplyStatusIcon(const std::string& icon_name) {
  app_indicator_set_icon_full(indicator_.get(), icon_name.c_str(), "Status icon");
}

bool DesktopPlatform::SetStatusSymbol(std::string_view symbol_name) {
  if (!indicator_)
    return false;
  std::string name = TrimSpaces(symbol_name);
  if (name.empty()) {
    ApplyStatusIcon(kTransparentIcon);
    return true;
  }
  std::string icon = ThemeIconName(name);
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!theme || !gtk_icon_theme_has_icon(theme, icon.c_str())) {
    ApplyStatusIcon(kTransparentIcon);
    return false;
  }
  ApplyStatusIcon(icon);
  return true;
}

void DesktopPlatform::SetStatusFont(double points) {
  // No StatusNotifierItem property carries a font; kept for a panel that could use it.
  status_font_points_ = points;
}

void DesktopPlatform::SetStatusToolTip(std::string_view text) {
  if (!indicator_)
    return;
  std::string copy(text);
  app_indicator_set_title(indicator_.get(), copy.c_str());
}

// ---- The status menu ------------------------------------------------------------------

GtkWidget* DesktopPlatform::BuildMenuItem(const MenuItem& item) {
  GtkWidget* widget = nullptr;
  GdkPixbuf* pixbuf = item.Image ? PixbufFromImage(*item.Image) : nullptr;
  if (item.ItemType == MenuItem::Type::kSeparator) {
    return gtk_separator_menu_item_new();
  }
  if (item.Checked) {
    widget = gtk_check_menu_item_new_with_label(item.Text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
  } else if (pixbuf) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    widget = gtk_image_menu_item_new_with_label(item.Text.c_str());
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(widget), gtk_image_new_from_pixbuf(pixbuf));
    gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(widget), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  } else {
    widget = gtk_menu_item_new_with_label(item.Text.c_str());
  }
  if (pixbuf)
    g_object_unref(pixbuf);
  gtk_widget_set_sensitive(widget, item.Enabled);
  if (item.ItemType == MenuItem::Type::kSubmenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.Submenu));
    return widget;
  }
  SetMenuId(widget, item.Id);
  g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), this);
  menu_entries_[item.Id] = MenuEntry{widget, item.Checked};
  return widget;
}

GtkWidget* DesktopPlatform::BuildMenu(const std::vector<MenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : items)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), BuildMenuItem(item));
  gtk_widget_show_all(menu);
  return menu;
}

bool DesktopPlatform::SetStatusMenu(const MenuModel& model) {
  menu_entries_.clear();
  GtkWidget* old = menu_.get();
  GObjectRef<GtkWidget> keep_old = std::move(menu_);
  menu_ = GObjectRef<GtkWidget>(BuildMenu(model.Items));
  AttachMenu();
  if (old)
    gtk_widget_destroy(old);
  return true;
}

void DesktopPlatform::AttachMenu() {
  // The library registers an item with the panel only once it has a menu.
  if (indicator_ && !menu_)
    menu_ = GObjectRef<GtkWidget>(BuildMenu({}));
  if (indicator_ && menu_)
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
}

void DesktopPlatform::OnMenuItemActivated(GtkWidget* widget) {
  int64_t id = MenuIdOf(widget);
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end())
    return;
  // GTK flips a check item by itself; the program decides its state, as it sets it.
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    GtkCheckMenuItem* check = GTK_CHECK_MENU_ITEM(widget);
    if (gtk_check_menu_item_get_active(check) != it->second.Checked) {
      Suppress quiet(*this);
      gtk_check_menu_item_set_active(check, it->second.Checked);
    }
  }
  if (!Suppressed())
    queue_.Post(Event::MenuCommand(id));
}

void DesktopPlatform::SetMenuItemText(int64_t id, std::string_view text) {
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end())
    return;
  std::string copy(text);
  gtk_menu_item_set_label(GTK_MENU_ITEM(it->second.Item), copy.c_str());
}

void DesktopPlatform::SetMenuItemChecked(int64_t id, bool checked) {
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end())
    return;
  MenuEntry& entry = it->second;
  entry.Checked = checked;
  if (GTK_IS_CHECK_MENU_ITEM(entry.Item)) {
    Suppress quiet(*this);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.Item), checked);
    return;
  }
  if (!checked)
    return;
  // A plain item becomes a check item in the same place.
  GtkWidget* parent = gtk_widget_get_parent(entry.Item);
  if (!parent || !GTK_IS_MENU_SHELL(parent))
    return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
  gint position = g_list_index(children, entry.Item);
  g_list_free(children);
  GtkWidget* check =
      gtk_check_menu_item_new_with_label(gtk_menu_item_get_label(GTK_MENU_ITEM(entry.Item)));
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(check), TRUE);
  gtk_widget_set_sensitive(check, gtk_widget_get_sensitive(entry.Item));
  SetMenuId(check, id);
  g_signal_connect(check, "activate", G_CALLBACK(OnMenuActivate), this);
  gtk_widget_show(check);
  gtk_widget_destroy(entry.Item);
  gtk_menu_shell_insert(GTK_MENU_SHELL(parent), check, position);
  entry.Item = check;
}

}  // namespace tiloma
