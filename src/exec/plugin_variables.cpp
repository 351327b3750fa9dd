/*
 * Finds the variable tags in a plugin file's head, parses each into a typed declaration, and lays
 * the values stored beside the plugin over the defaults. A path becomes head text,
 * ReadDeclarations cuts out the tag bodies, and ParseDeclaration turns each body into a
 * declaration or rejects it. PluginVariablesOf joins the result by name with what ReadStoredFile
 * returns. FitStoredValue and StoredValueFor convert between stored values and declared kinds, one
 * in each direction. Nothing is cached here, so calls need no order.
 */
#include "exec/plugin_variables.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/file_io.h"
#include "base/utf8_text.h"
#include "exec/script_environment.h"

namespace tiloma {
namespace {

// A plugin's head is small; more is not read.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// Longer descriptions and option lists are cut: they only label a field.
constexpr size_t kMaxDescriptionUnits = 256;
constexpr size_t kMaxOptions = 100;

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front()))
    return false;
  for (char c : name) {
    if (!IsNameStart(c) && !(c >= '0' && c <= '9'))
      return false;
  }
  return true;
}

// Never waits: the menu and the settings window read heads on the main thread, and a FIFO or a
// device at the path must not stop them.
std::string ReadHead(const std::string& path) {
  return ReadSmallFile(path, kMaxHeadBytes).value_or(std::string());
}

std::optional<VariableKind> KindNamed(std::string_view type) {
  if (type == "string")
    return VariableKind::kString;
  if (type == "number")
    return VariableKind::kNumber;
  if (type == "boolean")
    return VariableKind::kBoolean;
  if (type == "select")
    return VariableKind::kSelect;
  return std::nullopt;
}

std::string Unquoted(std::string_view text) {
  text = TrimBlanks(text);
  // The length test leaves a lone quote as it is, since that one character is both front and back.
  // Blanks inside a quoted text are kept.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// A select's "[a, b, c]" at the end of its description, taken off it.
std::vector<std::string> TakeOptions(std::string& description) {
  std::vector<std::string> options;
  const std::string_view text = TrimBlanks(description);
  const size_t open = text.rfind('[');
  if (!text.ends_with(']') || open == std::string_view::npos)
    return options;
  // The 2 stands for both brackets: in "Which. [a, b]" open is 7 of 13 characters, which leaves 4,
  // the text "a, b".
  std::string_view list = text.substr(open + 1, text.size() - open - 2);
  while (!list.empty() && options.size() < kMaxOptions) {
    const size_t comma = list.find(',');
    std::string option = Unquoted(list.substr(0, comma));
    // Blank and repeated entries are dropped, and only kept ones count toward the cap: [a, , a, b]
    // gives a and b.
    if (!option.empty() && std::find(options.begin(), options.end(), option) == options.end())
      options.push_back(std::move(option));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  // The text is a view into the description itself, so the shortened string is built in full
  // before it replaces the old one.
  description = std::string(TrimBlanks(text.substr(0, open)));
  return options;
}

// type(NAME=default): description
std::optional<VariableDeclaration> ParseDeclaration(std::string_view body) {
  const size_t open = body.find('(');
  if (open == std::string_view::npos)
    return std::nullopt;
  const size_t equals = body.find('=', open);
  const std::optional<VariableKind> kind = KindNamed(TrimBlanks(body.substr(0, open)));
  if (equals == std::string_view::npos || !kind)
    return std::nullopt;
  VariableDeclaration variable;
  variable.Kind = *kind;
  variable.Name = std::string(TrimBlanks(body.substr(open + 1, equals - open - 1)));
  if (!IsName(variable.Name))
    return std::nullopt;
  std::string_view rest = TrimBlanks(body.substr(equals + 1));
  size_t close;
  if (rest.starts_with('"')) {
    // The search for the closing parenthesis starts at the second quote, so a quoted default may
    // hold one: "a)b" stays whole. An unquoted default ends at its first parenthesis.
    const size_t quote = rest.find('"', 1);
    if (quote == std::string_view::npos)
      return std::nullopt;
    variable.Default = std::string(rest.substr(1, quote - 1));
    close = rest.find(')', quote);
  } else {
    close = rest.find(')');
    if (close != std::string_view::npos)
      variable.Default = std::string(TrimBlanks(rest.substr(0, close)));
  }
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view description = TrimBlanks(rest.substr(close + 1));
  if (description.starts_with(':'))
    description = TrimBlanks(description.substr(1));
  variable.Description = Utf16Prefix(description, kMaxDescriptionUnits);
  if (variable.Kind == VariableKind::kSelect) {
    variable.Options = TakeOptions(variable.Description);
    // A default missing from the list goes in front: small with [normal, big] gives small, normal,
    // big. FitStoredValue needs this to accept a stored default. The list can thus hold one more
    // than kMaxOptions.
    if (std::find(variable.Options.begin(), variable.Options.end(), variable.Default) ==
        variable.Options.end())
      variable.Options.insert(variable.Options.begin(), variable.Default);
  }
  return variable;
}

}  // namespace

VariableDeclarations ReadDeclarations(std::string_view head) {
  constexpr std::string_view kOpen = "<xbar.var>";
  constexpr std::string_view kClose = "</xbar.var>";
  VariableDeclarations found;
  for (size_t at = head.find(kOpen); at != std::string_view::npos;
       at = head.find(kOpen, at + kOpen.size())) {
    std::string_view body = head.substr(at + kOpen.size());
    // A body ends at its closing tag or at the line's end, whichever comes first. An absent one is
    // npos, the largest value, so the minimum passes over it; with both absent the body runs to
    // the end of the head.
    body = body.substr(0, std::min(body.find(kClose), body.find('\n')));
    std::optional<VariableDeclaration> variable = ParseDeclaration(body);
    if (!variable) {
      ++found.Malformed;
      continue;
    }
    // Tested ahead of the cap, so a repeat of a kept name is dropped and adds to neither count.
    const bool seen = std::any_of(found.Variables.begin(), found.Variables.end(),
                                  [&](const auto& v) { return v.Name == variable->Name; });
    if (seen)
      continue;
    if (found.Variables.size() == kMaxDeclaredVariables)
      ++found.BeyondCap;
    else
      found.Variables.push_back(std::move(*variable));
  }
  return found;
}

std::vector<PluginVariable> DeclaredVariables(std::string_view head) {
  std::vector<PluginVariable> variables;
  // The loop holds a member of the returned temporary, which keeps the whole result alive until
  // the loop ends; its strings can therefore be moved out.
  for (VariableDeclaration& declared : ReadDeclarations(head).Variables)
    variables.push_back({std::move(declared.Name), std::move(declared.Default)});
  return variables;
}

void ApplyStoredValues(std::vector<PluginVariable>& variables, std::string_view json) {
  std::optional<StoredValues> stored = ParseVarsJson(json);
  if (!stored)
    return;
  // Walking the declared variables keeps their order and lets no stored name add an entry. The
  // declared kind is not checked here; FitStoredValue does that.
  for (PluginVariable& variable : variables) {
    auto it = stored->find(variable.Name);
    if (it == stored->end() || it->second.Type == StoredValue::Kind::kOther)
      continue;
    variable.Value = it->second.Text;
  }
}

std::string VarsFilePath(const std::string& plugin_path) {
  return plugin_path + ".vars.json";
}

StoredFile ReadStoredFile(const std::string& plugin_path) {
  StoredFile file;
  const std::string path = VarsFilePath(plugin_path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Just a path that does not exist counts as missing; a failure such as denied access is
    // reported as unreadable, so a caller can tell the two apart.
    file.State = errno == ENOENT ? StoredFileState::kMissing : StoredFileState::kUnreadable;
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.State = StoredFileState::kUnreadable;
    return file;
  }
  // Asking for one byte beyond the limit tells a longer file from one that is exactly at it; with
  // the bare limit the two would look the same.
  std::optional<std::string> text = ReadSmallFile(path, kMaxVarsFileBytes + 1);
  if (!text) {
    file.State = StoredFileState::kUnreadable;
    return file;
  }
  if (text->size() > kMaxVarsFileBytes) {
    file.State = StoredFileState::kTooLarge;
    return file;
  }
  std::optional<StoredValues> values = ParseVarsJson(*text);
  if (!values) {
    file.State = StoredFileState::kNotJson;
    return file;
  }
  file.State = StoredFileState::kRead;
  file.Values = std::move(*values);
  return file;
}

VariableDeclarations DeclarationsOf(const std::string& path) {
  return ReadDeclarations(ReadHead(path));
}

std::vector<PluginVariable> PluginVariablesOf(const std::string& path) {
  std::vector<PluginVariable> variables = DeclaredVariables(ReadHead(path));
  if (variables.empty())
    return variables;
  StoredFile stored = ReadStoredFile(path);
  // The state is not looked at: any outcome but kRead leaves Values empty, and then the defaults
  // stand.
  for (PluginVariable& variable : variables) {
    auto it = stored.Values.find(variable.Name);
    if (it != stored.Values.end() && it->second.Type != StoredValue::Kind::kOther)
      variable.Value = it->second.Text;
  }
  return variables;
}

std::string PluginFileOf(const ScriptEntry& script) {
  if (script.PluginOutput == 0)
    return {};
  const std::string_view word = SingleWordCommand(script.Command);
  return word.empty() ? std::string() : PathOfWord(word);
}

bool DeclaresVariables(const std::string& path) {
  return !path.empty() && !DeclarationsOf(path).Variables.empty();
}

bool ScriptDeclaresVariables(const ScriptEntry& script) {
  return DeclaresVariables(PluginFileOf(script));
}

bool IsJsonNumber(std::string_view text) {
  size_t at = 0;
  // Moves the shared position past a run of digits and fails when there is none, which is what
  // rejects "-", ".5", "1." and "1e".
  auto digits = [&] {
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at > start;
  };
  if (at < text.size() && text[at] == '-')
    ++at;
  if (!digits())
    return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits())
      return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    if (!digits())
      return false;
  }
  return at == text.size();
}

std::optional<std::string> FitStoredValue(const VariableDeclaration& variable,
                                          const StoredValue& stored) {
  using Kind = StoredValue::Kind;
  if (stored.Type == Kind::kOther)
    return std::nullopt;
  switch (variable.Kind) {
    case VariableKind::kString:
      return stored.Text;  // null reads as empty
    case VariableKind::kNumber:
      if ((stored.Type == Kind::kNumber || stored.Type == Kind::kString) &&
          IsJsonNumber(stored.Text))
        return stored.Text;
      return std::nullopt;
    case VariableKind::kBoolean:
      if ((stored.Type == Kind::kBoolean || stored.Type == Kind::kString) &&
          (stored.Text == "true" || stored.Text == "false"))
        return stored.Text;
      return std::nullopt;
    case VariableKind::kSelect:
      // Null is refused before the search because its text is empty, and an empty default makes
      // the empty text an option.
      if (stored.Type != Kind::kNull && std::find(variable.Options.begin(), variable.Options.end(),
                                                  stored.Text) != variable.Options.end())
        return stored.Text;
      return std::nullopt;
  }
  return std::nullopt;
}

// A text that does not fit the kind is still kept, as a JSON string. For a number, 1.50 is written
// with its spelling intact, while abc becomes "abc", which FitStoredValue would refuse.
StoredValue StoredValueFor(const VariableDeclaration& variable, std::string_view value) {
  StoredValue stored;
  stored.Text = std::string(value);
  if (variable.Kind == VariableKind::kNumber && IsJsonNumber(value)) {
    stored.Type = StoredValue::Kind::kNumber;
    stored.Json = stored.Text;
  } else if (variable.Kind == VariableKind::kBoolean && (value == "true" || value == "false")) {
    stored.Type = StoredValue::Kind::kBoolean;
    stored.Json = stored.Text;
  } else {
    stored.Type = StoredValue::Kind::kString;
    stored.Json = JsonQuoted(value);
  }
  return stored;
}

}  // namespace tiloma
