#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tiloma {

// One line of a plugin's menu (the lines after the first "---", and the title lines when there
// are several), as the status menu shows it.
struct PluginItem {
  enum class Kind { kItem, kSeparator };
  Kind ItemKind = Kind::kItem;
  int Level = 0;       // 0 is the status menu itself; each "--" in front goes one submenu deeper
  std::string Text;    // as printed: inner blanks kept, ANSI escapes removed
  std::string Markup;  // Pango markup of Text with its ANSI colours; empty when it has none
  std::string Href;    // href=: opened with the default handler
  // bash= or shell=: started directly with Arguments, or by /bin/sh -c when it is a command
  // line (ShellCommand).
  std::string Program;
  std::vector<std::string> Arguments;  // param0= (or param1=) ... paramN=, in order
  bool ShellCommand = false;           // Program is a command line for /bin/sh -c
  bool Terminal = true;                // false (terminal=false): runs in the background
  bool Refresh = false;                // refresh=true: the script runs again after the click
  bool Disabled = false;
  bool Checked = false;
  std::string Image;           // image= or templateImage=: the decoded PNG, JPEG or GIF bytes
  bool TemplateImage = false;  // templateImage=: a mask, drawn in the text colour where it shows
  std::string ToolTip;

  bool operator==(const PluginItem&) const = default;
};

// A plugin run's output: the title lines (cycled in the panel), what the first title line asks
// for beyond its text, and the menu items in order. With several title lines, Items begins with
// those not marked dropdown=false, then a separator.
struct PluginMenu {
  std::vector<std::string> TitleLines;
  std::string TitleImage;  // image= or templateImage= of the first title line
  bool TitleTemplateImage = false;
  // The first title line gave an image that was no PNG, JPEG or GIF within the size limit (or
  // no base64): the item shows its symbol.
  bool TitleImageRefused = false;
  std::string TitleToolTip;  // tooltip= of the first title line
  std::string TitleColor;    // color= of the first title line, as a bar block takes it
  std::vector<PluginItem> Items;

  bool operator==(const PluginMenu&) const = default;
};

// Bounds that keep a hostile or broken plugin from costing more than a menu is worth.
inline constexpr size_t kMaxPluginLineBytes = 64 * 1024;
inline constexpr size_t kMaxPluginItems = 500;
inline constexpr size_t kMaxPluginTitleLines = 100;
inline constexpr int kMaxPluginLevels = 8;        // the status menu and 7 submenus below it
inline constexpr int kMaxPluginImageSide = 2048;  // larger images are ignored, not decoded

}  // namespace tiloma
