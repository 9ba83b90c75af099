// mkrundata FOLDER: writes the three start-up archives into FOLDER.
#include <cstdio>

#include "rundata/rundata.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkrundata FOLDER\n");
        return 2;
    }
    return rundata::WriteStartData(argv[1]) ? 0 : 1;
}
