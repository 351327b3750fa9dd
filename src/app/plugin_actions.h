#pragma once

#include <cstdint>
#include <string>

#include "exec/run_records.h"

namespace tiloma {

struct App;
struct TrayItem;

// Keeps an accepted result's plugin menu and title lines (or drops the last ones for a
// result without), rebuilds the status menu when its items changed, and starts or stops the
// cycling of the title lines. While they cycle, the line whose turn it is (the cycle goes on
// across results of the same script); otherwise null: the result's output is the title.
const std::string* PresentPluginResult(App& app, TrayItem& item, const RunResult& result);
// A tick of the item's title cycle timer: the next title line goes to its status item.
void ShowNextTitleLine(App& app, TrayItem& item);
// Ends the cycling until the next result (another script became active, say).
void StopTitleCycle(TrayItem& item);

bool IsPluginItemId(int64_t id);
// A click on plugin item `id` of the item's menu: opens its href, starts its program,
// refreshes the item.
void ClickPluginItem(App& app, TrayItem& item, int64_t id);

}  // namespace tiloma
