#pragma once

#include <cstdint>

#include "base/script_entry.h"
#include "platform/event.h"

namespace tiloma {

struct App;
struct TrayItem;

// A script that is started once and kept running: its `Streaming` setting is on, or it is a
// plugin whose file declares <swiftbar.type>streamable</swiftbar.type>.
bool IsStreamingScript(const ScriptEntry& script);

// StartRun's turn for streams. False when the item's script does not stream (a stream of
// another script it ran is stopped first). True when it does: its stream is kept when it runs
// the same way, else (re)started; while paused or shutting down no stream runs. `script` is the
// item's script now (ItemScript), at `index` of the list.
bool StartStreamRun(App& app, TrayItem& item, const ScriptEntry& script, int64_t index);
// Stops the item's stream and its whole process tree, and its restart.
void StopStream(TrayItem& item);
// A stream that printed nothing within its script's timeout, as --once meets it: shown as a
// timed-out run ("Timed out after Ns") and stopped.
void TimeOutSilentStream(App& app, TrayItem& item);
// Every item's stream, for the quit.
void StopStreams(App& app);
// Pause stops the streams; resume starts them.
void ApplyPauseToStreams(App& app, bool paused);

// A click on the item (a bar's button 1..5, or "Refresh Script Now" as 1): written to the
// running stream's input as a line, or, when the stream has ended, it starts again at once.
// False when the item's script does not stream (the click then means what it always did).
bool ClickStream(App& app, TrayItem& item, int button);

// A tick of one of the item's stream timers; false when the tick is not theirs.
bool StreamTick(App& app, TrayItem& item, const Event& tick);

}  // namespace tiloma
