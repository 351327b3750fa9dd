#pragma once

namespace tiloma {

struct App;
struct TrayItem;

void RunNextScript(App& app);                   // menu command 3
void RunPreviousScript(App& app);               // menu command 17, the wheel up
void CopyLastOutput(App& app, TrayItem& item);  // menu command 4: the item's own output
void TogglePause(App& app);                     // menu command 5: every item's refreshes

}  // namespace tiloma
