// Archive fixtures shared by the archive tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_loader.hpp"
#include "saf/safwriter.hpp"
#include "shell/exception.hpp"

namespace archtest {

// A byte literal with embedded NULs.
#define ARCH_BYTES(literal) std::string(literal, sizeof(literal) - 1)

std::vector<uint8_t> ToVector(std::string_view bytes);
std::string ToString(const std::vector<uint8_t>& bytes);
std::string ToString(const std::vector<char>& bytes);

// Tables at offset 0 and member bytes at their sectors, zeros between.
std::vector<uint8_t> Image(const std::string& tables, const std::vector<std::pair<uint32_t, std::string>>& data);

// Writes bytes under the case's temporary folder; returns the path.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name = "test.saf");
ArchivePtr OpenBytes(const std::vector<uint8_t>& bytes, const std::string& name = "test.saf");
ArchivePtr OpenWritten(const std::vector<saf::Member>& members, const saf::Options& options,
                       const std::string& name = "test.saf");

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
// 3 KiB of text.
std::vector<uint8_t> SampleText();

// Runs f and returns the ExceptionHandle it raised; a test failure when it
// raised none.
ExceptionHandle Caught(const std::function<void()>& f);

} // namespace archtest
