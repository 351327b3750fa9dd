/*
 * Converts between the fixed-size RGBA image and GdkPixbuf, and decodes encoded bytes into a
 * pixbuf. Decoding goes through one loader routine whose callback picks the output size before the
 * pixels are read; the menu variant passes a callback that asks for the image's own square.
 * Pixbufs handed out carry a reference that the caller must drop.
 */
#include "platform/desktop/pixbuf_image.h"

#include <cstring>

namespace tiloma {

GdkPixbuf* PixbufFromImage(const RgbaImage& image) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, RgbaImage::kSize, RgbaImage::kSize);
  if (!pixbuf)
    return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // 16 pixels of 4 bytes make 64; the pixbuf's stride may be larger because of padding, so rows
  // are copied one by one.
  constexpr size_t kRowBytes = RgbaImage::kSize * 4;
  for (int y = 0; y < RgbaImage::kSize; ++y) {
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * stride,
                image.Pixels.data() + static_cast<size_t>(y) * kRowBytes, kRowBytes);
  }
  return pixbuf;
}

void CopyPixbufInto(GdkPixbuf* pixbuf, RgbaImage& image) {
  // Set only when a scaled copy is made here, and released at the end; the caller's pixbuf is only
  // borrowed. If scaling fails, the image keeps its old pixels.
  GdkPixbuf* scaled = nullptr;
  if (gdk_pixbuf_get_width(pixbuf) != RgbaImage::kSize ||
      gdk_pixbuf_get_height(pixbuf) != RgbaImage::kSize) {
    // The whole symbol fills the square; its aspect ratio is not kept.
    scaled =
        gdk_pixbuf_scale_simple(pixbuf, RgbaImage::kSize, RgbaImage::kSize, GDK_INTERP_BILINEAR);
    if (!scaled)
      return;
    pixbuf = scaled;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  for (int y = 0; y < RgbaImage::kSize; ++y) {
    for (int x = 0; x < RgbaImage::kSize; ++x) {
      const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride + x * channels;
      // Pixel x=3, y=2 starts at (2 * 16 + 3) * 4 = 140. The source steps by its own channel count
      // instead, as it may have no alpha.
      size_t at = static_cast<size_t>((y * RgbaImage::kSize + x) * 4);
      image.Pixels[at] = p[0];
      image.Pixels[at + 1] = p[1];
      image.Pixels[at + 2] = p[2];
      image.Pixels[at + 3] = alpha ? p[3] : 255;
    }
  }
  if (scaled)
    g_object_unref(scaled);
}

}  // namespace tiloma

namespace tiloma {
namespace {

// Scales while decoding: a huge image never gets its full size in memory.
void FitToMenu(GdkPixbufLoader* loader, int width, int height, gpointer) {
  if (width > 0 && height > 0)
    gdk_pixbuf_loader_set_size(loader, RgbaImage::kSize, RgbaImage::kSize);
}

}  // namespace

GdkPixbuf* DecodePixbuf(std::string_view bytes, SizePrepared size_prepared, gpointer data) {
  if (bytes.empty())
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Connected before the write, because the loader emits this signal while it takes in the bytes.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(size_prepared), data);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &error);
  g_clear_error(&error);
  // Close runs even after a failed write, and reports data that ends too early; the earlier result
  // still counts.
  ok = gdk_pixbuf_loader_close(loader, &error) && ok;
  g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so a reference is taken before the loader goes.
  if (pixbuf)
    g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf* PixbufFromEncodedImage(std::string_view bytes) {
  return DecodePixbuf(bytes, FitToMenu, nullptr);
}

}  // namespace tiloma
