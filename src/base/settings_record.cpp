/*
 * Normalises a whole settings record in place, script by script and then the application settings.
 */
#include "base/settings_record.h"

#include <algorithm>

#include "base/ids.h"
#include "base/script_fields.h"

namespace tiloma {

void ClampSettings(SettingsRecord& settings) {
  for (ScriptEntry& entry : settings.ScriptList)
    ClampScriptFields(entry);
  auto count = static_cast<int64_t>(settings.ScriptList.size());
  // An empty list gives 0 too, an index that names no script.
  if (settings.ActiveIndex < 0 || settings.ActiveIndex >= count)
    settings.ActiveIndex = 0;
  settings.FontSizePt = std::clamp(settings.FontSizePt, kMinFontSizePt, kMaxFontSizePt);
}

}  // namespace tiloma
