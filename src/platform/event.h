#pragma once

#include <cstdint>
#include <memory>

namespace tiloma {

// Event kinds, with the values the event loop dispatches on.
enum class EventKind : int64_t {
  kNone = 0,
  kMenuCommand = 1,
  kCloseRequest = 2,
  kControlEvent = 3,
  kTimerTick = 15,
  kRunResult = 65536,
  kUpdateAvailable = 67716,
  kUpToDate = 67717,
  kRemotePause = 67801,         // Id: 1 to pause, 0 to resume
  kRemoteSwitch = 67802,        // Id: the script's position, from 1
  kSettingsFileStable = 67803,  // payload: the FileIdentity the watch found stable
  kWokeFromSleep = 67804,       // every item refreshes as its timer would
  kStatusItemScroll = 67805,    // Id: -1 the wheel turned up (or left), 1 down (or right)
  kRemoteRefresh = 67806,       // Id: 0 every item, else the items of script Id (from 1)
  kBlockLineDue = 67807,        // a platform's own: its status line changed (never dispatched)
};

struct Event {
  EventKind Kind = EventKind::kNone;
  // Menu command id, or control id for a control event.
  int64_t Id = 0;
  // Window number for close requests, timer number for ticks.
  int Window = 0;
  int Timer = 0;
  // Record carried by a custom event (a RunResult for kRunResult); owned by the receiver.
  std::shared_ptr<void> Payload;
  // A request that may merge: while a coalescing event of the same kind waits (for menu
  // commands and ticks: the same command or timer), a new one updates it instead of queuing.
  bool Coalesce = false;
  // The status item a menu command or the wheel came from (StatusItemSpec::Item); 0 for the
  // first item and for commands of no item (signals, the session's end, a bar's input).
  int64_t Item = 0;
  // A menu command a bar's click made: its mouse button (1..5), else 0.
  int Button = 0;

  static Event MenuCommand(int64_t id, int64_t item = 0) {
    return Event{EventKind::kMenuCommand, id, 0, 0, {}, false, item};
  }
  static Event Control(int64_t id) { return Event{EventKind::kControlEvent, id, 0, 0, {}, false}; }
  static Event Close(int window) {
    return Event{EventKind::kCloseRequest, 0, window, 0, {}, false};
  }
  static Event Tick(int timer) { return Event{EventKind::kTimerTick, 0, 0, timer, {}, false}; }
  static Event Custom(EventKind kind, std::shared_ptr<void> payload = {}) {
    return Event{kind, 0, 0, 0, std::move(payload), false};
  }
  Event Coalescing() && {
    Coalesce = true;
    return std::move(*this);
  }
};

// Menu command the platform queues instead of quitting by itself (signals, session end).
inline constexpr int64_t kPlatformQuitCommand = -4;

}  // namespace tiloma
