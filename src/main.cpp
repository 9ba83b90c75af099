// nuberaki01: the game program.
#include <utility>

#include "dxdraw/display_service.hpp"
#include "shell/services.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) {
    ShellServices services = DefaultServices();
    BindDisplayServices(services);
    ScopedServices bound(std::move(services));
    return ShellMain(argc, argv);
}
