// nuberaki01: the game program.
#include "script/shell_bindings.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) {
    Services() = GameServices();
    return ShellMain(argc, argv);
}
