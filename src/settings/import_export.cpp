#include "settings/import_export.h"

#include "core/app.h"

namespace tiloma {

// Filled in with import and export.
void ExportSettings(App&) {}
void ImportSettings(App&) {}

}  // namespace tiloma
