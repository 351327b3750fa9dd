#include "exec/utf8_line_decoder.h"

#include <cstring>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

// Where a full line's skipping stops: the first line feed at or after `from`, or an earlier
// byte that is not ASCII (it may start a sequence that swallows that line feed).
size_t NextLineFeedOrHighByte(std::string_view bytes, size_t from) {
  const char* data = bytes.data();
  const void* feed = std::memchr(data + from, '\n', bytes.size() - from);
  const size_t end =
      feed ? static_cast<size_t>(static_cast<const char*>(feed) - data) : bytes.size();
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = from;
  for (; i + sizeof(uint64_t) <= end; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if ((word & kHighBits) != 0)
      break;
  }
  for (; i < end; ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80)
      return i;
  }
  return end;
}

size_t Utf8Size(uint32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

}  // namespace

void Utf8LineDecoder::EndLine(const LineSink& sink) {
  if (!declined_ && !sink(line_))
    declined_ = true;
  line_.clear();
  line_full_ = false;
}

void Utf8LineDecoder::Put(uint32_t cp, const LineSink& sink) {
  if (cp == '\n') {
    EndLine(sink);
    return;
  }
  if (declined_ || line_full_)
    return;
  if (cp == 0)
    cp = ' ';
  else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    cp = kReplacementCharacter;
  if (line_.size() + Utf8Size(cp) > max_line_bytes_) {
    line_full_ = true;
    return;
  }
  AppendUtf8(line_, cp);
}

void Utf8LineDecoder::Feed(std::string_view bytes, const LineSink& sink) {
  if (declined_)
    return;  // nothing of the stream matters any more: it is only drained
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n && !declined_) {
    if (continuation_left_ == 0 && line_full_) {
      // Nothing more of this line is kept: only its line feed matters, found at memchr's pace
      // instead of a call per byte (a flood without line feeds is all skipping).
      i = NextLineFeedOrHighByte(bytes, i);
      if (i == n)
        break;
    } else if (continuation_left_ == 0) {
      // Fast path: a run of plain ASCII goes into the line at once.
      size_t end = i;
      const size_t room = max_line_bytes_ - line_.size();
      while (end < n && end - i < room) {
        const auto b = static_cast<unsigned char>(bytes[end]);
        if (b == 0 || b == '\n' || b >= 0x80)
          break;
        ++end;
      }
      if (end > i) {
        line_.append(bytes.data() + i, end - i);
        i = end;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(bytes[i++]);
    if (continuation_left_ > 0) {
      code_point_ = (code_point_ << 6) | (b & 0x3Fu);
      if (--continuation_left_ == 0)
        Put(code_point_, sink);
    } else if (b < 0x80) {
      Put(b, sink);
    } else if ((b & 0xE0) == 0xC0) {
      code_point_ = b & 0x1Fu;
      continuation_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      code_point_ = b & 0x0Fu;
      continuation_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      code_point_ = b & 0x07u;
      continuation_left_ = 3;
    } else {
      Put(' ', sink);
    }
  }
}

void Utf8LineDecoder::Finish(const LineSink& sink) {
  continuation_left_ = 0;
  if (!line_.empty())
    EndLine(sink);
}

}  // namespace tiloma
