/*
 * Formats text, shows assertion boxes, draws random numbers, takes paths apart and does rectangle
 * arithmetic. The text functions share FormatTextV, which sizes its string before writing it, and
 * hand the result to the platform's box or debug output. The path code walks CP932 text from the
 * front, taking a lead byte and its trail byte together. The file helpers look a name up with
 * plat::FindFile and accept regular files only. The one state kept between calls is the seed of
 * Random, so its sequence depends on the calls made since ResetRandom.
 */
#include "shell/misc.hpp"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/debug.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"

namespace {

// The generator's one word; every run starts from 1.
struct RandomState {
    uint32_t seed = 1;
    void Reset() { seed = 1; }
};
RandomState g_random;

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// The last character is a one-byte separator (not a 0x5C trail byte).
bool EndsWithSeparator(std::string_view text) {
    bool last = false;
    // Must run from the front, because a byte's role depends on the one before it: in "\x83\x5C"
    // the 0x5C is a trail byte, so the result is false.
    for (size_t i = 0; i < text.size(); ++i) {
        last = IsPathSeparator(text[i]);
        if (plat::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            ++i;
            last = false;
        }
    }
    return last;
}

} // namespace

// Formats twice: once into nothing to get the length, then into a string of that size. The first
// pass uses a copy because a va_list cannot be read again after vsnprintf has used it. An empty
// result or a format error gives "".
std::string FormatTextV(const char* fmt, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    // One byte more for the terminating zero vsnprintf writes; "abc" needs 4 bytes and is cut back
    // to 3 below.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string FormatText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatTextV(fmt, args);
    va_end(args);
    return text;
}

int Assert(const char* expression, const char* file, int line, const char* note) {
    // A null pointer must not reach %s, so it becomes an empty string.
    expression = expression ? expression : "";
    file = file ? file : "";
    const std::string text = note ? FormatText("Assert(%s);\nFile %s, line %d.  %s", expression, file, line, note)
                                  : FormatText("Assert(%s);\nFile %s, line %d.", expression, file, line);
    const plat::BoxAnswer answer =
        plat::MessageBox(true, text, "NUBERAKI01", plat::BoxIconError | plat::BoxAbortRetryIgnore);
    switch (answer) {
    case plat::AnswerAbort:
        // The text is passed as an argument, not as the format, since an asserted expression may
        // itself contain a percent sign, as in "i % 4".
        RaiseException("misc", 55, ErrorExit, "%s", text.c_str());
    case plat::AnswerRetry:
        // Without a debugger this goes on like Ignore, but reports 0.
        plat::DebugBreak();
        return 0;
    default:
        return 1;
    }
}

void DebugPrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = FormatTextV(fmt, args);
    va_end(args);
    plat::DebugOutput(text);
}

void MessageBoxF(bool ownerIsGameWindow, const char* caption, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = plat::CutCp932(FormatTextV(fmt, args), 1023);
    va_end(args);
    plat::MessageBox(ownerIsGameWindow, text, caption, plat::BoxOk);
}

int Random() {
    // Unsigned arithmetic, so the product wraps modulo 2^32 by rule. From seed 1 the new seed is
    // 2745024, and its bits 16 to 30 give 41.
    g_random.seed = g_random.seed * 214013u + 2531011u;
    return static_cast<int>((g_random.seed >> 16) & 0x7FFF);
}

void ResetRandom() { g_random.Reset(); }

// Splits first, then swaps the given parts, then joins. "C:\game\data.txt" splits into "C:",
// "\game\", "data" and ".txt"; with the extension "bak" alone it becomes "C:\game\data.bak".
std::string ReplacePathParts(std::string_view path, const char* drive, const char* directory,
                             const char* name, const char* extension) {
    // Split like the C runtime: "X:" drive, folder up to the last separator
    // (a 0x5C trail byte is no separator), name, extension from the last dot.
    size_t pos = 0;
    std::string_view partDrive;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        partDrive = path.substr(0, 2);
        pos = 2;
    }
    size_t folderEnd = pos; // one past the last separator
    size_t lastDot = std::string_view::npos;
    for (size_t i = pos; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // Skips the trail byte as well, so that a 0x5C in it does not split the name.
        if (plat::IsSjisLead(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (IsPathSeparator(path[i])) {
            folderEnd = i + 1;
            // A dot before a separator belongs to a folder: "a.b/c" has the name "c" and no
            // extension.
            lastDot = std::string_view::npos;
        } else if (path[i] == '.') {
            lastDot = i;
        }
    }
    std::string_view partDir = path.substr(pos, folderEnd - pos);
    std::string_view partName, partExt;
    if (lastDot != std::string_view::npos) {
        partName = path.substr(folderEnd, lastDot - folderEnd);
        partExt = path.substr(lastDot);
    } else {
        partName = path.substr(folderEnd);
    }
    if (drive)
        partDrive = drive;
    if (directory)
        partDir = directory;
    if (name)
        partName = name;
    if (extension)
        partExt = extension;

    // Rebuild like the C runtime's path making: a folder gets a closing
    // separator, an extension its dot.
    std::string out(partDrive);
    if (!partDir.empty()) {
        out += partDir;
        if (!EndsWithSeparator(partDir)) {
            // The added separator follows the folder's own style: "a\b" gets a backslash, while
            // "a/b" and a plain "a" get a slash.
            const bool windowsStyle = partDir.find('/') == std::string_view::npos &&
                                      partDir.find('\\') != std::string_view::npos;
            out += windowsStyle ? '\\' : '/';
        }
    }
    out += partName;
    if (!partExt.empty()) {
        if (partExt.front() != '.')
            out += '.';
        out += partExt;
    }
    return out;
}

// Where rects overlap, the lowest index wins. An empty rect never matches: with left and right
// both 10, x would have to be at least 10 and at most 9.
int FindRectAt(const Rect* rects, int count, int x, int y) {
    for (int i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        if (x >= r.left && x <= r.right - 1 && y >= r.top && y <= r.bottom - 1)
            return i;
    }
    return -1;
}

// Swaps whole words, then the 0 to 3 bytes left: 10 bytes are two words and two single bytes.
// memcpy lets the pointers have any alignment. The blocks must not partly overlap.
void SwapMemory(void* a, void* b, uint32_t bytes) {
    auto* pa = static_cast<unsigned char*>(a);
    auto* pb = static_cast<unsigned char*>(b);
    for (uint32_t n = bytes / 4; n > 0; --n, pa += 4, pb += 4) {
        uint32_t wa, wb;
        std::memcpy(&wa, pa, 4);
        std::memcpy(&wb, pb, 4);
        std::memcpy(pa, &wb, 4);
        std::memcpy(pb, &wa, 4);
    }
    for (uint32_t n = bytes % 4; n > 0; --n, ++pa, ++pb) {
        const unsigned char t = *pa;
        *pa = *pb;
        *pb = t;
    }
}

std::optional<std::vector<uint8_t>> LoadWholeFile(std::string_view path) {
    const auto found = plat::FindFile(path);
    if (!found || !plat::IsRegularFile(*found))
        return std::nullopt;
    return plat::ReadFile(*found);
}

bool FileExists(std::string_view path) {
    const auto found = plat::FindFile(path);
    return found && plat::IsRegularFile(*found);
}

// Halves the extent rather than the sum of the edges; an odd one rounds down, so 10..15 gives 12.
Point RectCenter(const Rect& r) { return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

// Edges in reverse order count as empty too.
bool RectIsEmpty(const Rect& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }

void CenterRectOn(Rect& r, int x, int y) {
    // Both shifts are taken before any edge moves. For 0..10 centred on 50, dx is 45 and the
    // result 45..55 keeps its width.
    const int dx = x - r.left - (r.right - r.left) / 2;
    const int dy = y - r.top - (r.bottom - r.top) / 2;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

Rect& MoveRectTo(Rect& r, int x, int y) {
    // Right and bottom go first, as they need the old left and top: 10..30 moved to 100 gives
    // right 120, then left 100.
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
    return r;
}

int AtoI(std::string_view text) {
    size_t i = 0;
    // The C library's white space, without any locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping in the loop keeps long digit strings from overflowing. The cap is one above
        // INT_MAX so that "-2147483648" comes out exactly; a positive value is lowered to INT_MAX
        // below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
