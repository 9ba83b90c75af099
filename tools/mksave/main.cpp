// mksave DESCRIPTION OUTPUT: writes a save file or "save00.dat" from a
// description (see mksave.hpp); "-" reads the description from stdin.
#include <fstream>
#include <iostream>
#include <sstream>

#include "mksave.hpp"
#include "platform/files.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mksave DESCRIPTION OUTPUT\n";
        return 2;
    }
    std::stringstream text;
    if (std::string(argv[1]) == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "mksave: cannot read " << argv[1] << "\n";
            return 1;
        }
        text << in.rdbuf();
    }
    std::string error;
    auto bytes = mksave::Build(text.str(), &error);
    if (!bytes) {
        std::cerr << "mksave: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    if (!plat::WriteFileAtomic(argv[2], *bytes)) {
        std::cerr << "mksave: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
