// The pixels the X server holds for a widget's window, as a front image
// (0xRRGGBB); empty when the window cannot be read.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "platform/present_target.hpp"

namespace nbtest {

inline plat::FrontImage ReadBack(GtkWidget* widget, int w = 800, int h = 600) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), 0, 0, w, h);
    if (!pb)
        return {};
    plat::FrontImage image{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + y * stride + x * channels;
            image.pixels[static_cast<size_t>(y) * w + x] =
                (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    g_object_unref(pb);
    return image;
}

} // namespace nbtest
