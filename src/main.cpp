// nuberaki01: the game program. The shell's outward calls are bound here to
// the subsystems that have landed; the rest keep their stand-ins.
#include "dxdraw/scene_services.hpp"
#include "shell/services.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv)
{
    BindSceneServices(Services());
    return ShellMain(argc, argv);
}
