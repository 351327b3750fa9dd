/*
 * Turns an i3blocks configuration into script entries. ParseI3blocksConfig reads line by line and
 * gathers properties into the open Section, which goes to ImportSection only when the next header
 * or the end of the text shows that it is complete. Properties before the first header are
 * globals, copied into each section. Input that cannot be carried over does not stop the import:
 * it is noted in Skipped and reading goes on.
 */
#include "settings/i3blocks_config.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "base/script_fields.h"
#include "base/shell_quote.h"
#include "base/utf8_text.h"

namespace tiloma {
namespace {

// Bounds that keep a broken file from making an unusable settings file.
constexpr size_t kMaxNameBytes = 48;

struct Section {
  std::string Name;
  int Line = 0;
  std::vector<std::pair<std::string, std::string>> Properties;  // in order, globals first
};

// Appends the block's script, or says why there is none.
void ImportSection(const Section& section, I3blocksImport& out) {
  const std::string where = "[" + section.Name + "] (line " + std::to_string(section.Line) + ")";
  std::map<std::string, std::string> value;
  for (const auto& [key, text] : section.Properties)
    value[key] = text;  // the block's own come after the globals and win
  // A command among the globals serves a block that has none of its own.
  auto command = value.find("command");
  if (command == value.end() || TrimBlanks(command->second).empty()) {
    out.Skipped.push_back(where + ": skipped, it has no command");
    return;
  }
  if (auto format = value.find("format"); format != value.end() && format->second == "json") {
    out.Skipped.push_back(where + ": skipped, format=json blocks print JSON, not lines");
    return;
  }
  ScriptEntry script = DefaultScript();
  script.Name = Utf16Prefix(section.Name, kMaxNameBytes);
  script.Command = command->second;
  script.BlockletOutput = 1;
  script.PanelItem = 1;
  script.IntervalSec = kOnceIntervalSec;
  for (const auto& [key, text] : value) {
    if (key == "command" || key == "format") {
      continue;
    } else if (key == "interval") {
      int64_t seconds = 0;
      // from_chars must consume the whole text: "10s" stops at the s and is refused, as are "0",
      // "-5" and a number too large for int64_t. Accepted values are capped at kOnceIntervalSec.
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      if (text == "once") {
        script.IntervalSec = kOnceIntervalSec;
      } else if (text == "repeat") {
        script.IntervalSec = 1;
      } else if (text == "persist") {
        script.Streaming = 1;
        script.IntervalSec =
            1;  // a stream that ends starts again soon, slower while it keeps ending
      } else if (error == std::errc() && end == text.data() + text.size() && seconds > 0) {
        script.IntervalSec = std::min<int64_t>(seconds, kOnceIntervalSec);
      } else {
        out.Skipped.push_back(where + ": interval=" + text +
                              " is not understood; it runs once a day");
      }
    } else if (key == "label") {
      script.Prefix = text;
    } else if (key == "instance") {
      // Put in front, so the variable is set before the command runs; the quoting keeps blanks and
      // semicolons in the value from being read as shell syntax.
      script.Command = "export BLOCK_INSTANCE=" + ShellSingleQuoted(text) + "; " + script.Command;
    } else {
      // Only the key is dropped, the script is still added. A global key is noted once for each
      // block that gets this far.
      out.Skipped.push_back(where + ": " + key + "= is not carried over");
    }
  }
  out.Scripts.push_back(std::move(script));
}

}  // namespace

I3blocksImport ParseI3blocksConfig(std::string_view text) {
  I3blocksImport out;
  std::vector<std::pair<std::string, std::string>> globals;
  std::optional<Section> section;
  bool dropping = false;  // under a broken section line: its properties are no one's
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may lack a newline: find then gives npos, and the whole rest is taken so the
    // loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r')
      raw.remove_suffix(1);
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#')
      continue;
    if (line.front() == '[') {
      if (section)
        ImportSection(*section, out);
      dropping = false;
      if (line.back() != ']' || line.size() < 3) {
        dropping = true;
        out.Skipped.push_back("line " + std::to_string(number) +
                              ": not a section name: " + std::string(line));
        // The section before was imported above; left open, it would be imported again at the next
        // header.
        section.reset();
        continue;
      }
      // globals is complete by now: after the first header a property goes to a section or is
      // dropped.
      section = Section{std::string(TrimBlanks(line.substr(1, line.size() - 2))), number, globals};
      continue;
    }
    if (dropping)
      continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      out.Skipped.push_back("line " + std::to_string(number) +
                            ": not key=value: " + std::string(line));
      continue;
    }
    // A label keeps its blanks ("label=CPU " keeps the title off the label); the rest is trimmed.
    const std::string key(TrimBlanks(line.substr(0, equals)));
    // Cut from raw, because line has lost its trailing blanks. Only the first = splits:
    // "command=a=b" gives the value a=b.
    const std::string_view after = raw.substr(raw.find('=') + 1);
    std::pair<std::string, std::string> property{
        key, std::string(key == "label" ? after : TrimBlanks(after))};
    if (section)
      section->Properties.push_back(std::move(property));
    else
      globals.push_back(std::move(property));
  }
  if (section)
    ImportSection(*section, out);
  return out;
}

}  // namespace tiloma
