/*
 * Compares quoted text with the exact shell word expected, for empty text, blanks, quotes and a
 * NUL byte.
 */
#include "base/shell_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace tiloma {
namespace {

TEST(ShellSingleQuoted, IsOneWordForTheShellWhateverTheText) {
  struct Case {
    std::string Text;
    std::string Quoted;
  };
  // A quote inside closes the word, adds an escaped quote and opens it again; a NUL byte is
  // dropped.
  const Case cases[] = {
      {"", "''"},
      {"plain", "'plain'"},
      {"it's", "'it'\\''s'"},
      {"$(rm -rf ~) `x` \"y\"", "'$(rm -rf ~) `x` \"y\"'"},
      {std::string("a\0b", 3), "'ab'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShellSingleQuoted(c.Text), c.Quoted) << c.Text;
}

}  // namespace
}  // namespace tiloma
