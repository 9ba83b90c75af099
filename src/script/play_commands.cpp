/*
 * Runs the script commands of the play, with Dispatch choosing the handler by type and each
 * handler returning the command to run next. Picture commands compose into BackPicture and set
 * PicturePending; the following MESSAGE shows the result through TransitionIn, opens the window,
 * types its text and sets TextOnPage. The page break reads TextOnPage to decide whether the reader
 * has to be waited for, then clears the text and takes the variable snapshot that a save uses.
 * SkipMode, AutoMode, TransitionBits and SettingsChanged in the shared GameState link these steps,
 * so the handlers depend on script order.
 */
#include "script/play_commands.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "dxdraw/text_state.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/name_tags.hpp"
#include "script/story_commands.hpp"
#include "script/pictures.hpp"
#include "script/play_scene.hpp"
#include "script/play_services.hpp"
#include "script/sound_commands.hpp"
#include "script/sound_facade.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script_error.hpp"
#include "textscript/variables.hpp"

namespace Game {

using TextScript::Command;

namespace {

// Each picture onto BackPicture at (x, 0), weighted by its own opacity;
// BackPicture is not cleared first.
void ComposeParts(const std::vector<PicturePart>& parts) {
    BltParams params;
    params.mode = MakeMode(OpCopy, 0, SelectSourceFlag);
    for (const PicturePart& part : parts) {
        SurfaceRef picture(LoadPicture(State().ScriptArchive, part.name.c_str(), 0, 1));
        Trace("picture %s %s", part.name.c_str(), FindPictureMember(State().ScriptArchive, part.name.c_str(), 1, 0).c_str());
        // Without a BackPicture only the blit is left out; the loading above has already happened.
        if (State().BackPicture)
            State().BackPicture->Blt(part.x, 0, picture.get(), nullptr, nullptr, &params);
    }
}

// Takes null, so Prev() and Next() can be passed in unchecked.
bool IsVoi(const Command* c) { return c && c->type == TextScript::CmdVoi; }

// What a VOI does when no MESSAGE is next to it.
void PlayVoiceCommand(const Command& voi) {
    // Channel 3 is the voice channel: "00" silences it, and another name is played on it.
    std::string_view name = voi.OperandText(0);
    if (name == "00")
        StopChannel(3);
    else
        PlayBgmOrVoice(3, name, 0);
}

// With TextSkip1 set, the button is there only for a page whose flag PageBreakCommand has set on
// an earlier pass; with the setting at 0 it is never hidden.
bool SkipButtonHidden(int page) { return g_Settings.Block.TextSkip1 && !TestPageFlag(page); }

} // namespace

void PreloadLayeredPicture(std::string_view code) { ComposeParts(LayeredPictureParts(code)); }

void DrawCharacterLayers(std::string_view code, int kind) { ComposeParts(CharacterPictureParts(code, kind)); }

// Multiplies before dividing and drops the fraction: a MessageWait of 40 gives 400 / 100 = 4,
// while 5 gives 50 / 100 = 0, the same as no delay.
int CharacterWait() { return 10 * State().MessageWait / 100; }

// A column of 48 x 24 boxes: button 0 spans y 440 to 464 and button 4 spans 536 to 560. Right and
// bottom are exclusive in MessageButtonAt, so y = 464 belongs to button 1 alone.
ButtonRect MessageButtonRect(int i) { return {752, 440 + 24 * i, 800, 464 + 24 * i}; }

int MessageButtonAt(int x, int y, unsigned shownMask) {
    for (int i = 0; i < 5; ++i) {
        ButtonRect r = MessageButtonRect(i);
        if ((shownMask & (1u << i)) && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

Command* GameCommand::Execute() {
    try {
        return Dispatch();
    } catch (TextScript::ScriptError& e) {
        // The script line is known here and not where the error was thrown, so it is written into
        // the exception on its way out. Catching by reference and using a bare throw passes on the
        // same object with the line in it.
        e.line = static_cast<int>(line);
        throw;
    } catch (TextScript::ScriptError2& e) {
        e.line = static_cast<int>(line);
        throw;
    }
}

Command* GameCommand::Dispatch() {
    using namespace TextScript;
    switch (type) {
    case CmdMessage:
        return Message();
    case CmdGrp:
    case CmdChr:
    case CmdChl:
        return Picture();
    case CmdWav:
    case CmdVoi:
    case CmdS1a:
    case CmdS1b:
    case CmdS1m:
    case CmdS2a:
    case CmdS2b:
    case CmdS2m:
        return SoundCommand();
    case CmdSel:
    case CmdSfs:
    case CmdTof:
    case CmdSsl:
    case CmdEnd:
    case CmdEnd1:
    case CmdEnd2:
    case CmdFls:
        return ExecuteStoryCommand(*this);
    // SED shares the page break's handler because in replay mode it waits like a page break;
    // outside replay it falls straight through to Next().
    case CmdSed:
    case PageBreak:
        return PageBreakCommand();
    default:
        return Command::Execute();
    }
}

namespace {

TextLayer* WindowText() {
    GameMessageWindow* w = State().PlayMessageWindow;
    return w ? w->Text() : nullptr;
}

// The font from the layer's own character size and the FontName setting;
// the font bit is cleared.
void RecreateFont(TextLayer& text) {
    // SetFont gets the first size and the difference of the two: 24 and 26 would be passed as 24
    // and 2. Clearing the bit afterwards matters to the retyping in Message, since
    // CheckFontChanged would otherwise throw again on its next call.
    int size[2] = {0, 0};
    text.GetCharSize(size);
    text.SetFont(size[0], size[1] - size[0], g_Settings.Block.FontName);
    State().SettingsChanged &= ~ChangedFont;
}

// Opens the window when it is hidden, stepping its task a frame a turn.
void OpenMessageWindow() {
    GameMessageWindow* w = State().PlayMessageWindow;
    if (!w || w->IsShown())
        return;
    ScopedACT task(w->Open());
    // A status of -1 marks the end of the task. The loop blocks the script until then, so the text
    // that follows is not typed into a half-open window.
    while (task->status != -1) {
        UpdateACT(task.Get());
        Frame();
    }
}

} // namespace

void CheckFontChanged(void* fontAbort) {
    if (State().SettingsChanged & ChangedFont) {
        // The flag is set before the throw so that Message can tell this Abort from an Abort
        // raised elsewhere during the typing.
        if (fontAbort)
            *static_cast<bool*>(fontAbort) = true;
        throw ScriptException{Abort};
    }
}

// Puts the page on screen in a fixed order: pending picture, window, voice, backlog entry, then
// the text, typed glyph by glyph or printed at once in skip mode.
Command* GameCommand::Message() {
    GameState& g = State();
    TransitionIn();
    OpenMessageWindow();
    // A VOI next to a MESSAGE is played here, the earlier first.
    if (IsVoi(Prev()))
        PlayVoiceCommand(*Prev());
    if (IsVoi(Next()))
        PlayVoiceCommand(*Next());
    TextLayer* text = WindowText();
    if (text) {
        text->Clear(0);
        // This frame shows the emptied window before the first glyph appears.
        Frame();
        text->SetCursor(0, 0);
        text->autoWaitMs = g.MessageSkip;
        g.TextColor = text->GetTextColor();
    }
    // PageBreakCommand waits twice this value in auto mode.
    g.AutoWait = g.MessageSkip;
    std::string buffer = ReplaceNameTags(OperandText(0));

    const std::string* voice = nullptr;
    std::string voiceName;
    // The backlog entry holds one voice name at most. A VOI before the message is preferred to one
    // after it, and a "00" there leaves the entry without a voice.
    const Command* neighbour = IsVoi(Prev()) ? Prev() : IsVoi(Next()) ? Next() : nullptr;
    if (neighbour && neighbour->OperandText(0) != "00") {
        voiceName = std::string(neighbour->OperandText(0));
        voice = &voiceName;
    }
    // Added before the text is drawn and also when there is no text layer. ReaderWait relies on
    // this: after a font change it prints the newest backlog entry again as the page's text.
    AddBackLog(buffer, voice);
    Trace("message backlog=%zu voice=%s", g.BackLogList.size(), voice ? voice->c_str() : "-");
    if (!text) {
        // With no layer there is no font to recreate, so the request is dropped; TextOnPage is
        // still set, and the page break waits as usual.
        g.SettingsChanged &= ~ChangedFont;
        g.TextOnPage = 1;
        return Next();
    }
    // A change made before this message is applied first; left pending, it would make
    // CheckFontChanged break off the typing at once.
    if (g.SettingsChanged & ChangedFont)
        RecreateFont(*text);
    text->SetTextFlags(text->GetTextFlags() | TextAntiAliased);
    std::optional<ScriptException> caught;
    // Skip mode prints the whole text in one call without the callback, so it needs no retry loop.
    if (g.SkipMode != 0) {
        text->Print(0, RgbFromColorRef(g.TextColor), 0, buffer.c_str(), nullptr, nullptr);
    } else {
        for (;;) {
            // The cells are built anew on each try, so a retyped message again starts from the
            // full text.
            std::vector<GlyphCell> cells(MaxPrintCells + 1);
            ExpandNameTags(cells, buffer);
            bool fontAbort = false;
            try {
                text->DrawGlyphs(0, RgbFromColorRef(g.TextColor), CharacterWait(), cells.data(), &CheckFontChanged,
                                 &fontAbort);
            } catch (const ScriptException& e) {
                // Kept as a copy and not rethrown here, so that TextOnPage can be set first; a
                // break-off that is not a font change leaves Message through the throw at its end.
                caught = e;
            }
            cells.clear();
            // Only the callback's own Abort retypes.
            if (!caught || caught->code != Abort || !fontAbort)
                break;
            // The font changed while typing: again from the first glyph.
            caught.reset();
            text->Clear(0);
            text->SetCursor(0, 0);
            RecreateFont(*text);
        }
    }
    g.TextOnPage = 1;
    if (caught)
        throw *caught;
    return Next();
}

// Records the picture in the state blocks, which saves store, and composes it into BackPicture.
// BLACK and WHITE are the exception: they go to the screen right away and leave PicturePending
// alone.
Command* GameCommand::Picture() {
    GameState& g = State();
    std::string word(OperandText(0));
    if (type == TextScript::CmdGrp) {
        bool black = plat::CompareFoldCp932(word, "BLACK") == 0;
        bool white = plat::CompareFoldCp932(word, "WHITE") == 0;
        if (black || white) {
            // Fades run only outside skip mode and when DisplaySpeed is not 1. The quick way shows
            // the plain colour for one frame and sets SlowTransition for the picture that comes
            // next.
            if (g_Settings.Block.DisplaySpeed != 1 && g.SkipMode == 0) {
                if (white)
                    FadeToWhite();
                else
                    FadeToBlack();
            } else {
                ShowPlainPicture(white ? 0xFFFFFF : 0x000000);
                Frame();
                g.TransitionBits |= SlowTransition;
            }
            // Kinds of the background block: 0 black, 1 white, 2 a GRP picture, 3 a CHR picture.
            // CaptureThumbnail looks for a ready-made thumbnail only at kind 2, so the numbers
            // must stay in step with it and with existing saves.
            SetStateBlock(BackgroundBlock, white ? 1 : 0, {});
            // A new background replaces the whole screen, so the overlay recorded by an earlier
            // CHL no longer counts.
            g.StateBlocks[OverlayBlock].kind = 0;
            return Next();
        }
        SetStateBlock(BackgroundBlock, 2, word);
        g.StateBlocks[OverlayBlock].kind = 0;
        MarkSeenPictureCode(word);
        PreloadLayeredPicture(word);
    } else if (type == TextScript::CmdChr) {
        SetStateBlock(BackgroundBlock, 3, word);
        g.StateBlocks[OverlayBlock].kind = 0;
        DrawCharacterLayers(word, 3);
    } else {
        // CHL leaves the background block as it is and draws over what BackPicture already holds.
        // The 4 passed below selects the picture parts and is not the block's kind, which is 1.
        SetStateBlock(OverlayBlock, 1, word);
        DrawCharacterLayers(word, 4);
    }
    g.TransitionBits |= PicturePending;
    return Next();
}

// WAV uses channel 0, S1 commands channel 1, S2 commands channel 2 and VOI channel 3. The first
// three also keep a state block up to date, where kind 0 means nothing is playing; a voice has no
// block and is not saved.
Command* GameCommand::SoundCommand() {
    using namespace TextScript;
    std::string word(OperandText(0));
    switch (type) {
    case CmdWav:
        if (word == "00") {
            StopChannel(0);
            State().StateBlocks[BgmBlock].kind = 0;
        } else {
            PlayBgmOrVoice(0, word, 0);
            SetStateBlock(BgmBlock, 1, word);
        }
        break;
    case CmdVoi: {
        auto isMessage = [](const Command* c) { return c && c->type == CmdMessage; };
        // Next to a MESSAGE this does nothing, because Message starts the voice itself once the
        // window is open; playing it here too would start it twice.
        if (!isMessage(Next()) && !isMessage(Prev()))
            PlayVoiceCommand(*this);
        break;
    }
    case CmdS1a:
    case CmdS1b:
        // The kind keeps the two variants apart in a save: 1 for S1a, 2 for S1b. S2a and S2b below
        // follow the same scheme.
        SetStateBlock(Se1Block, type == CmdS1a ? 1 : 2, word);
        PlaySoundEffect(1, word, type == CmdS1b);
        break;
    case CmdS2a:
    case CmdS2b:
        SetStateBlock(Se2Block, type == CmdS2a ? 1 : 2, word);
        PlaySoundEffect(2, word, type == CmdS2b);
        break;
    case CmdS1m:
        StopChannel(1);
        State().StateBlocks[Se1Block].kind = 0;
        break;
    case CmdS2m:
        StopChannel(2);
        State().StateBlocks[Se2Block].kind = 0;
        break;
    default:
        break;
    }
    return Next();
}

namespace {

// The reader's wait at a page break: until a click or Return turns the
// page, a held skip key starts skip mode 2, or the skip or auto button
// starts its mode. The cursor blinks; a hovered button is lit.
void ReaderWait(int page) {
    GameState& g = State();
    PlayServices& s = Services();
    if (!s.WaitFrame)
        return;
    GameMessageWindow* window = g.PlayMessageWindow;
    // One bit per button, all five on at first. With the skip button (1) hidden the mask is 0x1D,
    // and with quick save (3) hidden as well it is 0x15. The same mask drives both the display and
    // the hit test, so a hidden button cannot be clicked.
    unsigned shown = 0x1F;
    if (SkipButtonHidden(page))
        shown &= ~(1u << SkipButton);
    if (g.ReplayMode)
        shown &= ~(1u << QuickSaveButton);
    SpriteNode* cursor = window ? window->AddCursor() : nullptr;
    auto showButtons = [&] {
        if (!window)
            return;
        window->ShowButton(SkipButton, shown & (1u << SkipButton));
        window->ShowButton(QuickSaveButton, shown & (1u << QuickSaveButton));
    };
    showButtons();
    int hovered = -1;
    int phase = 0;
    MilliTimer blink;
    blink.Start();
    Publish("wait", "page " + std::to_string(page));
    for (;;) {
        s.WaitFrame();
        if (blink.HasElapsed(200)) {
            blink.Start();
            if (cursor) {
                if (phase == 0)
                    cursor->Hide();
                else
                    cursor->Show();
            }
            phase = 1 - phase;
        }
        // The setting can change while the reader waits. The button is worked out again once, and
        // clearing the bit keeps this from repeating every frame.
        if (g.SettingsChanged & ChangedTextSkip1) {
            shown = SkipButtonHidden(page) ? (shown & ~(1u << SkipButton)) : (shown | (1u << SkipButton));
            showButtons();
            g.SettingsChanged &= ~ChangedTextSkip1;
        }
        int x = 0, y = 0;
        if (s.CursorPosition)
            s.CursorPosition(x, y);
        int button = MessageButtonAt(x, y, shown);
        // Levels are touched only when the pointer enters or leaves a button, so a lit skip or
        // auto button keeps its light until then.
        if (button != hovered && window) {
            if (hovered != -1)
                window->SetButtonLevel(hovered, ButtonLevelNormal);
            if (button != -1)
                window->SetButtonLevel(button, ButtonLevelLit);
        }
        hovered = button;
        // Read once a turn, so that all the tests below judge the same input.
        uint32_t pressed = Pressed();
        if (button != -1 && (pressed & InputMouseLeft)) {
            switch (button) {
            case BacklogButton:
                if (window)
                    window->Hide();
                s.BackLog();
                if (window)
                    window->Show();
                break;
            case SkipButton:
                // Mode 1 runs on by itself until a click or skip key ends it at a page break; mode
                // 2, set further down, lasts only while a skip key is held.
                g.SkipMode = 1;
                return;
            case AutoButton:
                g.AutoMode = 1;
                return;
            case QuickSaveButton:
                if (!g.ReplayMode && s.QuickSave())
                    s.ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
                break;
            case QuickLoadButton:
                if (s.ConfirmBox(plat::Sjis(u8"ロードしてもよろしいですか？"))) {
                    int slot = s.FindQuickSave();
                    // Slots count from 0 and files from 1: slot 4 is checked as file 5, but the
                    // menu request carries the 4. A slot of -1 means that no quick save was found.
                    if (slot != -1 && (!s.CheckSave || s.CheckSave(slot + 1)) && s.SetMenuRequest)
                        s.SetMenuRequest(2, slot);
                }
                break;
            default:
                break;
            }
            // A click on a button is used up here; without this it would reach the test below and
            // turn the page too.
            continue;
        }
        if (pressed & (InputMouseRight | InputCancel)) {
            // Hidden until the next click, which does not turn the page.
            if (window)
                window->Hide();
            s.WaitFrame();
            if (s.WaitClick)
                s.WaitClick();
            if (window)
                window->Show();
        } else if (Held() & SkipKeys) {
            g.SkipMode = 2;
            return;
        } else if (pressed & (InputMouseLeft | InputDecide)) {
            return;
        } else if (g.SettingsChanged & ChangedFont) {
            // The page is already fully typed, so it is printed again in one go instead of being
            // retyped. Without a layer the bit is just cleared, or this branch would be taken on
            // every idle turn.
            TextLayer* text = WindowText();
            if (!text) {
                g.SettingsChanged &= ~ChangedFont;
                continue;
            }
            RecreateFont(*text);
            text->Clear(0);
            text->SetCursor(0, 0);
            if (!g.BackLogList.empty())
                text->Print(0, RgbFromColorRef(text->GetTextColor()), 0, g.BackLogList.back().text.c_str(), nullptr,
                            nullptr);
        }
    }
}

// Stops the page's voice and runs a frame; the cursor goes after it, also
// when the frame throws.
void EndReaderWait() {
    struct CursorGone {
        ~CursorGone() {
            if (GameMessageWindow* w = State().PlayMessageWindow)
                w->RemoveCursor();
        }
    } gone;
    StopChannel(3);
    Frame();
}

} // namespace

// Ends a page: decides between a timed pass and a wait for the reader, clears the text, and moves
// the engine to the next page. The local wait stays 1 when the reader has to act and is set to 0
// when skip or auto mode turns the page.
Command* GameCommand::PageBreakCommand() {
    GameState& g = State();
    TextScript::EngineState& engine = TextScript::Engine();
    bool isBreak = type == TextScript::PageBreak;
    if (!isBreak && !g.ReplayMode)
        return Next();
    // currentPage is still the page just read, while page is the one this break starts. At a break
    // with page 8 after page 7, flag 7 is set here, and the skip tests below look at flag 8:
    // skipping goes on only into a page that was read before.
    if (isBreak)
        SetPageFlag(engine.currentPage);
    EnableMenu(40013, true);
    if (!g.ReplayMode)
        EnableMenu(40010, true);
    int wait = 0;
    if (g.TextOnPage == 1) {
        wait = 1;
        if (g.SkipMode != 0) {
            if (g_Settings.Block.TextSkip1 && !TestPageFlag(page)) {
                g.SkipMode = 0;
            } else if (g.SkipMode == 1) {
                Publish("wait", "skip " + std::to_string(page));
                // Input during this short wait ends skip mode and leaves wait at 1, so the reader
                // stops on this very page.
                if (WaitInputFor(100, WaitOnClick | WaitOnSkip) != 0)
                    g.SkipMode = 0;
                else
                    wait = 0;
            } else {
                Frame();
                if ((Held() & SkipKeys) == 0) {
                    g.SkipMode = 0;
                } else {
                    Publish("wait", "skip " + std::to_string(page));
                    WaitInputFor(100, 0);
                    wait = 0;
                }
            }
        }
        // Tested separately from the branch above: when skip mode has just ended there, an active
        // auto mode takes over at the same break.
        if (g.SkipMode == 0 && g.AutoMode == 1) {
            if (Services().WaitFrame) {
                Publish("wait", "voice " + std::to_string(page));
                while (Sound().GetStreamChannelState(3) == 1) {
                    Services().WaitFrame();
                    if (Pressed() & InputMouseLeft) {
                        g.AutoMode = 0;
                        break;
                    }
                }
            }
            wait = 0;
            Publish("wait", "auto " + std::to_string(page));
            // An AutoWait of 1500 waits 3000, and 0 falls back to 100. A left click ends auto mode
            // and hands the page to the reader; a skip key only cuts the wait short.
            uint32_t r = WaitInputFor(g.AutoWait ? 2 * static_cast<uint32_t>(g.AutoWait) : 100,
                                      WaitOnClick | WaitOnSkip);
            if (r & InputMouseLeft) {
                g.AutoMode = 0;
                wait = 1;
            }
        }
        if (GameMessageWindow* w = g.PlayMessageWindow) {
            w->SetButtonLevel(SkipButton, g.SkipMode != 0 ? ButtonLevelLit : ButtonLevelNormal);
            w->SetButtonLevel(AutoButton, g.AutoMode == 1 ? ButtonLevelLit : ButtonLevelNormal);
        }
        Trace("page %d wait=%d", page, wait);
        if (wait == 1) {
            try {
                ReaderWait(page);
            } catch (const ScriptException&) {
                // The voice and the cursor must go even when the wait is left by an exception,
                // which is then passed on.
                EndReaderWait();
                throw;
            }
            EndReaderWait();
        }
        if (TextLayer* text = WindowText())
            text->Clear(0);
        Frame();
        // A following break without a MESSAGE in between then passes without waiting.
        g.TextOnPage = 0;
    } else {
        Trace("page %d wait=0", page);
    }
    EnableMenu(40010, false);
    EnableMenu(40013, false);
    // The snapshot and currentPage change together, after the wait. A save made while the reader
    // waits therefore still describes the page on screen, with the variables as they were at its
    // start.
    TextScript::SnapshotVariables();
    if (isBreak)
        engine.currentPage = page;
    // A SED gets this far only in replay mode, and null gives the run no further command.
    if (!isBreak)
        return nullptr;
    if (Command* jump = PendingDebugJump(*this))
        return jump;
    return Next();
}

Command* PendingDebugJump(Command& c) {
    // The cast is unchecked: c must belong to a GameScript.
    auto* game = static_cast<GameScript*>(c.OwnerScript());
    if (!Services().DebugLevel || Services().DebugLevel() == 0 || !game->DebugJumpPending)
        return nullptr;
    // Cleared before the lookup, so a missing label is reported once and not at every later break.
    game->DebugJumpPending = 0;
    // At most 31 characters are read, so the label need not end in a zero within them.
    Command* target = game->FindLabel(std::string_view(game->DebugJumpLabel, strnlen(game->DebugJumpLabel, 31)));
    if (!target) {
        DebugPrintf("play: debug jump to a missing label '%.31s' ignored\n", game->DebugJumpLabel);
        // Returns the next command and not null, since null tells the caller that no jump was
        // pending.
        return c.Next();
    }
    ShowPlainPicture(0x000000);
    Frame();
    State().TransitionBits |= SlowTransition;
    return target;
}

} // namespace Game
