// nuberaki01: the game program.
#include "shell/startup.hpp"

int main(int argc, char** argv) { return ShellMain(argc, argv); }
