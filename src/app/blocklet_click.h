#pragma once

namespace tiloma {

struct App;
struct TrayItem;

// A bar's click on the block of an interval blocklet (not streaming, not a plugin): the script
// runs at once with BLOCK_BUTTON set to `button`. False for any other script, whose click is a
// menu command.
bool ClickBlocklet(App& app, TrayItem& item, int button);

}  // namespace tiloma
