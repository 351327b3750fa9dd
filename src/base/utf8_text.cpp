/*
 * Decodes, checks, repairs, trims and converts text. Two ways of reading UTF-8 live side by side:
 * DecodeUtf8At is strict and drives IsValidUtf8 and ToValidUtf8, while SequenceLength trusts the
 * lead byte and drives the UTF-16 counting, cutting and conversion. Text of unknown origin has to
 * pass the strict side first, or the lenient functions count and convert broken sequences as if
 * they were characters.
 */
#include "base/utf8_text.h"

namespace tiloma {
namespace {

// Counting and cutting are lenient: the length a lead byte announces, stray bytes as one. The
// texts they see were made valid where they came in.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

}  // namespace

// `at` must be below text.size(), since the lead byte is read unchecked. Length is at least 1 in
// every result, which keeps the callers' loops moving.
Utf8Step DecodeUtf8At(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const size_t left = text.size() - at;
  unsigned char lead = byte(0);
  if (lead < 0x80)
    return {lead, 1, true};
  size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 could only start overlong forms, so they end in the invalid branch with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacementCharacter, 1, false};
  }
  size_t good = 1;
  while (good < length && good < left) {
    unsigned char next = byte(good);
    if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF))
      break;
    // Six bits per byte: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (next & 0x3Fu);
    ++good;
  }
  // Only the bytes that fitted are consumed, so the one that broke the sequence is read again as a
  // lead: E2 82 41 gives one replacement, then "A".
  if (good < length)
    return {kReplacementCharacter, good, false};
  return {code_point, length, true};
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = DecodeUtf8At(text, i);
    if (!step.Valid)
      return false;
    i += step.Length;
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = DecodeUtf8At(text, i);
    if (step.Valid)
      out.append(text.substr(i, step.Length));
    else
      AppendUtf8(out, kReplacementCharacter);
    i += step.Length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = SequenceLength(static_cast<unsigned char>(utf8[i]));
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

std::string Utf16Prefix(std::string_view utf8, size_t units) {
  size_t used = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len = SequenceLength(static_cast<unsigned char>(utf8[i]));
    size_t cost = len == 4 ? 2 : 1;
    // A character that does not fit whole ends the prefix: with 2 units, "a" and a four-byte
    // character give just "a".
    if (used + cost > units)
      break;
    used += cost;
    i += len;
  }
  // A cut-off last sequence announces more bytes than are left, which carries i past the end.
  if (i > utf8.size())
    i = utf8.size();
  return std::string(utf8.substr(0, i));
}

std::string TrimSpaces(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos)
    return {};
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// Returns a view into the caller's bytes, valid only as long as they are; TrimSpaces copies, and
// leaves tabs.
std::string_view TrimBlanks(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    size_t len = SequenceLength(lead);
    // Keeps utf8[i + k] in bounds: the lead of a cut-off sequence becomes a code unit of its own
    // value.
    if (i + len > utf8.size())
      len = 1;
    char32_t cp = lead;
    if (len == 2)
      cp = lead & 0x1F;
    if (len == 3)
      cp = lead & 0x0F;
    if (len == 4)
      cp = lead & 0x07;
    for (size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper and lower ten bits give 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A surrogate without its partner is not joined; AppendUtf8 writes it as three bytes, which
    // IsValidUtf8 rejects.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // A plain range test keeps the locale out and multi-byte sequences whole.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace tiloma
