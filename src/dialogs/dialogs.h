#pragma once

#include <string_view>

namespace tiloma {

struct AppContext;

// Brings the program to the front and sounds the system beep.
void ActivateAndBeep(AppContext& app);

// A two-button alert: reads button 1 then button 2 from left to right (button 2 may be empty,
// leaving one button). Returns the number (1 or 2) of the button clicked.
int ShowAlert(AppContext& app, std::string_view message, std::string_view informative,
              int default_button, std::string_view button1, std::string_view button2);
// As ShowAlert, where closing the alert (Escape, the window's close button) answers as button
// `closing_button` would; ShowAlert closes as the button that is not the default.
int ShowAlertClosingAs(AppContext& app, std::string_view message, std::string_view informative,
                       int default_button, int closing_button, std::string_view button1,
                       std::string_view button2);

enum class MessageBoxKind { kInformation, kError, kYesNo };

// For kYesNo: true when Yes was clicked. Otherwise always false.
bool ShowMessageBox(AppContext& app, std::string_view title, std::string_view text,
                    MessageBoxKind kind);

// Opens an address in the default browser; silently does nothing when it is no URL.
void OpenUrl(AppContext& app, std::string_view address);

}  // namespace tiloma
