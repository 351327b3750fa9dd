/*
 * Reads a settings object into a map and writes such a map back as text. Parsing is a recursive
 * descent over one cursor that only moves forward: the top-level object is walked key by key, each
 * value is classified and its exact source slice kept, and arrays or objects inside are checked
 * and skipped without being stored in decoded form. The first syntax error gives up the whole
 * document, so a caller gets a complete map or nothing. Writing emits the kept slices and escapes
 * just the keys.
 */
#include "exec/vars_json.h"

#include <cstdint>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

// Deep enough for any settings a person writes, shallow enough for the stack.
constexpr int kMaxDepth = 32;

// One reader serves one parse. A failed step may leave the cursor in mid-token, so a failure has
// to be passed up, not answered with another attempt at the same place.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<StoredValues> Document() {
    StoredValues values;
    Blanks();
    if (!Take('{'))
      return std::nullopt;
    Blanks();
    if (!Take('}')) {
      for (;;) {
        Blanks();
        std::optional<std::string> key = String();
        Blanks();
        if (!key || !Take(':'))
          return std::nullopt;
        Blanks();
        std::optional<StoredValue> value = Value();
        if (!value)
          return std::nullopt;
        values[std::move(*key)] = std::move(*value);
        Blanks();
        if (Take('}'))
          break;
        // A comma promises another key: `{"a":1,}` is refused when String() meets the brace.
        if (!Take(','))
          return std::nullopt;
      }
    }
    Blanks();
    // Text after the closing brace, such as a second object, makes the whole input invalid.
    if (at_ != text_.size())
      return std::nullopt;
    return values;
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
  bool TakeWord(std::string_view word) {
    // Only the word's own length is compared, so `truex` passes here and fails when the caller
    // looks for a comma or closing bracket. The cursor never passes the end of the text, which
    // keeps substr from throwing.
    if (text_.substr(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }
  std::optional<uint32_t> Hex4() {
    if (at_ + 4 > text_.size())
      return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      // Each digit shifts the earlier ones up four bits: `00e9` goes 0, 0, 0xE, 0xE9.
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
      // Raw control characters must be escaped in JSON. Without the cast, UTF-8 bytes from 0x80 up
      // would be negative where char is signed and be refused too.
      if (static_cast<unsigned char>(c) < 0x20)
        return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size())
        return std::nullopt;
      switch (const char e = text_[at_++]) {
        case '"':
        case '\\':
        case '/':
          out += e;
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
            // A lone half has no UTF-8 form, so the replacement character stands in for it.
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
  bool Digits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
      ++at_;
    return at_ > start;
  }
  // A sign, point or exponent mark must be followed by digits: `-0.5e3` passes, `1.` and `2e+`
  // fail. Whatever comes after the number is left to the caller.
  bool Number() {
    Take('-');
    if (!Digits())
      return false;
    if (Take('.') && !Digits())
      return false;
    if (Take('e') || Take('E')) {
      if (!Take('+'))
        Take('-');
      if (!Digits())
        return false;
    }
    return true;
  }
  // An array or object, taken whole.
  bool Nested(int depth) {
    // Value() enters at depth 1 and each level adds one, so 32 nested levels pass and the 33rd is
    // refused before it can recurse further.
    if (depth > kMaxDepth)
      return false;
    const char close = text_[at_] == '{' ? '}' : ']';
    const bool object = close == '}';
    ++at_;
    Blanks();
    if (Take(close))
      return true;
    for (;;) {
      Blanks();
      if (object) {
        if (!String())
          return false;
        Blanks();
        if (!Take(':'))
          return false;
        Blanks();
      }
      if (!Skip(depth + 1))
        return false;
      Blanks();
      if (Take(close))
        return true;
      if (!Take(','))
        return false;
    }
  }
  bool Skip(int depth) {
    if (at_ >= text_.size())
      return false;
    const char c = text_[at_];
    if (c == '{' || c == '[')
      return Nested(depth);
    if (c == '"')
      return String().has_value();
    if (TakeWord("true") || TakeWord("false") || TakeWord("null"))
      return true;
    return Number();
  }
  // Dispatches on the first character and remembers where it stood; after the value is taken, the
  // span from there to the cursor is its JSON text, without the blanks around it.
  std::optional<StoredValue> Value() {
    if (at_ >= text_.size())
      return std::nullopt;
    const size_t start = at_;
    StoredValue value;
    const char c = text_[at_];
    if (c == '"') {
      std::optional<std::string> text = String();
      if (!text)
        return std::nullopt;
      value.Type = StoredValue::Kind::kString;
      value.Text = std::move(*text);
    } else if (TakeWord("true") || TakeWord("false")) {
      value.Type = StoredValue::Kind::kBoolean;
      value.Text = std::string(text_.substr(start, at_ - start));
    } else if (TakeWord("null")) {
      value.Type = StoredValue::Kind::kNull;
    } else if (c == '{' || c == '[') {
      if (!Nested(1))
        return std::nullopt;
      value.Type = StoredValue::Kind::kOther;
    } else {
      if (!Number())
        return std::nullopt;
      value.Type = StoredValue::Kind::kNumber;
      value.Text = std::string(text_.substr(start, at_ - start));
    }
    value.Json = std::string(text_.substr(start, at_ - start));
    return value;
  }

  // A view, so the caller's text must outlive the reader; the values handed out own copies.
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<StoredValues> ParseVarsJson(std::string_view text) {
  return JsonReader(text).Document();
}

std::string JsonQuoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string WriteVarsJson(const StoredValues& values) {
  if (values.empty())
    return "{}\n";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : values) {
    if (!first)
      out += ",\n";
    first = false;
    // Only Json is written, never Text or Type, so whoever changes a value must update its Json as
    // well. A default-constructed value has none and comes out as null.
    out += "  " + JsonQuoted(key) + ": " + (value.Json.empty() ? "null" : value.Json);
  }
  return out + "\n}\n";
}

}  // namespace tiloma
