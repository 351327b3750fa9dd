#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// `text` as one word for /bin/sh, in single quotes ('\'' for a quote inside). A NUL is left
// out: it would end the command line the shell is given.
std::string ShellSingleQuoted(std::string_view text);

}  // namespace tiloma
