/*
 * Turns CP932 codes into glyph bitmaps. CreateFont pairs a request with a glyph source, either the
 * installed box font or a face from ResolveFace, and PlatformFont fixes the pixel height and
 * metrics when it is built. Glyph then maps the code to Unicode through a table built on first use
 * and lets the source draw it. The shared FontState is read when a font is created, so installing
 * a box font later does not alter existing fonts.
 */
#include "platform/font/font.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/font/font_backend.hpp"
#include "platform/text.hpp"

namespace plat {

void LogFont::SetFace(std::string_view cp932)
{
    // The name ends at its first NUL, if it has one, and is cut to 31 bytes to leave room for the
    // terminator. cut owns its bytes, so the argument may even be a view of this same faceName.
    std::string cut = CutCp932(cp932.substr(0, std::min(cp932.find('\0'), cp932.size())),
                               sizeof faceName - 1);
    std::memset(faceName, 0, sizeof faceName);
    std::memcpy(faceName, cut.data(), cut.size());
}

std::string_view LogFont::Face() const
{
    // Bounded by the array, so a field filled without a NUL is still read correctly. The view
    // points into this object and must not outlive it.
    return std::string_view(faceName, strnlen(faceName, sizeof faceName));
}

// Fonts created earlier hold their own reference to their source and keep it.
void FontState::Reset()
{
    configFile.clear();
    boxFont.reset();
    renders = 0;
    backend.reset();
}

FontState& Fonts()
{
    static FontState state;
    return state;
}

namespace {

// Decoded once: 0 marks an undecodable code (NUL itself draws nothing).
const std::array<uint16_t, 65536>& Cp932Table()
{
    // Indexed directly by the 16-bit code, with single bytes in the first 256 places. Codes that
    // are skipped or fail to decode keep the initial 0.
    static const std::array<uint16_t, 65536> table = [] {
        std::array<uint16_t, 65536> t{};
        auto decode = [&](uint16_t code, std::string_view bytes) {
            std::optional<std::string> utf8 = ToUtf8Strict(bytes);
            if (!utf8 || utf8->empty())
                return;
            // Unpacks one UTF-8 character by hand: code 0x82A0 arrives as E3 81 82, which gives
            // 0x3000 + 0x40 + 2 = 0x3042. Four-byte characters would not fit the 16-bit entry.
            const auto* u = reinterpret_cast<const unsigned char*>(utf8->data());
            uint32_t cp = 0;
            size_t n = utf8->size();
            if (n == 1 && u[0] < 0x80)
                cp = u[0];
            else if (n == 2 && (u[0] & 0xE0) == 0xC0)
                cp = (uint32_t(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
            else if (n == 3 && (u[0] & 0xF0) == 0xE0)
                cp = (uint32_t(u[0] & 0x0F) << 12) | (uint32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
            else
                return;  // more than one character, or outside the BMP
            t[code] = static_cast<uint16_t>(cp);
        };
        for (int b = 0; b < 0x100; ++b) {
            // Lead bytes mean nothing alone and are covered by the pair loop below.
            if (b == 0x80 || b == 0xA0 || b >= 0xFD || IsSjisLead(static_cast<unsigned char>(b)))
                continue;
            char c = static_cast<char>(b);
            decode(static_cast<uint16_t>(b), std::string_view(&c, 1));
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            // The range also spans the single-byte katakana, which are not leads.
            if (!IsSjisLead(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                decode(static_cast<uint16_t>(lead << 8 | trail), std::string_view(pair, 2));
            }
        }
        return t;
    }();
    return table;
}

// The box font of the tests: every glyph a solid rectangle.
class BoxSource final : public GlyphSource {
public:
    explicit BoxSource(std::shared_ptr<BoxFont> box) : box_(std::move(box)) {}
    FontMetrics Metrics(int height) override
    {
        if (box_->metrics)
            return box_->metrics(height);
        FontMetrics m;
        m.height = height;
        m.ascent = height * 7 / 8;
        // Taken as the remainder so that the two always add up to height despite rounding: 12
        // gives 10 and 2.
        m.descent = height - m.ascent;
        m.ppem = height;
        return m;
    }
    bool Render(uint32_t unicode, int height, GlyphMode mode, GlyphBitmap& out) override
    {
        out = GlyphBitmap{};
        std::optional<BoxGlyph> g = box_->glyph ? box_->glyph(unicode, height) : std::nullopt;
        if (!g)
            return false;
        // Blank glyphs count as rasterisations too; missing ones do not.
        ++Fonts().renders;
        out.left = g->left;
        out.top = g->top;
        out.advance = g->advance;
        // A blank glyph is a success: it has no bits but its advance still moves the pen.
        if (g->width <= 0 || g->rows <= 0)
            return true;
        out.width = g->width;
        out.rows = g->rows;
        // Rounds up to a multiple of 4: width 5 gives pitch 8. Only the width is inked below, so
        // the padding stays 0.
        out.pitch = (g->width + 3) & ~3;
        out.bits.assign(static_cast<size_t>(out.pitch) * out.rows, 0);
        uint8_t ink = mode == GlyphMode::Mono ? 1 : 64;
        for (int y = 0; y < out.rows; ++y)
            std::fill_n(out.bits.begin() + static_cast<ptrdiff_t>(y) * out.pitch, out.width, ink);
        return true;
    }
    std::string Family() const override { return "Box"; }
    std::string File() const override { return ""; }

private:
    std::shared_ptr<BoxFont> box_;
};

} // namespace

std::optional<uint32_t> Cp932ToUnicode(uint16_t code)
{
    // NUL shares the 0 entry with undecodable codes, so it also gives nullopt.
    uint16_t u = Cp932Table()[code];
    if (u == 0)
        return std::nullopt;
    return u;
}

PlatformFont::PlatformFont(const LogFont& lf, std::shared_ptr<GlyphSource> source)
    : request_(lf), source_(std::move(source))
{
    // A negative height asks for the em, a positive one for the cell: both
    // are the cell here (em = height).
    height_ = lf.height == 0 ? 16 : (lf.height < 0 ? -lf.height : lf.height);
    // Heights of 24 and -24 both arrive here as 24 and 0 as 16; larger requests are capped at
    // 4096.
    height_ = std::min(height_, 4096);
    if (source_)
        metrics_ = source_->Metrics(height_);
    else
        metrics_ = FontMetrics{height_, height_, 0, 0};
}

std::string PlatformFont::Family() const
{
    return source_ ? source_->Family() : std::string();
}

std::string PlatformFont::File() const
{
    return source_ ? source_->File() : std::string();
}

bool PlatformFont::Glyph(uint16_t code, GlyphMode mode, GlyphBitmap& out) const
{
    // Cleared first so that the early returns leave a blank glyph, not the remains of a reused
    // bitmap.
    out = GlyphBitmap{};
    if (!source_)
        return false;
    std::optional<uint32_t> u = Cp932ToUnicode(code);
    if (!u)
        return false;
    return source_->Render(*u, height_, mode, out);
}

FontRef CreateFont(const LogFont& lf)
{
    FontState& st = Fonts();
    if (st.boxFont)
        return std::make_shared<PlatformFont>(lf, std::make_shared<BoxSource>(st.boxFont));
    // The low two bits of a LOGFONT's pitchAndFamily hold the pitch, and 1 is FIXED_PITCH: 0x31 is
    // fixed, 0x12 is not. The family bits above them are ignored.
    bool fixed = (lf.pitchAndFamily & 3) == 1;
    return std::make_shared<PlatformFont>(lf, ResolveFace(lf.Face(), fixed));
}

} // namespace plat
