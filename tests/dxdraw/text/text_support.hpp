// Fixtures of the text tests: the box font, small surfaces and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_state.hpp"
#include "platform/font/font.hpp"
#include "platform/text.hpp"

namespace texttest {

// Box font: metrics ascent = height (descent 0) unless set; glyphs by
// code from the table, else a full cell box for wide characters and a half
// cell for narrow ones.
struct BoxFontFixture {
    std::shared_ptr<plat::BoxFont> box = std::make_shared<plat::BoxFont>();
    std::map<uint32_t, plat::BoxGlyph> glyphs;
    int ascentNumerator = 1;
    int ascentDenominator = 1;

    void Install()
    {
        box->metrics = [this](int h) {
            int a = h * ascentNumerator / ascentDenominator;
            return plat::FontMetrics{h, a, h - a, double(h)};
        };
        box->glyph = [this](uint32_t u, int h) -> std::optional<plat::BoxGlyph> {
            if (auto it = glyphs.find(u); it != glyphs.end())
                return it->second;
            int a = h * ascentNumerator / ascentDenominator;
            if (u == 0x20)
                return plat::BoxGlyph{0, 0, 0, 0, h / 2};
            bool wide = u >= 0x3000;
            return plat::BoxGlyph{wide ? h : h / 2, h, 0, a, wide ? h : h / 2};
        };
        plat::Fonts().boxFont = box;
    }
};

class TextTest : public testing::Test {
protected:
    TextTest()
    {
        plat::Fonts().Reset();
        DxDraw().Reset();
    }
    ~TextTest() override { plat::Fonts().Reset(); }
};

struct SurfaceReleaser {
    void operator()(Surface* s) const
    {
        if (s)
            s->Release();
    }
};
using OwnedSurface = std::unique_ptr<Surface, SurfaceReleaser>;

inline OwnedSurface MakeSurface(int bits, int w, int h)
{
    OwnedSurface s(CreateSurface(bits));
    EXPECT_TRUE(s->Create(w, h));
    return s;
}

inline uint32_t Pixel32(Surface& s, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, s.PixelAddress(x, y), 4);
    return v;
}
inline void SetPixel32(Surface& s, int x, int y, uint32_t v)
{
    std::memcpy(s.PixelAddress(x, y), &v, 4);
}
inline uint16_t Pixel16(Surface& s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, s.PixelAddress(x, y), 2);
    return v;
}

// Pixels of s whose value differs from `background`, as a bounding box.
inline Rect InkBox(Surface& s, uint32_t background)
{
    Rect r{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < s.GetAbsHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
            if (Pixel32(s, x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    if (r.right < 0)
        return Rect{0, 0, 0, 0};
    return r;
}

// The character codes of a CP932 text: a byte, or lead × 256 + trail.
inline std::vector<uint16_t> CodesOf(std::string_view cp932)
{
    std::vector<uint16_t> codes;
    for (size_t k = 0; k < cp932.size(); ++k) {
        auto b = static_cast<unsigned char>(cp932[k]);
        uint16_t code = b;
        if (plat::IsSjisLead(b) && k + 1 < cp932.size())
            code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(cp932[++k]));
        codes.push_back(code);
    }
    return codes;
}

inline TextState StateFor(int w, int h)
{
    TextState st;
    InitTextState(&st);
    st.area = Rect{0, 0, w, h};
    return st;
}

} // namespace texttest

inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
