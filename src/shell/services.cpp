// The program's bindings of the shell's outward calls.
#include <utility>

#include "shell/services.hpp"
#include "shell/standins.hpp"

namespace {

ShellServices& Table() {
    static ShellServices table = DefaultServices();
    return table;
}

} // namespace

ShellServices DefaultServices() {
    ShellServices s = StandInServices();
    // Linux has the level the game asks for.
    s.ProbeDirectXVersion = [] { return uint32_t{0x800}; };
    s.InitInput = [] { return 1; };
    return s;
}

ShellServices& Services() { return Table(); }

ScopedServices::ScopedServices(ShellServices services) : previous_(std::move(Table())) {
    Table() = std::move(services);
}

ScopedServices::~ScopedServices() { Table() = std::move(previous_); }
