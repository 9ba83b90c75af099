/*
 * Types text onto a layer's canvas and runs the wait for a click. Print expands a string into a
 * list of GlyphCells, DrawGlyphs stores the colour and pacing, and RunGlyphs passes each cell to
 * RunGlyph, which draws a character or changes style and pace for the cells after it. WaitClick
 * pumps a task whose handler animates a cursor until a key, the end of a voice or a timeout
 * finishes it. Input, clock, voices and names come through the hooks in the one shared
 * TextGlobals.
 */
#include "dxdraw/text_layer.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "dxdraw/font_services.hpp"
#include "dxdraw/glyph_draw.hpp"
#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"

// The input rows are lambdas so that they read the input words at the moment of each call, not
// when the hooks are built.
TextHooks::TextHooks()
    : waitInput(&::WaitInput),
      waitFrame(&::WaitFrame),
      heldKeys([] { return g_Input.HeldKeys; }),
      pressedKeys([] { return g_Input.PressedKeys; }),
      nowMs(&plat::NowMs),
      consumeClick([] { g_Input.PressedKeys &= ~TextClickKeys; }),
      typingSkipLatch([] { return g_Shell.TypingSkipLatchPointer ? *g_Shell.TypingSkipLatchPointer : 0; })
{
}

TextGlobals& TextGlobal()
{
    static TextGlobals globals;
    return globals;
}

const plat::FontRef& TextGlobals::DefaultFont()
{
    // The shell's DefaultFont once start-up has made it.
    if (g_Shell.DefaultFont && g_Shell.DefaultFont->font)
        return g_Shell.DefaultFont->font;
    // The fallback is made once and kept, but the test above runs on each call, so the shell's
    // font takes over as soon as it exists.
    if (!defaultFont)
        defaultFont = plat::CreateFont(DefaultFontRequest());
    return defaultFont;
}

plat::LogFont TextGlobals::SetFontTemplate()
{
    plat::LogFont lf;
    lf.height = 16;
    lf.weight = 400;
    lf.charSet = 128;
    lf.outPrecision = 4;
    lf.quality = 2;
    lf.pitchAndFamily = 0x31;
    lf.SetFace(plat::SjisView(u8"ＭＳ ゴシック"));
    return lf;
}

GlyphCell& GlyphCell::operator=(GlyphCell&& o) noexcept
{
    // Without this test a self-move would free the block and lose the value. Emptying the source
    // afterwards leaves the block with one owner.
    if (this != &o) {
        Free();
        type_ = o.type_;
        value_ = o.value_;
        o.type_ = CellEnd;
        o.value_ = 0;
    }
    return *this;
}

void GlyphCell::Free()
{
    // Only a block cell's value is a pointer; in other cells it is a plain number. Resetting the
    // type makes a second call harmless.
    if (type_ == CellBlock)
        std::free(reinterpret_cast<void*>(value_));
    type_ = CellEnd;
    value_ = 0;
}

size_t ExpandNameTags(std::span<GlyphCell> cells, std::string_view text)
{
    if (cells.empty())
        return 0;
    // One slot is held back for the end marker, so the write after the loop stays in range even
    // when the list is full.
    const size_t limit = std::min(MaxPrintCells, cells.size() - 1);
    size_t n = 0;
    auto put = [&](uint16_t code) {
        if (n >= limit)
            return false;
        cells[n++] = GlyphCell(CellChar, code);
        return true;
    };
    // Names are inserted as they are: a "#" inside one is a character.
    auto putName = [&](std::string name) {
        // Cutting before decoding keeps a name within MaxNameBytes cells, which the buffer size in
        // Print relies on.
        name = plat::CutCp932(name, MaxNameBytes);
        for (size_t i = 0; i < name.size(); ++i) {
            auto b = static_cast<unsigned char>(name[i]);
            uint16_t code = b;
            if (plat::IsSjisLead(b) && i + 1 < name.size())
                code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(name[++i]));
            if (!put(code))
                return false;
        }
        return true;
    };
    const TextHooks& hooks = TextGlobal().hooks;
    for (size_t i = 0; i < text.size() && text[i] != '\0';) {
        auto b = static_cast<unsigned char>(text[i]);
        // Two-byte characters are taken whole, so a trail byte is never looked at as a character
        // or tag of its own.
        if (plat::IsSjisLead(b)) {
            if (i + 1 >= text.size() || text[i + 1] == '\0')
                break;  // a lead byte at the end ends the text
            if (!put(static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(text[i + 1]))))
                break;
            i += 2;
            continue;
        }
        // A "#" followed by anything but 1 or 2 is printed as it stands. With no hook set, the tag
        // simply vanishes.
        if (b == '#' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            const auto& source = text[i + 1] == '1' ? hooks.firstName : hooks.lastName;
            if (!putName(source ? source() : std::string()))
                break;
            i += 2;
            continue;
        }
        if (!put(b))
            break;
        ++i;
    }
    cells[n] = GlyphCell();
    return n + 1;
}

void TextOutput::Print(int spare, uint32_t rgb, int waitMs, const char* text, void (*callback)(void*),
                       void* argument)
{
    // Null text counts as empty; DrawGlyphs still runs and sets the colour and wait state.
    const std::string_view view = text ? std::string_view(text) : std::string_view();
    if (const auto& printed = TextGlobal().hooks.printed) {
        Point cursor{0, 0};
        GetCursor(&cursor);
        printed(text ? text : "", cursor, rgb);
    }
    // Each byte makes at most one cell and each tag at most a name's.
    const size_t tags = static_cast<size_t>(std::count(view.begin(), view.end(), '#'));
    // For "#1!" this gives 3 + 63 + 1 = 67 cells, the last one for the end marker.
    std::vector<GlyphCell> cells(std::min(MaxPrintCells, view.size() + tags * MaxNameBytes) + 1);
    ExpandNameTags(cells, view);
    DrawGlyphs(spare, rgb, waitMs, cells.data(), callback, argument);
}

TextLayer::TextLayer(int width, int height) : CanvasNode(width, height)
{
    SetPosition(0, 0);
    // Resets the whole record, so it must come before the font, area and flags are set.
    InitTextState(&state_);
    state_.defaultFont = TextGlobal().DefaultFont();
    state_.area = Rect{0, 0, width, height};
    state_.flags = TextBold | TextShadow;
    Params().mode = 0x10000;
}

void TextLayer::Clear(uint32_t colour)
{
    Canvas().Fill(nullptr, colour, 0);
}

void TextLayer::SetCursor(int x, int y)
{
    state_.x = x;
    state_.y = y;
}

// Moves the cursor only: no pixel is touched, and a position below the area is not checked here.
int TextLayer::NewLine()
{
    state_.x = 0;
    state_.y += state_.lineHeight;
    return state_.lineHeight;
}

void TextLayer::GetCursor(Point* out)
{
    *out = Point{state_.x, state_.y};
}

void TextLayer::GetCharSize(int out[2])
{
    out[0] = state_.advance;
    out[1] = state_.lineHeight;
}

void TextLayer::SetFont(int height, int spacing, const char* face)
{
    // state_.fontObject points at the Font that font_ owns, so it is cleared before that Font goes
    // away.
    state_.font.reset();
    state_.fontObject = nullptr;
    font_.reset();
    plat::LogFont& tmpl = TextGlobal().fontTemplate;
    // The template is shared by the layers, so face and height are both written on each call and
    // nothing of another layer's choice is carried over.
    tmpl.SetFace(face ? std::string_view(face) : plat::SjisView(u8"ＭＳ ゴシック"));
    tmpl.height = height;
    state_.font = plat::CreateFont(tmpl);
    state_.advance = height;
    // Height 24 with spacing 4 gives an advance of 24 and a line height of 28.
    state_.lineHeight = height + spacing;
    // Heights outside 1..256 keep no Font: the grey path prints instead.
    FontPtr font(new Font);
    if (font->Create(tmpl.faceName, height)) {
        font_ = std::move(font);
        state_.fontObject = font_.get();
    }
    state_.drawContext = nullptr;
}

void TextLayer::Hide()
{
    if (IsShown())
        SetFlags(NodeShown, 0);
}

void TextLayer::Show()
{
    if (!IsShown())
        SetFlags(NodeShown, 1);
}

namespace {

// The state's drawing context is the stack one only while it lives.
struct DrawContextScope {
    TextState& state;
    ~DrawContextScope() { state.drawContext = nullptr; }
};

} // namespace

// The pacing arguments go into members because RunGlyph reads them for each character and wait
// cells may change them midway through the list.
void TextLayer::DrawGlyphs(int spare, uint32_t rgb, int waitMs, const GlyphCell* cells,
                           void (*callback)(void*), void* argument)
{
    // The red and blue bytes trade places: 0xFF8000 becomes 0x0080FF.
    state_.color = ColorRefFromRgb(rgb);
    charWaitMs = waitMs;
    charCallback = callback;
    charArgument = argument;
    waitEnabled = 1;
    state_.callback = nullptr;
    state_.reserved = 0;
    state_.printResult = 0;
    state_.drawContext = nullptr;
    // Clears the pointer on every exit, exceptions included, because ctx below lives only inside
    // its branch.
    DrawContextScope clear{state_};
    if ((state_.flags & TextAntiAliased) && font_) {
        FontDrawContext ctx;
        FontDrawScope scope(*font_, ctx, &Canvas(), 1);
        state_.drawContext = &ctx;
        RunGlyphs(spare, cells);
    } else {
        RunGlyphs(spare, cells);
    }
}

void TextLayer::RunGlyphs(int /*spare*/, const GlyphCell* cells)
{
    if (!cells)
        return;
    // The list must end with a CellEnd cell; there is no count to stop the walk otherwise.
    for (; cells->type() != CellEnd; ++cells)
        RunGlyph(*cells);
}

// A type without a case, such as CellBlock, has no effect here; its memory stays with the cell.
void TextLayer::RunGlyph(const GlyphCell& cell)
{
    const intptr_t v = cell.value();
    switch (cell.type()) {
    case CellChar: {
        DrawChar(Canvas(), state_, static_cast<uint16_t>(v));
        // The character is drawn first, so skipping a wait never loses text. With no wait in force
        // the callback is not called either.
        if (charWaitMs == 0 || waitEnabled == 0)
            break;
        if (charCallback)
            charCallback(charArgument);
        const TextHooks& hooks = TextGlobal().hooks;
        const uint32_t held = hooks.heldKeys ? hooks.heldKeys() : 0;
        const bool latched = hooks.typingSkipLatch && hooks.typingSkipLatch() != 0;
        if (!(held & 0xC0000) && !latched && hooks.waitInput) {
            const uint32_t ended = hooks.waitInput(static_cast<uint32_t>(charWaitMs), TextWaitMask);
            // The press stays in the input word for the rest of the frame:
            // left there it would cut every following wait as well.
            if ((ended & TextClickKeys) && !(ended & TextHoldSkipKeys) && hooks.consumeClick)
                hooks.consumeClick();
        }
        break;
    }
    case CellWait: charWaitMs = static_cast<int>(v); break;
    // This value is already a COLORREF and is stored unswapped, unlike the rgb argument of
    // DrawGlyphs.
    case CellColor: state_.color = static_cast<uint32_t>(v); break;
    case CellBold: state_.flags = v ? state_.flags | TextBold : state_.flags & ~TextBold; break;
    case CellWaitEnabled: waitEnabled = static_cast<int>(v); break;
    case CellShadow: state_.flags = v ? state_.flags | TextShadow : state_.flags & ~TextShadow; break;
    case CellOutline: state_.flags = v ? state_.flags | TextOutline : state_.flags & ~TextOutline; break;
    default: break;
    }
}

ImagePart ClickCursorFrame(int cursor, int frame)
{
    ImagePart part;
    part.width = 16;
    part.height = 16;
    // Only the low bit of cursor and the low two of frame count: cursor 1, frame 2 gives left = 64
    // + 32 = 96.
    const int left = 64 * (cursor & 1) + 16 * (frame & 3);
    part.source = Rect{left, 16, left + 16, 32};
    return part;
}

namespace {

// Everything one click wait remembers between updates. The task owns it once made, and frees it
// together with the cursor sprite on ActDestroy.
struct ClickWaitRecord {
    int frame = 0;
    SpriteNode* cursor = nullptr;
    int cursorIndex = 0;
    int voiceWasPlaying = 0;
    int voiceChannel = -1;
    uint32_t lastStep = 0;
    int autoWaitMs = 0;
    uint32_t result = 0;
};

uint32_t Now()
{
    const TextHooks& hooks = TextGlobal().hooks;
    return hooks.nowMs ? hooks.nowMs() : 0;
}

// act->status is the stage: 0 waits for a key or the voice's end, 1 counts down the automatic
// wait, 2 finishes up, and -1 tells WaitClick to stop.
int ClickWaitHandler(ACT* act, int message, intptr_t, intptr_t)
{
    auto* rec = static_cast<ClickWaitRecord*>(act->state);
    const TextHooks& hooks = TextGlobal().hooks;
    switch (message) {
    case ActCreate:
        // From here on the record is found through act->state; until then rec is null, which the
        // other messages allow for.
        act->state = act->data;
        return 0;
    case ActDestroy:
        if (rec) {
            if (rec->cursor)
                rec->cursor->Destroy();
            delete rec;
            act->state = nullptr;
        }
        return 0;
    case ActQuery: return rec ? static_cast<int>(rec->result) : 0;
    case ActUpdate: break;
    default: return 0;
    }
    if (!rec)
        return 0;
    if (act->status == 0) {
        const uint32_t now = Now();
        // Unsigned subtraction stays right when the clock wraps. A late update still advances by
        // one frame, not several.
        if (now - rec->lastStep >= 100) {
            rec->lastStep = now;
            rec->frame = (rec->frame + 1) & 3;
            if (rec->cursor) {
                ImagePart part = ClickCursorFrame(rec->cursorIndex, rec->frame);
                rec->cursor->SetImagePart(&part);
            }
        }
        uint32_t pressed = hooks.pressedKeys ? hooks.pressedKeys() : 0;
        // Without an automatic wait the hold-skip keys neither end the wait nor show up in the
        // result.
        if (rec->autoWaitMs == 0)
            pressed &= ~TextHoldSkipKeys;
        rec->result = pressed;
        const uint32_t held = hooks.heldKeys ? hooks.heldKeys() : 0;
        // Only a voice that was already playing when the task was made can end the wait by
        // stopping. The result is then 0, even if a key came in the same update.
        if (rec->voiceWasPlaying && rec->voiceChannel >= 0 && hooks.voicePlaying &&
            !hooks.voicePlaying(rec->voiceChannel)) {
            rec->result = 0;
            act->status = 2;
        } else if (pressed & 0x4030) {
            act->status = 2;
        } else if (rec->autoWaitMs && (held & TextHoldSkipKeys)) {
            // The cursor stands still in stage 1, so lastStep is reused as the start of the
            // countdown.
            rec->lastStep = Now();
            act->status = 1;
        }
    } else if (act->status == 1) {
        // With autoWaitMs 500 and a start at 1000, the first update at 1500 or later ends the
        // wait.
        if (rec->autoWaitMs >= 0 && Now() - rec->lastStep >= static_cast<uint32_t>(rec->autoWaitMs))
            act->status = 2;
    }
    // A separate test rather than an else, so a stage 2 set above is finished in the same update.
    if (act->status == 2) {
        if (rec->voiceChannel >= 0 && hooks.stopVoice)
            hooks.stopVoice(rec->voiceChannel);
        if (rec->cursor)
            rec->cursor->Hide();
        act->status = -1;
    }
    return 0;
}

} // namespace

ACT* TextLayer::MakeClickWaitAct(int cursor, int voiceChannel)
{
    auto rec = std::make_unique<ClickWaitRecord>();
    const TextHooks& hooks = TextGlobal().hooks;
    rec->cursorIndex = cursor;
    rec->voiceChannel = voiceChannel;
    rec->autoWaitMs = autoWaitMs;
    // Sampled now so that the handler can tell a voice that has ended from one that never played.
    rec->voiceWasPlaying = voiceChannel >= 0 && hooks.voicePlaying && hooks.voicePlaying(voiceChannel);
    rec->lastStep = Now();
    Surface* system = hooks.systemPicture ? hooks.systemPicture() : nullptr;
    // Without the picture or a parent there is no cursor, and the wait runs the same way.
    if (system && Parent()) {
        ImagePart part = ClickCursorFrame(cursor, 0);
        NodePtr<SpriteNode> sprite(new SpriteNode(system, &part, 0x10000));
        // Puts the cursor at the layer's bottom right corner, in the parent's coordinates.
        sprite->SetPosition(Position()[0] + static_cast<float>(GetWidth()),
                            Position()[1] + static_cast<float>(GetHeight()));
        // The record takes the sprite only once the parent has accepted it; otherwise the NodePtr
        // still holds it.
        if (Parent()->AddChild(sprite.get()))
            rec->cursor = sprite.release();
    }
    ACT* act = nullptr;
    try {
        act = MakeACT(&ClickWaitHandler, rec.get());
    } catch (...) {
        // The unique_ptr frees the record but not the sprite, which is already in the parent's
        // tree.
        if (rec->cursor)
            rec->cursor->Destroy();
        throw;
    }
    rec.release();  // the task frees it on ActDestroy
    return act;
}

uint32_t TextLayer::WaitClick(int cursor, int voiceChannel)
{
    ScopedACT task(MakeClickWaitAct(cursor, voiceChannel));
    const TextHooks& hooks = TextGlobal().hooks;
    while (task->status != -1) {
        UpdateACT(task.Get());
        // Leaves before waitFrame, so a finished wait does not cost another frame.
        if (task->status == -1)
            break;
        if (hooks.waitFrame)
            hooks.waitFrame();
    }
    // Asked while the task still has its record; after ActDestroy the answer would be 0.
    return static_cast<uint32_t>(SendACT(task.Get(), ActQuery));
}
