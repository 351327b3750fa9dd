#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/unique_fd.h"
#include "core/wake_pipe.h"
#include "integration/coalesced_post.h"
#include "integration/remote_request.h"

namespace tiloma {

struct App;

// Serves the instance socket: each request from a process of the same user becomes the menu
// command it names, handed to the event loop in its turn. Requests of one kind that arrive
// while one of that kind still waits merge into it (a switch or pause keeps the latest wish).
class RemoteControl {
 public:
  // A request must arrive whole within this time and size, or it is dropped unanswered.
  static constexpr int kRequestTimeoutMs = 1000;

  // `listener` is the bound, listening socket from ClaimInstance.
  RemoteControl(App& app, UniqueFd listener);
  ~RemoteControl();
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

 private:
  // Queues the request as the matching menu command; the answer line for the sender, without
  // its line feed.
  std::string Accept(const RemoteRequest& request);
  void Serve();
  void HandleConnection(UniqueFd connection);

  App& app_;
  UniqueFd listener_;
  WakePipe stop_;

  // Shared with queued tasks, which may run after this object is gone.
  struct Wishes {
    std::mutex Lock;
    int64_t Script = 0;  // 1-based
    bool Paused = false;
  };
  std::shared_ptr<Wishes> wishes_ = std::make_shared<Wishes>();

  CoalescedPost refresh_;
  CoalescedPost next_;
  CoalescedPost pause_state_;
  CoalescedPost switch_;
  CoalescedPost settings_;
  CoalescedPost quit_;
  std::thread server_;
};

}  // namespace tiloma
