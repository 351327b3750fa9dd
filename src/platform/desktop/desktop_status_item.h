#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/gobject_ref.h"
#include "platform/desktop/status_image_files.h"
#include "platform/platform.h"

namespace tiloma {

class DesktopPlatform;

// One status item on the desktop: an AppIndicator (a StatusNotifierItem on the session bus),
// its GtkMenu and the menu's entries. Its menu's commands carry its spec's Item.
class DesktopStatusItem : public StatusItem {
 public:
  // Null when the indicator could not be made.
  static std::unique_ptr<DesktopStatusItem> Make(DesktopPlatform& platform,
                                                 const StatusItemSpec& spec);
  DesktopStatusItem(DesktopPlatform& platform, const StatusItemSpec& spec,
                    GObjectRef<AppIndicator> indicator);
  ~DesktopStatusItem() override;
  DesktopStatusItem(const DesktopStatusItem&) = delete;
  DesktopStatusItem& operator=(const DesktopStatusItem&) = delete;

  void SetTitle(std::string_view title) override;
  bool SetSymbol(std::string_view symbol_name) override;
  bool SetImage(const StatusImage& image) override;
  bool ShowsImages() const override { return true; }
  void SetFont(double points) override;
  void SetToolTip(std::string_view text) override;
  void SetAttention(bool attention) override;
  bool SetMenu(const MenuModel& menu) override;
  void SetMenuItemText(int64_t id, std::string_view text) override;
  void SetMenuItemChecked(int64_t id, bool checked) override;

  // The indicator's id: the program's own for its first item, which panels have always known
  // it by, and that id with the caller's stable id after it for the others.
  static std::string IndicatorId(const StatusItemSpec& spec);

  void OnMenuItemActivated(GtkWidget* widget);
  // The wheel on the item: one step a signal, whatever the delta.
  void OnScroll(GdkScrollDirection direction);

 private:
  struct MenuEntry {
    GtkWidget* Item = nullptr;   // owned by its menu
    GtkWidget* Label = nullptr;  // the text, inside Item
    GtkWidget* Image = nullptr;  // the image, inside Item; null for items made without one
    ImageRef Shown;              // what Image shows, as the model gave it
    ImageRef Drawn;              // Shown, a symbol in the menu's text colour
    bool CheckItem = false;
    std::string SymbolName;  // what Shown was drawn from, when it is a system symbol
    bool MiddleClick = false;
    bool Checked = false;
    bool IconExported = false;  // a check item's image is on its exported item
  };

  GtkWidget* BuildMenu(const std::vector<MenuItem>& items);
  GtkWidget* BuildMenuItem(const MenuItem& item);
  void UpdateMenuItem(MenuEntry& entry, const MenuItem& item);
  void ExportMenuIcon(MenuEntry& entry);
  // Changes the shell's items in place to the model's; false when it cannot (then the menu is
  // built anew).
  bool ReconcileMenu(GtkWidget* shell, const std::vector<MenuItem>& items);
  void ForgetMenuWidget(GtkWidget* widget);
  void AttachMenu();
  void PointMiddleClick();
  // A one-colour symbol redrawn in the menu's text colour.
  ImageRef InMenuTextColour(const RgbaImage& symbol);
  void ApplyStatusIcon(const std::string& icon_name);
  // Back from a plugin's image to the theme's icons: its file goes, the theme path returns.
  void DropImage();

  DesktopPlatform& platform_;
  StatusItemSpec spec_;
  GObjectRef<AppIndicator> indicator_;
  GObjectRef<GtkWidget> menu_;
  std::map<int64_t, MenuEntry> menu_entries_;
  double font_points_ = 0;
  std::string title_;
  bool attention_ = false;
  GtkWidget* middle_click_target_ = nullptr;       // an item of menu_, or null
  std::string theme_path_;                         // where the program's own icons are, or empty
  std::unique_ptr<StatusImageFiles> image_files_;  // made with the first image
  std::optional<StatusImage> shown_image_;         // the image shown, while one is
};

}  // namespace tiloma
