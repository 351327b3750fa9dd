#pragma once

#include <string>
#include <string_view>

#include "base/plugin_menu.h"

namespace tiloma {

struct AppContext;
struct ItemView;

// What a plugin's first title line asks of its status item beyond the title: an image in place
// of the script's symbol and a tooltip in place of the script's name. Empty for other scripts.
struct PluginFace {
  std::string ScriptName;  // named by the notice
  std::string Image;       // checked PNG, JPEG or GIF bytes; empty: the symbol
  bool TemplateImage = false;
  bool ImageRefused = false;  // the line gave an image we do not take
  std::string ToolTip;
  bool NoticeGiven = false;  // the refusal was told on stderr, until an image shows again
};

// Takes what the result of script `script_name` asks for (a non-plugin result: nothing); the
// caller then sets the item's image and tooltip as after any result.
void SetPluginFace(ItemView& view, const PluginMenu& plugin, std::string_view script_name);
// Shows the plugin's image on an item that shows images, the appearance's colour for a
// template. False when the item should show its symbol: no image asked for, or one that could
// not be read or was refused, which is said once on stderr.
bool ShowPluginImage(AppContext& app, ItemView& view);

}  // namespace tiloma
