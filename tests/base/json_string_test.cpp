#include "base/json_string.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

TEST(JsonString, TitlesOfAnyContentBecomeValidJsonStrings) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\tmp\\", "\"C:\\\\tmp\\\\\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {std::string_view("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string_view("nul\0end", 7), "\"nul\\u0000end\""},
      {"\xF0\x9F\x94\x8B 80% \xE2\x9C\x93", "\"\xF0\x9F\x94\x8B 80% \xE2\x9C\x93\""},  // emoji
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Bytes that are not UTF-8: a stray continuation, an overlong form, a cut sequence.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x9C", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace tiloma
