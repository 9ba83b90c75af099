// mksaf -v 3|4|5|6 [-z GLOB]... [--scramble] [--no-folder-bit7] [--folder-bit31]
//       [--truncate] OUT.saf DIR
// Packs the files under DIR into a ".saf" archive. Names on disk are UTF-8
// and become CP932 member names; members matching a -z glob (by path or by
// file name) are compressed, except ".ogg" files.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/text.hpp"
#include "saf/safwriter.hpp"

namespace fs = std::filesystem;

namespace {

int Usage() {
    // Returns the exit code as well, so main can report and leave in one statement.
    std::fprintf(stderr, "usage: mksaf -v 3|4|5|6 [-z GLOB]... [--scramble] [--no-folder-bit7] "
                         "[--folder-bit31] [--truncate] OUT.saf DIR\n");
    return 2;
}

// With flags 0, fnmatch lets "*" cross "/", so "*.txt" matches "data/a.txt" by its path. The file
// name is tried too, so that "a*.txt" also finds "data/ab.txt".
bool Matches(const std::vector<std::string>& globs, const std::string& path) {
    std::string base = fs::path(path).filename().string();
    for (const auto& g : globs) {
        if (fnmatch(g.c_str(), path.c_str(), 0) == 0 || fnmatch(g.c_str(), base.c_str(), 0) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    saf::Options options;
    // Version 0 stands for "not given" and is refused by the range check after the loop, as is
    // text that atoi turns into 0.
    options.version = 0;
    std::vector<std::string> globs;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // When -v or -z is the last argument its value is absent; the test fails and the argument
        // falls through to the branch for unknown options.
        if (a == "-v" && i + 1 < argc)
            options.version = std::atoi(argv[++i]);
        else if (a == "-z" && i + 1 < argc)
            globs.push_back(argv[++i]);
        else if (a == "--scramble")
            options.scramble = true;
        else if (a == "--no-folder-bit7")
            options.folderBit7 = false;
        else if (a == "--folder-bit31")
            options.folderBit31 = true;
        else if (a == "--truncate")
            options.truncateLongNames = true;
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            positional.push_back(a);
    }
    if (options.version < 3 || options.version > 6 || positional.size() != 2)
        return Usage();
    const fs::path out = positional[0];
    const fs::path dir = positional[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "mksaf: '%s' is not a folder\n", dir.c_str());
        return 1;
    }
    std::vector<std::string> paths;
    // With the error code overloads a listing error ends the loop instead of throwing, so ec has
    // to be checked afterwards or a partial list would be packed.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file())
            paths.push_back(fs::relative(it->path(), dir).generic_string());
    }
    if (ec) {
        std::fprintf(stderr, "mksaf: cannot list '%s': %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    // Directory iteration has no defined order; sorting makes the member order repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<saf::Member> members;
    for (const auto& path : paths) {
        // A name or file that fails here ends the run before the archive is written.
        auto name = plat::ToCp932(path);
        if (!name) {
            std::fprintf(stderr, "mksaf: '%s' has no Shift-JIS form\n", path.c_str());
            return 1;
        }
        auto bytes = plat::ReadFile(dir / path);
        if (!bytes) {
            std::fprintf(stderr, "mksaf: cannot read '%s'\n", path.c_str());
            return 1;
        }
        // The globs are compared with the UTF-8 path, not with the CP932 member name. The result
        // is the member's compression flag.
        members.push_back(saf::Member{*name, std::move(*bytes), Matches(globs, path)});
    }
    try {
        std::vector<uint8_t> archive = saf::WriteSaf(members, options);
        if (!saf::WriteSafFile(out.string(), archive)) {
            std::fprintf(stderr, "mksaf: cannot write '%s'\n", out.c_str());
            return 1;
        }
    } catch (const saf::WriteError& e) {
        // The message is converted from CP932 because it may contain a member name.
        std::fprintf(stderr, "mksaf: %s\n", plat::ToUtf8(e.what()).c_str());
        return 1;
    }
    return 0;
}
