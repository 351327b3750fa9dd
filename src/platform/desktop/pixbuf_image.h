#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>

#include "platform/platform.h"

namespace tiloma {

// A new 16x16 pixbuf holding the image (both are non-premultiplied RGBA); the caller unrefs it.
GdkPixbuf* PixbufFromImage(const RgbaImage& image);

// Copies a pixbuf into the image, scaling it to 16x16 first when it has another size.
void CopyPixbufInto(GdkPixbuf* pixbuf, RgbaImage& image);

// Called once the loader knows the image's size, to set the size it is read at.
using SizePrepared = void (*)(GdkPixbufLoader* loader, int width, int height, gpointer data);
// A new pixbuf of an encoded image (PNG, JPEG, GIF) read at the size `size_prepared` sets; null
// when the bytes are no image gdk-pixbuf can read. The caller unrefs it.
GdkPixbuf* DecodePixbuf(std::string_view bytes, SizePrepared size_prepared, gpointer data);

// A new 16x16 pixbuf of an encoded image (PNG, JPEG, GIF), scaled while it is read; null when
// the bytes are no image gdk-pixbuf can read. The caller unrefs it.
GdkPixbuf* PixbufFromEncodedImage(std::string_view bytes);

}  // namespace tiloma
