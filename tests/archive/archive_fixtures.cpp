/*
 * Builds archive images in memory, writes them under the temporary folder and opens them by path,
 * so that tests read real files. OpenWritten hands the writer's bytes to OpenBytes, which goes
 * through WriteTemp to CreateArchive. The remaining helpers make repeatable sample data and turn a
 * raised ExceptionHandle into a value that a test can inspect.
 */
#include "archive_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/test_support.hpp"

namespace archtest {

std::vector<uint8_t> ToVector(std::string_view bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ToString(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> Image(const std::string& tables, const std::vector<std::pair<uint32_t, std::string>>& data) {
    std::vector<uint8_t> out = ToVector(tables);
    for (const auto& [sector, bytes] : data) {
        size_t at = size_t{sector} * 2048;
        // Grows only when a blob ends past the current end, so blobs may come in any order. Four
        // bytes at sector 2 need 4096 + 4 = 4100 bytes.
        if (out.size() < at + bytes.size())
            out.resize(at + bytes.size(), 0);
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
    }
    return out;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
    auto path = nbtest::TempDir() / name;
    nbtest::WriteBytes(path, ToString(bytes));
    return path.string();
}

ArchivePtr OpenBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    return ArchivePtr(CreateArchive(WriteTemp(bytes, name).c_str()));
}

ArchivePtr OpenWritten(const std::vector<saf::Member>& members, const saf::Options& options,
                       const std::string& name) {
    return OpenBytes(saf::WriteSaf(members, options), name);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

std::vector<uint8_t> SampleText() {
    std::string text;
    for (int i = 0; text.size() < 3072; ++i)
        text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    // The loop overshoots by part of a line; the cut makes the size exactly 3072, which tests
    // compare against.
    text.resize(3072);
    return ToVector(text);
}

ExceptionHandle Caught(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionHandle& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so a zeroed handle is still
    // needed for the caller.
    ADD_FAILURE() << "no ExceptionHandle was raised";
    ExceptionHandle none{};
    return none;
}

} // namespace archtest
