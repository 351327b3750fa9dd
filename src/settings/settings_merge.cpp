/*
 * Merges three versions of the settings without touching files or shared state. Plain fields are
 * settled one by one against the base; the script list is combined as a whole. The active index
 * comes last, because it is a position in the finished list.
 */
#include "settings/settings_merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tiloma {
namespace {

// With base 13, ours 13 and theirs 15 the result is 15; with ours 14 it is 14. Returns a reference
// to an argument, so the caller must copy it while that lives.
template <class T>
const T& Changed(const T& base, const T& ours, const T& theirs) {
  return ours != base ? ours : theirs;
}

// Equality alone identifies a script, so one that theirs edited counts as a new script.
size_t CountOf(const ScriptList& list, const ScriptEntry& script) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), script));
}

// The copies of scripts that theirs added and ours did not, in theirs' order: of a script
// theirs holds n times, the last (n - base - what ours added) copies.
ScriptList AddedByTheirs(const ScriptList& base, const ScriptList& ours, const ScriptList& theirs) {
  ScriptList added;
  for (size_t i = 0; i < theirs.size(); ++i) {
    const ScriptEntry& script = theirs[i];
    const size_t in_theirs = CountOf(theirs, script);
    const size_t in_base = CountOf(base, script);
    if (in_theirs <= in_base)
      continue;
    const size_t in_ours = CountOf(ours, script);
    // Ours may hold fewer copies than base after a removal; the test keeps the unsigned difference
    // from wrapping.
    const size_t ours_added = in_ours > in_base ? in_ours - in_base : 0;
    const size_t extra = in_theirs - in_base;
    if (extra <= ours_added)
      continue;
    // This copy's place among theirs' copies: only the last ones count as added.
    const size_t before = static_cast<size_t>(
        std::count(theirs.begin(), theirs.begin() + static_cast<std::ptrdiff_t>(i), script));
    // With one copy in base, two in ours and four in theirs, extra is 3 and ours_added 1, so two
    // are due: those with at least two copies before them.
    if (before >= in_theirs - (extra - ours_added))
      added.push_back(script);
  }
  return added;
}

bool BeginsWith(const ScriptList& list, const ScriptList& prefix) {
  return list.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

// Where the script `side` had active stands in the merged list.
int64_t ActiveIn(const ScriptList& merged, const SettingsRecord& side) {
  if (merged.empty())
    return 0;
  const int64_t last = static_cast<int64_t>(merged.size()) - 1;
  // The place is tried before the content, since a search would find the first of several equal
  // scripts. The range test also guards the element access below.
  if (BeginsWith(merged, side.ScriptList) || side.ActiveIndex < 0 ||
      side.ActiveIndex >= static_cast<int64_t>(side.ScriptList.size())) {
    return std::clamp<int64_t>(side.ActiveIndex, 0, last);
  }
  const ScriptEntry& active = side.ScriptList[static_cast<size_t>(side.ActiveIndex)];
  auto found = std::find(merged.begin(), merged.end(), active);
  if (found != merged.end())
    return found - merged.begin();
  return std::clamp<int64_t>(side.ActiveIndex, 0, last);
}

}  // namespace

SettingsRecord MergeSettings(const SettingsRecord& base, const SettingsRecord& ours,
                             const SettingsRecord& theirs) {
  SettingsRecord merged;
  merged.Paused = Changed(base.Paused, ours.Paused, theirs.Paused);
  merged.FontSizePt = Changed(base.FontSizePt, ours.FontSizePt, theirs.FontSizePt);
  merged.ShowToolTips = Changed(base.ShowToolTips, ours.ShowToolTips, theirs.ShowToolTips);
  merged.PluginFolder = Changed(base.PluginFolder, ours.PluginFolder, theirs.PluginFolder);
  merged.DisabledPlugins =
      Changed(base.DisabledPlugins, ours.DisabledPlugins, theirs.DisabledPlugins);
  merged.ScriptsBeyondCap =
      Changed(base.ScriptsBeyondCap, ours.ScriptsBeyondCap, theirs.ScriptsBeyondCap);
  // Theirs is taken whole here, with its removals and its order.
  if (ours.ScriptList == base.ScriptList) {
    merged.ScriptList = theirs.ScriptList;
  } else {
    merged.ScriptList = ours.ScriptList;
    if (theirs.ScriptList != base.ScriptList) {
      ScriptList added = AddedByTheirs(base.ScriptList, ours.ScriptList, theirs.ScriptList);
      merged.ScriptList.insert(merged.ScriptList.end(), added.begin(), added.end());
    }
  }
  merged.ActiveIndex =
      ActiveIn(merged.ScriptList, ours.ActiveIndex != base.ActiveIndex ? ours : theirs);
  return merged;
}

}  // namespace tiloma
