// Text layers: a canvas node whose surface receives typed characters.
// TextOutput is the interface the game layer prints through; TextLayer
// implements it with a TextState, per-character waits and name tags.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dxdraw/font.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/text_state.hpp"
#include "shell/act.hpp"
#include "shell/misc.hpp"

class Surface;

// What the text layers take from the game and the shell. The shell's rows
// start bound to WaitInput, WaitFrame, the input words, the clock and the
// typing-skip latch; the game layer sets its rows at start-up; tests set
// any. An empty hook does nothing (a name is empty, no voice plays).
struct TextHooks {
    TextHooks();
    // The hero's names (CP932, cut to 63 bytes when read).
    std::function<std::string()> firstName;
    std::function<std::string()> lastName;
    std::function<bool(int channel)> voicePlaying;
    std::function<void(int channel)> stopVoice;
    // The "SYSTEM" picture of the click cursor; null: no cursor.
    std::function<Surface*()> systemPicture;
    // The shell's waits and input words.
    std::function<uint32_t(uint32_t ms, int mask)> waitInput;
    std::function<void()> waitFrame;
    std::function<uint32_t()> heldKeys;
    std::function<uint32_t()> pressedKeys;
    std::function<uint32_t()> nowMs;
    // Takes the click that cut a character's wait out of the pressed keys,
    // so that the next character waits again in the same frame.
    std::function<void()> consumeClick;
    // Non-zero: the per-character waits are skipped.
    std::function<int()> typingSkipLatch;
    // Told of every Print before it draws: the text, the cursor and the
    // 0xRRGGBB colour (tests record them).
    std::function<void(const char* text, Point cursor, uint32_t rgb)> printed;
};

struct TextGlobals {
    TextHooks hooks;
    // DefaultFont: made from DefaultFontRequest on first use.
    plat::FontRef defaultFont;
    // The LOGFONT template of SetFont, shared by every text layer.
    plat::LogFont fontTemplate = SetFontTemplate();
    const plat::FontRef& DefaultFont();
    static plat::LogFont SetFontTemplate();
    void Reset() { *this = TextGlobals{}; }
};
TextGlobals& TextGlobal();

// Key sets of the per-character and click waits.
inline constexpr uint32_t TextClickKeys = 0xC030;
inline constexpr uint32_t TextHoldSkipKeys = 0x38000;
inline constexpr int TextWaitMask = 3;  // WaitOnClick | WaitOnSkip

enum GlyphCellType : int {
    CellEnd = 0,
    CellChar = 1,
    CellWait = 2,
    CellColor = 4,
    CellBold = 5,
    CellWaitEnabled = 6,
    CellBlock = 7,
    CellShadow = 8,
    CellOutline = 9,
};

// One entry of a print list; a list ends with a type-0 cell. A type-7
// cell owns its block (from malloc) and frees it.
class GlyphCell {
public:
    GlyphCell() = default;
    GlyphCell(int type, intptr_t value) : type_(type), value_(value) {}
    static GlyphCell Block(void* mallocBlock) { return GlyphCell(CellBlock, reinterpret_cast<intptr_t>(mallocBlock)); }
    ~GlyphCell() { Free(); }
    GlyphCell(GlyphCell&& o) noexcept : type_(o.type_), value_(o.value_) { o.type_ = CellEnd, o.value_ = 0; }
    GlyphCell& operator=(GlyphCell&& o) noexcept;
    GlyphCell(const GlyphCell&) = delete;
    GlyphCell& operator=(const GlyphCell&) = delete;

    int type() const { return type_; }
    intptr_t value() const { return value_; }

private:
    void Free();
    int type_ = CellEnd;
    intptr_t value_ = 0;
};

// Character cells a print list holds at most.
inline constexpr size_t MaxPrintCells = 1023;
// Bytes of a hero name read at most.
inline constexpr size_t MaxNameBytes = 63;

// Fills cells (at most MaxPrintCells character cells, then the end marker)
// from text, "#1" and "#2" replaced by the hero's names. Returns the count
// of cells written, the end marker included (cells.size() must be >= 1).
size_t ExpandNameTags(std::span<GlyphCell> cells, std::string_view text);

class TextOutput {
public:
    virtual ~TextOutput() = default;
    virtual void Clear(uint32_t colour) = 0;
    virtual void SetCursor(int x, int y) = 0;
    virtual int NewLine() = 0;
    virtual void GetCursor(Point* out) = 0;
    virtual void GetCharSize(int out[2]) = 0;
    virtual uint32_t GetTextColor() = 0;
    virtual uint32_t GetOutlineColor() = 0;
    virtual uint32_t GetShadowColor() = 0;
    virtual void SetTextColor(uint32_t colorRef) = 0;
    virtual void SetOutlineColor(uint32_t colorRef) = 0;
    virtual void SetShadowColor(uint32_t colorRef) = 0;
    virtual void SetFont(int height, int spacing, const char* face) = 0;
    virtual int GetPrintResult() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    // rgb is 0xRRGGBB and becomes the text COLORREF.
    virtual void DrawGlyphs(int spare, uint32_t rgb, int waitMs, const GlyphCell* cells,
                            void (*callback)(void*), void* argument) = 0;
    // ExpandNameTags, then DrawGlyphs.
    virtual void Print(int spare, uint32_t rgb, int waitMs, const char* text, void (*callback)(void*),
                       void* argument);
    virtual void RunGlyphs(int spare, const GlyphCell* cells) = 0;
    virtual uint32_t WaitClick(int cursor, int voiceChannel) = 0;
    virtual void SetTextFlags(uint32_t flags) = 0;
    virtual uint32_t GetTextFlags() = 0;
    virtual ACT* MakeClickWaitAct(int cursor, int voiceChannel) = 0;
};

class TextLayer : public TextOutput, public CanvasNode {
public:
    TextLayer(int width, int height);

    void Clear(uint32_t colour) override;
    void SetCursor(int x, int y) override;
    int NewLine() override;
    void GetCursor(Point* out) override;
    void GetCharSize(int out[2]) override;
    uint32_t GetTextColor() override { return state_.color; }
    uint32_t GetOutlineColor() override { return state_.outlineColor; }
    uint32_t GetShadowColor() override { return state_.shadowColor; }
    void SetTextColor(uint32_t c) override { state_.color = c; }
    void SetOutlineColor(uint32_t c) override { state_.outlineColor = c; }
    void SetShadowColor(uint32_t c) override { state_.shadowColor = c; }
    void SetFont(int height, int spacing, const char* face) override;
    int GetPrintResult() override { return state_.printResult; }
    int GetWidth() override { return Canvas().GetWidth(); }
    int GetHeight() override { return Canvas().GetAbsHeight(); }
    void Hide() override;
    void Show() override;
    void DrawGlyphs(int spare, uint32_t rgb, int waitMs, const GlyphCell* cells, void (*callback)(void*),
                    void* argument) override;
    void RunGlyphs(int spare, const GlyphCell* cells) override;
    uint32_t WaitClick(int cursor, int voiceChannel) override;
    void SetTextFlags(uint32_t flags) override { state_.flags = flags; }
    uint32_t GetTextFlags() override { return state_.flags; }
    ACT* MakeClickWaitAct(int cursor, int voiceChannel) override;

    TextState& State() { return state_; }
    Font* GetFontObject() const { return font_.get(); }

    // Set by DrawGlyphs; the message command sets them itself before
    // RunGlyphs.
    void (*charCallback)(void*) = nullptr;
    void* charArgument = nullptr;
    int charWaitMs = 0;
    int waitEnabled = 0;
    int autoWaitMs = 0;

protected:
    ~TextLayer() override = default;

private:
    void RunGlyph(const GlyphCell& cell);

    TextState state_;
    FontPtr font_;
};

// The click-wait cursor frames: 16 × 16 parts of "SYSTEM".
ImagePart ClickCursorFrame(int cursor, int frame);
