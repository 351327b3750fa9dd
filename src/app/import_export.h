#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/state_change.h"

namespace tiloma {

struct App;

void ExportSettings(App& app);  // menu command 8
void ImportSettings(App& app);  // menu command 9

// How a state replaced as a whole is put into effect: font, the save to SettingsPath when asked,
// menu, settings window, image, pause text, timer and a run.
StateChange LoadedSettingsChange(bool save_to_settings_path);

// The Documents folder with a trailing "/", or empty when there is none.
std::string DocumentsFolderOf(App& app);
// "Tiloma_" + day, month, year, "_", minutes, seconds + "_backup.scrp": no hour, on purpose.
std::string SuggestedExportName(const std::tm& time);
// True when the text after the last "." of the path is its extension: no space or "/" comes
// after that ".", and it does not directly follow "/" or a backslash.
bool PathHasExtension(std::string_view path);
// The path with ".scrp" appended when it has no extension.
std::string WithSettingsExtension(std::string path);

}  // namespace tiloma
