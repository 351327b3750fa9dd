#pragma once

#include <string>

namespace tiloma {

struct App;

// Brings the app up in its fixed order, up to the first run; the event loop comes next.
// False, with the reason in `error`, when the app cannot start: a pin that names no script.
bool StartUp(App& app, std::string* error = nullptr);

}  // namespace tiloma
