#pragma once

namespace tiloma {

struct App;

// Brings the app up in its fixed order, up to the first run; the event loop comes next.
void StartUp(App& app);

}  // namespace tiloma
