// The two records the whole program throws by value and catches by
// reference. Neither derives from std::exception.
#pragma once

#include <cstdarg>

enum ExceptionType : int {
    ErrorExit = 0, // a fatal error, reported
    QuietExit = 1, // end the program without any report
};

struct ExceptionHandle {
    char source[256]; // where it was raised: "main", "act", "archive", ...
    int line;
    void* ptr;        // null at every raise
    char message[256];
    int type;         // ExceptionType

    void Clear();
    ExceptionHandle* SetSource(const char* file, int line);
};

// Sets rec's type and ptr, formats the message (cut to 255 bytes at a CP932
// character boundary) and copies rec into dst.
ExceptionHandle* FormatException(ExceptionHandle* rec, ExceptionHandle* dst, int type, void* ptr,
                                 const char* fmt, ...) __attribute__((format(printf, 5, 6)));

ExceptionHandle* FormatExceptionV(ExceptionHandle* rec, ExceptionHandle* dst, int type, void* ptr,
                                  const char* fmt, va_list args) __attribute__((format(printf, 5, 0)));

// Every raise: a record with the given source and line and a formatted
// message, thrown by value.
[[noreturn]] void RaiseException(const char* source, int line, int type, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

enum ScriptExceptionCode : int {
    BackToTitle = 0,
    LoadRequest = 1,
    StepBack = 2,
    Abort = 3,
};

// Unwinds running game code back to the play loop.
struct ScriptException {
    int code; // ScriptExceptionCode
};

// The "Exception Error:" block on the debug output (start-up's report and
// the script runner's dropped errors); the program then exits with 1.
void WriteExceptionReport(const ExceptionHandle& e);
