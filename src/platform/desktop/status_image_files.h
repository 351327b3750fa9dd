#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <memory>
#include <string>
#include <string_view>

namespace tiloma {

// The nominal icon size of a panel: what a plugin's image is scaled to.
inline constexpr int kPanelIconPx = 22;

// A new pixbuf of an encoded image (PNG, JPEG, GIF) scaled while it is read to `height` pixels
// high, its aspect kept (but at most four times as wide as high); null when the bytes are no
// image gdk-pixbuf can read. The caller unrefs it.
GdkPixbuf* PanelPixbuf(std::string_view bytes, int height);

// A template image is a mask: every pixel takes `colour`, its alpha scaled by the colour's.
void TintMask(GdkPixbuf* pixbuf, const GdkRGBA& colour);

// The files a panel reads a status item's own images from: a folder of its own, 0700, in
// $XDG_RUNTIME_DIR/tiloma, and one PNG in it at a time, under a new name for each image so
// that a host that caches icons by name draws the new one. The folder goes with the object;
// folders of processes that ended without their quit go when the next one is made.
class StatusImageFiles {
 public:
  // Null when there is no runtime folder or it cannot hold ours.
  static std::unique_ptr<StatusImageFiles> Make(std::string_view runtime_folder,
                                                std::string_view name);
  // Takes a folder Make has made.
  explicit StatusImageFiles(std::string folder) : folder_(std::move(folder)) {}
  StatusImageFiles(const StatusImageFiles&) = delete;
  StatusImageFiles& operator=(const StatusImageFiles&) = delete;
  ~StatusImageFiles();

  const std::string& Folder() const { return folder_; }
  // Writes the pixbuf as the next file and removes the one before; the icon name of the new
  // file (its name without ".png"), or empty when it could not be written (the old one stays).
  std::string Write(GdkPixbuf* pixbuf);
  // Removes the file shown last.
  void Clear();

 private:
  std::string folder_;
  std::string current_;  // the file's path, or empty
  unsigned serial_ = 0;
};

}  // namespace tiloma
