#include "script/play_commands.hpp"

#include <cstring>
#include <string>

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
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
        if (State().BackPicture)
            State().BackPicture->Blt(part.x, 0, picture.get(), nullptr, nullptr, &params);
    }
}

bool IsVoi(const Command* c) { return c && c->type == TextScript::CmdVoi; }

// What a VOI does when no MESSAGE is next to it.
void PlayVoiceCommand(const Command& voi) {
    std::string_view name = voi.OperandText(0);
    if (name == "00")
        StopChannel(3);
    else
        PlayBgmOrVoice(3, name, 0);
}

bool SkipButtonHidden(int page) { return g_Settings.Block.TextSkip1 && !TestPageFlag(page); }

} // namespace

void PreloadLayeredPicture(std::string_view code) { ComposeParts(LayeredPictureParts(code)); }

void DrawCharacterLayers(std::string_view code, int kind) { ComposeParts(CharacterPictureParts(code, kind)); }

int CharacterWait() { return 10 * State().MessageWait / 100; }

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
    case CmdSed:
    case PageBreak:
        return PageBreakCommand();
    default:
        return Command::Execute();
    }
}

Command* GameCommand::Message() {
    GameState& g = State();
    TransitionIn();
    // A VOI next to a MESSAGE is played here, the earlier first.
    if (IsVoi(Prev()))
        PlayVoiceCommand(*Prev());
    if (IsVoi(Next()))
        PlayVoiceCommand(*Next());
    g.AutoWait = g.MessageSkip;
    std::string buffer = ReplaceNameTags(OperandText(0));

    const std::string* voice = nullptr;
    std::string voiceName;
    const Command* neighbour = IsVoi(Prev()) ? Prev() : IsVoi(Next()) ? Next() : nullptr;
    if (neighbour && neighbour->OperandText(0) != "00") {
        voiceName = std::string(neighbour->OperandText(0));
        voice = &voiceName;
    }
    AddBackLog(buffer, voice);
    Trace("message backlog=%zu voice=%s", g.BackLogList.size(), voice ? voice->c_str() : "-");
    if (g.SettingsChanged & ChangedFont)
        g.SettingsChanged &= ~ChangedFont;
    g.TextOnPage = 1;
    return Next();
}

Command* GameCommand::Picture() {
    GameState& g = State();
    std::string word(OperandText(0));
    if (type == TextScript::CmdGrp) {
        bool black = plat::CompareFoldCp932(word, "BLACK") == 0;
        bool white = plat::CompareFoldCp932(word, "WHITE") == 0;
        if (black || white) {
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
            SetStateBlock(BackgroundBlock, white ? 1 : 0, {});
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
        SetStateBlock(OverlayBlock, 1, word);
        DrawCharacterLayers(word, 4);
    }
    g.TransitionBits |= PicturePending;
    return Next();
}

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
        if (!isMessage(Next()) && !isMessage(Prev()))
            PlayVoiceCommand(*this);
        break;
    }
    case CmdS1a:
    case CmdS1b:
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
// starts its mode.
void ReaderWait(int page) {
    GameState& g = State();
    PlayServices& s = Services();
    if (!s.WaitFrame)
        return;
    unsigned shown = 0x1F;
    if (SkipButtonHidden(page))
        shown &= ~0x02u;
    if (g.ReplayMode)
        shown &= ~0x08u;
    Publish("wait", "page " + std::to_string(page));
    for (;;) {
        s.WaitFrame();
        if (g.SettingsChanged & ChangedTextSkip1) {
            shown = SkipButtonHidden(page) ? (shown & ~0x02u) : (shown | 0x02u);
            g.SettingsChanged &= ~ChangedTextSkip1;
        }
        int x = 0, y = 0;
        if (s.CursorPosition)
            s.CursorPosition(x, y);
        int button = MessageButtonAt(x, y, shown);
        uint32_t pressed = Pressed();
        if (button != -1 && (pressed & InputMouseLeft)) {
            switch (button) {
            case 0:
                s.BackLog();
                break;
            case 1:
                g.SkipMode = 1;
                return;
            case 2:
                g.AutoMode = 1;
                return;
            case 3:
                if (!g.ReplayMode && s.QuickSave())
                    s.ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
                break;
            case 4:
                if (s.ConfirmBox(plat::Sjis(u8"ロードしてもよろしいですか？"))) {
                    int slot = s.FindQuickSave();
                    if (slot != -1 && s.SetMenuRequest)
                        s.SetMenuRequest(2, slot);
                }
                break;
            default:
                break;
            }
            continue;
        }
        if (pressed & (InputMouseRight | InputCancel)) {
            s.WaitFrame();
            if (s.WaitClick)
                s.WaitClick();
        } else if (Held() & SkipKeys) {
            g.SkipMode = 2;
            return;
        } else if (pressed & (InputMouseLeft | InputDecide)) {
            return;
        } else if (g.SettingsChanged & ChangedFont) {
            g.SettingsChanged &= ~ChangedFont;
        }
    }
}

} // namespace

Command* GameCommand::PageBreakCommand() {
    GameState& g = State();
    TextScript::EngineState& engine = TextScript::Engine();
    bool isBreak = type == TextScript::PageBreak;
    if (!isBreak && !g.ReplayMode)
        return Next();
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
            uint32_t r = WaitInputFor(g.AutoWait ? 2 * static_cast<uint32_t>(g.AutoWait) : 100,
                                      WaitOnClick | WaitOnSkip);
            if (r & InputMouseLeft) {
                g.AutoMode = 0;
                wait = 1;
            }
        }
        Trace("page %d wait=%d", page, wait);
        if (wait == 1) {
            try {
                ReaderWait(page);
            } catch (const ScriptException&) {
                StopChannel(3);
                Frame();
                throw;
            }
            StopChannel(3);
            Frame();
        }
        Frame();
        g.TextOnPage = 0;
    } else {
        Trace("page %d wait=0", page);
    }
    EnableMenu(40010, false);
    EnableMenu(40013, false);
    TextScript::SnapshotVariables();
    if (isBreak)
        engine.currentPage = page;
    if (!isBreak)
        return nullptr;
    if (Command* jump = PendingDebugJump(*this))
        return jump;
    return Next();
}

Command* PendingDebugJump(Command& c) {
    auto* game = static_cast<GameScript*>(c.OwnerScript());
    if (!Services().DebugLevel || Services().DebugLevel() == 0 || !game->DebugJumpPending)
        return nullptr;
    game->DebugJumpPending = 0;
    Command* target = game->FindLabel(std::string_view(game->DebugJumpLabel, strnlen(game->DebugJumpLabel, 31)));
    if (!target) {
        DebugPrintf("play: debug jump to a missing label '%.31s' ignored\n", game->DebugJumpLabel);
        return c.Next();
    }
    ShowPlainPicture(0x000000);
    Frame();
    State().TransitionBits |= SlowTransition;
    return target;
}

} // namespace Game
