#include "exec/plugin_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/emoji_shortcodes.h"

namespace tiloma {
namespace {

// A 1x1 PNG, as plugins embed their icons.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg"
    "==";

// One item in a short form: level, text and what the test looks at.
struct Shown {
  int Level;
  std::string Text;  // "---" for a separator
  bool operator==(const Shown&) const = default;
  friend void PrintTo(const Shown& s, std::ostream* out) { *out << s.Level << ":" << s.Text; }
};

std::vector<Shown> Outline(const PluginMenu& menu) {
  std::vector<Shown> shown;
  for (const PluginItem& item : menu.Items) {
    shown.push_back({item.Level, item.ItemKind == PluginItem::Kind::kSeparator ? std::string("---")
                                                                               : item.Text});
  }
  return shown;
}

TEST(PluginOutputTest, LinesSplitIntoTitleLinesAndMenuItemsWithLevels) {
  struct Case {
    const char* what;
    std::string output;
    std::vector<std::string> titles;
    std::vector<Shown> items;
  };
  const Case cases[] = {
      {"title only", "42%\n", {"42%"}, {}},
      {"several title lines", "a\nb\nc", {"a", "b", "c"}, {}},
      {"menu after the first ---", "T\n---\nx\ny\n", {"T"}, {{0, "x"}, {0, "y"}}},
      {"a later --- is a separator", "T\n---\nx\n---\ny", {"T"}, {{0, "x"}, {0, "---"}, {0, "y"}}},
      {"no title line", "---\nx", {}, {{0, "x"}}},
      {"submenus by -- per level",
       "T\n---\nA\n--B\n----C\n--D\nE",
       {"T"},
       {{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}}},
      {"separator inside a submenu",
       "T\n---\nA\n--B\n-----\n--C",
       {"T"},
       {{0, "A"}, {1, "B"}, {1, "---"}, {1, "C"}}},
      {"an orphan deep line joins the deepest open level",
       "T\n---\nA\n------Z",
       {"T"},
       {{0, "A"}, {1, "Z"}}},
      {"a deep first item goes to the top", "T\n---\n----Z", {"T"}, {{0, "Z"}}},
      {"nothing opens below a separator", "T\n---\n---\n--Z", {"T"}, {{0, "---"}, {0, "Z"}}},
      {"empty lines are skipped", "\nT\n\n---\n\nx\n\n", {"T"}, {{0, "x"}}},
      {"CR LF lines", "T\r\n---\r\nx\r\n", {"T"}, {{0, "x"}}},
      {"text before ' | '", "T | color=red\n---\nx | href=http://a", {"T"}, {{0, "x"}}},
      {"a bar without spaces is text", "a|b\n---\nc|d", {"a|b"}, {{0, "c|d"}}},
      {"blanks trimmed", "  T  \n---\nA\n--  x  ", {"T"}, {{0, "A"}, {1, "x"}}},
      {"trim=false keeps them", "---\n  x   | trim=false", {}, {{0, "  x  "}}},
      {"dropdown=false leaves an item out", "T\n---\nx | dropdown=false\ny", {"T"}, {{0, "y"}}},
      {"length cuts with ...", "---\nabcdefgh | length=5", {}, {{0, "abcde..."}}},
      {"length not reached", "---\nabc | length=5", {}, {{0, "abc"}}},
      {"length that is no number is ignored", "---\nabcdef | length=x2", {}, {{0, "abcdef"}}},
      {"emoji shortcodes",
       ":sunny: 21\n---\n:warning: low",
       {"\u2600\uFE0F 21"},
       {{0, "\u26A0\uFE0F low"}}},
      {"emojize=false", "---\n:sunny: | emojize=false", {}, {{0, ":sunny:"}}},
      {"unknown shortcode stays",
       "---\n:no_such_code: 12:30:00",
       {},
       {{0, ":no_such_code: 12:30:00"}}},
      {"ANSI colours stripped", "\x1b[31mred\x1b[0m\n---\n\x1b[1mbold", {"red"}, {{0, "bold"}}},
      {"ansi=false keeps the escapes", "---\n\x1b[31mr | ansi=false", {}, {{0, "\x1b[31mr"}}},
      {"four dashes are an empty item one level down",
       "T\n---\nA\n----",
       {"T"},
       {{0, "A"}, {1, ""}}},
  };
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput(c.output);
    EXPECT_EQ(menu.TitleLines, c.titles) << c.what;
    EXPECT_EQ(Outline(menu), c.items) << c.what;
  }
}

TEST(PluginOutputTest, ParametersSetTheItemsActionsAndLooks) {
  struct Case {
    const char* what;
    std::string line;
    PluginItem expected;
  };
  auto item = [](std::string text) {
    PluginItem i;
    i.Text = std::move(text);
    return i;
  };
  std::vector<Case> cases;
  {
    PluginItem e = item("Site");
    e.Href = "https://example.org/a?b=c&d=e";
    cases.push_back({"href", "Site | href=https://example.org/a?b=c&d=e", e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "/usr/bin/notify-send";
    e.Arguments = {"a b", "it's \"quoted\"", "$HOME;rm"};
    e.Terminal = false;
    cases.push_back(
        {"bash with quoted parameters",
         "Run | bash=/usr/bin/notify-send param1=\"a b\" param2=\"it's \\\"quoted\\\"\" "
         "param3=$HOME;rm terminal=false",
         e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "/bin/tool";
    e.Arguments = {"one", "two"};
    cases.push_back(
        {"shell= and parameters out of order", "Run | param2=two shell=/bin/tool param1=one", e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "tool";
    e.Arguments = {"one"};
    cases.push_back(
        {"a gap in the numbering ends the list", "Run | bash=tool param1=one param3=three", e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "tool";
    e.Arguments = {"x y"};
    cases.push_back({"single quotes", "Run | bash=tool param1='x y'", e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "tool";
    e.Refresh = true;
    e.Terminal = true;
    cases.push_back({"refresh, terminal=true", "Run | bash=tool refresh=true terminal=true", e});
  }
  {
    PluginItem e = item("Off");
    e.Disabled = true;
    e.Checked = true;
    cases.push_back({"disabled and checked, any case", "Off | disabled=TRUE checked=True", e});
  }
  {
    PluginItem e = item("Off");
    cases.push_back(
        {"values other than true leave flags clear", "Off | disabled=1 checked=yes refresh=", e});
  }
  {
    PluginItem e = item("Tip");
    e.ToolTip = "more words here";
    cases.push_back({"tooltip with spaces", "Tip | tooltip=\"more words here\"", e});
  }
  {
    PluginItem e = item("Many");
    e.Href = "http://x";
    cases.push_back(
        {"parameters separated by further bars, unknown and ignored keys",
         "Many | color=red | href=http://x | font=Monaco size=12 key=CmdOrCtrl+o alternate=true",
         e});
  }
  {
    PluginItem e = item("Broken");
    e.Href = "a b c";
    cases.push_back({"an open quote runs to the end", "Broken | href=\"a b c", e});
  }
  {
    PluginItem e = item("Junk");
    cases.push_back({"tokens without = and empty keys", "Junk | nonsense =value == \"", e});
  }
  {
    PluginItem e = item("Img");
    e.Image = *DecodeBase64(kPngBase64);
    cases.push_back({"image=", std::string("Img | image=") + kPngBase64, e});
    cases.push_back({"templateImage=", std::string("Img | templateImage=") + kPngBase64, e});
  }
  {
    PluginItem e = item("Img");
    cases.push_back({"a broken image is ignored", "Img | image=not*base64", e});
    cases.push_back({"base64 that is no image is ignored", "Img | image=aGVsbG8gd29ybGQ=", e});
  }
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput("T\n---\n" + c.line);
    ASSERT_EQ(menu.Items.size(), 1u) << c.what;
    EXPECT_EQ(menu.Items[0], c.expected) << c.what;
  }
}

TEST(PluginOutputTest, OversizedOutputIsCutAtTheLimits) {
  // A line past 64 KiB is cut there, never split inside a character.
  std::string long_line = "---\n" + std::string(kMaxPluginLineBytes - 1, 'a') + "\u00e9tail";
  PluginMenu cut = ParsePluginOutput(long_line);
  ASSERT_EQ(cut.Items.size(), 1u);
  EXPECT_EQ(cut.Items[0].Text, std::string(kMaxPluginLineBytes - 1, 'a'));

  std::string many = "T\n---\n";
  for (int i = 0; i < 700; ++i)
    many += "item " + std::to_string(i) + "\n";
  PluginMenu capped = ParsePluginOutput(many);
  ASSERT_EQ(capped.Items.size(), kMaxPluginItems);
  EXPECT_EQ(capped.Items.back().Text, "item 499");

  std::string titles;
  for (int i = 0; i < 300; ++i)
    titles += "t" + std::to_string(i) + "\n";
  EXPECT_EQ(ParsePluginOutput(titles).TitleLines.size(), kMaxPluginTitleLines);

  // Levels 0 to 7 are kept; a line of 8 levels or more is left out with its own submenus.
  std::string deep = "T\n---\n";
  for (int level = 0; level < 12; ++level)
    deep += std::string(2 * static_cast<size_t>(level), '-') + "L" + std::to_string(level) + "\n";
  deep += "back";
  PluginMenu nested = ParsePluginOutput(deep);
  ASSERT_EQ(nested.Items.size(), static_cast<size_t>(kMaxPluginLevels) + 1);
  EXPECT_EQ(nested.Items[kMaxPluginLevels - 1].Level, kMaxPluginLevels - 1);
  EXPECT_EQ(nested.Items.back().Text, "back");
  EXPECT_EQ(nested.Items.back().Level, 0);
}

TEST(PluginOutputTest, MalformedBytesNeverBreakTheParser) {
  const std::string inputs[] = {
      std::string("\0\0\0", 3),
      "\xff\xfe---\n\xc3",
      "---",
      "---\n---\n---",
      "|",
      " | ",
      " | =",
      "---\n | href=",
      "---\n--",
      "\r\r\r\n",
      "---\nx | param1=a param1=b bash=p",
  };
  for (const std::string& input : inputs) {
    PluginMenu menu = ParsePluginOutput(input);
    EXPECT_LE(menu.Items.size(), kMaxPluginItems);
  }
  PluginMenu repeated = ParsePluginOutput("---\nx | param1=a param1=b bash=p");
  ASSERT_EQ(repeated.Items.size(), 1u);
  EXPECT_EQ(repeated.Items[0].Arguments, std::vector<std::string>{"a"});
}

TEST(PluginOutputTest, Base64DecodesTheStandardAlphabetOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"aGk=", std::string("hi")},
      {"aGk", std::string("hi")},
      {"aGVsbG8=", std::string("hello")},
      {"/+8=", std::string("\xff\xef", 2)},
      {"a", std::nullopt},
      {"aG k=", std::nullopt},
      {"aGk-", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
}

TEST(PluginOutputTest, EmojizeReplacesKnownShortcodesOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {":zap: fast", "\u26A1 fast"},
      {"a:x:b", "a\u274Cb"},
      {"::", "::"},
      {":+1::-1:", "\U0001F44D\U0001F44E"},
      {"10:30:45", "10:30:45"},
      {":sunny", ":sunny"},
      {":SUNNY:", ":SUNNY:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Emojize(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tiloma
