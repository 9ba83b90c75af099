/*
 * Builds the fixed-size error record, throws it and prints it. RaiseException sets source and
 * line, lets FormatExceptionV add the type, pointer and message and copy the record, then throws
 * the copy. WriteExceptionReport is for the code that catches it and also marks the run as failed
 * in g_Shell.
 */
#include "shell/exception.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.hpp"
#include "shell/globals.hpp"
#include "shell/misc.hpp"

namespace {

// Copies text into a 256-byte field, cut at a character boundary.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
    // One byte is kept for the terminator. A 256-byte field holds up to 255 bytes of text, or 254
    // when byte 255 would be the first half of a two-byte character.
    const std::string cut = plat::CutCp932(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

} // namespace

void ExceptionHandle::Clear() {
    source[0] = '\0';
    message[0] = '\0';
}

ExceptionHandle* ExceptionHandle::SetSource(const char* file, int sourceLine) {
    CopyField(source, file ? std::string_view(file) : std::string_view());
    line = sourceLine;
    return this;
}

ExceptionHandle* FormatExceptionV(ExceptionHandle* rec, ExceptionHandle* dst, int type, void* ptr,
                                  const char* fmt, va_list args) {
    // Source and line stay as the caller left them and are copied into dst too, so SetSource has
    // to come first.
    rec->type = type;
    rec->ptr = ptr;
    CopyField(rec->message, FormatTextV(fmt, args));
    *dst = *rec;
    return dst;
}

ExceptionHandle* FormatException(ExceptionHandle* rec, ExceptionHandle* dst, int type, void* ptr,
                                 const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatExceptionV(rec, dst, type, ptr, fmt, args);
    va_end(args);
    return dst;
}

void RaiseException(const char* source, int line, int type, const char* fmt, ...) {
    ExceptionHandle rec{};
    ExceptionHandle thrown{};
    rec.SetSource(source, line);
    va_list args;
    va_start(args, fmt);
    FormatExceptionV(&rec, &thrown, type, nullptr, fmt, args);
    // Has to come before the throw, which leaves the function at once.
    va_end(args);
    throw thrown;
}

void WriteExceptionReport(const ExceptionHandle& e) {
    // A reported error ends the program with status 1, also when the
    // script runner dropped it and the play went on to a normal end.
    g_Shell.ReportedError = true;
    DebugPrintf("Exception Error:\n");
    DebugPrintf("    Type: %d\n", e.type);
    DebugPrintf("  Source: %s\n", e.source);
    DebugPrintf("    Line: %d\n", e.line);
    // Eight digits is the minimum width: null prints as 00000000, and a longer address is printed
    // in full.
    DebugPrintf("     Ptr: %08" PRIXPTR "\n", reinterpret_cast<uintptr_t>(e.ptr));
    DebugPrintf(" Message: %s\n", e.message);
}
