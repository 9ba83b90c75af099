// CP932 conversion both ways, cutting and folding, on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.hpp"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool IsPrefix(const std::string& prefix, const std::string& whole) {
    return whole.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);

    // Bytes read as CP932: conversion never fails, and text that converts
    // strictly comes back to the same characters.
    std::string utf8 = plat::ToUtf8(bytes);
    if (auto strict = plat::ToUtf8Strict(bytes)) {
        Check(*strict == utf8);
        auto back = plat::ToCp932(utf8);
        Check(back.has_value());
        Check(plat::ToUtf8(*back) == utf8);
    }

    // Bytes read as UTF-8: the lenient form always converts back strictly.
    std::string lenient = plat::ToCp932Lenient(bytes);
    Check(plat::ToUtf8Strict(lenient).has_value());
    if (auto strict = plat::ToCp932(bytes))
        Check(*strict == lenient);

    // Cutting keeps a prefix within the limit that ends on a character.
    size_t max = size ? data[0] % (size + 1) : 0;
    std::string cut = plat::CutCp932(bytes, max);
    Check(cut.size() <= max && IsPrefix(cut, bytes));
    Check(plat::CutCp932(cut, cut.size()) == cut);

    // Folding is idempotent and compares equal to the original.
    std::string folded = plat::FoldAsciiCp932(bytes);
    Check(folded.size() == bytes.size());
    Check(plat::FoldAsciiCp932(folded) == folded);
    Check(plat::CompareFoldCp932(bytes, folded) == 0);
    return 0;
}
