#pragma once

namespace tiloma {

struct App;

void ExportSettings(App& app);  // menu command 8
void ImportSettings(App& app);  // menu command 9

}  // namespace tiloma
