/*
 * Checks NormaliseOutput in two ways: a table of fixed inputs and results, and a comparison with
 * LiteralClean, a slow, plain version of the same cleaning, on random texts. With the clean flag
 * at 0 the text is only trimmed of spaces; at 1 escape sequences, line ends, tabs and runs of
 * blanks go too. Text that ends up empty gives way to the empty text, or to "--" when that is
 * blank itself.
 */
#include "exec/output_normaliser.h"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

const std::string kEsc = "\x1b";

TEST(NormaliseOutput, TrimsCleansAndReplacesEmptyText) {
  struct Case {
    std::string text;
    int64_t clean;
    std::string empty_text;
    std::string expected;
  };
  const Case cases[] = {
      {"  42%  ", 0, "", "42%"},
      {"\t42% ", 0, "", "\t42%"},
      {"\t42% ", 1, "", "42%"},
      {kEsc + "[1;32mOK" + kEsc + "[0m", 1, "", "OK"},
      {kEsc + "[1;32mOK" + kEsc + "[0m", 0, "", kEsc + "[1;32mOK" + kEsc + "[0m"},
      {"abc" + kEsc + "[31", 1, "", "abc"},
      {"a" + kEsc + "[2~b", 1, "", "a"},
      {"a" + kEsc + "[2~b c", 1, "", "a c"},
      {kEsc + "]0;title\a", 1, "", "]0;title\a"},
      {"x" + kEsc + "[@y", 1, "", "xy"},
      {kEsc + kEsc + "[m[", 1, "", "--"},  // the removal joins ESC and "[" into a new sequence
      {"a\t\tb", 1, "", "a b"},
      {"a   b", 1, "", "a b"},
      {"a   b", 0, "", "a   b"},
      {"a\r | b\r", 1, "", "a\r | b\r"},
      {"a\r | b\r", 0, "", "a\r | b\r"},
      {"a\r\nb\nc", 1, "", "a b c"},
      {"a\r\r\nb", 1, "", "a\r b"},
      {"a\r" + kEsc + "\nb", 1, "", "a b"},
      {" \t x \n ", 1, "", "x"},
      {"", 0, "offline", "offline"},
      {"", 0, "  ", "--"},
      {"", 0, " AC ", " AC "},
      {"", 0, "", "--"},
      {"    ", 0, "idle", "idle"},
      {"    ", 1, "idle", "idle"},
      {kEsc + "[0m", 1, "", "--"},
      {kEsc + "[0m", 1, "none", "none"},
      {"ü " + kEsc + "[1m😀", 1, "", "ü 😀"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormaliseOutput(c.text, c.clean, c.empty_text), c.expected) << c.text;
}

// The cleaning written out literally: repeated find-and-remove, one rule at a time.
std::string LiteralClean(std::string s) {
  // Only letters and '@' end a sequence. '~' does not, so in "a" + ESC + "[2~b c" the removal runs
  // on through the b and leaves "a c".
  const auto is_final = [](char c) { return (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  while (true) {
    // Each search starts again at the front, since a removal can join an ESC before it to a "["
    // after it.
    const size_t p = s.find(kEsc + "[");
    if (p == std::string::npos)
      break;
    size_t k = p + 2;
    while (k < s.size() && !is_final(s[k]))
      ++k;
    if (k == s.size()) {
      s.resize(p);
      break;
    }
    s.erase(p, k - p + 1);
  }
  const auto replace_all = [&s](const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  };
  replace_all(kEsc, "");
  // CR LF must go before the lone LF, or its CR would stay behind. Lone ESCs are already out, so
  // one between CR and LF does not part them.
  replace_all("\r\n", " ");
  replace_all("\n", " ");
  replace_all("\t", " ");
  // One pass only halves a run: four blanks become two, and a second pass makes them one.
  while (s.find("  ") != std::string::npos)
    replace_all("  ", " ");
  return TrimSpaces(s);
}

TEST(NormaliseOutput, CleaningMatchesTheLiteralAlgorithmOnRandomTexts) {
  const std::string alphabet[] = {kEsc, "[",  "m",  "A",  "@", "~", "1", ";",
                                  " ",  "\t", "\r", "\n", "a", "é", "|"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 20;
    for (size_t i = 0; i < length; ++i)
      text += alphabet[random() % std::size(alphabet)];
    std::string expected = LiteralClean(TrimSpaces(text));
    if (expected.empty())
      expected = "--";
    ASSERT_EQ(NormaliseOutput(text, 1, ""), expected) << "text of " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace tiloma
