/*
 * Tests the byte format in which a result travels over the attach link. EncodeAttachedResult
 * writes "result", the body's length and a line feed, then fields that each have a name, a size
 * and their raw bytes. AttachMessageReader collects bytes through Append, and Next hands out one
 * finished message at a time, asks for more or reports malformed input. The tests cover a full
 * round trip, broken input, unknown fields and the size limit.
 */
#include "instance/attach_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace tiloma {
namespace {

using Status = AttachMessageReader::Status;

// Every field set, with bytes a line-based format would trip on: line feeds, NUL, a
// field's own header inside a value, non-ASCII text.
AttachedResult FullResult() {
  AttachedResult result;
  result.Output = "Load: 0.42\nsecond line";
  result.ExitCode = -3;
  result.ErrorFlag = 1;
  result.TimedOut = 1;
  result.DurationMs = 5123;
  result.IsPlugin = true;
  result.Plugin.TitleLines = {"☀ 21°", "", "text 4\nnot a header"};
  // The length 10 is spelled out because the bytes end in two NULs, which a string built from the
  // bare literal would lose.
  result.Plugin.TitleImage = std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  result.Plugin.TitleToolTip = "tip";
  PluginItem item;
  item.Level = 2;
  item.Text = "Open  aligned";
  item.Markup = "<span foreground=\"#ff0000\">Open</span>";
  item.Href = "https://example.org/?a=1&b=2";
  item.Program = "/usr/bin/env";
  item.Arguments = {"a b", "", "item 5\n"};
  item.ShellCommand = true;
  item.Terminal = false;
  item.Refresh = true;
  item.Disabled = true;
  item.Checked = true;
  item.Image = std::string("\0\n\0", 3);
  item.ToolTip = "tooltip";
  PluginItem separator;
  separator.ItemKind = PluginItem::Kind::kSeparator;
  // The separator and the untouched item check that fields left at their defaults come back as
  // defaults and take nothing over from the full item before them.
  result.Plugin.Items = {item, separator, PluginItem{}};
  return result;
}

TEST(AttachMessage, AResultComesBackWholeHoweverItsBytesArrive) {
  const AttachedResult sent = FullResult();
  std::optional<std::string> message = EncodeAttachedResult(sent);
  ASSERT_TRUE(message.has_value());
  const AttachedResult plain{"12", 0, 0, 0, 7, false, {}};
  // Two messages back to back show that the reader stops exactly at the end of the first and keeps
  // the rest for the next call.
  const std::string two = *message + *EncodeAttachedResult(plain);

  struct Case {
    const char* what;
    size_t chunk;  // bytes handed to the reader at a time
  };
  for (const Case& c :
       {Case{"at once", two.size()}, Case{"a byte at a time", 1}, Case{"in chunks of 7", 7}}) {
    SCOPED_TRACE(c.what);
    AttachMessageReader reader;
    std::vector<AttachedResult> got;
    for (size_t at = 0; at < two.size(); at += c.chunk) {
      reader.Append(std::string_view(two).substr(at, c.chunk));
      AttachedResult result;
      Status status;
      // One chunk can complete more than one message: handed over at once, both are ready after a
      // single Append. Next is therefore called until it has none left.
      while ((status = reader.Next(result)) == Status::kMessage)
        got.push_back(result);
      ASSERT_EQ(status, Status::kNeedMore);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], sent);
    EXPECT_EQ(got[1], plain);
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(AttachMessage, WhatIsNoMessageIsRefusedForGood) {
  const std::string valid = *EncodeAttachedResult(AttachedResult{"x", 0, 0, 0, 0, false, {}});
  // Puts a correct outer length around the fields, so that only the field can be at fault. "output
  // 9\nabc" has 12 bytes and becomes "result 12", while the field claims 9 bytes and just 3 are
  // left.
  auto body = [](const std::string& fields) {
    return "result " + std::to_string(fields.size()) + "\n" + fields;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The header without a line feed must be refused as well, not answered with a request for more,
  // or a peer could make the buffer grow without end.
  const Case cases[] = {
      {"another word", "results 3\nabc"},
      {"no length", "result \n"},
      {"a signed length", "result +1\nx"},
      {"a length past the bound", "result " + std::to_string(kMaxAttachMessageBytes + 1) + "\n"},
      {"a header that never ends", "result 1" + std::string(64, '0')},
      {"a field longer than the body", body("output 9\nabc")},
      {"a field without a size", body("output\nabc")},
      {"a number that is no number", body("exit 2\n1x")},
      {"a flag that is neither 0 nor 1", body("plugin 1\n2")},
      {"an item of no known kind", body("item 4\nmenu")},
      {"an item deeper than a menu goes", body("item 4\nlevel 2\n99")},
      {"an item flag that is no flag", body("item 4\nchecked 3\nyes")},
      {"too many items",
       [&] {
         std::string fields;
         // The <= is intended to go one past the limit: the loop writes kMaxPluginItems + 1 items.
         for (size_t i = 0; i <= kMaxPluginItems; ++i)
           fields += "item 4\nitem";
         return body(fields);
       }()},
  };
  for (const Case& c : cases) {
    AttachMessageReader reader;
    reader.Append(c.bytes);
    AttachedResult result;
    EXPECT_EQ(reader.Next(result), Status::kMalformed) << c.what;
    // Whatever follows is not read as a fresh start.
    reader.Append(valid);
    EXPECT_EQ(reader.Next(result), Status::kMalformed) << c.what;
  }
}

TEST(AttachMessage, FieldsOfANewerTrayAreSkipped) {
  // The size lets the reader step over a name it does not know: after "future 3" it skips "abc",
  // and the next header follows directly, with no separator.
  const std::string fields = "future 3\nabcoutput 2\nok";
  AttachMessageReader reader;
  reader.Append("result " + std::to_string(fields.size()) + "\n" + fields);
  AttachedResult result;
  ASSERT_EQ(reader.Next(result), Status::kMessage);
  EXPECT_EQ(result.Output, "ok");
}

TEST(AttachMessage, AResultPastTheBoundIsNotEncoded) {
  AttachedResult big;
  // The output alone fills the whole limit, so the field headers push the message past it; half
  // that size leaves ample room.
  big.Output.assign(kMaxAttachMessageBytes, 'x');
  EXPECT_FALSE(EncodeAttachedResult(big).has_value());
  big.Output.resize(kMaxAttachMessageBytes / 2);
  EXPECT_TRUE(EncodeAttachedResult(big).has_value());
}

}  // namespace
}  // namespace tiloma
