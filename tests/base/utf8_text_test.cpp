/*
 * Checks the text helpers on UTF-8 strings: counting and cutting by UTF-16 units, trimming,
 * conversion both ways, repair of ill-formed bytes, and coding of single code points. The repair
 * table drives two functions at once, because a string has to count as valid exactly when repair
 * leaves it unchanged.
 */
#include "base/utf8_text.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

TEST(Utf16Text, CountsCharactersAboveFfffAsTwoUnits) {
  struct Case {
    std::string text;
    size_t units;
  };
  const Case cases[] = {{"", 0}, {"abc", 3}, {"é", 1}, {"€", 1}, {"😀", 2}, {"a😀b", 4}};
  for (const Case& c : cases)
    EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Text, PrefixNeverSplitsASurrogatePair) {
  struct Case {
    std::string text;
    size_t units;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"ab😀cd", 3, "ab"}, {"ab😀cd", 4, "ab😀"},
      {"é€x", 2, "é€"},     {"abc", 10, "abc"}, {"abc", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf16Prefix(c.text, c.units), c.expected) << c.text;
}

TEST(Utf16Text, TrimRemovesOnlySpaces) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces("   "), "");
}

TEST(Utf16Text, TrimBlanksRemovesSpacesAndTabsOnly) {
  EXPECT_EQ(TrimBlanks(" \ta b\t "), "a b");
  // Carriage return and line feed are not blanks here, so they stay at both ends.
  EXPECT_EQ(TrimBlanks("\ra\n"), "\ra\n");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(Utf16Text, RoundTripsThroughUtf16) {
  for (std::string text : {"", "plain", "Grüße", "日本語", "😀 and 🎉"}) {
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
  }
  EXPECT_EQ(ToUtf16("😀").size(), 2u);
}

TEST(Utf8Text, EachMaximalIllFormedSubpartBecomesOneReplacement) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  // Some literals are split because a hex escape swallows all hex digits after it: in one piece,
  // \x9F followed by e would be read as a single number. In ED A0 80 the A0 can't follow ED, so no
  // two bytes form a subpart and three replacements come out.
  const Case cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Grüße"},
      {"\xF0\x9F\x98\x80", "😀"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},                                  // a byte that never starts one
      {"\xC0\xAF", kFffd + kFffd},                          // overlong: no lead of a subpart
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},              // overlong three-byte form
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xE2\x82", kFffd},                                  // cut short: one subpart
      {"\xE2\x82x", kFffd + "x"},
      {"\xF0\x9F\x98", kFffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToValidUtf8(c.input), c.expected) << ::testing::PrintToString(c.input);
    EXPECT_EQ(IsValidUtf8(c.input), c.input == c.expected) << ::testing::PrintToString(c.input);
  }
}

TEST(Utf8Text, DecodingGivesCodePointsAndEncodingGivesTheBytesBack) {
  // One code point for each encoded length from 1 to 4 bytes, and then U+10FFFF, the highest there
  // is.
  for (char32_t cp : {U'a', U'\u00FC', U'\u65E5', U'\U0001F600', U'\U0010FFFF'}) {
    std::string bytes;
    AppendUtf8(bytes, cp);
    Utf8Step step = DecodeUtf8At(bytes, 0);
    EXPECT_TRUE(step.Valid);
    EXPECT_EQ(step.CodePoint, cp);
    EXPECT_EQ(step.Length, bytes.size());
  }
}

}  // namespace
}  // namespace tiloma
