// Script engine speed, each figure beside a reference:
//  - compile throughput of a generated 1 MB script against a memchr line
//    count over the same bytes (the script's destruction is not timed);
//  - engine run throughput of a PST/PJP/JMP loop against a plain walk of
//    as many list nodes;
//  - the worst-case FindLabel (the last label of the 1 MB script);
//  - BlockPool alloc/free against malloc/free and an unsynchronized pmr
//    pool.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory_resource>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

using namespace TextScript;

namespace {

// The static installs the platform on the first call and keeps it until the process exits, so each
// benchmark can call this without replacing it.
void QuietPlatform() {
    static plat::ScopedPlatform platform(std::make_unique<plat::HeadlessPlatform>());
}

// The search resumes after the match in the source string, so inserted text is never scanned
// again; that lets "\n" become "\r\n" without looping. The text to find must not be empty, or the
// position would never advance.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    size_t start = 0;
    for (size_t pos; (pos = s.find(from, start)) != std::string::npos; start = pos + from.size())
        out.append(s, start, pos - start).append(to);
    return out.append(s, start);
}

// The fixture's body repeated with unique labels up to 1 MB, CR LF.
const std::string& BigScript() {
    static const std::string text = [] {
        std::ifstream in(std::string(NB_TEXTSCRIPT_DATA) + "/fixture_start.utf8.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string body = ss.str();
        std::string out;
        // The limit of 1,048,576 bytes is tested on the UTF-8 text with bare line feeds, so the
        // final size differs after the two conversions below.
        for (int copy = 0; out.size() < (1u << 20); ++copy) {
            std::string b = body;
            std::string suffix = "_" + std::to_string(copy);
            for (const char* label : {"PRSK", "SCENE1", "ROUTE_A", "ROUTE_B", "R1", "R2", "R3", "FINAL"}) {
                // A label is matched with the space before it and the line end or space after it,
                // so R1 does not match inside a longer word. In copy 0, " R1\n" becomes " R1_0\n",
                // which the second pattern can no longer match.
                b = ReplaceAll(b, std::string(" ") + label + "\n", std::string(" ") + label + suffix + "\n");
                b = ReplaceAll(b, std::string(" ") + label + " ", std::string(" ") + label + suffix + " ");
            }
            out += b + "\n";
        }
        // Carriage returns are added only now because the label patterns above expect a bare line
        // feed at the line's end.
        out = ReplaceAll(out, "\n", "\r\n");
        return plat::ToCp932Lenient(out);
    }();
    return text;
}

// This thread's CPU time: other processes on the machine do not count.
struct CpuClock {
    static double Now() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

// Counts line feeds, so a last line without one is not counted. When the text ends in a line feed,
// the final search covers zero bytes, returns null and ends the loop.
size_t CountLines(const std::string& text) {
    size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// The counters rest on the CpuClock spans, not on the library's own time, which also covers the
// line count.
void BM_Compile(benchmark::State& state) {
    QuietPlatform();
    const std::string& text = BigScript();
    double compileSeconds = 0, memchrSeconds = 0;
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The engine state outlives a Script, so it is reset before each compile to give every
        // iteration the same start.
        ResetEngineStateForTest();
        auto s = std::make_unique<Script>();
        state.ResumeTiming();
        double t0 = CpuClock::Now();
        s->Compile(text.data(), text.size(), "big.txt");
        benchmark::DoNotOptimize(s->count);
        double t1 = CpuClock::Now();
        lines += CountLines(text);
        benchmark::DoNotOptimize(lines);
        double t2 = CpuClock::Now();
        compileSeconds += t1 - t0;
        memchrSeconds += t2 - t1;
        // Destroying the script is not compiling: it stays out of the figure.
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    // Here a megabyte is 1,000,000 bytes, and the total covers all iterations, as do the two sums
    // of seconds.
    double mb = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["compile_MB/s"] = mb / compileSeconds;
    state.counters["memchr_MB/s"] = mb / memchrSeconds;
    // This is compile speed as a share of memchr speed: 1 ms of counting against 20 ms of
    // compiling gives 0.05.
    state.counters["ratio"] = memchrSeconds / compileSeconds;
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

// The conditional jump leaves the loop once N passes 99999. The last command sets N back to 0;
// without it the next Run would start with N already past the limit and leave in its first turn.
const char* LoopScript =
    "\n.LAB TOP\n.PST N + 1\n.PST M = 3\n.PJP N > 99999 OUT\n.JMP TOP\n\n.LAB OUT\n.PST N = 0\n";

void BM_RunLoop(benchmark::State& state) {
    QuietPlatform();
    // The state is reset once, not per iteration, because the script itself restores its counter.
    ResetEngineStateForTest();
    Script s;
    s.Compile(LoopScript, std::strlen(LoopScript), "loop.txt");
    // Commands per run: 6 per turn, 100000 turns, then the way out.
    const double commands = 6.0 * 100000 + 4;
    double runSeconds = 0, walkSeconds = 0;
    for (auto _ : state) {
        auto t0 = CpuClock::Now();
        s.Run(-1);
        auto t1 = CpuClock::Now();
        // The reference: as many steps along the list, nothing executed.
        size_t sum = 0;
        // The list is far shorter than the number of steps, so the walk goes back to the first
        // command whenever Next() is null. Summing the types makes each step read its node, and
        // the sum is kept alive below.
        Command* c = s.First();
        for (int i = 0; i < static_cast<int>(commands); ++i) {
            sum += c->type;
            c = c->Next() ? c->Next() : s.First();
        }
        benchmark::DoNotOptimize(sum);
        auto t2 = CpuClock::Now();
        runSeconds += (t1 - t0);
        walkSeconds += (t2 - t1);
    }
    double n = commands * static_cast<double>(state.iterations());
    state.counters["commands/s"] = n / runSeconds;
    state.counters["walk_steps/s"] = n / walkSeconds;
    state.counters["ratio"] = walkSeconds / runSeconds;
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMillisecond);

void BM_FindLabelWorstCase(benchmark::State& state) {
    QuietPlatform();
    ResetEngineStateForTest();
    const std::string& text = BigScript();
    Script s;
    s.Compile(text.data(), text.size(), "big.txt");
    // The last label of the script.
    std::string last;
    // Walking back from the end makes the first label met the last one in the script. The walk is
    // done before the timed loop, which then measures FindLabel alone.
    for (Command* c = s.Last(); c; c = c->Prev())
        if (c->type == CmdLab) {
            last = c->OperandText(0);
            break;
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.FindLabel(last));
    // The command count is reported so that the time can be judged against the length of the
    // script.
    state.counters["commands"] = s.count;
}
BENCHMARK(BM_FindLabelWorstCase)->Unit(benchmark::kMicrosecond);

// All 1000 blocks are allocated before the first is freed, so the allocators must hold many live
// blocks instead of handing the same one back. The three benchmarks share this pattern to stay
// comparable.
constexpr int Batch = 1000;

void BM_BlockPool(benchmark::State& state) {
    BlockPool pool(16, 4096);
    std::vector<void*> p(Batch);
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i)
            p[i] = pool.Alloc(16);
        for (int i = 0; i < Batch; ++i)
            pool.Free(p[i]);
    }
    // An item is one allocation with its free, while the reported time per iteration covers 1000
    // such pairs.
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_BlockPool);

void BM_Malloc(benchmark::State& state) {
    std::vector<void*> p(Batch);
    for (auto _ : state) {
        // A compiler may remove a malloc whose result is only freed; making the pointer escape
        // keeps the call.
        for (int i = 0; i < Batch; ++i)
            benchmark::DoNotOptimize(p[i] = std::malloc(16));
        for (int i = 0; i < Batch; ++i)
            std::free(p[i]);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_Malloc);

void BM_PmrPool(benchmark::State& state) {
    // The pool lives outside the timed loop, so later iterations can reuse the memory it already
    // holds.
    std::pmr::unsynchronized_pool_resource pool;
    std::vector<void*> p(Batch);
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i)
            benchmark::DoNotOptimize(p[i] = pool.allocate(16, 8));
        // A pmr resource keeps no record of the request for the caller, so size and alignment must
        // repeat those given to allocate.
        for (int i = 0; i < Batch; ++i)
            pool.deallocate(p[i], 16, 8);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_PmrPool);

} // namespace

BENCHMARK_MAIN();
