#include "exec/plugin_variables.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

// A plugin's head and its values file are small; more is not read.
constexpr size_t kMaxReadBytes = 64 * 1024;

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameByte(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front()))
    return false;
  for (char c : name) {
    if (!IsNameByte(c))
      return false;
  }
  return true;
}

std::string ReadHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxReadBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// A small JSON reader for one flat object of strings, numbers, booleans and null.
class FlatJson {
 public:
  explicit FlatJson(std::string_view text) : text_(text) {}

  std::optional<std::map<std::string, std::string>> Object() {
    std::map<std::string, std::string> values;
    Blanks();
    if (!Take('{'))
      return std::nullopt;
    Blanks();
    if (Take('}'))
      return values;
    for (;;) {
      Blanks();
      std::optional<std::string> key = String();
      Blanks();
      if (!key || !Take(':'))
        return std::nullopt;
      Blanks();
      std::optional<std::string> value = Value();
      if (!value)
        return std::nullopt;
      values.emplace(std::move(*key), std::move(*value));
      Blanks();
      if (Take('}'))
        break;
      if (!Take(','))
        return std::nullopt;
    }
    Blanks();
    return at_ == text_.size() ? std::optional(std::move(values)) : std::nullopt;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::optional<uint32_t> Hex4() {
    if (at_ + 4 > text_.size())
      return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }
  std::optional<std::string> String() {
    if (!Take('"'))
      return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"')
        return out;
      if (static_cast<unsigned char>(c) < 0x20)
        return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size())
        return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<uint32_t> unit = Hex4();
          if (!unit)
            return std::nullopt;
          uint32_t code = *unit;
          if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            std::optional<uint32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
              return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
          }
          AppendUtf8(out, static_cast<char32_t>(code));
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> Value() {
    if (at_ < text_.size() && text_[at_] == '"')
      return String();
    // A number, true, false or null: taken as written (null as empty).
    const size_t start = at_;
    while (at_ < text_.size() &&
           (IsNameByte(text_[at_]) || text_[at_] == '-' || text_[at_] == '+' || text_[at_] == '.'))
      ++at_;
    const std::string_view word = text_.substr(start, at_ - start);
    if (word.empty())
      return std::nullopt;
    if (word == "null")
      return std::string();
    if (word == "true" || word == "false" || word.front() == '-' ||
        (word.front() >= '0' && word.front() <= '9'))
      return std::string(word);
    return std::nullopt;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::vector<PluginVariable> DeclaredVariables(std::string_view head) {
  constexpr std::string_view kOpen = "<xbar.var>";
  constexpr std::string_view kClose = "</xbar.var>";
  std::vector<PluginVariable> variables;
  for (size_t at = head.find(kOpen); at != std::string_view::npos;
       at = head.find(kOpen, at + kOpen.size())) {
    std::string_view body = head.substr(at + kOpen.size());
    body = body.substr(0, std::min(body.find(kClose), body.find('\n')));
    // type(NAME=default): description
    const size_t open = body.find('(');
    const size_t equals = body.find('=', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || equals == std::string_view::npos)
      continue;
    const std::string_view type = TrimBlanks(body.substr(0, open));
    if (type != "string" && type != "number" && type != "boolean" && type != "select")
      continue;
    const std::string_view name = TrimBlanks(body.substr(open + 1, equals - open - 1));
    std::string_view rest = TrimBlanks(body.substr(equals + 1));
    std::string value;
    if (rest.starts_with('"')) {
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos)
        continue;
      value = std::string(rest.substr(1, close - 1));
    } else {
      const size_t close = rest.find(')');
      if (close == std::string_view::npos)
        continue;
      value = std::string(TrimBlanks(rest.substr(0, close)));
    }
    if (!IsName(name))
      continue;
    bool seen = false;
    for (const PluginVariable& v : variables)
      seen = seen || v.Name == name;
    if (!seen)
      variables.push_back({std::string(name), std::move(value)});
  }
  return variables;
}

void ApplyStoredValues(std::vector<PluginVariable>& variables, std::string_view json) {
  std::optional<std::map<std::string, std::string>> stored = FlatJson(json).Object();
  if (!stored)
    return;
  for (PluginVariable& variable : variables) {
    if (auto it = stored->find(variable.Name); it != stored->end())
      variable.Value = it->second;
  }
}

std::vector<PluginVariable> PluginVariablesOf(const std::string& path) {
  std::vector<PluginVariable> variables = DeclaredVariables(ReadHead(path));
  if (!variables.empty())
    ApplyStoredValues(variables, ReadHead(path + ".vars.json"));
  return variables;
}

}  // namespace tiloma
