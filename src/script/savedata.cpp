/*
 * Turns save and system records into byte images and back, in memory. Writers append through one
 * ByteWriter, so the order of calls fixes each field's offset. Parsers check the length first,
 * then take fixed fields by offset and walk the lists behind them with one running position. A
 * second list can be found only by finishing the first. Field order and widths must therefore
 * change in a writer and its parser together.
 */
#include "script/savedata.hpp"

#include <algorithm>

#include "archive/byte_reader.hpp"
#include "platform/text.hpp"
#include "textscript/variables.hpp"

namespace Game {
namespace {

// Appends with no seeking back, so callers must emit fields in file order. Take moves the buffer
// out and has to be the last call.
class ByteWriter {
public:
    explicit ByteWriter(size_t reserve) { bytes_.reserve(reserve); }
    void U8(uint8_t v) { bytes_.push_back(v); }
    // Low byte first: 0x1234 becomes 34 12. U32 sends its low half first, so the result does not
    // depend on the host's byte order.
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // text, then zeros up to width (text already fits with its NUL).
    void Fixed(std::string_view text, size_t width) {
        // A text longer than width would be cut here in mid-character and lose its NUL; callers
        // run it through Fit with width - 1 first.
        for (size_t i = 0; i < width; ++i)
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void String(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        U8(0);
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// A text for a fixed field: as it is when it fits, else cut at a whole
// character.
std::string Fit(std::string_view text, size_t limit) {
    return text.size() <= limit ? std::string(text) : plat::CutCp932(text, limit);
}

// The bytes of a fixed field up to its first NUL, with the field's last
// usable byte taken as NUL (byte `forcedNul`).
std::string FixedText(std::span<const uint8_t> field, size_t forcedNul) {
    // The search stops at forcedNul whatever that byte holds: the 36-byte comment with limit 35
    // yields at most bytes 0..34.
    size_t n = std::min(field.size(), forcedNul);
    const auto* begin = field.data();
    const auto* end = std::find(begin, begin + n, uint8_t{0});
    return std::string(begin, end);
}

// One NUL-terminated item of a list.
enum class Item { Text, End, Cut, TooLong };

// Reads a string at pos: End for the empty string or end of file, Cut when
// end of file comes before its NUL, TooLong past limit (0: no limit).
Item NextString(std::span<const uint8_t> bytes, size_t& pos, size_t limit, std::string& out) {
    if (pos >= bytes.size())
        return Item::End;
    const auto* begin = bytes.data() + pos;
    const auto* end = bytes.data() + bytes.size();
    const auto* nul = std::find(begin, end, uint8_t{0});
    size_t length = static_cast<size_t>(nul - begin);
    // Tested before the missing NUL, so an unterminated tail longer than limit is TooLong, not
    // Cut. Neither case moves pos.
    if (limit != 0 && length > limit)
        return Item::TooLong;
    if (nul == end)
        return Item::Cut;
    // The list's own 0 byte is consumed, which leaves pos on the first byte of whatever follows
    // the list.
    if (length == 0) {
        ++pos;
        return Item::End;
    }
    out.assign(begin, nul);
    pos += length + 1;
    return Item::Text;
}

// A name list; ended tells whether it ended with its 0 byte or end of file.
std::vector<std::string> ReadNameList(std::span<const uint8_t> bytes, size_t& pos, bool& ended) {
    std::vector<std::string> names;
    std::string name;
    Item item;
    while ((item = NextString(bytes, pos, 0, name)) == Item::Text)
        names.push_back(name);
    // Limit 0 rules out TooLong, so false means Cut: pos still stands on the unfinished name and
    // nothing can be read after it.
    ended = item == Item::End;
    return names;
}

void WriteNameList(ByteWriter& w, const std::vector<std::string>& names) {
    for (const auto& n : names) {
        if (!n.empty())
            w.String(n);
    }
    // Written for an empty list too, since the reader needs it to find where the next list starts.
    w.U8(0);
}

// Eight 16-bit values, 16 bytes in all, with dayOfWeek before day; ReadTime must keep the same
// order.
void WriteTime(ByteWriter& w, const plat::LocalDateTime& t) {
    for (int v : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.ms})
        w.U16(static_cast<uint16_t>(v));
}

plat::LocalDateTime ReadTime(ByteReader& r) {
    plat::LocalDateTime t;
    for (int* v : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.ms})
        *v = r.U16();
    return t;
}

// BITMAPINFOHEADER of the thumbnail: 140 x 105, bottom-up, 32 bits.
void WriteThumbnailHeader(ByteWriter& w) {
    w.U32(40);
    w.U32(ThumbnailWidth);
    w.U32(ThumbnailHeight);
    w.U16(1);
    w.U16(32);
    w.Zeros(24); // compression, image size, resolutions, colours
}

// True also tells callers that 40 + 58800 = 58840 bytes are there to index. The 24 header bytes
// after bits are not compared.
bool ThumbnailHeaderValid(std::span<const uint8_t> block) {
    if (block.size() < 40 + ThumbnailPixelBytes)
        return false;
    ByteReader r(block);
    uint32_t size = r.U32();
    uint32_t width = r.U32();
    uint32_t height = r.U32();
    uint16_t planes = r.U16();
    uint16_t bits = r.U16();
    return size == 40 && width == ThumbnailWidth && height == ThumbnailHeight && planes == 1 && bits == 32;
}

} // namespace

bool IsSavedNameValid(std::string_view name) {
    if (name.empty() || name.size() > SavedNameLimit)
        return false;
    // Plain ranges do not depend on the locale, and bytes of 0x80 and above match none of them.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               c == '@';
    });
}

bool SavedKindUsesName(size_t blockIndex, uint8_t kind) {
    // Background kind 1 thus passes with an empty name, while kind 1 in blocks 1 to 4 needs a
    // valid one.
    if (blockIndex == 0)
        return kind == 2 || kind == 3;
    return kind != 0;
}

std::vector<std::pair<std::string, int32_t>> VariablesForSave(const TextScript::VariableTable& table) {
    std::vector<std::pair<std::string, int32_t>> out;
    TextScript::ForEachVariable(table, [&](const TextScript::Variable& v) {
        if (v.type == TextScript::NumberVariable)
            out.emplace_back(v.name, v.value);
    });
    return out;
}

std::vector<uint8_t> WriteSaveImage(const SaveRecord& record) {
    ByteWriter w(SaveMinimumBytes + 64);
    w.U32(0);
    w.Fixed(Fit(record.header.comment, SaveCommentLimit), SaveCommentBytes);
    WriteTime(w, record.header.time);
    w.U32(record.page);
    // Pixels of any other total size are left out whole, as they would not match the fixed 140 x
    // 105 header.
    if (record.thumbnail.size() == ThumbnailPixelBytes) {
        WriteThumbnailHeader(w);
        w.Bytes(record.thumbnail);
    }
    // Pads up to 65636: after a thumbnail the image stands at 60 + 40 + 58800 = 58900 and gets
    // 6736 zeros, without one 65576. The subtraction is unsigned, so the fields before it must not
    // pass SaveBlocksOffset.
    w.Zeros(SaveBlocksOffset - w.Size());
    for (const SavedBlock& b : record.blocks) {
        w.U8(b.kind);
        w.Fixed(Fit(b.name, SavedNameLimit), SavedBlockBytes - 1);
    }
    WriteNameList(w, record.backLog);
    for (const auto& [name, value] : record.variables) {
        if (name.empty())
            continue;
        w.String(name);
        w.U32(static_cast<uint32_t>(value));
    }
    w.U8(0);
    return w.Take();
}

std::optional<SaveListHeader> ParseSaveListHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < SaveListHeaderBytes)
        return std::nullopt;
    SaveListHeader h;
    h.comment = FixedText(bytes.subspan(SaveCommentOffset, SaveCommentBytes), SaveCommentLimit);
    ByteReader r(bytes.subspan(SaveTimeOffset, 16));
    h.time = ReadTime(r);
    return h;
}

std::optional<SaveRecord> ParseSaveImage(std::span<const uint8_t> bytes, ParseNotes* notes) {
    if (bytes.size() < SaveMinimumBytes)
        return std::nullopt;
    SaveRecord rec;
    // The 65796 bytes required above exceed the 56 the header parser asks for, so its result is
    // never empty here.
    rec.header = *ParseSaveListHeader(bytes);
    ByteReader pageReader(bytes.subspan(SavePageOffset, 4));
    rec.page = pageReader.U32();
    auto block = bytes.subspan(ThumbnailBlockOffset, ThumbnailBlockBytes);
    if (ThumbnailHeaderValid(block)) {
        auto pixels = block.subspan(40, ThumbnailPixelBytes);
        rec.thumbnail.assign(pixels.begin(), pixels.end());
    }
    for (size_t i = 0; i < SavedBlockCount; ++i) {
        auto raw = bytes.subspan(SaveBlocksOffset + i * SavedBlockBytes, SavedBlockBytes);
        SavedBlock& b = rec.blocks[i];
        b.kind = raw[0];
        b.name = FixedText(raw.subspan(1), SavedNameLimit);
        if (SavedKindUsesName(i, b.kind) && !IsSavedNameValid(b.name)) {
            if (notes)
                notes->push_back("save: block " + std::to_string(i) + " kind " + std::to_string(b.kind) +
                                 ": name refused, kind set to 0");
            // The refused text stays in b.name; kind 0 marks it unused, as SavedKindUsesName is
            // false for it in every block.
            b.kind = 0;
        }
    }

    size_t pos = SaveMinimumBytes;
    std::string text;
    Item item;
    while ((item = NextString(bytes, pos, SaveStringLimit, text)) == Item::Text) {
        // A text of a lone lead byte cuts to nothing: nothing to show.
        std::string cut = plat::CutCp932(text, BackLogTextLimit);
        if (!cut.empty())
            rec.backLog.push_back(std::move(cut));
    }
    // Trimmed after the loop because every text must be read for pos to reach the list's end. With
    // 65 texts the first 5 go.
    if (rec.backLog.size() > BackLogKept)
        rec.backLog.erase(rec.backLog.begin(), rec.backLog.end() - BackLogKept);
    // The variables follow only a backlog that ended properly; one cut or
    // ended by a long text leaves nothing readable behind it.
    if (item == Item::End) {
        for (;;) {
            // After Text, pos is at most bytes.size(), so the subtraction cannot wrap. A name with
            // only 3 bytes behind it is dropped; entries already read stay.
            if (NextString(bytes, pos, SaveStringLimit, text) != Item::Text || bytes.size() - pos < 4)
                break;
            ByteReader r(bytes.subspan(pos, 4));
            rec.variables.emplace_back(text, static_cast<int32_t>(r.U32()));
            pos += 4;
        }
    }
    return rec;
}

bool PatchSaveComment(std::vector<uint8_t>& image, std::string_view comment) {
    if (image.size() < SaveListHeaderBytes)
        return false;
    std::string cut = Fit(comment, SaveCommentLimit);
    // All 36 bytes are rewritten, so nothing of a longer old comment remains, and with at most 35
    // bytes of text the last one is always 0.
    for (size_t i = 0; i < SaveCommentBytes; ++i)
        image[SaveCommentOffset + i] = i < cut.size() ? static_cast<uint8_t>(cut[i]) : 0;
    return true;
}

std::optional<std::vector<uint32_t>> PreviewFromThumbnail(std::span<const uint8_t> block) {
    if (!ThumbnailHeaderValid(block))
        return std::nullopt;
    std::vector<uint32_t> out(static_cast<size_t>(ThumbnailWidth) * ThumbnailHeight);
    // Output row 0 comes from offset 40 + 104 * 560 = 58280, row 104 from offset 40.
    for (int y = 0; y < ThumbnailHeight; ++y) {
        // Row y from the top is stored row height - 1 - y.
        const uint8_t* src = block.data() + 40 + static_cast<size_t>(ThumbnailHeight - 1 - y) * ThumbnailRowBytes;
        uint32_t* dst = out.data() + static_cast<size_t>(y) * ThumbnailWidth;
        // The first stored byte lands in the low bits: 10 20 30 FF in hex gives 0x00302010.
        for (int x = 0; x < ThumbnailWidth; ++x, src += 4)
            dst[x] = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                     (static_cast<uint32_t>(src[2]) << 16);
    }
    return out;
}

std::string ReadHeroName(std::span<const uint8_t> field) {
    size_t n = std::min(field.size(), HeroNameFieldBytes);
    // The NUL search covers all n bytes and the cut comes after it, so a full 64-byte field
    // without a NUL loses a whole last character, not half of one.
    return plat::CutCp932(FixedText(field.first(n), n), HeroNameFieldBytes - 1);
}

std::vector<uint8_t> WriteSystemImage(const SystemRecord& record) {
    ByteWriter w(SystemDataBytes + 64);
    w.U32(static_cast<uint32_t>(record.lastSavedSlot));
    w.Fixed(Fit(record.heroFirst, HeroNameFieldBytes - 1), HeroNameFieldBytes);
    w.Fixed(Fit(record.heroLast, HeroNameFieldBytes - 1), HeroNameFieldBytes);
    // Ends the fixed part at 4 + 64 + 64 + 2048 = 2180 bytes, where the parser starts reading
    // names.
    w.Bytes(record.readPages);
    WriteNameList(w, record.sceneFlags);
    WriteNameList(w, record.seenPictures);
    return w.Take();
}

std::optional<SystemRecord> ParseSystemImage(std::span<const uint8_t> bytes) {
    if (bytes.size() < SystemDataBytes)
        return std::nullopt;
    SystemRecord rec;
    ByteReader r(bytes);
    int32_t slot = static_cast<int32_t>(r.U32());
    rec.lastSavedSlot = slot >= -1 && slot <= 98 ? slot : -1;
    rec.heroFirst = ReadHeroName(bytes.subspan(4, HeroNameFieldBytes));
    rec.heroLast = ReadHeroName(bytes.subspan(4 + HeroNameFieldBytes, HeroNameFieldBytes));
    ByteReader pages(bytes.subspan(4 + 2 * HeroNameFieldBytes, ReadPageBitmapBytes));
    pages.Bytes(rec.readPages.data(), ReadPageBitmapBytes);
    size_t pos = SystemDataBytes;
    bool ended = false;
    rec.sceneFlags = ReadNameList(bytes, pos, ended);
    // A cut scene name leaves no second list to read, so seenPictures stays empty. If the file
    // ends right after a whole name, ended is true and the second call returns an empty list.
    if (ended)
        rec.seenPictures = ReadNameList(bytes, pos, ended);
    return rec;
}

} // namespace Game
