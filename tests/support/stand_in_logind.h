/*
 * Runs a private D-Bus daemon and, on it, a small service that plays the login manager for sleep
 * notifications. The test starts the bus, hands its address to the service, and waits until the
 * program under test has asked for the property before emitting signals. One background thread
 * does the message traffic of the service's connection. The test's thread reaches it through a
 * mutex-guarded queue of signals and reads back the asker's name under the same mutex.
 */
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/child_program.h"
#include "support/headless_app.h"

namespace tiloma::testing {

// A private bus daemon of the test's own, standing in for the system bus.
class PrivateBus {
 public:
  explicit PrivateBus(const TempDir& dir) {
    std::string config = dir / "bus.conf";
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" +
                  (dir / "system_bus_socket") +
                  "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                  "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n  </policy>\n</busconfig>\n");
    // With --nofork the daemon stays the direct child held by `daemon_`, and --print-address=1
    // makes it write its address to standard output, where the constructor reads it.
    daemon_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
                                 "--print-address=1"},
        std::vector<std::string>{});
    // The address is printed once the daemon listens, so reading it also waits for startup. No
    // line within 20 seconds leaves the address empty.
    address_ = daemon_->ReadLine(std::chrono::seconds(20)).value_or("");
  }
  const std::string& Address() const { return address_; }

 private:
  std::unique_ptr<ChildProgram> daemon_;
  std::string address_;
};

// Owns org.freedesktop.login1 on the bus, answers the PreparingForSleep property and, once
// asked (the asker has subscribed by then), lets the test send PrepareForSleep signals.
class StandInLogind {
 public:
  explicit StandInLogind(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    // A connection opened by address is not yet known to the bus; registering gives it the unique
    // name it needs before it can request another.
    if (connection_ && dbus_bus_register(connection_, &error)) {
      dbus_bus_request_name(connection_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            &error);
    }
    // An error reported by opening, registering or requesting leaves this false and the thread
    // unstarted, so tests check Ok() first.
    ok_ = connection_ && !dbus_error_is_set(&error);
    dbus_error_free(&error);
    if (ok_)
      thread_ = std::thread([this] { Serve(); });
  }
  ~StandInLogind() {
    // The thread must be joined before the connection is closed, since Serve uses it until it sees
    // the flag.
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (connection_) {
      // A private connection has to be closed explicitly before its last reference is dropped.
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }
  bool Ok() const { return ok_; }

  // The unique name of the connection that asked for the property; empty until then.
  std::string Asker() {
    std::lock_guard lock(mutex_);
    return asker_;
  }
  bool WaitUntilAsked(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Asker().empty()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Broadcasts PrepareForSleep(going_to_sleep), from the thread that owns the connection.
  void EmitPrepareForSleep(bool going_to_sleep) {
    std::lock_guard lock(mutex_);
    // Only queued here; Serve sends it on its next round, normally within about 20 ms.
    to_emit_.push_back(going_to_sleep);
  }

 private:
  void Serve() {
    while (!stop_) {
      // The 20 ms limit lets the loop notice `stop_` and newly queued signals even when no message
      // arrives.
      dbus_connection_read_write(connection_, 20);
      while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        // Every property Get receives the same answer, a variant holding FALSE, whichever property
        // it names.
        if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get")) {
          DBusMessage* reply = dbus_message_new_method_return(message);
          DBusMessageIter iter, variant;
          dbus_message_iter_init_append(reply, &iter);
          dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "b", &variant);
          dbus_bool_t value = FALSE;
          dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
          dbus_message_iter_close_container(&iter, &variant);
          dbus_connection_send(connection_, reply, nullptr);
          dbus_message_unref(reply);
          std::lock_guard lock(mutex_);
          // Set after the reply is queued on the connection, so a signal emitted once
          // WaitUntilAsked returns follows that reply. The sender string belongs to the message
          // and is copied before the unref below.
          asker_ = dbus_message_get_sender(message);
        }
        dbus_message_unref(message);
      }
      std::vector<bool> emit;
      {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock and lets the sending happen outside it.
        emit.swap(to_emit_);
      }
      for (bool going_to_sleep : emit)
        SendPrepareForSleep(connection_, going_to_sleep, nullptr);
      dbus_connection_flush(connection_);
    }
  }

 public:
  // Sends the signal on `connection`, to `destination` alone when given.
  static void SendPrepareForSleep(DBusConnection* connection, bool going_to_sleep,
                                  const char* destination) {
    // Static and given its connection, so a test can also send the signal from a connection that
    // does not own the login name.
    DBusMessage* signal = dbus_message_new_signal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    dbus_bool_t value = going_to_sleep ? TRUE : FALSE;
    dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    if (destination)
      dbus_message_set_destination(signal, destination);
    dbus_connection_send(connection, signal, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(signal);
  }

 private:
  DBusConnection* connection_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string asker_;
  std::vector<bool> to_emit_;
  std::thread thread_;
};

}  // namespace tiloma::testing
