/*
 * Turns a script result into one length-prefixed message and back. EncodeAttachedResult collects
 * the fields in a body and then puts a header with the body's length in front. AttachMessageReader
 * gathers bytes in whatever pieces they arrive; Next waits until the header and the length it
 * announces are there, lets ReadFields decode the body, and cuts the message off the buffer. The
 * order of fields carries meaning, since what follows an item tag belongs to that item. Input that
 * breaks the format leaves the reader malformed for good.
 */
#include "instance/attach_message.h"

#include <charconv>
#include <vector>

namespace tiloma {
namespace {

constexpr std::string_view kResultWord = "result ";
// "result " and the digits of kMaxAttachMessageBytes: a longer header is no header.
constexpr size_t kMaxHeaderBytes = 32;
// A field's head is at most this many tag bytes, a space and 20 digits: the 16 + 21 = 37 bytes
// ReadFields allows before the newline.
constexpr size_t kMaxTagBytes = 16;

// One tag a field, in the order they are written; the item fields follow their "item".
namespace tag {
constexpr std::string_view kOutput = "output";
constexpr std::string_view kExitCode = "exit";
constexpr std::string_view kErrorFlag = "error";
constexpr std::string_view kTimedOut = "timedout";
constexpr std::string_view kDurationMs = "ms";
constexpr std::string_view kIsPlugin = "plugin";
constexpr std::string_view kTitleLine = "title";
constexpr std::string_view kTitleImage = "titleimage";
constexpr std::string_view kTitleToolTip = "titletip";
constexpr std::string_view kItem = "item";  // "item" or "separator": a new item
constexpr std::string_view kLevel = "level";
constexpr std::string_view kText = "text";
constexpr std::string_view kMarkup = "markup";
constexpr std::string_view kHref = "href";
constexpr std::string_view kProgram = "program";
constexpr std::string_view kArgument = "arg";
constexpr std::string_view kShellCommand = "shell";
constexpr std::string_view kTerminal = "terminal";
constexpr std::string_view kRefresh = "refresh";
constexpr std::string_view kDisabled = "disabled";
constexpr std::string_view kChecked = "checked";
constexpr std::string_view kImage = "image";
constexpr std::string_view kToolTip = "tooltip";
}  // namespace tag

constexpr std::string_view kKindItem = "item";
constexpr std::string_view kKindSeparator = "separator";

// The size goes ahead of the value, so a value may hold newlines or spaces without escaping: "a",
// a newline and "b" under the tag text become "text 3\n" and those 3 bytes.
void AddField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
}

void AddNumber(std::string& out, std::string_view name, int64_t value) {
  AddField(out, name, std::to_string(value));
}

void AddFlag(std::string& out, std::string_view name, bool value) {
  AddNumber(out, name, value ? 1 : 0);
}

// The whole text must be one decimal number that fits int64_t: "-5" passes, while "5 ", "+5" and
// an overflowing value give none.
std::optional<int64_t> ParseNumber(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

// The length check turns away other spellings of the same numbers, such as "01" or "-0", which
// ParseNumber alone would take.
std::optional<bool> ParseFlag(std::string_view text) {
  std::optional<int64_t> value = ParseNumber(text);
  if (!value || (*value != 0 && *value != 1) || text.size() != 1)
    return std::nullopt;
  return *value == 1;
}

// Digits only, so not even "-0" gets through. Twenty digits may still overflow int64_t;
// ParseNumber then fails and the size is refused.
std::optional<size_t> ParseSize(std::string_view text, size_t bound) {
  if (text.empty() || text.size() > 20)
    return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  auto value = ParseNumber(text);
  if (!value || *value < 0 || static_cast<size_t>(*value) > bound)
    return std::nullopt;
  return static_cast<size_t>(*value);
}

// Sets the field on `item`; false when its value is not one the field takes.
bool ReadItemField(PluginItem& item, std::string_view name, std::string_view value) {
  // Leaves the field as it was when the value is no flag, and passes the failure on to ReadFields,
  // which gives up the whole message.
  auto flag = [&](bool& field) {
    auto parsed = ParseFlag(value);
    if (parsed)
      field = *parsed;
    return parsed.has_value();
  };
  if (name == tag::kLevel) {
    auto level = ParseNumber(value);
    // The range is checked on the 64-bit number, before the cast to int could cut a huge value
    // down to one that looks valid.
    if (!level || *level < 0 || *level >= kMaxPluginLevels)
      return false;
    item.Level = static_cast<int>(*level);
  } else if (name == tag::kText) {
    item.Text = value;
  } else if (name == tag::kMarkup) {
    item.Markup = value;
  } else if (name == tag::kHref) {
    item.Href = value;
  } else if (name == tag::kProgram) {
    item.Program = value;
  } else if (name == tag::kArgument) {
    // Arguments repeat the tag, one field each, so their order in the message is their order in
    // the item. The other text fields are overwritten when a tag comes twice.
    item.Arguments.emplace_back(value);
  } else if (name == tag::kShellCommand) {
    return flag(item.ShellCommand);
  } else if (name == tag::kTerminal) {
    return flag(item.Terminal);
  } else if (name == tag::kRefresh) {
    return flag(item.Refresh);
  } else if (name == tag::kDisabled) {
    return flag(item.Disabled);
  } else if (name == tag::kChecked) {
    return flag(item.Checked);
  } else if (name == tag::kImage) {
    item.Image = value;
  } else if (name == tag::kToolTip) {
    item.ToolTip = value;
  }
  return true;  // a tag this build does not know
}

// Reads the fields of one message's body; none when they do not make a result.
std::optional<AttachedResult> ReadFields(std::string_view body) {
  // Starts from the defaults, so a field the message leaves out keeps them, and an empty body
  // decodes to a default result.
  AttachedResult result;
  PluginMenu& plugin = result.Plugin;
  bool in_item = false;
  while (!body.empty()) {
    size_t newline = body.find('\n');
    if (newline == std::string_view::npos || newline > kMaxTagBytes + 21)
      return std::nullopt;
    std::string_view head = body.substr(0, newline);
    size_t space = head.find(' ');
    if (space == std::string_view::npos || space == 0 || space > kMaxTagBytes)
      return std::nullopt;
    std::string_view name = head.substr(0, space);
    // The bound is what is left after the newline, so neither the substr nor the remove_prefix
    // below can run past the body. With "text 3\n" and 3 more bytes, newline is 6 and the bound is
    // 10 - 6 - 1 = 3.
    auto size = ParseSize(head.substr(space + 1), body.size() - newline - 1);
    if (!size)
      return std::nullopt;
    std::string_view value = body.substr(newline + 1, *size);
    body.remove_prefix(newline + 1 + *size);

    if (name == tag::kItem) {
      // Counted before the item is added, so a message cannot make the list grow past the limit.
      if (plugin.Items.size() >= kMaxPluginItems)
        return std::nullopt;
      PluginItem item;
      if (value == kKindSeparator)
        item.ItemKind = PluginItem::Kind::kSeparator;
      else if (value != kKindItem)
        return std::nullopt;
      plugin.Items.push_back(std::move(item));
      in_item = true;
      continue;
    }
    // From the first item on, fields go to the newest item. A result tag such as title arriving
    // this late is skipped like an unknown one.
    if (in_item) {
      if (!ReadItemField(plugin.Items.back(), name, value))
        return std::nullopt;
      continue;
    }
    std::optional<int64_t> number;
    if (name == tag::kOutput) {
      result.Output = value;
    } else if (name == tag::kExitCode || name == tag::kErrorFlag || name == tag::kTimedOut ||
               name == tag::kDurationMs) {
      number = ParseNumber(value);
      if (!number)
        return std::nullopt;
      // Picks which of the four numbers to set by binding a reference to it; the tag was already
      // matched above, so the last branch can only be the duration.
      int64_t& field = name == tag::kExitCode    ? result.ExitCode
                       : name == tag::kErrorFlag ? result.ErrorFlag
                       : name == tag::kTimedOut  ? result.TimedOut
                                                 : result.DurationMs;
      field = *number;
    } else if (name == tag::kIsPlugin) {
      auto flag = ParseFlag(value);
      if (!flag)
        return std::nullopt;
      result.IsPlugin = *flag;
    } else if (name == tag::kTitleLine) {
      if (plugin.TitleLines.size() >= kMaxPluginTitleLines)
        return std::nullopt;
      plugin.TitleLines.emplace_back(value);
    } else if (name == tag::kTitleImage) {
      plugin.TitleImage = value;
    } else if (name == tag::kTitleToolTip) {
      plugin.TitleToolTip = value;
    }
  }
  return result;
}

}  // namespace

std::optional<std::string> EncodeAttachedResult(const AttachedResult& result) {
  std::string body;
  AddField(body, tag::kOutput, result.Output);
  AddNumber(body, tag::kExitCode, result.ExitCode);
  AddNumber(body, tag::kErrorFlag, result.ErrorFlag);
  AddNumber(body, tag::kTimedOut, result.TimedOut);
  AddNumber(body, tag::kDurationMs, result.DurationMs);
  AddFlag(body, tag::kIsPlugin, result.IsPlugin);
  const PluginMenu& plugin = result.Plugin;
  for (const std::string& line : plugin.TitleLines)
    AddField(body, tag::kTitleLine, line);
  if (!plugin.TitleImage.empty())
    AddField(body, tag::kTitleImage, plugin.TitleImage);
  if (!plugin.TitleToolTip.empty())
    AddField(body, tag::kTitleToolTip, plugin.TitleToolTip);
  // Item fields last: each belongs to the "item" before it.
  for (const PluginItem& item : plugin.Items) {
    // Stops a long list early instead of building all of it; the check after the loop covers the
    // last item and a menu without items.
    if (body.size() > kMaxAttachMessageBytes)
      return std::nullopt;
    const bool separator = item.ItemKind == PluginItem::Kind::kSeparator;
    // Has to come before the item's other fields, because the reader creates the item when it
    // meets this tag.
    AddField(body, tag::kItem, separator ? kKindSeparator : kKindItem);
    AddNumber(body, tag::kLevel, item.Level);
    AddField(body, tag::kText, item.Text);
    AddField(body, tag::kMarkup, item.Markup);
    AddField(body, tag::kHref, item.Href);
    AddField(body, tag::kProgram, item.Program);
    for (const std::string& argument : item.Arguments)
      AddField(body, tag::kArgument, argument);
    AddFlag(body, tag::kShellCommand, item.ShellCommand);
    AddFlag(body, tag::kTerminal, item.Terminal);
    AddFlag(body, tag::kRefresh, item.Refresh);
    AddFlag(body, tag::kDisabled, item.Disabled);
    AddFlag(body, tag::kChecked, item.Checked);
    AddField(body, tag::kImage, item.Image);
    AddField(body, tag::kToolTip, item.ToolTip);
  }
  // The limit is on the body without its header, the same number the reader holds the announced
  // length against.
  if (body.size() > kMaxAttachMessageBytes)
    return std::nullopt;
  std::string message(kResultWord);
  message += std::to_string(body.size());
  message += '\n';
  message += body;
  return message;
}

// Gives at most one message a call. One Append may bring several, so a caller repeats it until the
// status is something other than kMessage. `result` is written only when a message was decoded.
AttachMessageReader::Status AttachMessageReader::Next(AttachedResult& result) {
  // Once the stream is broken there is no telling where the next message starts, so later bytes
  // are not looked at.
  if (malformed_)
    return Status::kMalformed;
  size_t newline = buffer_.find('\n');
  if (newline == std::string::npos) {
    // Without this a peer that sends no newline would make the buffer grow without end.
    if (buffer_.size() > kMaxHeaderBytes)
      malformed_ = true;
    return malformed_ ? Status::kMalformed : Status::kNeedMore;
  }
  std::string_view header = std::string_view(buffer_).substr(0, newline);
  std::optional<size_t> size;
  if (newline <= kMaxHeaderBytes && header.starts_with(kResultWord))
    size = ParseSize(header.substr(kResultWord.size()), kMaxAttachMessageBytes);
  if (!size) {
    malformed_ = true;
    return Status::kMalformed;
  }
  // Nothing is consumed yet, so the header is parsed again on the next call. "result 120\n" takes
  // 11 bytes, so the message is whole once 131 are buffered.
  if (buffer_.size() - newline - 1 < *size)
    return Status::kNeedMore;
  std::optional<AttachedResult> decoded =
      ReadFields(std::string_view(buffer_).substr(newline + 1, *size));
  if (!decoded) {
    malformed_ = true;
    return Status::kMalformed;
  }
  // Comes after decoding because the header and body are views into this buffer. What remains is
  // the start of the next message.
  buffer_.erase(0, newline + 1 + *size);
  result = std::move(*decoded);
  return Status::kMessage;
}

}  // namespace tiloma
