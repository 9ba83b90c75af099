/*
 * Turns a line-based description into the bytes of a save or system file. Build reads one
 * statement at a time through a Parser and writes fixed fields straight into a zero-filled base,
 * while list entries collect in a separate tail. The kind statement must come before the others,
 * since it sizes the base and decides which statements are known. After the last line the tail is
 * joined on, then the raw overwrites are applied, then the truncation. The first bad statement
 * ends the build with its line number and no bytes.
 */
#include "mksave.hpp"

#include <cstdlib>
#include <sstream>

namespace mksave {
namespace {

// A cursor over one line. It only views the text, so the string behind it must stay unchanged
// while the parser is in use. The readers skip leading blanks and move pos past what they take.
struct Parser {
    std::string_view line;
    size_t pos = 0;

    void Skip() {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
    }
    // A '#' starts a comment only where a new token would begin; inside a word or a quoted text it
    // is an ordinary character.
    bool AtEnd() {
        Skip();
        return pos >= line.size() || line[pos] == '#';
    }
    std::optional<std::string> Word() {
        Skip();
        size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
            ++pos;
        if (start == pos)
            return std::nullopt;
        return std::string(line.substr(start, pos - start));
    }
    std::optional<long long> Number() {
        auto w = Word();
        if (!w)
            return std::nullopt;
        char* end = nullptr;
        // Base 0 lets the prefix choose: 0x1F reads as 31, and a leading 0 means octal, so 010
        // reads as 8.
        long long v = std::strtoll(w->c_str(), &end, 0);
        // The whole word has to be a number; 12x is refused rather than read as 12.
        if (*end != 0)
            return std::nullopt;
        return v;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Reads a quoted text and undoes its escapes: \x41 gives the byte 0x41, and a backslash before
    // any other character gives that character itself, so \n is the letter n. A missing opening or
    // closing quote or a broken escape gives nothing.
    std::optional<std::string> Text() {
        Skip();
        if (pos >= line.size() || line[pos] != '"')
            return std::nullopt;
        ++pos;
        std::string out;
        while (pos < line.size() && line[pos] != '"') {
            char c = line[pos++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= line.size())
                return std::nullopt;
            char e = line[pos++];
            if (e == 'x') {
                // The length is tested first so that both digits can be read without leaving the
                // line.
                if (pos + 2 > line.size() || Hex(line[pos]) < 0 || Hex(line[pos + 1]) < 0)
                    return std::nullopt;
                out += static_cast<char>(Hex(line[pos]) * 16 + Hex(line[pos + 1]));
                pos += 2;
            } else {
                out += e;
            }
        }
        if (pos >= line.size())
            return std::nullopt;
        ++pos;
        return out;
    }
};

// Overwrites n bytes at an offset. A write past the end grows the file and fills the gap with
// zeros.
void Put(std::vector<uint8_t>& file, size_t at, const void* data, size_t n) {
    if (file.size() < at + n)
        file.resize(at + n, 0);
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i)
        file[at + i] = p[i];
}

// Writes the low width bytes of v, lowest first: 0x1234 with width 2 gives 34 12. The width must
// not exceed 8, the size of the local buffer.
void PutLE(std::vector<uint8_t>& file, size_t at, uint64_t v, size_t width) {
    uint8_t bytes[8];
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    Put(file, at, bytes, width);
}

void Append(std::vector<uint8_t>& tail, std::string_view text, bool nul) {
    tail.insert(tail.end(), text.begin(), text.end());
    if (nul)
        tail.push_back(0);
}

} // namespace

std::optional<std::vector<uint8_t>> Build(std::string_view description, std::string* error) {
    std::vector<uint8_t> file;
    std::vector<uint8_t> tail;
    bool isSave = false;
    bool haveKind = false;
    // This and the raw overwrites wait until the end, because their offsets count in the finished
    // file, lists included. A later truncate replaces an earlier one.
    std::optional<size_t> truncate;
    struct Raw {
        size_t at;
        std::string bytes;
    };
    std::vector<Raw> raws;
    int lineNumber = 0;
    std::istringstream in{std::string(description)};
    std::string text;
    auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, text)) {
        ++lineNumber;
        Parser p{text};
        if (p.AtEnd())
            continue;
        // AtEnd has just found a character that is not blank, so Word cannot come back empty here.
        std::string word = *p.Word();
        if (word == "save" || word == "system") {
            if (haveKind)
                return fail("a second kind");
            haveKind = true;
            isSave = word == "save";
            file.assign(isSave ? 65796 : 2180, 0);
            continue;
        }
        if (!haveKind)
            return fail("first say save or system");
        bool ok = true;
        // Both helpers still yield a value, 0 or an empty text, when an argument is missing or
        // malformed. They record it in ok, which stays false for the rest of the statement.
        auto num = [&] {
            auto v = p.Number();
            ok = ok && v.has_value();
            return v.value_or(0);
        };
        auto str = [&] {
            auto v = p.Text();
            ok = ok && v.has_value();
            return v.value_or("");
        };
        if (word == "end") {
            tail.push_back(0);
        } else if (word == "raw") {
            long long at = num();
            std::string bytes = str();
            if (ok && at >= 0)
                raws.push_back({static_cast<size_t>(at), bytes});
        } else if (word == "truncate") {
            long long n = num();
            if (ok && n >= 0)
                truncate = static_cast<size_t>(n);
        } else if (isSave && word == "comment") {
            std::string t = str();
            // The cut at 36 bytes keeps the text clear of the time fields, which start at 4 + 36 =
            // 40.
            Put(file, 4, t.data(), std::min<size_t>(t.size(), 36));
        } else if (isSave && word == "time") {
            for (size_t i = 0; i < 8; ++i)
                PutLE(file, 40 + 2 * i, static_cast<uint64_t>(num()), 2);
        } else if (isSave && word == "page") {
            PutLE(file, 56, static_cast<uint64_t>(num()), 4);
        } else if (isSave && word == "thumbnail") {
            auto colour = static_cast<uint32_t>(num());
            // The header's 40 bytes run from 60 to 99, so the pixels start at 100. 140 * 105
            // pixels of 4 bytes end at 58900, well before the blocks.
            PutLE(file, 60, 40, 4);
            PutLE(file, 64, 140, 4);
            PutLE(file, 68, 105, 4);
            PutLE(file, 72, 1, 2);
            PutLE(file, 74, 32, 2);
            for (size_t i = 0; i < 140 * 105; ++i)
                PutLE(file, 100 + 4 * i, colour & 0xFFFFFF, 4); // B, G, R, T 0
        } else if (isSave && word == "block") {
            long long index = num();
            long long kind = num();
            std::string name = str();
            if (ok && (index < 0 || index > 4))
                return fail("block index 0..4");
            // Five records of 32 bytes, a kind byte and up to 31 bytes of name. Index 4 starts at
            // 65764 and ends with the last byte of the base.
            size_t at = 65636 + 32 * static_cast<size_t>(index);
            file[at] = static_cast<uint8_t>(kind);
            Put(file, at + 1, name.data(), std::min<size_t>(name.size(), 31));
        } else if (isSave && word == "backlog") {
            Append(tail, str(), true);
        } else if (isSave && word == "var") {
            Append(tail, str(), true);
            // The value wraps to 32 bits, so -1 is stored as four FF bytes.
            auto v = static_cast<uint32_t>(num());
            for (int i = 0; i < 4; ++i)
                tail.push_back(static_cast<uint8_t>(v >> (8 * i)));
        } else if (!isSave && word == "slot") {
            PutLE(file, 0, static_cast<uint64_t>(num()), 4);
        } else if (!isSave && (word == "hero1" || word == "hero2")) {
            std::string t = str();
            // Two fields of 64 bytes each: 4 to 67 and 68 to 131. The read-page bits follow at
            // 132.
            Put(file, word == "hero1" ? 4 : 68, t.data(), std::min<size_t>(t.size(), 64));
        } else if (!isSave && word == "read") {
            long long page = num();
            if (ok && (page < 0 || page > 16383))
                return fail("page 0..16383");
            // The lowest page of each byte is its top bit: page 10 sets 0x20 in byte 133. The
            // limit 16383 lands in byte 2179, the last of the base.
            file[132 + static_cast<size_t>(page) / 8] |= static_cast<uint8_t>(0x80 >> (page % 8));
        } else if (!isSave && (word == "flag" || word == "picture")) {
            Append(tail, str(), true);
        } else {
            return fail("unknown statement " + word);
        }
        if (!ok)
            return fail("bad arguments to " + word);
        if (!p.AtEnd())
            return fail("extra text after " + word);
    }
    if (!haveKind)
        return fail("empty description");
    // The order matters: raw bytes can overwrite list entries or grow the file, and the cut then
    // applies to the result. Truncation never lengthens it.
    file.insert(file.end(), tail.begin(), tail.end());
    for (const Raw& r : raws)
        Put(file, r.at, r.bytes.data(), r.bytes.size());
    if (truncate && *truncate < file.size())
        file.resize(*truncate);
    return file;
}

} // namespace mksave
