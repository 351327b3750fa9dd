#include "login/autostart_entry.h"

#include "base/utf8_text.h"
#include "platform/platform.h"

namespace tiloma {
std::string AutostartFolder(const UserFolders& folders) {
  return folders.Config + "/autostart";
}

std::string AutostartEntryPath(const UserFolders& folders) {
  return AutostartFolder(folders) + "/" + std::string(kAutostartEntryName);
}

std::optional<std::string> QuoteExecArgument(std::string_view argument) {
  if (!IsValidUtf8(argument) || argument.find('\0') != std::string_view::npos)
    return std::nullopt;
  // Quoting rules of the Exec key: inside double quotes, `"`, "`", "$" and "\" take a
  // backslash; "%" is a field code unless doubled.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The key file's string escapes come on top: a reader undoes them before the quoting.
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> ComposeAutostartEntry(std::string_view executable) {
  auto exec = QuoteExecArgument(executable);
  if (!exec)
    return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tiloma\n"
         "Exec=" +
         *exec +
         "\n"
         "X-GNOME-Autostart-enabled=true\n"
         "NoDisplay=true\n";
}

}  // namespace tiloma
