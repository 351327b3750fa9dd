// libFuzzer target: the preferences parser, the settings read over it, and the round trip
// through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "settings/prefs_document.h"
#include "settings/settings_store.h"

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

bool HasControlMarks(const tiloma::ScriptList& list) {
  for (const tiloma::ScriptEntry& entry : list) {
    if (entry.Prefix.find_first_of("\x02\x03") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // What the writer produces, the reader reads back the same.
  tiloma::PrefsDocument document;
  document.Parse(bytes);
  std::string written = document.Serialise();
  tiloma::PrefsDocument reread;
  reread.Parse(written);
  Require(reread.Serialise() == written);

  // Lookups and writes with texts taken from the input itself.
  std::string_view probe = bytes.substr(0, 16);
  document.SelectGroup(probe);
  (void)document.ReadString(probe, "");
  (void)document.ReadInteger(probe, 0);
  document.WriteString(probe, bytes.substr(size / 2));
  (void)document.Serialise();

  // A settings load, a save of what it gave and a second load agree.
  tiloma::PrefsDocument settings;
  settings.Parse(bytes);
  tiloma::SettingsRecord loaded;
  tiloma::ReadSettingsDocument(loaded, settings);
  tiloma::PrefsDocument saved;
  saved.Parse("");
  tiloma::WriteSettingsDocument(loaded, saved);
  tiloma::PrefsDocument again;
  again.Parse(saved.Serialise());
  tiloma::SettingsRecord reloaded;
  tiloma::ReadSettingsDocument(reloaded, again);
  if (!HasControlMarks(loaded.ScriptList)) {
    Require(reloaded.ScriptList == loaded.ScriptList);
    Require(reloaded.ActiveIndex == loaded.ActiveIndex && reloaded.Paused == loaded.Paused &&
            reloaded.FontSizePt == loaded.FontSizePt &&
            reloaded.ShowToolTips == loaded.ShowToolTips);
  }
  return 0;
}
