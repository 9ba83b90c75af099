/*
 * Draws single characters into a surface, either straight through the target's DC or anti-aliased
 * by way of an enlarged rendering in a scratch bitmap. Create must succeed before anti-aliased
 * drawing can work; BeginDraw then picks the path, DrawChar clips and draws the cell, and EndDraw
 * gives back the DC or the former font. On the anti-aliased path the folded blocks are normally
 * cached per character code, and BlendCoverage or BlendGlyph4x4 mixes the colour into the pixels.
 */
#include "dxdraw/font.hpp"

#include <algorithm>

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/surface.hpp"
#include "platform/text.hpp"

namespace {

// The scratch colour: index 15 of the grey ramp.
constexpr uint32_t kScratchInk = 0x0F0F0F;

// p[3] holds transparency, 255 being fully clear. Mode 0 adds it to the weight, so that the old
// colour of a clear pixel does not show in the glyph's edge: b = 60 over T = 255 gives g = 255,
// the pure text colour, and T becomes 195.
inline void BlendPixel(uint8_t* p, int b, uint8_t cb, uint8_t cg, uint8_t cr, int mode)
{
    const int t = p[3];
    if (mode == 0) {
        const int g = std::min(255, b + t);
        p[0] = static_cast<uint8_t>((g * cb + (255 - g) * p[0]) / 255);
        p[1] = static_cast<uint8_t>((g * cg + (255 - g) * p[1]) / 255);
        p[2] = static_cast<uint8_t>((g * cr + (255 - g) * p[2]) / 255);
    } else {
        p[0] = static_cast<uint8_t>(((255 - b) * p[0] + b * cb) / 255);
        p[1] = static_cast<uint8_t>(((255 - b) * p[1] + b * cg) / 255);
        p[2] = static_cast<uint8_t>(((255 - b) * p[2] + b * cr) / 255);
    }
    p[3] = static_cast<uint8_t>(255 - ((255 - t) * (255 - b) + 255 * b) / 255);
}

int RowPitch(Dib& dib)
{
    // The pitch is the signed distance between two row addresses, so it also fits rows stored
    // bottom-up; a single row has no second address to measure.
    if (dib.GetAbsHeight() < 2)
        return dib.GetRowBytes();
    return static_cast<int>(dib.PixelAddress(0, 1) - dib.PixelAddress(0, 0));
}

} // namespace

void BlendGlyph4x4(uint32_t colorRef, int rows, uint8_t* dst, int dstPitch, const uint8_t* scratch,
                   int scratchPitch, int width, int mode)
{
    const auto cr = static_cast<uint8_t>(colorRef);
    const auto cg = static_cast<uint8_t>(colorRef >> 8);
    const auto cb = static_cast<uint8_t>(colorRef >> 16);
    for (int r = 0; r < rows; ++r) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstPitch;
        const uint8_t* s = scratch + static_cast<ptrdiff_t>(4 * r) * scratchPitch;
        for (int c = 0; c < width; ++c) {
            // A fully covered block sums to 16 × 15 = 240, so the weight of solid ink stays just
            // below 255.
            int b = 0;
            for (int i = 0; i < 4; ++i) {
                const uint8_t* q = s + static_cast<ptrdiff_t>(i) * scratchPitch + 4 * c;
                b += q[0] + q[1] + q[2] + q[3];
            }
            if (b != 0)
                BlendPixel(d + 4 * c, std::min(b, 255), cb, cg, cr, mode);
        }
    }
}

void BlendCoverage(uint32_t colorRef, int rows, uint8_t* dst, int dstPitch, const uint8_t* coverage,
                   int coveragePitch, int width, int mode)
{
    const auto cr = static_cast<uint8_t>(colorRef);
    const auto cg = static_cast<uint8_t>(colorRef >> 8);
    const auto cb = static_cast<uint8_t>(colorRef >> 16);
    for (int r = 0; r < rows; ++r) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstPitch;
        const uint8_t* s = coverage + static_cast<ptrdiff_t>(r) * coveragePitch;
        for (int c = 0; c < width; ++c)
            if (s[c] != 0)
                BlendPixel(d + 4 * c, s[c], cb, cg, cr, mode);
    }
}

Font::Font()
{
    logFont_.height = 16;
    logFont_.weight = 400;
    logFont_.charSet = 1;
    logFont_.pitchAndFamily = 1;
    logFont_.SetFace(plat::SjisView(u8"ＭＳ 明朝"));
}

Font::~Font()
{
    Free();
}

void Font::Free()
{
    // The text wrapper goes before the DC it was built on, and the DC is released while its bitmap
    // still exists.
    cache_.clear();
    scratchText_.reset();
    if (scratch_ && scratchDc_)
        scratch_->ReleaseDC();
    scratchDc_ = nullptr;
    scratch_.reset();
    font_.reset();
    font4_.reset();
}

int Font::Create(const char* face, int height)
{
    // Freeing first also drops the cached coverage, which fits only the old face and height.
    Free();
    if (height < MinHeight || height > MaxHeight)
        return 0;
    if (face)
        logFont_.SetFace(face);
    // Only the copy gets the fourfold height; logFont_ keeps the text height, from which DrawChar
    // and Coverage size the cell.
    plat::LogFont large = logFont_;
    large.height = 4 * height;
    font4_ = plat::CreateFont(large);
    logFont_.height = height;
    font_ = plat::CreateFont(logFont_);
    scratch_ = std::make_unique<Dib>(8);
    if (!scratch_->Create(4 * height, -4 * height)) {
        Free();
        return 0;
    }
    scratchDc_ = scratch_->GetDC();
    if (!scratchDc_) {
        Free();
        return 0;
    }
    scratchText_.emplace(*scratchDc_);
    return 1;
}

int Font::Release()
{
    if (refCount_ == 0)
        return 0;
    if (--refCount_ == 0) {
        // The destructor is private, so a Font must live on the heap and end here; the caller must
        // not touch it afterwards.
        delete this;
        return 0;
    }
    return refCount_;
}

void Font::BeginDraw(FontDrawContext* ctx, Surface* target, int antiAliased)
{
    // dc stays null when there is no scratch or no target DC; DrawChar and EndDraw then draw and
    // release nothing.
    ctx->dc = nullptr;
    ctx->previous.reset();
    ctx->targetDc.reset();
    ctx->antiAliased = antiAliased;
    ctx->target = target;
    if (antiAliased) {
        if (!scratchText_)
            return;
        ctx->dc = &*scratchText_;
        ctx->previous = ctx->dc->SelectObject(font4_);
        ctx->dc->SetBkMode(BkOpaque);
        ctx->dc->SetBkColor(0);
        ctx->dc->SetTextColor(kScratchInk);
    } else {
        DrawContext* dc = target ? target->GetDC() : nullptr;
        if (!dc)
            return;
        ctx->targetDc.emplace(*dc);
        ctx->dc = &*ctx->targetDc;
        ctx->dc->SelectObject(font_);
        ctx->dc->SetBkMode(BkTransparent);
    }
}

void Font::EndDraw(FontDrawContext* ctx)
{
    if (!ctx->dc)
        return;
    // targetDc is set only on the plain path, and its wrapper ends before the target's DC is
    // released.
    if (ctx->targetDc) {
        ctx->targetDc.reset();
        if (ctx->target)
            ctx->target->ReleaseDC();
    } else {
        ctx->dc->SelectObject(std::move(ctx->previous));
    }
    ctx->dc = nullptr;
}

void Font::RenderScratch(uint16_t code)
{
    scratchDc_->FillSolid(Rect{0, 0, scratch_->GetWidth(), scratch_->GetAbsHeight()}, 0);
    char bytes[2];
    int n = CodeBytes(code, bytes);
    // The drawing context may have been left in another state by a caller.
    plat::FontRef before = scratchText_->SelectObject(font4_);
    scratchText_->SetBkMode(BkOpaque);
    scratchText_->SetBkColor(0);
    scratchText_->SetTextColor(kScratchInk);
    scratchText_->TextOut(0, 0, bytes, n);
    scratchText_->SelectObject(std::move(before));
}

const std::vector<uint8_t>& Font::Coverage(uint16_t code, int cellWidth)
{
    // The key leaves out cellWidth because DrawChar derives it from the code and the height, and
    // Create empties the cache before it changes the height. The returned reference holds until
    // the cache is next cleared.
    if (auto it = cache_.find(code); it != cache_.end())
        return it->second;
    if (cache_.size() >= CoverageCacheLimit)
        cache_.clear();
    RenderScratch(code);
    const int h = logFont_.height;
    std::vector<uint8_t> cov(static_cast<size_t>(cellWidth) * h, 0);
    const int pitch = RowPitch(*scratch_);
    const uint8_t* base = scratch_->PixelAddress(0, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < cellWidth; ++c) {
            int b = 0;
            for (int i = 0; i < 4; ++i) {
                const uint8_t* q = base + static_cast<ptrdiff_t>(4 * r + i) * pitch + 4 * c;
                b += q[0] + q[1] + q[2] + q[3];
            }
            cov[static_cast<size_t>(r) * cellWidth + c] = static_cast<uint8_t>(std::min(b, 255));
        }
    return cache_.emplace(code, std::move(cov)).first->second;
}

void Font::DrawChar(FontDrawContext* ctx, int x, int y, uint16_t code, uint32_t colorRef, Rect* drawn)
{
    Rect none{0, 0, 0, 0};
    if (drawn)
        *drawn = none;
    Surface* target = ctx ? ctx->target : nullptr;
    if (!target || !target->HasPixels() || !ctx->dc)
        return;
    const int h = logFont_.height;
    // Double-byte codes fill a square cell, single-byte ones half of it: height 16 gives 16 or 8
    // pixels.
    const int w = code >= 0x100 ? h : h / 2;
    const Rect cell = IntersectRects(Rect{x, y, x + w, y + h}, target->Bounds());
    if (RectIsEmpty(cell))
        return;
    if (ctx->antiAliased) {
        if (target->GetBitsPerPixel() != 32 || !scratchDc_)
            return;
        uint8_t* dst = target->PixelAddress(cell.left, cell.top);
        const int dstPitch = RowPitch(*target);
        // antiAliased 1 selects blend mode 0, and 2 selects mode 1.
        const int mode = ctx->antiAliased - 1;
        if (cacheOn_) {
            const std::vector<uint8_t>& cov = Coverage(code, w);
            // Rows and columns clipped from the cell are skipped in the source too: at x = -3, y =
            // -2 with w = 16 the coverage starts at byte 2 × 16 + 3 = 35.
            BlendCoverage(colorRef, RectHeight(cell), dst, dstPitch,
                          cov.data() + static_cast<ptrdiff_t>(cell.top - y) * w + (cell.left - x), w,
                          RectWidth(cell), mode);
        } else {
            RenderScratch(code);
            BlendGlyph4x4(colorRef, RectHeight(cell), dst, dstPitch,
                          scratch_->PixelAddress(4 * (cell.left - x), 4 * (cell.top - y)),
                          RowPitch(*scratch_), RectWidth(cell), mode);
        }
    } else {
        char bytes[2];
        int n = CodeBytes(code, bytes);
        ctx->dc->SetTextColor(colorRef);
        ctx->dc->TextOut(cell.left, cell.top, bytes, n);
    }
    if (drawn)
        *drawn = cell;
}

void Font::DrawCharOnce(Surface* target, int x, int y, uint16_t code, uint32_t colorRef, int antiAliased,
                        Rect* drawn)
{
    FontDrawContext ctx;
    FontDrawScope scope(*this, ctx, target, antiAliased);
    DrawChar(&ctx, x, y, code, colorRef, drawn);
}
