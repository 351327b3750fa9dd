#pragma once

#include <cstdint>
#include <string>

#include "exec/run_records.h"

namespace tiloma {

struct App;

// Keeps an accepted result's plugin menu and title lines (or drops the last ones for a
// result without), rebuilds the status menu when its items changed, and starts or stops the
// cycling of the title lines. While they cycle, the line whose turn it is (the cycle goes on
// across results of the same script); otherwise null: the result's output is the title.
const std::string* PresentPluginResult(App& app, const RunResult& result);
// A tick of kTitleCycleTimer: the next title line goes to the status item.
void ShowNextTitleLine(App& app);
// Ends the cycling until the next result (another script became active, say).
void StopTitleCycle(App& app);

bool IsPluginItemId(int64_t id);
// A click on plugin item `id`: opens its href, starts its program, refreshes the script.
void ClickPluginItem(App& app, int64_t id);

}  // namespace tiloma
