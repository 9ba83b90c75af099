#include "platform/resources.hpp"

extern "C" GResource* nb_resources_get_resource(void);
extern "C" void nb_resources_register_resource(void);

namespace plat {

// Registering twice would link the static resource into its own list.
GResource* ProgramResources() {
    static GResource* resources = [] {
        nb_resources_register_resource();
        return nb_resources_get_resource();
    }();
    return resources;
}

} // namespace plat
