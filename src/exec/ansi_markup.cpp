/*
 * Splits text carrying terminal colour sequences into plain text and Pango markup in one pass over
 * its bytes. ReadAnsi parses each sequence into numeric codes, and Apply folds them into a running
 * style that lasts until later codes change it. Spans are written only when a character is about
 * to be output, so the markup follows what is shown and not each sequence. At most one span is
 * open at a time.
 */
#include "exec/ansi_markup.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace tiloma {
namespace {

struct Style {
  std::string Foreground;  // "#rrggbb", empty for the default
  std::string Background;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;

  bool Plain() const {
    return Foreground.empty() && Background.empty() && !Bold && !Italic && !Underline;
  }
  // Being defaulted, this takes in a new field by itself; Plain and OpenSpan have to be extended
  // by hand.
  bool operator==(const Style&) const = default;
};

// The xterm palette for the 16 basic colours.
constexpr std::array<const char*, 16> kBasic = {
    "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
    "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff"};

// The masks keep each channel to two digits, so the seven characters and the terminator fit the
// buffer; 256 becomes 00.
std::string Hex(int r, int g, int b) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return buffer;
}

std::string Color256(int n) {
  if (n < 0 || n > 255)
    return {};
  if (n < 16)
    return kBasic[static_cast<size_t>(n)];
  // A grey ramp: 232 gives level 8, 244 gives 128 (#808080) and 255 gives 238.
  if (n >= 232) {
    const int level = 8 + (n - 232) * 10;
    return Hex(level, level, level);
  }
  // A 6x6x6 cube in base 6, red first. For 208, 192 splits into 5, 2 and 0, whose levels 255, 135
  // and 0 make #ff8700.
  n -= 16;
  auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
  return Hex(level(n / 36), level(n / 6 % 6), level(n % 6));
}

// Codes act from left to right, so 0;1 clears everything and then sets bold. A code with no branch
// here is passed over.
void Apply(Style& style, const std::vector<int>& codes) {
  if (codes.empty()) {
    style = Style();
    return;
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      style = Style();
    } else if (code == 1) {
      style.Bold = true;
    } else if (code == 3) {
      style.Italic = true;
    } else if (code == 4) {
      style.Underline = true;
    } else if (code == 22) {
      style.Bold = false;
    } else if (code == 23) {
      style.Italic = false;
    } else if (code == 24) {
      style.Underline = false;
    } else if (code >= 30 && code <= 37) {
      style.Foreground = kBasic[static_cast<size_t>(code - 30)];
    } else if (code >= 90 && code <= 97) {
      style.Foreground = kBasic[static_cast<size_t>(code - 90 + 8)];
    } else if (code == 39) {
      style.Foreground.clear();
    } else if (code >= 40 && code <= 47) {
      style.Background = kBasic[static_cast<size_t>(code - 40)];
    } else if (code >= 100 && code <= 107) {
      style.Background = kBasic[static_cast<size_t>(code - 100 + 8)];
    } else if (code == 49) {
      style.Background.clear();
    } else if ((code == 38 || code == 48) && i + 1 < codes.size()) {
      std::string color;
      if (codes[i + 1] == 5 && i + 2 < codes.size()) {
        // An index outside 0 to 255 yields an empty string, which puts the colour back to the
        // default.
        color = Color256(codes[i + 2]);
        // Leaves i on the last argument, and the loop's own step moves past it; otherwise the 5
        // and the index would be read as codes themselves.
        i += 2;
      } else if (codes[i + 1] == 2 && i + 4 < codes.size()) {
        color = Hex(codes[i + 2], codes[i + 3], codes[i + 4]);
        i += 4;
      } else {
        return;  // a form we do not know: the rest of the sequence means nothing certain
      }
      (code == 38 ? style.Foreground : style.Background) = color;
    }
  }
}

void OpenSpan(std::string& markup, const Style& style) {
  markup += "<span";
  if (!style.Foreground.empty())
    markup += " foreground=\"" + style.Foreground + "\"";
  if (!style.Background.empty())
    markup += " background=\"" + style.Background + "\"";
  if (style.Bold)
    markup += " weight=\"bold\"";
  if (style.Italic)
    markup += " style=\"italic\"";
  if (style.Underline)
    markup += " underline=\"single\"";
  markup += ">";
}

}  // namespace

// Each character is looked at once, so the ampersands of the entities written here are not escaped
// again. Escaping a result a second time would turn &lt; into &amp;lt;.
std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

AnsiText ReadAnsi(std::string_view text) {
  AnsiText result;
  result.Plain.reserve(text.size());
  std::string markup;
  Style style;  // what the sequences so far ask for
  Style open;   // what the open span shows
  bool styled = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c != '\x1b') {
      // Bold switched on and off with no character between leaves both styles equal, and no span
      // is written. The old span closes before the next opens, so spans never nest.
      if (!(style == open)) {
        if (!open.Plain())
          markup += "</span>";
        if (!style.Plain()) {
          OpenSpan(markup, style);
          styled = true;
        }
        open = style;
      }
      result.Plain += c;
      markup += EscapeMarkup(std::string_view(&text[i], 1));
      ++i;
      continue;
    }
    if (i + 1 >= n || text[i + 1] != '[') {
      ++i;  // a lone ESC
      continue;
    }
    size_t k = i + 2;
    // The first byte from 0x40 to 0x7E ends the sequence; only an m there leads to its codes being
    // used.
    while (k < n && !(text[k] >= 0x40 && text[k] <= 0x7E))
      ++k;
    if (k < n && text[k] == 'm') {
      std::vector<int> codes;
      std::string_view body = text.substr(i + 2, k - i - 2);
      bool valid = true;
      while (valid && !body.empty()) {
        const size_t semicolon = body.find(';');
        std::string_view part = body.substr(0, semicolon);
        int value = 0;
        // An empty part counts as 0, so 1;;4 reads as 1, 0, 4 and ends up underlined but not bold.
        if (!part.empty()) {
          auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
          // A part that is not wholly a number, or overflows int, drops the whole sequence and
          // leaves the style as it was.
          valid = error == std::errc() && end == part.data() + part.size();
        }
        codes.push_back(value);
        if (semicolon == std::string_view::npos)
          break;
        body.remove_prefix(semicolon + 1);
      }
      if (valid)
        Apply(style, codes);
    }
    i = k < n ? k + 1 : n;  // an unfinished sequence takes the rest
  }
  if (!open.Plain())
    markup += "</span>";
  if (styled)
    result.Markup = std::move(markup);
  return result;
}

}  // namespace tiloma
