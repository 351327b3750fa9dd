#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

// Bigger values files are not read: they are no plugin's settings.
inline constexpr size_t kMaxVarsFileBytes = 1024 * 1024;

// One value of a <plugin>.vars.json object: what it reads as, and its JSON text as written, so
// that a value we do not edit is written back as it was.
struct StoredValue {
  enum class Kind { kString, kNumber, kBoolean, kNull, kOther };
  Kind Type = Kind::kNull;
  std::string Text;  // a string decoded, a number as written, "true" or "false"; else empty
  std::string Json;
  bool operator==(const StoredValue&) const = default;
};

// The object, by key (a key given twice keeps its last value, as xbar reads it).
using StoredValues = std::map<std::string, StoredValue>;

// None when the text is not one JSON object (nested values are taken whole, up to a depth).
std::optional<StoredValues> ParseVarsJson(std::string_view text);

// The object as xbar writes it: one key a line, indented by two spaces, keys in byte order.
std::string WriteVarsJson(const StoredValues& values);

// `text` as a JSON string, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace tiloma
