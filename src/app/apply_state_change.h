#pragma once

#include "base/state_change.h"

namespace tiloma {

struct App;

// Carries a change of AppState (made under StateLock by the caller) through everything that
// shows it: a switch, an import, a live reload, the settings window and remote commands all
// end here.
void ApplyStateChange(App& app, const StateChange& change);

}  // namespace tiloma
