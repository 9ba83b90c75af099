/*
 * Converts text between CP932 and UTF-8 with iconv, and cuts, folds and compares CP932 bytes
 * without splitting two-byte characters. The conversions share one loop, Converter::Run, and
 * differ in what they do when it stops early: the strict ones give up, the lenient ones add a
 * substitute, skip some input and run it again. Each thread has its own pair of converters, reset
 * whenever one is fetched. The byte helpers need no iconv and rely on IsSjisLead alone.
 */
#include "platform/text.hpp"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

// "CP932" only: "SHIFT_JIS" turns 0x5C into U+00A5 and rejects the NEC and
// IBM rows. An iconv_t is never shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        // iconv_open reports failure as -1, which must not be closed.
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    void ResetState() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much as possible; returns the errno that stopped it (0 at
    // the end of the input). in/out advance.
    int Run(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[512];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            size_t r = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
            in = src;
            // Output is kept before the result is looked at, since iconv may convert several
            // characters and then stop at a bad one.
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means that the buffer is full. in and inLeft have already moved past
                // the converted part, so the next round goes on from there.
                if (errno == E2BIG)
                    continue;
                return errno;
            }
        }
        return 0;
    }

private:
    iconv_t cd_;
};

// Callers on one thread get the same object, so a conversion must be finished before the next one
// fetches it. The reset drops any state a failed call left behind.
Converter& FromCp932() {
    thread_local Converter c("UTF-8", "CP932");
    c.ResetState();
    return c;
}

Converter& ToCp932Converter() {
    thread_local Converter c("CP932", "UTF-8");
    c.ResetState();
    return c;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Takes the length from the lead byte alone: 0xE3 gives 3. A stray continuation byte gives 1, so a
// caller that skips by the result always advances.
size_t Utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

std::string ToUtf8(std::string_view cp932) {
    Converter& c = FromCp932();
    std::string out;
    // Two CP932 bytes mostly become three in UTF-8. This is only a hint: half-width katakana grow
    // from one byte to three, and the string then reallocates.
    out.reserve(cp932.size() * 3 / 2);
    const char* in = cp932.data();
    size_t left = cp932.size();
    while (left > 0) {
        int err = c.Run(in, left, out);
        if (err == 0)
            break;
        // A bad byte (EILSEQ) or a cut sequence at the end (EINVAL): one
        // replacement character, then go on after the first byte.
        out += kReplacement;
        ++in;
        --left;
        c.ResetState();
    }
    return out;
}

std::optional<std::string> ToUtf8Strict(std::string_view cp932) {
    Converter& c = FromCp932();
    std::string out;
    const char* in = cp932.data();
    size_t left = cp932.size();
    if (c.Run(in, left, out) != 0)
        return std::nullopt;
    return out;
}

std::optional<std::string> ToCp932(std::string_view utf8) {
    Converter& c = ToCp932Converter();
    std::string out;
    const char* in = utf8.data();
    size_t left = utf8.size();
    if (c.Run(in, left, out) != 0)
        return std::nullopt;
    return out;
}

std::string ToCp932Lenient(std::string_view utf8) {
    Converter& c = ToCp932Converter();
    std::string out;
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        if (c.Run(in, left, out) == 0)
            break;
        out += '?';
        // Skipping the whole sequence gives one '?' per character: a four-byte emoji yields one,
        // not four. The limit keeps a sequence cut off at the end from running past the input.
        size_t skip = std::min(Utf8SequenceLength(static_cast<unsigned char>(*in)), left);
        in += skip;
        left -= skip;
        c.ResetState();
    }
    return out;
}

// The key is the address, not the text, so the argument must be a real literal; a reused buffer
// would get back its first conversion. References into an unordered_map survive rehashing and no
// entry is erased, which keeps earlier views valid.
std::string_view SjisView(const char8_t* utf8Literal) {
    static std::mutex mutex;
    static std::unordered_map<const char8_t*, std::string> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(utf8Literal);
    if (it == cache.end())
        it = cache.emplace(utf8Literal,
                           ToCp932Lenient(reinterpret_cast<const char*>(utf8Literal))).first;
    return it->second;
}

std::string CutCp932(std::string_view text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t len = 1;
        if (IsSjisLead(static_cast<unsigned char>(text[i]))) {
            if (i + 1 >= text.size())
                break; // a lone lead byte at the end of the input
            len = 2;
        }
        // With maxBytes 2, an ASCII letter followed by a two-byte character stops at i = 1,
        // because 1 + 2 > 2, and only the letter is returned.
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return std::string(text.substr(0, i));
}

std::string FoldAsciiCp932(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        // A trail byte can have the value of a letter, as in 0x83 0x61; folding it would give a
        // different character.
        if (IsSjisLead(b)) {
            ++i; // the trail byte stays as it is
        } else if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return out;
}

int CompareFoldCp932(std::string_view a, std::string_view b) {
    size_t i = 0;
    bool trailA = false, trailB = false;
    for (; i < a.size() && i < b.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // Whether a byte may be folded is settled before the trail flags move on to describe the
        // next byte. So 0x83 0x61 against 0x83 0x41 compares 0x61 with 0x41 unfolded and returns
        // 1.
        bool foldA = !trailA, foldB = !trailB;
        trailA = !trailA && IsSjisLead(ca);
        trailB = !trailB && IsSjisLead(cb);
        if (foldA && ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (foldB && cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // All common bytes matched, so the shorter text sorts first.
    return a.size() < b.size() ? -1 : 1;
}

} // namespace plat
