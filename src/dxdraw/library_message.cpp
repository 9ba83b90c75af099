#include <cstdio>

#include "dxdraw/decoders.hpp"
#include "platform/platform.hpp"

void ShowLibraryMessage(const char* message, const char* caption, unsigned style) noexcept
{
    try {
        char text[1024];
        std::snprintf(text, sizeof text, "%s\n\nOnMemory:\n", message ? message : "");
        plat::MessageBox(false, text, caption ? caption : "", style);
    } catch (...) {
        // A library frame is below us: nothing may pass.
    }
}
