#pragma once

#include <cstdint>

namespace tiloma {

// A change of the settings in memory, as the one apply sequence carries it out: the save, the
// status menu, the settings window, the status item (its font among the rest), the refresh
// timer and a run.
// Every step runs unless the caller clears it.
struct StateChange {
  bool ApplyFont = false;  // gives the status item the stored font size
  bool Save = true;        // writes the settings file (a live reload leaves the file alone)
  // The settings window's row afterwards, when the window exists; -1: the active script.
  int64_t WindowRow = -1;
  bool RefreshToolTip = true;  // the name of the active script; the next result adds the rest
  bool Restart = true;         // re-arms the refresh timer and starts a run
};

}  // namespace tiloma
