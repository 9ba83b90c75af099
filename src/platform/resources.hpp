// The program's compiled-in resources (menus and dialogs), registered once.
#pragma once

#include <gio/gio.h>

namespace plat {

GResource* ProgramResources();

} // namespace plat
