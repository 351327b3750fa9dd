#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts are UTF-8; lengths and cuts that users see count UTF-16 code units. This is the one
// place that decodes, encodes, checks, counts and cuts them.
namespace tiloma {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One step of strict decoding at `at` (< text.size()). A well-formed sequence (shortest form,
// no surrogate, nothing above U+10FFFF) gives its code point and length. An ill-formed one gives
// U+FFFD, Valid false, and the length of its maximal subpart: the bytes that could still have
// begun a well-formed sequence, at least one.
struct Utf8Step {
  char32_t CodePoint = 0;
  size_t Length = 1;
  bool Valid = true;
};
Utf8Step DecodeUtf8At(std::string_view text, size_t at);

// Well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);
// The text with each maximal ill-formed subpart replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);
// Appends the UTF-8 form of `code_point` (no checks).
void AppendUtf8(std::string& out, char32_t code_point);

// UTF-16 code units of a UTF-8 text (a character above U+FFFF counts two).
size_t Utf16Length(std::string_view utf8);

// The longest prefix of at most `units` UTF-16 code units that ends on a character boundary,
// so a character above U+FFFF is never split.
std::string Utf16Prefix(std::string_view utf8, size_t units);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// Removes U+0020 spaces, and only those, from both ends.
std::string TrimSpaces(std::string_view text);

// Removes spaces and tabs from both ends.
std::string_view TrimBlanks(std::string_view text);

// ASCII lower-casing; other bytes pass unchanged.
std::string AsciiLower(std::string_view text);

}  // namespace tiloma
