// safcat ARCHIVE|FOLDER MEMBER [-x DEST]
// Writes one member to stdout, or extracts it to DEST. MEMBER is UTF-8 and
// is looked up as CP932, in any letter case, with "/" or "\" separators.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: safcat ARCHIVE|FOLDER MEMBER [-x DEST]\n");
    return 2;
}

// write() may take fewer bytes than it was offered, so the loop advances by what was accepted and
// offers the rest again. A call interrupted by a signal is repeated. A return of zero counts as
// failure, which keeps the loop from spinning without progress. An empty member succeeds without
// any write.
bool WriteAll(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string dest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A trailing -x with no DEST fails this test and falls through to the usage error. A lone
        // "-" is taken as a positional argument.
        if (a == "-x" && i + 1 < argc)
            dest = argv[++i];
        else if (!a.empty() && a[0] == '-' && a.size() > 1)
            return Usage();
        else
            positional.push_back(a);
    }
    if (positional.size() != 2)
        return Usage();
    const std::string& source = positional[0];
    auto member = plat::ToCp932(positional[1]);
    if (!member) {
        std::fprintf(stderr, "safcat: '%s' has no Shift-JIS form\n", positional[1].c_str());
        return 1;
    }
    try {
        ArchivePtr archive(plat::IsDirectory(source) ? CreateDirectoryArchive(source.c_str())
                                                     : CreateArchive(source.c_str()));
        if (!archive) {
            std::fprintf(stderr, "safcat: cannot open '%s': missing, damaged, or not an archive of version 3 to 6\n",
                         source.c_str());
            return 1;
        }
        if (!dest.empty()) {
            static const char* const kResults[] = {"done", "member not found", "cannot create the destination",
                                                   "unpacking failed"};
            int r = archive->Extract(member->c_str(), dest.c_str());
            if (r != ExtractDone) {
                // The result code is the index into kResults, so the strings must stay in the
                // order of the codes 0 to 3. Other values print "failed".
                std::fprintf(stderr, "safcat: %s: %s\n", positional[1].c_str(),
                             r >= 0 && r <= 3 ? kResults[r] : "failed");
                return 1;
            }
            return 0;
        }
        // The whole member is in memory before the first byte goes out, so an ExceptionHandle
        // thrown by the load leaves stdout empty.
        std::vector<uint8_t> bytes = LoadArchiveFile(archive.get(), member->c_str());
        if (!WriteAll(bytes)) {
            std::fprintf(stderr, "safcat: cannot write to stdout\n");
            return 1;
        }
    } catch (const ExceptionHandle& e) {
        // Exception messages are CP932 and are converted for the terminal, while names from argv
        // are printed as they came.
        std::fprintf(stderr, "safcat: %s\n", plat::ToUtf8(e.message).c_str());
        return 1;
    }
    return 0;
}
