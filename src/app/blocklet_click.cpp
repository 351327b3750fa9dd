/*
 * Turns a click on a blocklet into an immediate run, handing the button over through the item.
 */
#include "app/blocklet_click.h"

#include "app/app.h"
#include "app/refresh_cycle.h"
#include "app/stream_cycle.h"
#include "exec/blocklet_output.h"

namespace tiloma {

bool ClickBlocklet(App& app, TrayItem& item, int button) {
  const ScriptEntry script = ItemScript(app, item);
  if (!IsBlockletScript(script) || IsStreamingScript(script))
    return false;
  // Set before StartRun, so the run can see it.
  item.PendingButton = button;
  StartRun(app, item);
  return true;
}

}  // namespace tiloma
