#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/platform.h"

namespace tiloma {

// Owns one watch of the main loop; the watch ends with it.
class FdWatch {
 public:
  FdWatch() = default;
  FdWatch(Platform& platform, int fd, std::function<void()> on_ready)
      : platform_(&platform), id_(platform.WatchReadable(fd, std::move(on_ready))) {}
  // A watch for room to write instead of for something to read.
  static FdWatch Writable(Platform& platform, int fd, std::function<void()> on_ready) {
    FdWatch watch;
    watch.platform_ = &platform;
    watch.id_ = platform.WatchWritable(fd, std::move(on_ready));
    return watch;
  }
  ~FdWatch() { Reset(); }
  FdWatch(FdWatch&& other) noexcept
      : platform_(std::exchange(other.platform_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  FdWatch& operator=(FdWatch&& other) noexcept {
    if (this != &other) {
      Reset();
      platform_ = std::exchange(other.platform_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

  bool Active() const { return id_ != 0; }
  void Reset() {
    if (platform_ && id_ != 0)
      platform_->Unwatch(id_);
    id_ = 0;
  }

 private:
  Platform* platform_ = nullptr;
  int64_t id_ = 0;
};

}  // namespace tiloma
