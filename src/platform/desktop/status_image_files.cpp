/*
 * Prepares pictures for the panel and publishes them as PNG files in a private folder. An encoded
 * image is decoded at panel height, can be recoloured as a mask, and is then written under a fresh
 * name that replaces the file before it. Making the folder also sweeps away folders of processes
 * that are gone. The destructor removes the current file first, because the folder can only be
 * removed when empty.
 */
#include "platform/desktop/status_image_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/desktop/pixbuf_image.h"

namespace tiloma {
namespace {

// Limits wide images: at height 22 the width stops at 88.
constexpr int kMaxWidthPerHeight = 4;

struct WantedHeight {
  int Height;
};

// Scales while decoding: a large image never gets its full size in memory.
void FitToPanel(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  if (width <= 0 || height <= 0)
    return;
  const int wanted = static_cast<WantedHeight*>(data)->Height;
  double scale = static_cast<double>(wanted) / height;
  const double max_width = static_cast<double>(wanted) * kMaxWidthPerHeight;
  // A 1000x100 image at height 22 would be 220 wide, so the scale drops from 0.22 to 0.088 and it
  // becomes 88x9. The aspect ratio is kept and the height gives way.
  if (width * scale > max_width)
    scale = max_width / width;
  // A very thin image could round to zero, so each side keeps at least one pixel.
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  gdk_pixbuf_loader_set_size(loader, w, h);
}

// A folder that is ours alone: made 0700, or already there as a real folder of ours.
bool PrivateFolder(const std::string& path) {
  // An existing path is no failure yet; the checks below decide whether it can be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a folder is refused too.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

// What a process that ended without its quit (a kill -9, a crash) left: folders named
// "icons-PID-N" of a process that no longer exists, and their files.
void RemoveLeftFolders(const std::string& parent) {
  DIR* dir = opendir(parent.c_str());
  if (!dir)
    return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with("icons-"))
      continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 6, &end, 10);
    // Signal 0 only asks whether the process exists. Only ESRCH proves it gone; EPERM means it
    // lives under another user, and its folder stays. In "icons-123-1" the number must end at the
    // dash.
    if (pid <= 0 || !end || *end != '-' || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    const std::string folder = parent + "/" + name;
    if (DIR* inner = opendir(folder.c_str())) {
      while (dirent* file = readdir(inner)) {
        if (std::string_view(file->d_name) != "." && std::string_view(file->d_name) != "..")
          unlink((folder + "/" + file->d_name).c_str());
      }
      closedir(inner);
    }
    // Fails harmlessly if something is still inside, such as a subfolder.
    rmdir(folder.c_str());
  }
  closedir(dir);
}

}  // namespace

GdkPixbuf* PanelPixbuf(std::string_view bytes, int height) {
  if (height <= 0)
    return nullptr;
  // May live on the stack, because the loader that uses it is gone when DecodePixbuf returns.
  WantedHeight wanted{height};
  GdkPixbuf* read = DecodePixbuf(bytes, FitToPanel, &wanted);
  // Always with alpha, so a mask and the file written from it look the same everywhere.
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0) : nullptr;
  if (read)
    g_object_unref(read);
  return pixbuf;
}

// Edits the pixbuf in place: every pixel takes the given colour and only the alpha keeps the
// shape. Pixbufs without four 8-bit channels are left as they are.
void TintMask(GdkPixbuf* pixbuf, const GdkRGBA& colour) {
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return;
  auto channel = [](double value) {
    // Clamped and rounded to nearest: 0.5 gives 128.
    return static_cast<guchar>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
  };
  const guchar red = channel(colour.red), green = channel(colour.green),
               blue = channel(colour.blue);
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = red;
      p[1] = green;
      p[2] = blue;
      // Multiplies the two alphas: 128 with a colour alpha of 0.5 becomes 64.
      p[3] = channel(p[3] / 255.0 * colour.alpha);
    }
  }
}

std::unique_ptr<StatusImageFiles> StatusImageFiles::Make(std::string_view runtime_folder,
                                                         std::string_view name) {
  if (runtime_folder.empty() || name.empty())
    return nullptr;
  const std::string parent = std::string(runtime_folder) + "/tiloma";
  const std::string folder = parent + "/" + std::string(name);
  if (!PrivateFolder(parent))
    return nullptr;
  // Runs only once the parent is known to be ours, since it deletes what it finds there.
  RemoveLeftFolders(parent);
  if (!PrivateFolder(folder))
    return nullptr;
  return std::make_unique<StatusImageFiles>(folder);
}

StatusImageFiles::~StatusImageFiles() {
  Clear();
  rmdir(folder_.c_str());
}

std::string StatusImageFiles::Write(GdkPixbuf* pixbuf) {
  if (folder_.empty() || !pixbuf)
    return {};
  // The number goes up even when saving fails, so this object never uses a name twice.
  const std::string name = "tiloma-image-" + std::to_string(++serial_);
  const std::string path = folder_ + "/" + name + ".png";
  // Written beside it and renamed: a host never reads half a file.
  const std::string partial = path + ".part";
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, partial.c_str(), "png", &error, nullptr);
  g_clear_error(&error);
  if (!saved || rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return {};
  }
  // Removes the previous file, which current_ still names; the new one is already in place, so a
  // failed write leaves the old picture standing.
  Clear();
  current_ = path;
  // The name goes back without folder or extension.
  return name;
}

void StatusImageFiles::Clear() {
  if (!current_.empty())
    unlink(current_.c_str());
  current_.clear();
}

}  // namespace tiloma
