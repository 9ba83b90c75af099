// The shell's small helpers: assertion box, debug output, formatted message
// box, random numbers, paths, rectangles, memory swap and whole-file loads.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Point {
    int x;
    int y;
};

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// printf into a string of any length.
std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Shows "Assert(%s);\nFile %s, line %d." (plus two blanks and the note)
// with Abort/Retry/Ignore. Abort raises ErrorExit "misc" 55; Retry breaks
// into an attached debugger and returns 0; Ignore returns 1.
int Assert(const char* expression, const char* file, int line, const char* note = nullptr);

// Formats without a length limit and writes to the debug output.
void DebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A box with OK, text cut to 1023 bytes at a character boundary.
void MessageBoxF(bool ownerIsGameWindow, const char* caption, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// 0..32767 from a seed that starts at 1 and is never set: 41, 18467, ...
int Random();
void ResetRandom();

// Splits a path into drive ("X:" on Windows-style paths), folder, name and
// extension; each non-null part replaces its own (an empty one removes it).
std::string ReplacePathParts(std::string_view path, const char* drive, const char* directory,
                             const char* name, const char* extension);

// First index whose rect holds (x, y), right and bottom edges excluded; -1.
int FindRectAt(const Rect* rects, int count, int x, int y);
void SwapMemory(void* a, void* b, uint32_t bytes);

// The whole file, or nothing (missing, unreadable, a folder, short read).
std::optional<std::vector<uint8_t>> LoadWholeFile(std::string_view path);
// FindFile plus the regular-file test.
bool FileExists(std::string_view path);

Point RectCenter(const Rect& r);
bool RectIsEmpty(const Rect& r);
void CenterRectOn(Rect& r, int x, int y);
Rect& MoveRectTo(Rect& r, int x, int y);

// strtol semantics saturated to the int range: leading blanks, a sign,
// digits, stop at the first other character; text gives 0.
int AtoI(std::string_view text);
