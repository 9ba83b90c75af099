// The blend kernels: the per-row pixel loops behind every blit, the kernel
// tables that hold them, the preparation and dispatch that the surfaces and
// the textured shapes share, and the start-up switch between the plain and
// the SIMD ("MMX") forms.
//
// Pixels as the kernels see them:
// - 32-bit: bytes B, G, R, T in memory (the word T << 24 | R << 16 | G << 8
//   | B). T is 255 - opacity: 0 opaque, 255 fully transparent.
// - 16-bit: X1R5G5B5, bit 15 set = transparent ("flagged").
// Rows are a pointer to the rectangle's first pixel and a signed pitch in
// bytes to the row below on the screen; bottom-up pictures have a negative
// pitch, and a pitch of 0 makes every row the same memory.
#pragma once

#include <array>
#include <cstdint>

class Surface;

// Bits 0-3 of BltParams::mode.
enum BlendOp : uint32_t {
    OpCopy = 0,
    OpBrightness = 1,
    OpAlpha = 2,
    OpAdd = 3,
    OpSubtract = 4,
    OpRuleFade = 5,
    OpRuleCut = 6,
    OpFlagAdd = 7,
    OpFlagSubtract = 8,
    OpFlagAlpha = 9,
    OpXor = 10,
    OpDestAlpha = 11,
    OpDestKeyAlpha = 12,
    OpAnd = 13,
};

// Bits 4-7 of mode on a 16-bit destination: bit 15 of the written pixel.
enum FlagVariant : uint32_t {
    FlagFromSource = 0,
    FlagClear = 1,
    FlagSet = 2,
    FlagInvertDest = 3,
};

// Bits 4-7 of mode on a 32-bit destination: T of the written pixel.
enum AlphaVariant : uint32_t {
    AlphaFromSource = 0,  // sT
    AlphaUnion = 1,       // max(0, sT + dT - 255)
    AlphaErase = 2,       // 255 - max(0, sT - dT)
    AlphaKeepDest = 3,    // dT
};

// Bits 16-23 of mode, read as one value once InvertRule is cleared.
enum TransparencySelect : uint32_t {
    SelectNone = 0x00,
    // 16-bit: flagged source pixels are skipped. 32-bit: the source is
    // weighted by its own opacity.
    SelectSourceFlag = 0x01,
    // 16-bit: source pixels equal to colorKey (low 15 bits) are skipped.
    // 32-bit: the source's B, G, R are ANDed with color's bytes 0, 1, 2.
    SelectColorKey = 0x04,
    SelectBoth = 0x05,
};

// Mode bits outside the kernel index and the select.
constexpr uint32_t InvertRule = 0x20000;        // bit 17
constexpr uint32_t NoAlphaShortcut = 0x10000000;  // bit 28
constexpr uint32_t SourceWeightBit = 0x10000;    // bit 16
constexpr uint32_t ColorKeyBit = 0x40000;        // bit 18

// The blit parameter block. Kernels only read it.
struct BltParams {
    uint32_t mode = 0;
    // Strength: 256 = 1.0 on 32 bits, 32 = 1.0 on 16 bits.
    int16_t level = 0;
    // 16-bit only: low 15 bits compared with the source / the destination.
    uint32_t colorKey = 0;
    uint32_t destKey = 0;
    // 16-bit: the AND value of OpAnd. 32-bit: B, G, R masks in bytes 0-2.
    uint32_t color = 0;
    // Rule image of OpRuleFade and OpRuleCut; the caller turns it into the
    // kernel's mask pointer and pitch.
    Surface* maskSurface = nullptr;
    // All ones or zeros; the 16-bit rule kernels XOR it into the rule value.
    uint64_t maskInvert = 0;
};

constexpr int KernelIndex(uint32_t mode) { return static_cast<int>(mode & 0xffu); }
constexpr uint32_t SelectOf(uint32_t mode) { return (mode >> 16) & 0xffu; }
constexpr uint32_t OpOf(uint32_t mode) { return mode & 0xfu; }
constexpr uint32_t VariantOf(uint32_t mode) { return (mode >> 4) & 0xfu; }
constexpr uint32_t MakeMode(uint32_t op, uint32_t variant, uint32_t select)
{
    return (op & 0xfu) | (variant & 0xfu) << 4 | (select & 0xffu) << 16;
}

// One signature for every kernel. dst/src: the top-left pixels; mask: the
// rule-image pixel under src (rule ops only, else null and not read);
// width, height at least 1 (the SIMD 32-bit kernels take the even part of
// the width, at least 2, and leave an odd last pixel alone). A kernel with
// width or height below its minimum writes nothing.
using BlendKernel = void (*)(void* dst, const void* src, const void* mask, int width,
                             const BltParams* params, int dstPitch, int srcPitch,
                             int maskPitch, int height);

// 64 slots laid out [variant 0..3][op 0..15]; slot = KernelIndex(mode).
using KernelTable = std::array<BlendKernel, 64>;
constexpr int KernelSlots = 64;

// Plain 32-bit kernels: ops 0-5, 10 and 11 in every variant.
extern const KernelTable Kernels32;
// SSE2 32-bit kernels, same slots, pixel pairs only.
extern const KernelTable Kernels32Mmx;
// Plain 16-bit kernels: ops 0-13 in every variant.
extern const KernelTable Kernels16;
// SSE2 16-bit kernels, same slots, the whole width, pixels identical to
// the plain form's.
extern const KernelTable Kernels16Mmx;

// The 32-bit fills. Height at least 1; a smaller width or height writes
// nothing.
void FillRect32(uint32_t* p, int width, int pitch, uint32_t value, int height);
// Two pixels per store; writes the even part of the width only.
void FillRect32Mmx(uint32_t* p, int width, int pitch, uint32_t value, int height);
// T := value & 0xff, colours kept. Height comes before value here.
void SetTransparencyRect32(uint32_t* p, int width, int pitch, int height, int value);

// The 16-bit fills: every pixel := colour, bit 15 set (transparent) or
// bit 15 cleared (opaque). A width or height below 1 writes nothing; the
// SIMD forms give the same memory as the plain ones and leave the MMX
// state empty.
void FillRect16(uint16_t* p, int width, int pitch, uint16_t colour, int height);
void FillRect16Mmx(uint16_t* p, int width, int pitch, uint16_t colour, int height);
void SetFlagRect16(uint16_t* p, int width, int pitch, int height);
void SetFlagRect16Mmx(uint16_t* p, int width, int pitch, int height);
void ClearFlagRect16(uint16_t* p, int width, int pitch, int height);
void ClearFlagRect16Mmx(uint16_t* p, int width, int pitch, int height);

// Process-wide kernel selection.
struct BlendState {
    int mmxAvailable = 0;  // the processor runs the SIMD forms
    int useMmx = 0;        // the SIMD tables and fills are in use
    void Reset() { *this = BlendState{}; }
};
BlendState& Blend();
inline int MmxAvailable() { return Blend().mmxAvailable; }
inline int UseMmx() { return Blend().useMmx; }

class CpuidReader;
// MmxAvailable := UseMmx := the probe's answer.
void InitKernelSelection(const CpuidReader& reader);
void InitKernelSelection();
// Start-up of the kernels; once, before anything is drawn.
void InitBlitter();
// The 16-bit lookup tables are constant data: nothing left to build, and
// calling it again changes nothing.
void BuildBlendTables();
// UseMmx := on, only when the processor has the SIMD forms ("-M" passes 0).
void SetUseMmx(int on);
// Empties the MMX state (EMMS). The SSE2 forms never set it; the SIMD
// 32-bit kernels and fills still end with it, and the 16-bit callers call
// it after each SIMD kernel, so floating point is safe after every blit.
inline void EmptyMmxState() { __builtin_ia32_emms(); }

// The private, prepared copy of a caller's block (null = mode 0): rule
// inversion and colour by depth, select other than 0x00/0x01/0x04/0x05
// turned into 0x00, and the level clamped to the op's range.
BltParams PrepareParams32(const BltParams* params);
BltParams PrepareParams16(const BltParams* params);

enum class BlitOutcome {
    NoKernel = 0,  // empty slot, index past the tables, or no rule image
    Drawn = 1,
    Skipped = 2,   // nothing to draw and still a success (level 0, empty)
};

// Runs the prepared block's kernel over a clipped rectangle. 32 bits: the
// OpAlpha shortcut, the SIMD table when UseMmx is set (its empty slots fall
// back to plain), an odd last column through the plain table.
BlitOutcome RunKernel32(const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height);
BlitOutcome RunKernel32(const KernelTable& plain, const KernelTable& simd, bool useSimd,
                        const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height);
// 16 bits: the chosen table over the whole width, then EmptyMmxState after
// the SIMD form (emptyState stands in for it in tests).
BlitOutcome RunKernel16(const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height);
BlitOutcome RunKernel16(const KernelTable& plain, const KernelTable& simd, bool useSimd,
                        void (*emptyState)(), const BltParams& prepared, void* dst,
                        const void* src, const void* mask, int width, int dstPitch,
                        int srcPitch, int maskPitch, int height);

// Per-pixel drawing: always the plain table; null for an empty slot or an
// index past the table.
BlendKernel PixelKernel32(uint32_t mode);
BlendKernel PixelKernel16(uint32_t mode);

// The fill split of Surface32::Fill: SIMD on the even part and plain on an
// odd last column when UseMmx is set, else plain on the whole width.
void RunFill32(uint32_t* p, int width, int pitch, uint32_t value, int height);
void RunFill32(bool useSimd, uint32_t* p, int width, int pitch, uint32_t value, int height);
