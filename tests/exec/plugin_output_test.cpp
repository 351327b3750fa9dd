/*
 * Feeds text to ParsePluginOutput and checks the PluginMenu that comes back: title lines first,
 * then, after the first "---", items with a level, actions, plain text, markup and images. Tests
 * mostly walk a table of cases and name the failing one in the message; Outline reduces a menu to
 * levels and texts where only its shape matters. Base64 and PngHeader build small images for the
 * checks on size and format. Later tests push the parser past its limits, and the last ones cover
 * DecodeBase64, Emojize with its shortcode table, and the title colour.
 */
#include "exec/plugin_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/emoji_shortcodes.h"
#include "exec/emoji_shortcodes_table.h"

namespace tiloma {
namespace {

// A 1x1 PNG, as plugins embed their icons.
constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg"
    "==";

// One item in a short form: level, text and what the test looks at.
struct Shown {
  // Level 0 is the top of the menu, and each leading "--" of a line asks for one level more.
  int Level;
  std::string Text;  // "---" for a separator
  // Lets EXPECT_EQ compare whole vectors, so a missing, extra or misplaced item fails the case.
  bool operator==(const Shown&) const = default;
  // GoogleTest finds this by argument lookup and prints a mismatch as "1:B" instead of raw bytes.
  friend void PrintTo(const Shown& s, std::ostream* out) { *out << s.Level << ":" << s.Text; }
};

// Keeps the order of the items. A separator shows as "---" whatever its Text holds, so the cases
// can spell it like the plugin does.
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
  // Leading dashes are read in pairs, then the rest decides: "-----" is one level plus "---", a
  // separator inside the submenu. A level that is not open is pulled up: "------Z" asks for level
  // 3, but only A stands above it, so Z lands at level 1. With several title lines the menu starts
  // with a copy of them and a separator, without those marked dropdown=false.
  const Case cases[] = {
      {"title only", "42%\n", {"42%"}, {}},
      {"several title lines are listed in the menu too",
       "a\nb | dropdown=false\nc\n---\nx",
       {"a", "b", "c"},
       {{0, "a"}, {0, "c"}, {0, "---"}, {0, "x"}}},
      {"one title line is not", "a\n---\nx", {"a"}, {{0, "x"}}},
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
    // Titles and items are checked for every case, so a line that lands on the wrong side of the
    // first "---" shows up twice.
    EXPECT_EQ(menu.TitleLines, c.titles) << c.what;
    EXPECT_EQ(Outline(menu), c.items) << c.what;
  }
}

TEST(PluginOutputTest, EmptyTitleLinesTakeTheEmptyTextUnlessTheFirstIsAnImageAlone) {
  constexpr const char* kDot =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJg"
      "gg==";
  struct Case {
    std::string output;
    std::vector<std::string> titles;
  };
  // Only the first title line may stay empty, and only with an image that can be shown. In the
  // third case the image keeps line one empty while line two still becomes "--"; in the last one
  // the image sits on line two and does not count.
  const Case cases[] = {
      {"| color=red\n---\nItem", {"--"}},
      {std::string("| image=") + kDot + "\n---\nItem", {""}},
      {std::string("| templateImage=") + kDot + "\n| color=red", {"", "--"}},
      {std::string("CPU\n| image=") + kDot, {"CPU", "--"}},
  };
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput(c.output);
    // Parsing leaves empty title lines empty; this separate step fills them afterwards. The 1 and
    // "" are the cleaning flag and the empty text, and a blank empty text ends as "--".
    FillEmptyTitleLines(menu, 1, "");
    EXPECT_EQ(menu.TitleLines, c.titles) << c.output;
  }
}

// Compares the whole PluginItem, so a parameter that also changes a field it should not touch
// fails the case.
TEST(PluginOutputTest, ParametersSetTheItemsActionsAndLooks) {
  struct Case {
    const char* what;
    std::string line;
    PluginItem expected;
  };
  // Starts from a default item, so a case states only the fields its line must change.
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
    // Inside double quotes a backslash keeps the next quote as text and a single quote is plain.
    // "$HOME;rm" arrives as written: nothing is expanded or split at the semicolon.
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
    // The number in the key sets the place of an argument, not its position on the line.
    e.Arguments = {"one", "two"};
    cases.push_back(
        {"shell= and parameters out of order", "Run | param2=two shell=/bin/tool param1=one", e});
  }
  {
    PluginItem e = item("Run");
    e.Program = "tool";
    // param2 is missing, so the list ends after param1 and "three" is dropped rather than moved up
    // a place.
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
    // The value is compared without regard to case, so TRUE and True both count.
    e.Disabled = true;
    e.Checked = true;
    cases.push_back({"disabled and checked, any case", "Off | disabled=TRUE checked=True", e});
  }
  {
    PluginItem e = item("Off");
    // Only the word true sets a flag; "1", "yes" and an empty value leave it clear.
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
    // Markup counts size in 1024ths of a point, so 12 becomes 12 * 1024 = 12288. The parameters
    // stand behind different bars and still end up in one span.
    e.Markup = "<span foreground=\"red\" font_family=\"Monaco\" size=\"12288\">Many</span>";
    cases.push_back({"parameters separated by further bars, unknown and ignored keys",
                     "Many | color=red | href=http://x | font=Monaco size=12 key=CmdOrCtrl+o", e});
  }
  {
    PluginItem e = item("Broken");
    // The blanks belong to the value because the quote is never closed; nothing after it is read
    // as another parameter.
    e.Href = "a b c";
    cases.push_back({"an open quote runs to the end", "Broken | href=\"a b c", e});
  }
  {
    PluginItem e = item("Junk");
    cases.push_back({"tokens without = and empty keys", "Junk | a=1 nonsense =value == \"", e});
  }
  {
    PluginItem e = item("Img");
    // The item holds the decoded bytes, not the base64 text. The dereference needs kPngBase64 to
    // decode.
    e.Image = *DecodeBase64(kPngBase64);
    cases.push_back({"image=", std::string("Img | image=") + kPngBase64, e});
    // Changes the item after the first case has taken its copy, so only the templateImage= case
    // expects the flag.
    e.TemplateImage = true;
    cases.push_back({"templateImage=", std::string("Img | templateImage=") + kPngBase64, e});
  }
  {
    PluginItem e = item("Img");
    // The two lines fail at different steps: the first has a character outside the base64
    // alphabet, the second decodes but its bytes are no known image. Both leave the item as if no
    // image had been given.
    cases.push_back({"a broken image is ignored", "Img | image=not*base64", e});
    cases.push_back({"base64 that is no image is ignored", "Img | image=aGVsbG8gd29ybGQ=", e});
  }
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput("T\n---\n" + c.line);
    // Stops the test before Items[0] is read from an empty list.
    ASSERT_EQ(menu.Items.size(), 1u) << c.what;
    EXPECT_EQ(menu.Items[0], c.expected) << c.what;
  }
}

TEST(PluginOutputTest, TextEndsAtTheFirstBarThatParametersFollow) {
  struct Case {
    const char* what;
    std::string line;
    std::string text;
    std::string href;
  };
  // A bar ends the text when key=value or nothing at all follows it. In "CPU | RAM | href=h" the
  // first bar is followed by a word without "=", so it stays in the text and the second bar makes
  // the cut.
  const Case cases[] = {
      {"spaces on both sides", "a | href=h", "a", "h"},
      {"no spaces", "a|href=h", "a", "h"},
      {"a space before only", "a |href=h", "a", "h"},
      {"a space after only", "a| href=h", "a", "h"},
      {"an empty value", "a|href=", "a", ""},
      {"icon only: no text", "| href=h", "", "h"},
      {"a bar and nothing after it", "a |", "a", ""},
      {"a bar in the text", "CPU | RAM | href=h", "CPU | RAM", "h"},
      {"bars with no parameters are text", "a|b||c", "a|b||c", ""},
      {"a = before the bar is text", "x=1 | y", "x=1 | y", ""},
      {"column-aligned text keeps its blanks", "name     12 | href=h", "name     12", "h"},
      {"inner blanks kept, ends trimmed", "  a   b  ", "a   b", ""},
  };
  for (const Case& c : cases) {
    // The same line serves as title and as item, so both must split it alike. A single title line
    // is not copied into the menu, which leaves exactly one item.
    PluginMenu menu = ParsePluginOutput(c.line + "\n---\n" + c.line);
    ASSERT_EQ(menu.TitleLines.size(), 1u) << c.what;
    EXPECT_EQ(menu.TitleLines[0], c.text) << c.what;
    ASSERT_EQ(menu.Items.size(), 1u) << c.what;
    EXPECT_EQ(menu.Items[0].Text, c.text) << c.what;
    EXPECT_EQ(menu.Items[0].Href, c.href) << c.what;
  }
}

TEST(PluginOutputTest, AlternateAndDropdownFalseItemsLeaveWithTheirSubmenus) {
  // An item that is left out takes every deeper line after it along, until a line comes back to
  // its own level or above. Here "its sub" goes with "A held", and "also gone" and "deeper" go
  // with B; C ends that, so c1 stays.
  PluginMenu menu = ParsePluginOutput(
      "T\n---\nA\nA held | alternate=true\n--its sub\nB | dropdown=false\n--also gone\n--"
      "--deeper\nC\n--c1");
  EXPECT_EQ(Outline(menu), (std::vector<Shown>{{0, "A"}, {0, "C"}, {1, "c1"}}));
  // A title line marked dropdown=false still turns in the panel.
  PluginMenu titles = ParsePluginOutput("one\ntwo | dropdown=false\nthree | alternate=true");
  EXPECT_EQ(titles.TitleLines, (std::vector<std::string>{"one", "two", "three"}));
  // Three title lines would all be listed in the menu, but two and three are marked to stay out.
  // No separator follows, as the output has no menu part.
  EXPECT_EQ(Outline(titles), (std::vector<Shown>{{0, "one"}}));
}

TEST(PluginOutputTest, ClickProgramsTakeParam0AndCommandLines) {
  struct Case {
    const char* what;
    std::string line;
    std::string program;
    std::vector<std::string> arguments;
    bool shell_command;
    bool terminal;
  };
  // A command goes to a shell only if it holds a blank and has no parameters. Once a param is
  // there, "my tool" is a program name with a blank in it. The terminal is used unless
  // terminal=false says otherwise.
  const Case cases[] = {
      {"param0 first",
       "R | bash=tool param0=zero param1=one",
       "tool",
       {"zero", "one"},
       false,
       true},
      {"param1 without param0",
       "R | shell=tool param1=one param2=two",
       "tool",
       {"one", "two"},
       false,
       true},
      {"a command line with blanks runs by a shell",
       "R | bash='notify-send hi there'",
       "notify-send hi there",
       {},
       true,
       true},
      {"a command line with parameters is a program name",
       "R | bash='my tool' param1=x",
       "my tool",
       {"x"},
       false,
       true},
      {"a plain program alone",
       "R | bash=/usr/bin/true terminal=false",
       "/usr/bin/true",
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput("---\n" + c.line);
    ASSERT_EQ(menu.Items.size(), 1u) << c.what;
    const PluginItem& item = menu.Items[0];
    EXPECT_EQ(item.Program, c.program) << c.what;
    EXPECT_EQ(item.Arguments, c.arguments) << c.what;
    EXPECT_EQ(item.ShellCommand, c.shell_command) << c.what;
    EXPECT_EQ(item.Terminal, c.terminal) << c.what;
  }
}

TEST(PluginOutputTest, AnsiColoursAndColorBecomeMarkupAndLeaveThePlainText) {
  struct Case {
    std::string text;
    std::string plain;
    std::string markup;
  };
  // Colour 46 lies in the 6 x 6 x 6 cube that starts at 16: 46 - 16 = 30 = 0 * 36 + 5 * 6 + 0,
  // full green and nothing else. Code 22 ends bold but keeps the colour, hence a second span for
  // "&". The color= parameter wraps the spans made from escapes, and a value that is no valid
  // colour leaves the markup empty.
  const Case cases[] = {
      {"\x1b[31mred\x1b[0m plain", "red plain", "<span foreground=\"#cd0000\">red</span> plain"},
      {"\x1b[1;38;5;46mA<B\x1b[22m&", "A<B&",
       "<span foreground=\"#00ff00\" weight=\"bold\">A&lt;B</span><span "
       "foreground=\"#00ff00\">&amp;</span>"},
      {"\x1b[38;2;1;2;3mx", "x", "<span foreground=\"#010203\">x</span>"},
      {"no colour", "no colour", ""},
      {"\x1b[2Kcleared\x1b[", "cleared", ""},
      {"a<b | color=red", "a<b", "<span foreground=\"red\">a&lt;b</span>"},
      {"x | color=#00ff00,#ffffff", "x", "<span foreground=\"#00ff00\">x</span>"},
      {"\x1b[1mB\x1b[0m | color=#abc", "B",
       "<span foreground=\"#abc\"><span weight=\"bold\">B</span></span>"},
      {"x | color=#12345", "x", ""},
      {"x | color=\"red\\\" onclick\"", "x", ""},
  };
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput("---\n" + c.text);
    ASSERT_EQ(menu.Items.size(), 1u) << c.plain;
    EXPECT_EQ(menu.Items[0].Text, c.plain);
    // Empty markup means the plain text is all there is to show; characters such as "<" are
    // escaped in the markup only.
    EXPECT_EQ(menu.Items[0].Markup, c.markup);
  }
}

// Writes no "=" at the end, which DecodeBase64 accepts. At most 12 bits are waiting at a time, so
// older bits may fall off the top of the 32 without harm.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  // Must be unsigned: a byte such as 0xFF would otherwise widen to a negative number and spoil the
  // bits already collected.
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 63];
    }
  }
  // Two or four bits can be left over; they move to the top of a last group of six. Two bytes give
  // 16 bits: two full groups and four bits, shifted by 2.
  if (count > 0)
    out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
}

// The start of a PNG that states its size: the signature and an IHDR chunk.
std::string PngHeader(uint32_t width, uint32_t height) {
  // The length is given because the literal contains zero bytes, which would end it early: 8 bytes
  // of signature, 4 of chunk length and 4 of chunk name make 16.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {width, height}) {
    // PNG stores numbers with the high byte first, so 2048 becomes 00 00 08 00.
    for (int shift = 24; shift >= 0; shift -= 8)
      png += static_cast<char>((v >> shift) & 0xFF);
  }
  // Ends after the five remaining IHDR bytes, with no checksum and no pixel data. A kept header
  // therefore shows that the check reads the stated size and does not decode.
  return png + std::string("\x08\x06\0\0\0", 5);
}

TEST(PluginOutputTest, ImagesAreCheckedBeforeAnyoneDecodesThem) {
  struct Case {
    const char* what;
    std::string bytes;
    bool kept;
  };
  // The GIF of 65535 x 1 has far fewer pixels than the 2048 x 2048 PNG that is kept, so a long
  // side alone is enough to refuse an image. GIF stores its sizes with the low byte first:
  // "\x10\0" is 16.
  const Case cases[] = {
      {"a real PNG", *DecodeBase64(kPngBase64), true},
      {"a PNG header of 2048 x 2048", PngHeader(2048, 2048), true},
      {"10,000 x 10,000 pixels", PngHeader(10000, 10000), false},
      {"a zero width", PngHeader(0, 16), false},
      {"a PNG signature only", std::string("\x89PNG\r\n\x1a\n", 8), false},
      {"text", "hello world", false},
      {"a GIF of 16 x 16", std::string("GIF89a\x10\0\x10\0", 10), true},
      {"a GIF of 65535 x 1", std::string("GIF89a\xff\xff\x01\0", 10), false},
  };
  for (const Case& c : cases) {
    PluginMenu menu =
        ParsePluginOutput("T | image=" + Base64(c.bytes) + "\n---\nI | image=" + Base64(c.bytes));
    ASSERT_EQ(menu.Items.size(), 1u) << c.what;
    EXPECT_EQ(!menu.Items[0].Image.empty(), c.kept) << c.what;
    EXPECT_EQ(!menu.TitleImage.empty(), c.kept) << c.what;
    // A refused title image is told apart from none, so the item can say why it shows its
    // symbol.
    EXPECT_EQ(menu.TitleImageRefused, !c.kept) << c.what;
    EXPECT_FALSE(menu.TitleTemplateImage) << c.what;
  }
  // On a title line these parameters belong to the menu as a whole and fill its Title fields.
  PluginMenu tip =
      ParsePluginOutput("T | tooltip='more here' templateImage=" + std::string(kPngBase64));
  EXPECT_EQ(tip.TitleToolTip, "more here");
  EXPECT_EQ(tip.TitleImage, *DecodeBase64(kPngBase64));
  EXPECT_TRUE(tip.TitleTemplateImage);
  EXPECT_FALSE(tip.TitleImageRefused);
  // An image that was asked for but cannot be used counts as refused, even with an empty value.
  // The template flag stays clear, since there is no image it could apply to.
  for (const char* broken : {"T | image=***", "T | templateImage=QUJD", "T | image="}) {
    PluginMenu menu = ParsePluginOutput(broken);
    EXPECT_TRUE(menu.TitleImage.empty()) << broken;
    EXPECT_TRUE(menu.TitleImageRefused) << broken;
    EXPECT_FALSE(menu.TitleTemplateImage) << broken;
  }
  // Without any image parameter nothing was refused.
  EXPECT_FALSE(ParsePluginOutput("T | color=red").TitleImageRefused);
}

TEST(PluginOutputTest, FontAndSizeBecomeSpanAttributesOfTheMarkupOnly) {
  struct Case {
    std::string line;
    std::string markup;
  };
  // Sizes may have a fraction: 10.5 * 1024 = 10752. The attributes keep one order, foreground,
  // font_family, size, whatever the order on the line. A refused value adds no attribute, and with
  // none left there is no span at all.
  const Case cases[] = {
      {"x | font=Monospace", "<span font_family=\"Monospace\">x</span>"},
      {"x | size=12", "<span size=\"12288\">x</span>"},
      {"x | size=10.5", "<span size=\"10752\">x</span>"},
      {"a<b | font='DejaVu Sans Mono' size=9 color=red",
       "<span foreground=\"red\" font_family=\"DejaVu Sans Mono\" size=\"9216\">a&lt;b</span>"},
      {"\x1b[1mB\x1b[0m | font=Serif",
       "<span font_family=\"Serif\"><span weight=\"bold\">B</span></span>"},
      // Nothing that could close the attribute or the span gets in; a size out of range is none.
      {"x | font='Sans\" weight=\"bold'", ""},
      {"x | font='<b>'", ""},
      {"x | size=0", ""},
      {"x | size=1000", ""},
      {"x | size=12pt", ""},
      {"x | size=nan", ""},
  };
  for (const Case& c : cases) {
    PluginMenu menu = ParsePluginOutput("---\n" + c.line);
    ASSERT_EQ(menu.Items.size(), 1u) << c.line;
    EXPECT_EQ(menu.Items[0].Markup, c.markup) << c.line;
    // The plain text, which every other view shows, knows nothing of the font.
    EXPECT_EQ(menu.Items[0].Text, c.line.starts_with("a<b")    ? "a<b"
                                  : c.line.starts_with("\x1b") ? "B"
                                                               : "x")
        << c.line;
  }
}

TEST(PluginOutputTest, HostileOutputStaysBounded) {
  std::string lines = "T\n---\n";
  // Far more lines than the cap, each with an action, so the list must stop growing while input is
  // still left.
  for (int i = 0; i < 100000; ++i)
    lines += "item | bash=/bin/false\n";
  EXPECT_EQ(ParsePluginOutput(lines).Items.size(), kMaxPluginItems);

  std::string nested = "T\n---\n";
  // Line n starts with n pairs of dashes and so opens level n. One item per level fits until the
  // deepest level is reached; all lines below that are dropped, which makes the item count equal
  // kMaxPluginLevels.
  for (size_t level = 0; level < 1000; ++level)
    nested += std::string(2 * level, '-') + "x\n";
  PluginMenu deep = ParsePluginOutput(nested);
  EXPECT_EQ(deep.Items.size(), static_cast<size_t>(kMaxPluginLevels));
  for (const PluginItem& item : deep.Items)
    EXPECT_LT(item.Level, kMaxPluginLevels);

  const std::string megabyte(1 << 20, 'm');
  // The item's line is cut inside its text, long before the bar, so the image parameter never
  // comes into play.
  PluginMenu wide = ParsePluginOutput(megabyte + "\n---\n" + megabyte + " | image=" + megabyte);
  ASSERT_EQ(wide.TitleLines.size(), 1u);
  EXPECT_EQ(wide.TitleLines[0].size(), kMaxPluginLineBytes);
  ASSERT_EQ(wide.Items.size(), 1u);
  EXPECT_EQ(wide.Items[0].Text.size(), kMaxPluginLineBytes);

  std::string garbage;
  // 7919 is odd, so each run of 256 steps hits every byte value once, zero, line feed and "|"
  // among them.
  for (int i = 0; i < 4096; ++i)
    garbage += static_cast<char>((i * 7919) & 0xFF);
  PluginMenu binary = ParsePluginOutput(garbage);
  EXPECT_LE(binary.Items.size(), kMaxPluginItems);
}

TEST(PluginOutputTest, BackslashNBreaksMenuLinesAndJoinsTheTitle) {
  PluginMenu menu =
      ParsePluginOutput("DISK\\n16% | size=7\nB\n---\nLine 1\\n Line 2 | tooltip='a\\nb'");
  EXPECT_EQ(menu.TitleLines, (std::vector<std::string>{"DISK 16%", "B"}));
  // Two title lines are listed in the menu, then a separator, so the item itself is at index 3.
  ASSERT_EQ(menu.Items.size(), 4u);
  EXPECT_EQ(menu.Items[0].Text, "DISK\n16%");
  EXPECT_EQ(menu.Items[3].Text, "Line 1\n Line 2");
  EXPECT_EQ(menu.Items[3].ToolTip, "a\nb");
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
  // The first items are kept and the rest dropped: item 0 to item 499.
  EXPECT_EQ(capped.Items.back().Text, "item 499");

  std::string titles;
  for (int i = 0; i < 300; ++i)
    titles += "t" + std::to_string(i) + "\n";
  EXPECT_EQ(ParsePluginOutput(titles).TitleLines.size(), kMaxPluginTitleLines);

  // Levels 0 to 7 are kept; a line of 8 levels or more is left out with its own submenus.
  std::string deep = "T\n---\n";
  for (int level = 0; level < 12; ++level)
    deep += std::string(2 * static_cast<size_t>(level), '-') + "L" + std::to_string(level) + "\n";
  // A line at level 0 ends the part that was left out, so it must appear again after the eight
  // kept levels.
  deep += "back";
  PluginMenu nested = ParsePluginOutput(deep);
  ASSERT_EQ(nested.Items.size(), static_cast<size_t>(kMaxPluginLevels) + 1);
  EXPECT_EQ(nested.Items[kMaxPluginLevels - 1].Level, kMaxPluginLevels - 1);
  EXPECT_EQ(nested.Items.back().Text, "back");
  EXPECT_EQ(nested.Items.back().Level, 0);
}

TEST(PluginOutputTest, MalformedBytesNeverBreakTheParser) {
  // Most of these only have to come through without a crash and within the item limit. The zero
  // bytes need an explicit length, or the string would be empty.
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
  // For a repeated key the first value wins, and the parameters may come before the program.
  PluginMenu repeated = ParsePluginOutput("---\nx | param1=a param1=b bash=p");
  ASSERT_EQ(repeated.Items.size(), 1u);
  EXPECT_EQ(repeated.Items[0].Arguments, std::vector<std::string>{"a"});
}

TEST(PluginOutputTest, Base64DecodesTheStandardAlphabetOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Missing padding is accepted, but a single character holds just 6 bits and cannot make a byte.
  // Empty text gives an empty string, which is not the same as nullopt for text that is refused.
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
  // Codes may touch: in ":+1::-1:" the first code uses up its closing colon and the next begins
  // with its own. In "10:30:45" the part ":30:" has the shape of a code but is not in the table,
  // so it stays. Names are matched with their case.
  const Case cases[] = {
      {":zap: fast", "\u26A1 fast"},
      {"a:x:b", "a\u274Cb"},
      {"::", "::"},
      {":+1::-1:", "\U0001F44D\U0001F44E"},
      {"10:30:45", "10:30:45"},
      {":sunny", ":sunny"},
      {":SUNNY:", ":SUNNY:"},
      {":rocket: :hash: :flag-us:", "\U0001F680 #\uFE0F\u20E3 :flag-us:"},
      {":us: :hand_with_index_finger_and_thumb_crossed:", "\U0001F1FA\U0001F1F8 \U0001FAF0"},
      // The ends of the table, and names just beyond them.
      {":zzz:", "\U0001F4A4"},
      {":zzzz: :+0: :zz:", ":zzzz: :+0: :zz:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Emojize(c.text), c.expected) << c.text;
}

// The table is packed while compiling: every entry must come back whole, in order, and be found.
TEST(PluginOutputTest, EmojizeFindsEveryShortcodeOfTheTable) {
  // Without this an empty table would pass, since the loop would check nothing.
  ASSERT_GT(ShortcodeCount(), 1000u);
  for (size_t i = 0; i < ShortcodeCount(); ++i) {
    const Shortcode s = ShortcodeAt(i);
    ASSERT_FALSE(s.Name.empty()) << i;
    ASSERT_FALSE(s.Emoji.empty()) << s.Name;
    // Strictly rising names also rule out duplicates.
    if (i > 0) {
      EXPECT_LT(ShortcodeAt(i - 1).Name, s.Name);
    }
    EXPECT_EQ(Emojize(":" + std::string(s.Name) + ":"), s.Emoji) << s.Name;
  }
}

}  // namespace
}  // namespace tiloma

namespace tiloma {
namespace {

// The first title line's color= is the colour of a bar block: the forms a bar reads and the
// common CSS names, of a "light,dark" pair the first; anything else is no colour.
TEST(PluginOutputTest, TheFirstTitleLinesColourIsKeptInTheFormABarReads) {
  struct Case {
    std::string output;
    std::string color;
  };
  // A short form doubles each digit and keeps its case: #f80 becomes #ff8800. Names are matched in
  // any case and give upper-case digits.
  const Case cases[] = {
      {"CPU | color=#FF8800", "#FF8800"},
      {"CPU | color=#f80", "#ff8800"},
      {"CPU | color=red", "#FF0000"},
      {"CPU | color=Orange,white", "#FFA500"},
      {"CPU | color=#000000,#FFFFFF", "#000000"},
      {"CPU | color=chartreuse", ""},
      {"CPU | color=#12", ""},
      {"CPU", ""},
      {"CPU\nRAM | color=red", ""},  // the second title line's colour is not the block's
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParsePluginOutput(c.output).TitleColor, c.color) << c.output;
}

}  // namespace
}  // namespace tiloma
