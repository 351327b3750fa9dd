#pragma once

#include <string>

namespace tiloma {

class ChildProcess;

// What a script's run left running when its shell ended (a background job, a daemon it
// detached), kept by pidfd so that a later process with the same pid is never taken for it.
// It runs on until that script's next run starts, as a service manager stops what a service
// left before its restart, or until the program quits. Keyed by the script (ScriptLeftoverKey).
// Safe from any thread.

// The key of a script's leftovers: its name and command.
std::string ScriptLeftoverKey(const std::string& name, const std::string& command);

// Records what `shell`'s run left: the members of its group, what left the group and what we
// adopted from it since it started. Call after the shell's exit is recorded and before its
// handle is closed (the zombie keeps the group id ours). Added to what the key holds already.
void KeepRunLeftovers(const std::string& key, ChildProcess& shell);

// Ends what the key's earlier runs left, with whatever they started since: SIGTERM, up to
// kKillGraceMs for them to end, then SIGKILL. Returns at once when nothing was kept.
void EndRunLeftovers(const std::string& key);

// At the quit: ends what every key holds, and every child we adopted from outside our group
// that exec/ did not start (what a run left and nothing recorded).
void EndAllRunLeftovers();

}  // namespace tiloma
