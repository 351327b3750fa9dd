#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts are UTF-8; lengths and cuts that users see count UTF-16 code units.
namespace tiloma {

// UTF-16 code units of a UTF-8 text (a character above U+FFFF counts two).
size_t Utf16Length(std::string_view utf8);

// The longest prefix of at most `units` UTF-16 code units that ends on a character boundary,
// so a character above U+FFFF is never split.
std::string Utf16Prefix(std::string_view utf8, size_t units);

// Removes U+0020 spaces, and only those, from both ends.
std::string TrimSpaces(std::string_view text);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// ASCII lower-casing; other bytes pass unchanged.
std::string AsciiLower(std::string_view text);

}  // namespace tiloma
