/*
 * Ties one counted GObject reference to a C++ scope: a move hands it over without touching the
 * count, and copying is ruled out, so it is dropped once.
 */
#pragma once

#include <glib-object.h>

#include <utility>

namespace tiloma {

// Owns one reference to a GObject (a floating one is sunk on adoption).
template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // An object that is not floating gains a reference here, so the caller still has to release its
  // own.
  explicit GObjectRef(T* object) : object_(object) {
    if (object_)
      g_object_ref_sink(object_);
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) {
      // Drops the old object first; the check above keeps a self-move from losing it.
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~GObjectRef() { Reset(); }

  void Reset() {
    if (object_)
      g_object_unref(std::exchange(object_, nullptr));
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace tiloma
