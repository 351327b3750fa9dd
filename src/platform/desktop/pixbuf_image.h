#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/platform.h"

namespace tiloma {

// A new 16x16 pixbuf holding the image (both are non-premultiplied RGBA); the caller unrefs it.
GdkPixbuf* PixbufFromImage(const RgbaImage& image);

// Copies a pixbuf into the image, scaling it to 16x16 first when it has another size.
void CopyPixbufInto(GdkPixbuf* pixbuf, RgbaImage& image);

}  // namespace tiloma
