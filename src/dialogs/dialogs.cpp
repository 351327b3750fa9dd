#include "dialogs/dialogs.h"

#include <optional>
#include <string>

#include "base/utf8_text.h"
#include "context/app_context.h"

namespace tiloma {
namespace {

constexpr const char* kConfirmButton = "OK";

struct YesNoTitles {
  const char* yes;
  const char* no;
};

// Follows the system's preferred language, not the program's own language.
YesNoTitles YesNoTitlesFor(const std::vector<std::string>& languages) {
  struct Entry {
    std::string_view prefix;
    YesNoTitles titles;
  };
  static constexpr Entry kTable[] = {
      {"fr", {"Oui", "Non"}},
      {"de", {"Ja", "Nein"}},
      {"it", {"SÌ", "NO"}},
      {"es", {"Sí", "No"}},
  };
  const std::string first = languages.empty() ? std::string() : AsciiLower(languages.front());
  for (const Entry& entry : kTable) {
    if (first.starts_with(entry.prefix))
      return entry.titles;
  }
  return {"Yes", "No"};
}

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// scheme ":" followed only by characters a URI may hold; brackets only around the host,
// one "#" at most.
bool IsAbsoluteUri(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0]))
    return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  std::string_view rest = text.substr(colon + 1);
  size_t authority_end = 0;
  if (rest.starts_with("//"))
    authority_end = std::min(rest.find_first_of("/?#", 2), rest.size());
  bool fragment = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      if (i + 2 >= rest.size() || !IsHex(rest[i + 1]) || !IsHex(rest[i + 2]))
        return false;
      i += 2;
    } else if (c == '#') {
      if (fragment)
        return false;
      fragment = true;
    } else if (c == '[' || c == ']') {
      if (i >= authority_end)
        return false;
    } else if (!IsUnreserved(c) && !IsSubDelim(c) &&
               std::string_view(":/?@").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The characters a URL query may hold unescaped; everything else becomes %XX.
std::string PercentEncodeForQuery(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '/' || c == '?' || c == '@') {
      out += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

void ActivateAndBeep(AppContext& app) {
  app.platform.Activate();
  app.platform.Beep();
}

int ShowAlert(AppContext& app, std::string_view message, std::string_view informative,
              int default_button, std::string_view button1, std::string_view button2) {
  return ShowAlertClosingAs(app, message, informative, default_button, default_button == 2 ? 1 : 2,
                            button1, button2);
}

int ShowAlertClosingAs(AppContext& app, std::string_view message, std::string_view informative,
                       int default_button, int closing_button, std::string_view button1,
                       std::string_view button2) {
  AlertRequest request;
  request.Message = std::string(message);
  request.Informative = std::string(informative);
  request.Icon = AlertIcon::kApplication;
  if (button2.empty()) {
    request.Buttons = {std::string(button1)};
    request.DefaultButton = request.CancelButton = 0;
    app.platform.RunAlert(request);
    return 1;
  }
  // Added first is placed rightmost: button 1 reads left of button 2. A number that names no
  // button means button 1, which always exists.
  request.Buttons = {std::string(button2), std::string(button1)};
  request.DefaultButton = default_button == 2 ? 0 : 1;
  request.CancelButton = closing_button == 2 ? 0 : 1;
  return app.platform.RunAlert(request) == 0 ? 2 : 1;
}

bool ShowMessageBox(AppContext& app, std::string_view title, std::string_view text,
                    MessageBoxKind kind) {
  AlertRequest request;
  request.Message = std::string(title);
  request.Informative = std::string(text);
  switch (kind) {
    case MessageBoxKind::kInformation:
    case MessageBoxKind::kError:
      request.Icon = kind == MessageBoxKind::kError ? AlertIcon::kStop : AlertIcon::kInformation;
      request.Buttons = {kConfirmButton};
      app.platform.RunAlert(request);
      return false;
    case MessageBoxKind::kYesNo: {
      YesNoTitles titles = YesNoTitlesFor(app.platform.PreferredLanguages());
      request.Icon = AlertIcon::kInformation;
      request.Buttons = {titles.yes, titles.no};
      request.DefaultButton = 0;
      request.CancelButton = 1;
      return app.platform.RunAlert(request) == 0;
    }
  }
  return false;
}

void OpenUrl(AppContext& app, std::string_view address) {
  std::optional<std::string> uri;
  if (IsAbsoluteUri(address)) {
    uri = std::string(address);
  } else if (std::string encoded = PercentEncodeForQuery(address); IsAbsoluteUri(encoded)) {
    uri = std::move(encoded);
  }
  if (uri)
    app.platform.OpenUri(*uri);
}

}  // namespace tiloma
