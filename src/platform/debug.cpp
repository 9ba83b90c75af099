/*
 * Turns CP932 text into UTF-8 and sends it to stderr, to the optional log file and then to the
 * back end, if one exists. One shared sink keeps the log open between calls, and its mutex keeps
 * output from several threads from mixing.
 */
#include "platform/debug.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/backend.hpp"
#include "platform/text.hpp"

namespace plat {
namespace {

struct DebugSink {
    std::mutex mutex;
    std::string logPath;
    FILE* log = nullptr;

    // The variable is read at every call, so a test (or a later setenv)
    // can point the log elsewhere.
    void WriteLog(const std::string& utf8) {
        const char* path = std::getenv("NUBERAKI_DEBUG_LOG");
        if (!path || !*path) {
            Close();
            return;
        }
        // The file stays open while the path is the same. After a failed open log is still null,
        // so the next call tries again.
        if (!log || logPath != path) {
            Close();
            log = std::fopen(path, "ab");
            logPath = path;
        }
        if (log) {
            std::fwrite(utf8.data(), 1, utf8.size(), log);
            std::fflush(log);
        }
    }

    void Close() {
        if (log)
            std::fclose(log);
        log = nullptr;
        logPath.clear();
    }

    ~DebugSink() { Close(); }
};

DebugSink& Sink() {
    static DebugSink sink;
    return sink;
}

} // namespace

void DebugOutput(std::string_view cp932) {
    std::string utf8 = ToUtf8(cp932);
    {
        DebugSink& sink = Sink();
        std::lock_guard lock(sink.mutex);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
        sink.WriteLog(utf8);
    }
    // Runs after the lock is released, so an OnDebugLine that writes debug output itself does not
    // deadlock on the sink.
    if (Platform* p = CurrentIfCreated())
        p->OnDebugLine(utf8);
}

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 10 characters long, and atoi skips the blanks between it and the number.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

void DebugBreak() {
    // Without a debugger to catch it, SIGTRAP would by default end the process.
    if (DebuggerAttached())
        std::raise(SIGTRAP);
}

} // namespace plat
