#include "exec/plugin_output.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "base/block_face.h"
#include "base/utf8_text.h"
#include "exec/ansi_markup.h"
#include "exec/emoji_shortcodes.h"
#include "exec/output_normaliser.h"

namespace tiloma {
namespace {

constexpr std::string_view kMenuStart = "---";
constexpr std::string_view kLevelMark = "--";

struct Parameter {
  std::string Key;  // lower case
  std::string Value;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string_view CutLine(std::string_view line, size_t limit) {
  if (line.size() <= limit)
    return line;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
    --end;
  return line.substr(0, end);
}

// key=value pairs separated by blanks (and by further "|", as many plugins write them); a value
// in double or single quotes may hold blanks, and \" or \\ inside double quotes. A token
// without "=" and a quote left open (it runs to the end) are taken as they come.
std::vector<Parameter> ParseParameters(std::string_view text) {
  std::vector<Parameter> parameters;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (IsBlank(text[i]) || text[i] == '|'))
      ++i;
    if (i >= n)
      break;
    size_t key_start = i;
    while (i < n && text[i] != '=' && !IsBlank(text[i]) && text[i] != '|')
      ++i;
    std::string key = AsciiLower(text.substr(key_start, i - key_start));
    if (i >= n || text[i] != '=')
      continue;  // not a parameter
    ++i;
    std::string value;
    if (i < n && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      while (i < n && text[i] != quote) {
        if (quote == '"' && text[i] == '\\' && i + 1 < n &&
            (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        value += text[i++];
      }
      if (i < n)
        ++i;  // the closing quote
    } else {
      while (i < n && !IsBlank(text[i]))
        value += text[i++];
    }
    if (!key.empty())
      parameters.push_back({std::move(key), std::move(value)});
  }
  return parameters;
}

bool IsTrue(std::string_view value) {
  return AsciiLower(TrimBlanks(value)) == "true";
}

bool IsFalse(std::string_view value) {
  return AsciiLower(TrimBlanks(value)) == "false";
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG, JPEG or GIF whose stated size is within kMaxPluginImageSide: a larger one would cost
// its full size in memory to decode before it is scaled to the menu.
bool IsImage(std::string_view bytes) {
  constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  constexpr std::string_view kJpeg("\xFF\xD8\xFF", 3);
  constexpr std::string_view kGif("GIF8", 4);
  constexpr auto kMaxSide = static_cast<uint32_t>(kMaxPluginImageSide);
  if (bytes.starts_with(kPng)) {
    // The IHDR chunk comes first: its width and height at bytes 16 and 20.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
      return false;
    const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
  }
  if (bytes.starts_with(kGif)) {
    if (bytes.size() < 10)
      return false;
    auto side = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
             static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    return side(6) <= kMaxSide && side(8) <= kMaxSide;
  }
  // The JPEG loader scales while it decodes (down to an eighth), so a large one stays cheap.
  return bytes.starts_with(kJpeg);
}

bool IsKeyByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the parameters start: the first "|" (spaces around it or not) that is followed by
// nothing but blanks, or by a key=value pair. Any other "|" is part of the text, as in
// "CPU | RAM | color=red" or "a||b".
size_t ParameterBar(std::string_view line) {
  for (size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|', bar + 1)) {
    size_t i = bar + 1;
    while (i < line.size() && IsBlank(line[i]))
      ++i;
    if (i == line.size())
      return bar;
    const size_t key_start = i;
    while (i < line.size() && IsKeyByte(line[i]))
      ++i;
    if (i > key_start && i < line.size() && line[i] == '=')
      return bar;
  }
  return std::string_view::npos;
}

// The command line a bash= value holds when nothing else is given: Argos runs such a value
// with a shell ("bash='notify-send hi'"), xbar and SwiftBar name a program there.
bool LooksLikeCommandLine(std::string_view program) {
  return program.find_first_of(" \t;|&$<>()`\"'") != std::string_view::npos;
}

// The two characters \n, which the peers' plugins write for a line break (two-line titles).
std::string LineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The panel and the bar modules show one line: a break and the blanks around it become one
// space.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && IsBlank(out.back()))
      out.pop_back();
    while (i < text.size() && (text[i] == '\n' || IsBlank(text[i])))
      ++i;
    if (!out.empty() && i < text.size())
      out += ' ';
  }
  return out;
}

// color=: a name or #rgb, #rrggbb (with alpha too); of "light,dark" pairs the first. Anything
// else is no colour. A name Pango does not know makes the markup fail, and the plain text shows.
std::string ColorOf(std::string_view value) {
  value = TrimBlanks(value.substr(0, value.find(',')));
  if (value.empty() || value.size() > 32)
    return {};
  if (value.front() == '#') {
    const size_t digits = value.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
      return {};
    for (char c : value.substr(1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        return {};
    }
    return std::string(value);
  }
  for (char c : value) {
    if (!std::isalpha(static_cast<unsigned char>(c)))
      return {};
  }
  return std::string(value);
}

// font= and size=: a family of letters, digits, blanks and "-_." (no markup can hide in it)
// and a size in points, as attributes of a Pango span. Either may be empty.
std::string FontFamilyOf(std::string_view value) {
  value = TrimBlanks(value);
  if (value.empty() || value.size() > 64)
    return {};
  for (char c : value) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_' &&
        c != '.')
      return {};
  }
  return std::string(value);
}

// Pango's size is in 1024ths of a point; a size outside 1..200 points is no size.
std::string FontSizeOf(std::string_view value) {
  value = TrimBlanks(value);
  double points = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), points);
  if (error != std::errc() || end != value.data() + value.size() || !(points >= 1 && points <= 200))
    return {};
  return std::to_string(static_cast<int64_t>(points * 1024 + 0.5));
}

struct ParsedLine {
  PluginItem Item;
  bool ImageRefused = false;  // image= or templateImage= that is no image we take
  bool InDropdown = true;
  bool Alternate = false;  // alternate=true: shown while a modifier is held, which we cannot see
  std::string Color;       // color= as written
};

ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  PluginItem& item = parsed.Item;
  std::string_view text = line;
  std::vector<Parameter> parameters;
  if (size_t bar = ParameterBar(line); bar != std::string_view::npos) {
    text = line.substr(0, bar);
    if (!text.empty() && IsBlank(text.back()))
      text.remove_suffix(1);  // the blank of " | " belongs to the separator, as trim=false shows
    parameters = ParseParameters(line.substr(bar + 1));
  }
  bool trim = true, emojize = true, ansi = true;
  int64_t length = 0;
  std::string color, font_family, font_size;
  std::map<int64_t, std::string> numbered;
  for (Parameter& p : parameters) {
    const std::string& key = p.Key;
    if (key == "href") {
      item.Href = std::move(p.Value);
    } else if (key == "bash" || key == "shell") {
      item.Program = std::move(p.Value);
    } else if (key.starts_with("param")) {
      int64_t number = 0;
      auto [end, error] = std::from_chars(key.data() + 5, key.data() + key.size(), number);
      if (error == std::errc() && end == key.data() + key.size() && number >= 0 && number <= 1000 &&
          (key.size() == 6 || key[5] != '0'))
        numbered.emplace(number, std::move(p.Value));  // the first of a repeated number wins
    } else if (key == "terminal") {
      item.Terminal = !IsFalse(p.Value);
    } else if (key == "refresh") {
      item.Refresh = IsTrue(p.Value);
    } else if (key == "disabled") {
      item.Disabled = IsTrue(p.Value);
    } else if (key == "checked") {
      item.Checked = IsTrue(p.Value);
    } else if (key == "dropdown") {
      parsed.InDropdown = !IsFalse(p.Value);
    } else if (key == "alternate") {
      parsed.Alternate = IsTrue(p.Value);
    } else if (key == "trim") {
      trim = !IsFalse(p.Value);
    } else if (key == "emojize") {
      emojize = !IsFalse(p.Value);
    } else if (key == "ansi") {
      ansi = !IsFalse(p.Value);
    } else if (key == "length") {
      std::string_view digits = TrimBlanks(p.Value);
      int64_t value = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (error == std::errc() && end == digits.data() + digits.size() && value > 0)
        length = value;
    } else if (key == "image" || key == "templateimage") {
      std::optional<std::string> bytes = DecodeBase64(TrimBlanks(p.Value));
      const bool usable = bytes && IsImage(*bytes);
      item.Image = usable ? std::move(*bytes) : std::string();
      item.TemplateImage = usable && key == "templateimage";
      parsed.ImageRefused = !usable;
    } else if (key == "color") {
      parsed.Color = p.Value;
      color = ColorOf(p.Value);
    } else if (key == "tooltip") {
      item.ToolTip = LineBreaks(p.Value);
    } else if (key == "font") {
      font_family = FontFamilyOf(p.Value);
    } else if (key == "size") {
      font_size = FontSizeOf(p.Value);
    }
    // key, sfimage and the rest: the menus draw none of them.
  }
  // param0 (or param1) to paramN in their numbers' order; a gap ends the list, as the
  // numbering promises nothing beyond it.
  int64_t want = numbered.contains(0) ? 0 : 1;
  for (auto& [number, value] : numbered) {
    if (number < want)
      continue;
    if (number != want++)
      break;
    item.Arguments.push_back(std::move(value));
  }
  item.ShellCommand = item.Arguments.empty() && LooksLikeCommandLine(item.Program);

  std::string raw = LineBreaks(emojize ? Emojize(text) : std::string(text));
  if (ansi) {
    AnsiText read = ReadAnsi(raw);
    item.Text = std::move(read.Plain);
    item.Markup = std::move(read.Markup);
  } else {
    item.Text = std::move(raw);
  }
  if (trim)
    item.Text = std::string(TrimBlanks(item.Text));
  if (length > 0 && Utf16Length(item.Text) > static_cast<size_t>(length)) {
    item.Text = Utf16Prefix(item.Text, static_cast<size_t>(length)) + "...";
    item.Markup.clear();  // the colours of a cut text would no longer line up
  }
  std::string attributes;
  if (!color.empty())
    attributes += " foreground=\"" + color + "\"";
  if (!font_family.empty())
    attributes += " font_family=\"" + font_family + "\"";
  if (!font_size.empty())
    attributes += " size=\"" + font_size + "\"";
  if (!attributes.empty()) {
    item.Markup = "<span" + attributes + ">" +
                  (item.Markup.empty() ? EscapeMarkup(item.Text) : item.Markup) + "</span>";
  }
  return parsed;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  if (text.size() % 4 == 1)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    uint32_t value;
    if (c >= 'A' && c <= 'Z')
      value = static_cast<uint32_t>(c - 'A');
    else if (c >= 'a' && c <= 'z')
      value = static_cast<uint32_t>(c - 'a' + 26);
    else if (c >= '0' && c <= '9')
      value = static_cast<uint32_t>(c - '0' + 52);
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      return std::nullopt;
    bits = (bits << 6) | value;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

PluginMenu ParsePluginOutput(std::string_view output) {
  PluginMenu menu;
  std::vector<ParsedLine> titles;
  bool in_menu = false;
  // The deepest level the next item may take: one below an item, never below a separator.
  int next_level_limit = 0;
  // Below a left-out item (dropdown=false, alternate=true) its submenu goes too.
  int hidden_level = -1;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = CutLine(line, kMaxPluginLineBytes);
    if (line.empty())
      continue;
    if (!in_menu) {
      if (line == kMenuStart) {
        in_menu = true;
        continue;
      }
      if (titles.size() < kMaxPluginTitleLines)
        titles.push_back(ParseLine(line));
      continue;
    }
    if (menu.Items.size() >= kMaxPluginItems)
      break;
    int level = 0;
    while (line.starts_with(kLevelMark) && line != kMenuStart && level < kMaxPluginLevels) {
      line.remove_prefix(kLevelMark.size());
      ++level;
    }
    if (level >= kMaxPluginLevels)
      continue;  // too deep: this line and its own submenus are left out
    if (hidden_level >= 0) {
      if (level > hidden_level)
        continue;
      hidden_level = -1;
    }
    if (level > next_level_limit)
      level = next_level_limit;  // an orphan line joins the deepest open submenu
    PluginItem item;
    if (line == kMenuStart) {
      item.ItemKind = PluginItem::Kind::kSeparator;
      item.Level = level;
      menu.Items.push_back(std::move(item));
      next_level_limit = level;
      continue;
    }
    ParsedLine parsed = ParseLine(line);
    if (!parsed.InDropdown || parsed.Alternate) {
      hidden_level = level;
      continue;
    }
    parsed.Item.Level = level;
    menu.Items.push_back(std::move(parsed.Item));
    next_level_limit = level + 1;
  }

  for (const ParsedLine& title : titles)
    menu.TitleLines.push_back(OneLine(title.Item.Text));
  if (!titles.empty()) {
    menu.TitleImage = titles.front().Item.Image;
    menu.TitleTemplateImage = titles.front().Item.TemplateImage;
    menu.TitleImageRefused = titles.front().ImageRefused;
    menu.TitleToolTip = titles.front().Item.ToolTip;
    // Of a "light,dark" pair the first, as the menu takes it.
    const std::string& color = titles.front().Color;
    menu.TitleColor = NamedBlockColor(std::string_view(color).substr(0, color.find(',')));
  }
  // Several title lines turn in the panel one at a time; the menu lists them all, so that
  // each can be read (and clicked) at any moment.
  if (titles.size() > 1) {
    std::vector<PluginItem> listed;
    for (ParsedLine& title : titles) {
      if (title.InDropdown && !title.Alternate)
        listed.push_back(std::move(title.Item));
    }
    if (!listed.empty() && !menu.Items.empty()) {
      PluginItem separator;
      separator.ItemKind = PluginItem::Kind::kSeparator;
      listed.push_back(std::move(separator));
    }
    menu.Items.insert(menu.Items.begin(), std::make_move_iterator(listed.begin()),
                      std::make_move_iterator(listed.end()));
    if (menu.Items.size() > kMaxPluginItems)
      menu.Items.resize(kMaxPluginItems);
  }
  return menu;
}

void FillEmptyTitleLines(PluginMenu& plugin, int64_t clean_output, std::string_view empty_text) {
  const bool has_image = !plugin.TitleImage.empty();
  for (size_t k = 0; k < plugin.TitleLines.size(); ++k) {
    if (plugin.TitleLines[k].empty() && !(k == 0 && has_image))
      plugin.TitleLines[k] = NormaliseOutput("", clean_output, empty_text);
  }
}

}  // namespace tiloma
