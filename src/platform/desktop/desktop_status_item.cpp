#include "platform/desktop/desktop_status_item.h"

#include <libdbusmenu-gtk/menuitem.h>
#include <libdbusmenu-gtk/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "base/utf8_text.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/pixbuf_image.h"
#include "platform/desktop/status_host_notice.h"
#include "platform/desktop_loader.h"

namespace tiloma {
namespace {

constexpr const char* kIndicatorId = "com.vek.Tiloma";
// Installed with the program: shown for an empty or unknown symbol so no earlier image remains.
constexpr const char* kTransparentIcon = "tiloma-transparent";
constexpr const char* kMenuIdKey = "tiloma-menu-id";
constexpr const char* kStatusWatcherName = "org.kde.StatusNotifierWatcher";
// What a panel shows while the item asks for attention, when the theme has it.
constexpr const char* kAttentionIcon = "dialog-warning-symbolic";
// How long a host may take to appear at start (a session starts its panel beside its programs)
// before the notice says what to install.
constexpr guint kNoHostGraceMs = 3000;

void OnMenuActivate(GtkWidget* widget, gpointer data) {
  static_cast<DesktopStatusItem*>(data)->OnMenuItemActivated(widget);
}

int64_t MenuIdOf(GtkWidget* widget) {
  auto* id = static_cast<int64_t*>(g_object_get_data(G_OBJECT(widget), kMenuIdKey));
  return id ? *id : 0;
}

void OnScrollSignal(AppIndicator*, gint, GdkScrollDirection direction, gpointer data) {
  static_cast<DesktopStatusItem*>(data)->OnScroll(direction);
}

// The index a panel sorts the item by. The Ayatana indicator service (xfce4-panel's indicator
// plugin, MATE, Budgie) puts the highest first, compares them in steps of two and derives one
// for an index of 0 from the category and the id's first three bytes. The first item keeps 0,
// its place of old; the others follow it, two apart, just below the value derived for it.
guint32 OrderingIndexFor(int order) {
  if (order <= 0)
    return 0;
  constexpr unsigned char kApplicationStatusCategory = 4 * 32;
  const unsigned char bytes[4] = {
      kApplicationStatusCategory, static_cast<unsigned char>(kIndicatorId[0]),
      static_cast<unsigned char>(kIndicatorId[1]), static_cast<unsigned char>(kIndicatorId[2])};
  guint32 derived = 0;
  std::memcpy(&derived, bytes, sizeof derived);
  return derived - 2u * static_cast<guint32>(std::min(order, 1 << 20));
}

void SetMenuId(GtkWidget* widget, int64_t id) {
  g_object_set_data_full(G_OBJECT(widget), kMenuIdKey, new int64_t(id),
                         [](gpointer p) { delete static_cast<int64_t*>(p); });
}

}  // namespace

std::string DesktopStatusItem::IndicatorId(const StatusItemSpec& spec) {
  if (spec.StableId.empty())
    return kIndicatorId;
  return std::string(kIndicatorId) + "." + spec.StableId;
}

std::unique_ptr<DesktopStatusItem> DesktopStatusItem::Make(DesktopPlatform& platform,
                                                           const StatusItemSpec& spec) {
  AppIndicator* indicator = app_indicator_new(IndicatorId(spec).c_str(), kTransparentIcon,
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator)
    return nullptr;
  GObjectRef<AppIndicator> owned(indicator);
  g_object_unref(indicator);  // the ref taken by GObjectRef is the one we keep
  return std::make_unique<DesktopStatusItem>(platform, spec, std::move(owned));
}

DesktopStatusItem::DesktopStatusItem(DesktopPlatform& platform, const StatusItemSpec& spec,
                                     GObjectRef<AppIndicator> indicator)
    : platform_(platform), spec_(spec), indicator_(std::move(indicator)) {
  AppIndicator* raw = indicator_.get();
  // Lets a panel find the transparent icon where the program is installed.
  if (auto icons = InstalledIconFolder()) {
    theme_path_ = *icons;
    app_indicator_set_icon_theme_path(raw, icons->c_str());
  }
  // Panels that sort items by it keep the program's items in the caller's order.
  app_indicator_set_ordering_index(raw, OrderingIndexFor(spec.Order));
  app_indicator_set_title(raw, "");
  app_indicator_set_label(raw, "", "");
  app_indicator_set_status(raw, APP_INDICATOR_STATUS_ACTIVE);
  g_signal_connect(raw, APP_INDICATOR_SIGNAL_SCROLL_EVENT, G_CALLBACK(OnScrollSignal), this);
  AttachMenu();
  platform_.StatusItemMade();
}

DesktopStatusItem::~DesktopStatusItem() {
  // Passive first: the panel drops the item before the object goes away.
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  g_signal_handlers_disconnect_by_data(indicator_.get(), this);
  indicator_.Reset();
  if (menu_) {
    gtk_widget_destroy(menu_.get());
    menu_.Reset();
  }
  platform_.StatusItemGone();
}

std::unique_ptr<StatusItem> DesktopPlatform::CreateStatusItem(const StatusItemSpec& spec) {
  return DesktopStatusItem::Make(*this, spec);
}

void DesktopPlatform::StatusItemMade() {
  ++status_items_;
  WatchStatusHost();
}

void DesktopPlatform::StatusItemGone() {
  if (--status_items_ > 0)
    return;
  StopWatchingStatusHost();
  // What the bus still has to send goes out before the program can end: the panel's reply to
  // the "Quit" it clicked and the item's last signals. Without this the process may exit while
  // GDBus's writer thread still holds them, and the panel sees its click fail.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
}

// The library registers the item with a host whenever one appears; this only tells the user,
// once, when there is none at start.
void DesktopPlatform::WatchStatusHost() {
  if (host_watch_ != 0 || host_notice_printed_)
    return;
  host_watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kStatusWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<DesktopPlatform*>(data)->OnStatusHost(true);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<DesktopPlatform*>(data)->OnStatusHost(false);
      },
      this, nullptr);
}

void DesktopPlatform::OnStatusHost(bool present) {
  if (present) {
    host_seen_ = true;
    if (host_grace_ != 0) {
      g_source_remove(host_grace_);
      host_grace_ = 0;
    }
    return;
  }
  if (host_seen_ || host_grace_ != 0 || host_notice_printed_)
    return;
  host_grace_ = g_timeout_add(
      kNoHostGraceMs,
      [](gpointer data) {
        auto* self = static_cast<DesktopPlatform*>(data);
        self->host_grace_ = 0;
        self->PrintNoHostNotice();
        return G_SOURCE_REMOVE;
      },
      this);
}

void DesktopPlatform::PrintNoHostNotice() {
  if (host_seen_ || host_notice_printed_)
    return;
  host_notice_printed_ = true;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  std::string notice = StatusHostNotice(desktop ? desktop : "");
  std::fprintf(stderr, "%s\n", notice.c_str());
  std::fflush(stderr);
}

void DesktopPlatform::StopWatchingStatusHost() {
  if (host_grace_ != 0) {
    g_source_remove(host_grace_);
    host_grace_ = 0;
  }
  if (host_watch_ != 0) {
    g_bus_unwatch_name(host_watch_);
    host_watch_ = 0;
  }
}

void DesktopStatusItem::SetTitle(std::string_view title) {
  title_ = std::string(title);
  app_indicator_set_label(indicator_.get(), title_.c_str(), title_.c_str());
}

void DesktopStatusItem::ApplyStatusIcon(const std::string& icon_name) {
  app_indicator_set_icon_full(indicator_.get(), icon_name.c_str(), "Status icon");
  // A panel that swaps in the attention icon shows a warning; without one in the theme it
  // keeps showing the script's own.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const bool warning = theme && gtk_icon_theme_has_icon(theme, kAttentionIcon);
  app_indicator_set_attention_icon_full(indicator_.get(),
                                        warning ? kAttentionIcon : icon_name.c_str(), "Attention");
}

void DesktopStatusItem::SetAttention(bool attention) {
  if (attention == attention_)
    return;
  attention_ = attention;
  app_indicator_set_status(
      indicator_.get(), attention ? APP_INDICATOR_STATUS_ATTENTION : APP_INDICATOR_STATUS_ACTIVE);
}

void DesktopStatusItem::OnScroll(GdkScrollDirection direction) {
  // One step per event: panels send anything from 1 to 120 per notch as the delta.
  const bool back = direction == GDK_SCROLL_UP || direction == GDK_SCROLL_LEFT;
  Event event = Event::Custom(EventKind::kStatusItemScroll);
  event.Id = back ? -1 : 1;
  event.Item = spec_.Item;
  platform_.PostFromToolkit(std::move(event));
}

bool DesktopStatusItem::SetSymbol(std::string_view symbol_name) {
  DropImage();
  std::string name = TrimSpaces(symbol_name);
  if (name.empty()) {
    ApplyStatusIcon(kTransparentIcon);
    return true;
  }
  std::string icon = DesktopPlatform::ThemeIconName(name);
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!theme || !gtk_icon_theme_has_icon(theme, icon.c_str())) {
    ApplyStatusIcon(kTransparentIcon);
    return false;
  }
  ApplyStatusIcon(icon);
  return true;
}

bool DesktopStatusItem::SetImage(const StatusImage& image) {
  if (shown_image_ && *shown_image_ == image)
    return true;  // the same file again would only make the panel load it again
  GdkPixbuf* pixbuf = PanelPixbuf(image.Encoded, kPanelIconPx);
  if (!pixbuf)
    return false;
  if (image.Template) {
    // The panel's text colour as the program follows it: white on a dark panel, the theme's
    // label colour on a light one.
    GdkRGBA tint = {1.0, 1.0, 1.0, 1.0};
    if (!image.Dark)
      tint = platform_.LabelColour().value_or(GdkRGBA{0.0, 0.0, 0.0, 0.85});
    TintMask(pixbuf, tint);
  }
  if (!image_files_) {
    image_files_ = StatusImageFiles::Make(
        platform_.Folders().Runtime,
        "icons-" + std::to_string(getpid()) + "-" + std::to_string(platform_.NextImageFolder()));
  }
  const std::string icon = image_files_ ? image_files_->Write(pixbuf) : std::string();
  g_object_unref(pixbuf);
  if (icon.empty())
    return false;
  // The path first: a host reads it before it looks the new name up.
  app_indicator_set_icon_theme_path(indicator_.get(), image_files_->Folder().c_str());
  ApplyStatusIcon(icon);
  shown_image_ = image;
  return true;
}

void DesktopStatusItem::DropImage() {
  if (!shown_image_)
    return;
  shown_image_.reset();
  app_indicator_set_icon_theme_path(indicator_.get(),
                                    theme_path_.empty() ? nullptr : theme_path_.c_str());
  if (image_files_)
    image_files_->Clear();
}

void DesktopStatusItem::SetFont(double points) {
  // No StatusNotifierItem property carries a font; kept for a panel that could use it.
  font_points_ = points;
}

void DesktopStatusItem::SetToolTip(std::string_view text) {
  std::string copy(text);
  app_indicator_set_title(indicator_.get(), copy.c_str());
}

// ---- The status menu ------------------------------------------------------------------
//
// A panel knows the menu's items by the ids the exporter gives their widgets, and clicks by
// those ids. So the menu is built once and then changed in place: an item keeps its widget
// (and so its id) as long as the model has an item of that id, and only items that are new
// are made, only items that are gone are destroyed.

namespace {

constexpr const char* kMenuKeyKey = "tiloma-menu-key";

// What a menu widget stands for, so the next model finds it again: "i<id>", "s<n>" for the
// n-th separator, "m<n>" for the n-th submenu.
std::vector<std::string> MenuKeys(const std::vector<MenuItem>& items) {
  std::vector<std::string> keys;
  int separators = 0;
  int submenus = 0;
  for (const MenuItem& item : items) {
    // Appended, not "s" + ...: GCC 12 at -O3 warns falsely about that form.
    std::string key;
    switch (item.ItemType) {
      case MenuItem::Type::kSeparator:
        key = 's';
        key += std::to_string(separators++);
        break;
      case MenuItem::Type::kSubmenu:
        key = 'm';
        key += std::to_string(submenus++);
        break;
      case MenuItem::Type::kItem:
        key = 'i';
        key += std::to_string(item.Id);
        break;
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

std::string KeyOf(GtkWidget* widget) {
  const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kMenuKeyKey));
  return key ? key : "";
}

void SetKey(GtkWidget* widget, const std::string& key) {
  g_object_set_data_full(G_OBJECT(widget), kMenuKeyKey, g_strdup(key.c_str()), g_free);
}

std::vector<GtkWidget*> Children(GtkWidget* shell) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = list; l; l = l->next)
    children.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return children;
}

bool HasEncodedImages(const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if ((!item.Image && !item.EncodedImage.empty()) || HasEncodedImages(item.Submenu))
      return true;
  }
  return false;
}

void DecodeImages(std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    if (!item.Image && !item.EncodedImage.empty()) {
      if (GdkPixbuf* pixbuf = PixbufFromEncodedImage(item.EncodedImage)) {
        auto image = std::make_shared<RgbaImage>();
        CopyPixbufInto(pixbuf, *image);
        g_object_unref(pixbuf);
        item.Image = std::move(image);
      }
    }
    DecodeImages(item.Submenu);
  }
}

bool IsCheckItem(const MenuItem& item) {
  return item.Toggle || item.Checked;
}

// The item's markup where it parses, else its text; the exported menu takes the label's
// text without the markup either way.
void ShowLabel(GtkWidget* widget, const MenuItem& item) {
  GtkLabel* label = GTK_LABEL(widget);
  if (!item.Markup.empty() &&
      pango_parse_markup(item.Markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) {
    if (!gtk_label_get_use_markup(label) || item.Markup != gtk_label_get_label(label))
      gtk_label_set_markup(label, item.Markup.c_str());
    return;
  }
  if (gtk_label_get_use_markup(label) || item.Text != gtk_label_get_text(label))
    gtk_label_set_text(label, item.Text.c_str());
}

}  // namespace

GtkWidget* DesktopStatusItem::BuildMenuItem(const MenuItem& item) {
  if (item.ItemType == MenuItem::Type::kSeparator)
    return gtk_separator_menu_item_new();
  GtkWidget* widget = nullptr;
  GtkWidget* label = gtk_label_new(item.Text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  ShowLabel(label, item);
  GtkWidget* image = nullptr;
  if (IsCheckItem(item)) {
    // A check item draws its check, then the image and the text side by side; panels get the
    // image through the exported item's icon data.
    widget = gtk_check_menu_item_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    image = gtk_image_new();
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), row);
  } else if (item.Image) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    widget = gtk_image_menu_item_new();
    image = gtk_image_new();
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(widget), image);
    gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(widget), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_container_add(GTK_CONTAINER(widget), label);
  } else {
    widget = gtk_menu_item_new();
    gtk_container_add(GTK_CONTAINER(widget), label);
  }
  if (item.ItemType == MenuItem::Type::kSubmenu) {
    gtk_widget_set_sensitive(widget, item.Enabled);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.Submenu));
    return widget;
  }
  SetMenuId(widget, item.Id);
  g_signal_connect(widget, "activate", G_CALLBACK(OnMenuActivate), this);
  MenuEntry& entry = menu_entries_[item.Id];
  entry = MenuEntry{};
  entry.Item = widget;
  entry.Label = label;
  entry.Image = image;
  entry.CheckItem = IsCheckItem(item);
  UpdateMenuItem(entry, item);
  return widget;
}

void DesktopStatusItem::UpdateMenuItem(MenuEntry& entry, const MenuItem& item) {
  ShowLabel(entry.Label, item);
  if (gtk_widget_get_sensitive(entry.Item) != static_cast<gboolean>(item.Enabled))
    gtk_widget_set_sensitive(entry.Item, item.Enabled);
  // Shown by the fallback tray icon's menu; the exported menu has no tooltips.
  gtk_widget_set_tooltip_text(entry.Item, item.ToolTip.empty() ? nullptr : item.ToolTip.c_str());
  entry.Checked = item.Checked;
  entry.MiddleClick = item.MiddleClick;
  if (entry.CheckItem &&
      gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entry.Item)) != item.Checked) {
    DesktopPlatform::Suppress quiet(platform_);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.Item), item.Checked);
  }
  if (entry.Image && (entry.Shown != item.Image || entry.SymbolName != item.SymbolName)) {
    entry.Shown = item.Image;
    entry.SymbolName = item.SymbolName;
    entry.Drawn =
        item.Image && !item.SymbolName.empty() ? InMenuTextColour(*item.Image) : item.Image;
    GdkPixbuf* pixbuf = entry.Drawn ? PixbufFromImage(*entry.Drawn) : nullptr;
    gtk_image_set_from_pixbuf(GTK_IMAGE(entry.Image), pixbuf);
    if (pixbuf)
      g_object_unref(pixbuf);
    entry.IconExported = false;
  }
  ExportMenuIcon(entry);
}

void DesktopStatusItem::ExportMenuIcon(MenuEntry& entry) {
  // The exporter reads a check item's check but not its image: the image goes to the
  // exported item as icon data, once the exporter has made that item.
  if (!entry.CheckItem || entry.IconExported)
    return;
  DbusmenuMenuitem* exported = dbusmenu_gtk_parse_get_cached_item(entry.Item);
  if (!exported)
    return;
  if (entry.Drawn) {
    GdkPixbuf* pixbuf = PixbufFromImage(*entry.Drawn);
    if (pixbuf) {
      dbusmenu_menuitem_property_set_image(exported, DBUSMENU_MENUITEM_PROP_ICON_DATA, pixbuf);
      g_object_unref(pixbuf);
    }
  } else {
    dbusmenu_menuitem_property_remove(exported, DBUSMENU_MENUITEM_PROP_ICON_DATA);
  }
  // A panel draws the exported menu in its own theme, which may be darker than ours (a dark
  // panel beside light windows): a symbol by name it draws in its own menu's text colour.
  const std::string icon =
      entry.SymbolName.empty() ? std::string() : DesktopPlatform::ThemeIconName(entry.SymbolName);
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (entry.Shown && !icon.empty() && theme && gtk_icon_theme_has_icon(theme, icon.c_str()))
    dbusmenu_menuitem_property_set(exported, DBUSMENU_MENUITEM_PROP_ICON_NAME, icon.c_str());
  else
    dbusmenu_menuitem_property_remove(exported, DBUSMENU_MENUITEM_PROP_ICON_NAME);
  entry.IconExported = true;
}

ImageRef DesktopStatusItem::InMenuTextColour(const RgbaImage& symbol) {
  auto drawn = std::make_shared<RgbaImage>(symbol);
  // The program's idea of dark or light is the panel's; the menu may be themed otherwise
  // (a dark panel with a light menu, or the other way round).
  std::optional<GdkRGBA> colour = platform_.MenuTextColour();
  if (!colour)
    return drawn;
  auto channel = [](double value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
  };
  const uint8_t red = channel(colour->red);
  const uint8_t green = channel(colour->green);
  const uint8_t blue = channel(colour->blue);
  for (size_t i = 0; i < drawn->Pixels.size(); i += 4) {
    drawn->Pixels[i] = red;
    drawn->Pixels[i + 1] = green;
    drawn->Pixels[i + 2] = blue;
    drawn->Pixels[i + 3] = channel(drawn->Pixels[i + 3] / 255.0 * colour->alpha);
  }
  return drawn;
}

GtkWidget* DesktopStatusItem::BuildMenu(const std::vector<MenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  std::vector<std::string> keys = MenuKeys(items);
  for (size_t i = 0; i < items.size(); ++i) {
    GtkWidget* widget = BuildMenuItem(items[i]);
    SetKey(widget, keys[i]);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

bool DesktopStatusItem::ReconcileMenu(GtkWidget* shell, const std::vector<MenuItem>& items) {
  const std::vector<std::string> keys = MenuKeys(items);
  std::vector<GtkWidget*> kept;
  for (GtkWidget* child : Children(shell)) {
    std::string key = KeyOf(child);
    auto wanted = std::find(keys.begin(), keys.end(), key);
    bool keep = wanted != keys.end();
    if (keep) {
      // An item that turns from plain to check (or back) needs another kind of widget.
      const MenuItem& item = items[static_cast<size_t>(wanted - keys.begin())];
      if (item.ItemType == MenuItem::Type::kItem)
        keep = GTK_IS_CHECK_MENU_ITEM(child) == IsCheckItem(item) &&
               GTK_IS_IMAGE_MENU_ITEM(child) == (!IsCheckItem(item) && item.Image != nullptr);
    }
    if (keep) {
      kept.push_back(child);
    } else {
      ForgetMenuWidget(child);
      gtk_widget_destroy(child);
    }
  }
  // The items that stay must come in the model's order; items never swap places in this
  // program's menu, so this holds, and otherwise the caller builds the menu anew.
  size_t next = 0;
  for (GtkWidget* child : kept) {
    auto at = std::find(keys.begin() + static_cast<std::ptrdiff_t>(next), keys.end(), KeyOf(child));
    if (at == keys.end())
      return false;
    next = static_cast<size_t>(at - keys.begin()) + 1;
  }
  size_t k = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (k < kept.size() && KeyOf(kept[k]) == keys[i]) {
      GtkWidget* widget = kept[k++];
      if (item.ItemType == MenuItem::Type::kItem) {
        auto entry = menu_entries_.find(item.Id);
        if (entry != menu_entries_.end() && entry->second.Item == widget)
          UpdateMenuItem(entry->second, item);
      } else if (item.ItemType == MenuItem::Type::kSubmenu) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
        if (GTK_IS_LABEL(label))
          ShowLabel(label, item);
        gtk_widget_set_sensitive(widget, item.Enabled);
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
        if (!submenu || !ReconcileMenu(submenu, item.Submenu))
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.Submenu));
      }
      continue;
    }
    GtkWidget* widget = BuildMenuItem(item);
    SetKey(widget, keys[i]);
    gtk_widget_show_all(widget);
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell), widget, static_cast<gint>(i));
    if (item.ItemType == MenuItem::Type::kItem) {
      // The exporter made its item on the insertion.
      auto entry = menu_entries_.find(item.Id);
      if (entry != menu_entries_.end())
        ExportMenuIcon(entry->second);
    }
  }
  return true;
}

void DesktopStatusItem::ForgetMenuWidget(GtkWidget* widget) {
  std::erase_if(menu_entries_, [&](const auto& entry) {
    GtkWidget* item = entry.second.Item;
    return item == widget || gtk_widget_is_ancestor(item, widget);
  });
  // Items of a submenu live in another toplevel: walk it.
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      for (GtkWidget* child : Children(submenu))
        ForgetMenuWidget(child);
    }
  }
}

bool DesktopStatusItem::SetMenu(const MenuModel& plain) {
  // A plugin's own images come as encoded bytes: decoded here, they take the road of every
  // other item image. One that cannot be read leaves its item without an image.
  MenuModel decoded;
  const bool has_encoded = HasEncodedImages(plain.Items);
  if (has_encoded) {
    decoded = plain;
    DecodeImages(decoded.Items);
  }
  const MenuModel& model = has_encoded ? decoded : plain;
  // The library keeps the middle click's item without a reference and looks at it whenever a
  // menu is set: it lets go of it before any item may go.
  if (middle_click_target_) {
    app_indicator_set_secondary_activate_target(indicator_.get(), nullptr);
    middle_click_target_ = nullptr;
  }
  if (menu_ && ReconcileMenu(menu_.get(), model.Items)) {
    AttachMenu();
    return true;
  }
  menu_entries_.clear();
  GtkWidget* old = menu_.get();
  GObjectRef<GtkWidget> keep_old = std::move(menu_);
  menu_ = GObjectRef<GtkWidget>(BuildMenu(model.Items));
  AttachMenu();
  if (old)
    gtk_widget_destroy(old);
  return true;
}

void DesktopStatusItem::AttachMenu() {
  // The library registers an item with the panel only once it has a menu.
  if (indicator_ && !menu_)
    menu_ = GObjectRef<GtkWidget>(BuildMenu({}));
  if (!indicator_ || !menu_)
    return;
  if (app_indicator_get_menu(indicator_.get()) != GTK_MENU(menu_.get()))
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
  // Attaching makes the exported items: the check items' images go to them now.
  for (auto& [id, entry] : menu_entries_)
    ExportMenuIcon(entry);
  PointMiddleClick();
}

// The library activates its target item on a middle click (SecondaryActivate); the item must
// be one of the attached menu's, visible and sensitive.
void DesktopStatusItem::PointMiddleClick() {
  GtkWidget* target = nullptr;
  for (const auto& [id, entry] : menu_entries_) {
    if (entry.MiddleClick) {
      target = entry.Item;
      break;
    }
  }
  if (target == middle_click_target_)
    return;
  middle_click_target_ = target;
  app_indicator_set_secondary_activate_target(indicator_.get(), target);
}

void DesktopStatusItem::OnMenuItemActivated(GtkWidget* widget) {
  int64_t id = MenuIdOf(widget);
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end() || it->second.Item != widget)
    return;
  // GTK flips a check item by itself; the program decides its state, as it sets it.
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    GtkCheckMenuItem* check = GTK_CHECK_MENU_ITEM(widget);
    if (gtk_check_menu_item_get_active(check) != it->second.Checked) {
      DesktopPlatform::Suppress quiet(platform_);
      gtk_check_menu_item_set_active(check, it->second.Checked);
    }
  }
  if (!platform_.Suppressed())
    platform_.PostFromToolkit(Event::MenuCommand(id, spec_.Item));
}

void DesktopStatusItem::SetMenuItemText(int64_t id, std::string_view text) {
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end())
    return;
  std::string copy(text);
  if (copy != gtk_label_get_text(GTK_LABEL(it->second.Label)))
    gtk_label_set_text(GTK_LABEL(it->second.Label), copy.c_str());
}

void DesktopStatusItem::SetMenuItemChecked(int64_t id, bool checked) {
  auto it = menu_entries_.find(id);
  if (it == menu_entries_.end())
    return;
  MenuEntry& entry = it->second;
  entry.Checked = checked;
  if (entry.CheckItem) {
    DesktopPlatform::Suppress quiet(platform_);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.Item), checked);
    return;
  }
  if (!checked)
    return;
  // A plain item asked to show a check becomes a check item in the same place; its
  // exported id changes with the widget, which only happens for an item the model did not
  // mark as a toggle.
  GtkWidget* parent = gtk_widget_get_parent(entry.Item);
  if (!parent || !GTK_IS_MENU_SHELL(parent))
    return;
  std::vector<GtkWidget*> children = Children(parent);
  auto position = std::find(children.begin(), children.end(), entry.Item) - children.begin();
  MenuItem item;
  item.Id = id;
  item.Text = gtk_label_get_text(GTK_LABEL(entry.Label));
  item.Enabled = gtk_widget_get_sensitive(entry.Item);
  item.Checked = true;
  item.Image = entry.Shown;
  item.SymbolName = entry.SymbolName;
  item.MiddleClick = entry.MiddleClick;
  std::string key = KeyOf(entry.Item);
  gtk_widget_destroy(entry.Item);
  GtkWidget* check = BuildMenuItem(item);
  SetKey(check, key);
  gtk_widget_show_all(check);
  gtk_menu_shell_insert(GTK_MENU_SHELL(parent), check, static_cast<gint>(position));
  ExportMenuIcon(menu_entries_[id]);
  PointMiddleClick();
}

}  // namespace tiloma
