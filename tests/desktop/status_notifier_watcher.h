#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tiloma::testing {

// A small org.kde.StatusNotifierWatcher on its own connection and thread, as a panel runs
// one: items register by bus name or object path and are dropped when their owner leaves.
class StatusNotifierWatcher {
 public:
  StatusNotifierWatcher();
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  bool Running() const { return registration_ != 0; }
  // "unique-name/object/path" of each registered item.
  std::vector<std::string> Items();
  // Waits until an item is registered (or, with `gone`, until none is); false on timeout.
  bool WaitForItems(bool present, int timeout_ms);

  // Called on the watcher's thread.
  void Register(const std::string& sender, const std::string& service);
  void OwnerChanged(const std::string& name, const std::string& new_owner);
  GVariant* Property(const std::string& name);

 private:
  void Run();
  void Emit(const char* signal, const std::string& item);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_watch_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::string> items_;
  std::thread thread_;
};

}  // namespace tiloma::testing
