#pragma once

#include "base/settings_record.h"

namespace tiloma {

// Brings another writer's changes into the settings a process is about to write, so that
// neither loses the other's edit. `base` is what the file held when the process last read or
// wrote it, `ours` what it means to write now, `theirs` what the file holds now.
//
// Each of the four settings and the kept groups: ours when we changed it, else theirs. The
// script list: whichever side alone changed it; when both did, ours, followed by the scripts
// theirs added (copies of a script that theirs holds more often than base, beyond those ours
// added too). Theirs' removals and edits then give way to ours: a script is never lost, and of
// two edits of one script the later save wins. The active script follows whoever changed it,
// by its place when the merged list begins with that side's list, else by its content.
SettingsRecord MergeSettings(const SettingsRecord& base, const SettingsRecord& ours,
                             const SettingsRecord& theirs);

}  // namespace tiloma
