#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tiloma {

// The run's text as the status item shows it: trimmed, with CSI escape sequences and white-space
// runs cleaned away when `clean_output` is 1, and `empty_text` (or "--") when nothing is left.
// Never empty. Linear in the length of the text.
std::string NormaliseOutput(std::string_view text, int64_t clean_output,
                            std::string_view empty_text);

}  // namespace tiloma
