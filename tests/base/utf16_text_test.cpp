/*
 * Checks the UTF-16 helpers on UTF-8 strings: unit counts, prefixes cut by units, trimming of
 * spaces, and conversion there and back. Most cases sit in tables, so a new one is a new row.
 */
#include "base/utf16_text.h"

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
  // The emoji in ab😀cd takes units 3 and 4, so a limit of 3 falls inside the pair and gives ab,
  // while 4 takes it whole.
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

TEST(Utf16Text, RoundTripsThroughUtf16) {
  for (std::string text : {"", "plain", "Grüße", "日本語", "😀 and 🎉"}) {
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
  }
  EXPECT_EQ(ToUtf16("😀").size(), 2u);
}

}  // namespace
}  // namespace tiloma
