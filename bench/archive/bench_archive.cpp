// Reading every member of a 100 MB archive through LoadArchiveFile, side by
// side with plain pread (raw members) and pread plus zlib's uncompress
// (compressed members). Both sides allocate the caller's buffer per member
// and read with a warm page cache. Prints the two ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "archive/read_at.hpp"
#include "saf/safwriter.hpp"

namespace {

// Names are built as a letter, the index and a three-letter extension, so the longest here is
// "R49.BIN" or "P49.TXT" at 7 characters. That stays within the 12 characters Directory reads back
// from each entry.
constexpr int kMembers = 50;
constexpr size_t kMemberSize = 2 * 1024 * 1024; // 50 x 2 MiB = 100 MiB

// A copy of one directory entry that stays usable after the archive handle is closed. The offset
// is in bytes from the start of the file, ready for the pread side; an unpacked size of 0 makes
// TotalUnpacked fall back to the stored size.
struct MemberInfo {
    std::string name;
    uint64_t offset;
    uint32_t stored;
    uint32_t unpacked;
};

// Holds the temporary directory, the two archive paths and their member lists. The instance inside
// Get is static, so the files stay on disk for all runs and go away when the process exits
// normally.
struct Fixture {
    std::filesystem::path dir;
    std::string rawPath;
    std::string packedPath;
    std::vector<MemberInfo> raw;
    std::vector<MemberInfo> packed;

    // The error_code overload reports failure through ec instead of throwing, so a directory that
    // can't be removed doesn't end the program from a destructor.
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// About 3:1: each 1 KiB of noise is repeated twice. Long matches keep
// compress2 at level 9 quick at start-up.
std::vector<uint8_t> CompressibleBlock(std::mt19937& rng) {
    std::vector<uint8_t> out;
    out.reserve(kMemberSize);
    uint8_t piece[1024];
    while (out.size() < kMemberSize) {
        for (auto& b : piece)
            b = static_cast<uint8_t>(rng());
        // The size test also stands in the inner loop because a full round adds 3072 bytes and 2
        // MiB is not a multiple of that. After 682 rounds 2095104 bytes are there, so the last
        // round stops after two copies, at exactly 2097152.
        for (int copy = 0; copy < 3 && out.size() < kMemberSize; ++copy)
            out.insert(out.end(), piece, piece + std::min(sizeof piece, kMemberSize - out.size()));
    }
    return out;
}

// Opens an archive, copies its directory into MemberInfo records and loads each member once before
// the handle closes. Both sides of a comparison use this list, so they visit the same members in
// the same order.
std::vector<MemberInfo> Directory(const std::string& path) {
    ArchivePtr a(CreateArchive(path.c_str()));
    if (!a) {
        std::fprintf(stderr, "bench_archive: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<MemberInfo> out;
    uint32_t count = 0;
    const ArchiveEntry* entries = a->GetDirectory(&count);
    for (uint32_t i = 0; i < count; ++i) {
        // The name field is 12 characters padded with blanks, so the length is given explicitly
        // instead of relying on a terminator.
        std::string name(entries[i].name.data(), 12);
        // For "R0.BIN" the last non-blank is at index 5 and everything from 6 on is cut. An
        // all-blank name gives npos, and npos + 1 wraps to 0, which leaves an empty string.
        name.erase(name.find_last_not_of(' ') + 1);
        out.push_back({name, entries[i].sector * kSectorSize, entries[i].storedSize, entries[i].unpackedSize});
    }
    // Warm the page cache.
    for (const auto& m : out)
        LoadArchiveFile(a.get(), m.name.c_str());
    return out;
}

// Two function-local statics split the setup: the first writes both archives, the second reads
// their directories back into the finished fixture. The order matters because the second lambda
// uses the paths in f. Each runs once, on the first call.
Fixture& Get() {
    static Fixture f = [] {
        Fixture fx;
        char pattern[] = "/tmp/bench_archive-XXXXXX";
        if (!mkdtemp(pattern))
            std::exit(1);
        fx.dir = pattern;
        // A fixed seed gives the same member contents on every run, so ratios from separate runs
        // compare the same data.
        std::mt19937 rng(42);
        std::vector<saf::Member> raw;
        std::vector<saf::Member> packed;
        for (int i = 0; i < kMembers; ++i) {
            // The raw members are pure noise while the packed ones come from CompressibleBlock.
            // Both draw from the one generator, so changing the order of these calls changes the
            // data.
            std::vector<uint8_t> noise(kMemberSize);
            for (auto& b : noise)
                b = static_cast<uint8_t>(rng());
            raw.push_back({"R" + std::to_string(i) + ".BIN", std::move(noise), false});
            packed.push_back({"P" + std::to_string(i) + ".TXT", CompressibleBlock(rng), true});
        }
        saf::Options o;
        fx.rawPath = (fx.dir / "raw.saf").string();
        fx.packedPath = (fx.dir / "packed.saf").string();
        if (!saf::WriteSafFile(fx.rawPath, saf::WriteSaf(raw, o)) ||
            !saf::WriteSafFile(fx.packedPath, saf::WriteSaf(packed, o)))
            std::exit(1);
        return fx;
    }();
    static bool warmed = [] {
        f.raw = Directory(f.rawPath);
        f.packed = Directory(f.packedPath);
        return true;
    }();
    (void)warmed;
    return f;
}

// Counts bytes as the caller receives them, so a compressed member weighs as much as a raw one.
// With 50 members of 2 MiB the sum is 104857600.
uint64_t TotalUnpacked(const std::vector<MemberInfo>& members) {
    uint64_t total = 0;
    for (const auto& m : members)
        total += m.unpacked ? m.unpacked : m.stored;
    return total;
}

// The archive is opened once, outside the timed loop, so only lookup, reading and unpacking are
// measured. One iteration loads the whole list, and the vector for each member is created and
// freed inside it.
void LoadEvery(benchmark::State& state, const std::string& path, const std::vector<MemberInfo>& members) {
    ArchivePtr a(CreateArchive(path.c_str()));
    for (auto _ : state) {
        for (const auto& m : members) {
            std::vector<uint8_t> bytes = LoadArchiveFile(a.get(), m.name.c_str());
            // Makes the buffer's address escape, so the compiler can't drop the load as unused.
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalUnpacked(members)));
}

void BM_Raw_LoadArchiveFile(benchmark::State& state) { LoadEvery(state, Get().rawPath, Get().raw); }

// The reference for raw members. Opening the file stays outside the loop, as in LoadEvery, while
// the vector is made per member to match the buffer LoadArchiveFile returns.
void BM_Raw_Pread(benchmark::State& state) {
    const Fixture& f = Get();
    int fd = open(f.rawPath.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        for (const auto& m : f.raw) {
            std::vector<uint8_t> bytes(m.stored);
            // SkipWithError marks the run as failed but doesn't leave the inner loop; the
            // remaining members of this pass are still read.
            if (ReadFullAt(fd, m.offset, bytes.data(), m.stored) != m.stored)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalUnpacked(f.raw)));
}

void BM_Compressed_LoadArchiveFile(benchmark::State& state) { LoadEvery(state, Get().packedPath, Get().packed); }

// The reference for compressed members needs two buffers each: one for the stored bytes and one of
// the unpacked size taken from the directory.
void BM_Compressed_PreadUncompress(benchmark::State& state) {
    const Fixture& f = Get();
    int fd = open(f.packedPath.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        for (const auto& m : f.packed) {
            std::vector<uint8_t> stored(m.stored);
            if (ReadFullAt(fd, m.offset, stored.data(), m.stored) != m.stored)
                state.SkipWithError("short read");
            std::vector<uint8_t> bytes(m.unpacked);
            // uncompress reads this as the room in the output and overwrites it with the length
            // produced, so it must be set again for each member.
            uLongf size = m.unpacked;
            if (uncompress(bytes.data(), &size, stored.data(), m.stored) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalUnpacked(f.packed)));
}

BENCHMARK(BM_Raw_LoadArchiveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Pread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compressed_LoadArchiveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compressed_PreadUncompress)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregate rows are left out, and the iteration count is checked before it is used as
            // a divisor. With repetitions, each one overwrites the entry before it, so the last
            // one counts.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the archives and warms the cache before the first benchmark starts; otherwise the
    // first one to run would carry that cost.
    Get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints our time over the reference time, so lower is better: 21 ms against 20 ms gives
    // 1.050. A pair is passed over silently if either benchmark was filtered out or the reference
    // has no positive time.
    auto ratio = [&](const char* ours, const char* reference, double goal) {
        auto a = reporter.times.find(ours);
        auto b = reporter.times.find(reference);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            return;
        std::printf("%s / %s = %.3f (goal <= %.2f)\n", ours, reference, a->second / b->second, goal);
    };
    ratio("BM_Raw_LoadArchiveFile", "BM_Raw_Pread", 1.05);
    ratio("BM_Compressed_LoadArchiveFile", "BM_Compressed_PreadUncompress", 1.10);
    benchmark::Shutdown();
    return 0;
}
