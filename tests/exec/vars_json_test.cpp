/*
 * Checks that ParseVarsJson and WriteVarsJson agree on one JSON object of named values. Each entry
 * carries a kind, a decoded text and the JSON text as written, and the writer puts that last one
 * back, so a nested value survives without being interpreted.
 */
#include "exec/vars_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tiloma {
namespace {

using Kind = StoredValue::Kind;

TEST(VarsJsonTest, ReadsEachKindOfValueAndKeepsItsTextAsWritten) {
  const std::optional<StoredValues> values = ParseVarsJson(
      R"({"S": "a \"q\" \u00e9", "N": -1.5e3, "B": false, "Z": null, "O": {"x": [1, {"y": null}]},)"
      R"( "A": [], "S": "last wins"})");
  ASSERT_TRUE(values);
  // The second "S" replaces the first. Null, object and array leave the decoded text empty, and
  // -1.5e3 is not normalised to -1500.
  const StoredValues expected{
      {"S", {Kind::kString, "last wins", R"("last wins")"}},
      {"N", {Kind::kNumber, "-1.5e3", "-1.5e3"}},
      {"B", {Kind::kBoolean, "false", "false"}},
      {"Z", {Kind::kNull, "", "null"}},
      {"O", {Kind::kOther, "", R"({"x": [1, {"y": null}]})"}},
      {"A", {Kind::kOther, "", "[]"}},
  };
  EXPECT_EQ(*values, expected);
}

TEST(VarsJsonTest, ANonObjectOrBrokenTextIsRefused) {
  // The "a\nb" entry is not a raw literal, so a real line feed sits inside the JSON string, which
  // JSON forbids.
  const std::string refused[] = {
      "",
      "A=b",
      "[1]",
      "\"x\"",
      R"({"A": "b"} x)",
      R"({"A": "b)",
      "{\"A\": \"a\nb\"}",
      R"({"A": 01x})",
      R"({"A": tru})",
      R"({"A": 1,})",
      R"({"A" 1})",
      R"({"A": [1,]})",
      // Deeper than any settings file: refused, never a stack overflow.
      std::string(R"({"A": )") + std::string(100000, '['),
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(ParseVarsJson(text).has_value()) << text.substr(0, 40);
  EXPECT_TRUE(ParseVarsJson(" { } ").has_value());
}

TEST(VarsJsonTest, WritesOneKeyALineInByteOrderAndReadsItBack) {
  // Keys are listed out of order so that the expected text proves the sorting.
  StoredValues values{
      {"VAR_Z", {Kind::kNumber, "15", "15"}},
      {"VAR_A", {Kind::kString, "a\"b\\c\n\x01", JsonQuoted("a\"b\\c\n\x01")}},
      {"KEPT", {Kind::kOther, "", R"({"x": 1})"}},
  };
  const std::string text = WriteVarsJson(values);
  EXPECT_EQ(text,
            "{\n"
            "  \"KEPT\": {\"x\": 1},\n"
            "  \"VAR_A\": \"a\\\"b\\\\c\\n\\u0001\",\n"
            "  \"VAR_Z\": 15\n"
            "}\n");
  EXPECT_EQ(ParseVarsJson(text), values);
  EXPECT_EQ(WriteVarsJson({}), "{}\n");
}

}  // namespace
}  // namespace tiloma
