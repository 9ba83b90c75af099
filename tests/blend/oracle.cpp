/*
 * Recomputes one blended 32-bit pixel with ordinary integer arithmetic, so that kernel output can
 * be compared with it. OraclePixel splits the mode into operation, variant and selector, decides
 * whether the source is weighted and masked, and sends the three colour bytes through either the
 * SIMD or the plain channel formula. The top byte is worked out apart from them and acts as
 * transparency: 255 minus it is the weight. The two formula sets truncate at different points, so
 * they aren't interchangeable.
 */
#include "oracle.hpp"

namespace blendtest {
namespace {

// Stretches 0..255 to 0..256 while keeping 0, so 255 becomes 256 and a full weight survives the
// division by 256 without loss.
int Wt(int v) { return v == 0 ? 0 : v + 1; }
int Mix8(int x, int d, int w) { return (x * w + d * (256 - w)) / 256; }
// Truncates the two products separately, so equal inputs can lose a step: x = d = 1 with a = 128
// gives 0 + 0 = 0, where Mix8 keeps 1 at any weight.
int Mix255(int x, int d, int a) { return x * a / 255 + d * (255 - a) / 255; }
int Ms(int v, int k) { return v * k / 256; }
int Md(int v, int k) { return v * k / 255; }
int Min255(int v) { return v > 255 ? 255 : v; }
int Max0(int v) { return v < 0 ? 0 : v; }

int SimdChannel(uint32_t op, bool w, int L, int x, int d, int sT, int dT, int m)
{
    const int oS = 255 - sT, oD = 255 - dT;
    auto bright = [&] {
        const int y = L <= 256 ? x * L / 256 : (x * (512 - L) + 255 * (L - 256)) / 256;
        return w ? Mix8(y, d, 256 - Wt(sT)) : y;
    };
    switch (op) {
    case OpCopy: return w ? Mix8(x, d, 256 - Wt(sT)) : x;
    case OpBrightness: return bright();
    case OpAlpha:
        if (L > 256)
            return bright();
        return w ? Mix8(x, d, Wt(Ms(oS, L))) : Mix8(x, d, L);
    case OpAdd: return Min255(d + x * (w ? Wt(Ms(oS, L)) : L) / 256);
    // The product is subtracted before the division, so a fraction lowers the result: d 10, x 1, L
    // 128 gives 2432 / 256 = 9, while PlainChannel gives 10 - 0 = 10.
    case OpSubtract: return Max0(256 * d - x * (w ? Wt(Ms(oS, L)) : L)) / 256;
    case OpXor: return (x * (w ? Wt(Ms(oS, L)) : L) / 256) ^ d;
    case OpDestAlpha:
        if (!w)
            return Mix8(x, d, Wt(Ms(oD, L)));
        return Mix8(x, d, Wt(Ms(oS, L) * (256 - Wt(dT)) / 256));
    case OpRuleFade: {
        // The level slides the rule value: m 100 at L 300 gives 144. The clamp holds every m at 0
        // for L 0 and at 255 from L 511 on.
        int r = m + L - 256;
        r = r < 0 ? 0 : r > 255 ? 255 : r;
        if (w)
            r = r * Wt(oS) / 256;
        return Mix8(x, d, Wt(r));
    }
    }
    return -1;
}

int PlainChannel(uint32_t op, bool w, int L, int x, int d, int sT, int dT, int m)
{
    const int oS = 255 - sT, oD = 255 - dT;
    auto bright = [&] {
        const int y = L <= 256 ? Ms(x, L) : Ms(255, L - 256) + Ms(x, 512 - L);
        return w ? Mix255(y, d, oS) : y;
    };
    switch (op) {
    case OpCopy: return w ? Mix255(x, d, oS) : x;
    case OpBrightness: return bright();
    case OpAlpha:
        if (L > 256)
            return bright();
        return w ? Mix255(x, d, Ms(oS, L)) : Ms(x, L) + Ms(d, 256 - L);
    case OpAdd: return Min255(d + (w ? Md(Ms(x, L), oS) : Ms(x, L)));
    case OpSubtract: return Max0(d - (w ? Md(Ms(x, L), oS) : Ms(x, L)));
    case OpXor: return (w ? Md(Ms(x, L), oS) : Ms(x, L)) ^ d;
    case OpDestAlpha: return Mix255(x, d, w ? Ms(Md(oS, oD), L) : Ms(oD, L));
    case OpRuleFade: {
        int r = m + L - 256;
        r = r < 0 ? 0 : r > 255 ? 255 : r;
        if (w)
            r = Md(r, oS);
        return Mix255(x, d, r);
    }
    }
    return -1;
}

} // namespace

uint32_t OraclePixel(Form form, const BltParams& params, uint32_t s, uint32_t d, uint32_t m)
{
    const uint32_t op = OpOf(params.mode);
    const uint32_t variant = VariantOf(params.mode);
    const uint32_t select = SelectOf(params.mode);
    const bool simd = form == Form::Simd;
    // || binds tighter than ?:, so SIMD and the rule fade read the weight from the mode bit, and
    // the other plain operations from the selector.
    const bool w = simd || op == OpRuleFade ? (params.mode & SourceWeightBit) != 0
                                            : select == 0x01 || select == 0x05;
    const bool masked = simd || op == OpRuleFade || select == 0x04 || select == 0x05;
    const uint32_t x = masked ? s & params.color : s;
    // Taken from s, not x, so the colour mask can't change the source weight.
    const int sT = static_cast<int>(s >> 24), dT = static_cast<int>(d >> 24);
    const int rule = static_cast<int>(m & 0xff);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int xc = static_cast<int>((x >> shift) & 0xff);
        const int dc = static_cast<int>((d >> shift) & 0xff);
        const int c = simd ? SimdChannel(op, w, params.level, xc, dc, sT, dT, rule)
                           : PlainChannel(op, w, params.level, xc, dc, sT, dT, rule);
        out |= static_cast<uint32_t>(c) << shift;
    }
    int t = dT;
    if (op != OpDestAlpha) {
        switch (variant) {
        case AlphaFromSource: t = sT; break;
        case AlphaUnion: t = Max0(sT + dT - 255); break;
        case AlphaErase: t = 255 - Max0(sT - dT); break;
        default: break;
        }
    }
    return out | static_cast<uint32_t>(t) << 24;
}

} // namespace blendtest
