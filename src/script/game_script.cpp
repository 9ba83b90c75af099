/*
 * Drives one pass of the game from the start script to a result code. PlayGame compiles the
 * script, clears what an earlier pass left, goes through the title or a load, and hands a start
 * page to GameScript::Run. Run holds the play's scene for its whole length, replays the saved
 * picture and sound records into it, and then lets the engine's runner execute the commands, which
 * live in the shared block pool. Cleanup is tied to scope objects and catch blocks, so an
 * exception also leaves the channels stopped and the global script pointer null.
 */
#include "script/game_script.hpp"

#include <cstring>
#include <optional>

#include "archive/archive_loader.hpp"
#include "dxdraw/surface.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_scene.hpp"
#include "script/play_services.hpp"
#include "script/sound_commands.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "shell/exception.hpp"
#include "textscript/variables.hpp"

namespace Game {

using TextScript::Command;

// Built on first use, which lets any caller allocate a command without caring about the start-up
// order of globals. Blocks have the size of GameCommand, so a derived class with more fields would
// no longer fit in one.
TextScript::BlockPool& CommandPool() {
    static TextScript::BlockPool pool(static_cast<int>(sizeof(GameCommand)), 4096);
    return pool;
}

void GetCommandPoolStats(size_t* used, size_t* free, size_t* total, size_t* chunks) {
    CommandPool().GetStats(used, free, total, chunks);
}

void* GameCommand::operator new(size_t n) { return CommandPool().Alloc(n); }
void GameCommand::operator delete(void* p) { CommandPool().Free(p); }

GameScript::~GameScript() = default;

// The command takes the script's current line at creation; Execute later reports script errors
// with it.
Command* GameScript::NewCommand() { return new GameCommand(this, static_cast<uint32_t>(Line())); }

std::vector<char> ReadScriptText(const char* name) {
    std::string found;
    Archive* archive = State().ScriptArchive;
    // The lookup comes first so that a missing member, or no bound archive at all, ends in the
    // script error; RaiseException does not return.
    if (!archive || !FindArchiveMember(archive, name, &found))
        RaiseException("script/scr_gui", 2839, ErrorExit, "Script: file not found '%s'", name);
    return LoadArchiveText(archive, name);
}

int GameScript::HostCallback(int code, char* text) {
    if (code == 0x5000) {
        // Kind 0 makes the window close without its animation. The old kind is put back afterwards
        // so that later openings and closings animate as before.
        if (GameMessageWindow* w = State().PlayMessageWindow) {
            const int kind = w->animationKind;
            w->animationKind = 0;
            w->CloseAndWait();
            w->animationKind = kind;
        }
        for (int ch = 0; ch < 4; ++ch) {
            StopChannel(ch);
            State().Channels[static_cast<size_t>(ch)].name.clear();
        }
        return 1;
    }
    if (code == 0x5001) {
        // The text is kept in a member because the caller reads it after this call returns; the
        // next 0x5001 replaces it. A null text is looked up as an empty name.
        hostText = ReadScriptText(text ? text : "");
        return 1;
    }
    return 0;
}

namespace {

// Step 3 of a run: the saved picture and sound state played back.
void RestoreStateBlocks() {
    // Must come first: the code below passes the names on as picture and sound names, and a block
    // refused here has kind 0 and is skipped.
    SanitizeStateBlocks();
    GameState& g = State();
    const auto& b = g.StateBlocks;
    if (b[BgmBlock].kind != 0)
        PlayBgmOrVoice(0, b[BgmBlock].Name(), 1);
    // Only a looping effect (kind 2) is resumed. An effect that was played once (kind 1) is not
    // heard again after a restore.
    if (b[Se1Block].kind == 2)
        PlaySoundEffect(1, b[Se1Block].Name(), 1);
    if (b[Se2Block].kind == 2)
        PlaySoundEffect(2, b[Se2Block].Name(), 1);
    switch (b[BackgroundBlock].kind) {
    case 0:
    case 1:
        g.TransitionBits |= SlowTransition;
        // Plain colours are filled and copied to the shown picture at once, while the kinds below
        // only mark a picture as pending.
        ShowPlainPicture(b[BackgroundBlock].kind == 1 ? 0xFFFFFF : 0x000000);
        break;
    case 2:
        g.TransitionBits |= PicturePending;
        PreloadLayeredPicture(b[BackgroundBlock].Name());
        break;
    case 3:
        g.TransitionBits |= PicturePending;
        DrawCharacterLayers(b[BackgroundBlock].Name(), 3);
        break;
    default:
        break;
    }
    // Handled after the background so that the overlay's layers are drawn onto the finished
    // background. Layer kind 4 stands for CHL here, where the background's 3 is CHR.
    if (b[OverlayBlock].kind != 0) {
        g.TransitionBits |= PicturePending;
        DrawCharacterLayers(b[OverlayBlock].Name(), 4);
    }
}

void StopPlayChannels() {
    for (int ch = 0; ch < 4; ++ch)
        StopChannel(ch);
}

// The play's scene for the length of a run; the teardown runs on every
// exit, the closing frame only on the normal path.
struct ScopedPlayScene {
    ScopedPlayScene() { BuildPlayScene(); }
    ~ScopedPlayScene() { TearDownPlayScene(); }
    ScopedPlayScene(const ScopedPlayScene&) = delete;
    ScopedPlayScene& operator=(const ScopedPlayScene&) = delete;
};

} // namespace

int GameScript::Run(int page) {
    GameState& g = State();
    g.SkipMode = g.AutoMode = g.TextOnPage = 0;
    DebugJumpPending = 0;
    int result = 0;
    try {
        // The scene must exist before the restore, which draws into the play's pictures. It is
        // destroyed at the end of the try block, so both the catch block and the closing frame
        // below run after the teardown.
        ScopedPlayScene scene;
        RestoreStateBlocks();
        int r = Script::Run(page);
        // Runner code 1 stays 1 and code 2 becomes the slot plus 2, which keeps loads clear of 0
        // and 1. Slot 0 gives 2, and PlayGame started with 2 calls LoadGame(1). Without a LoadSlot
        // service the slot counts as 0.
        result = r == 1 ? 1 : r == 2 ? (Services().LoadSlot ? Services().LoadSlot() : 0) + 2 : 0;
    } catch (...) {
        // The teardown runs on every exit; no frame on this path.
        StopPlayChannels();
        throw;
    }
    StopPlayChannels();
    Frame();
    Trace("run end %d", result);
    Publish("run", "end " + std::to_string(result));
    return result;
}

namespace {

// Clears RunningGameScript on every exit of PlayGame.
struct RunningScriptGuard {
    explicit RunningScriptGuard(GameScript* s) { State().RunningGameScript = s; }
    ~RunningScriptGuard() { State().RunningGameScript = nullptr; }
    RunningScriptGuard(const RunningScriptGuard&) = delete;
    RunningScriptGuard& operator=(const RunningScriptGuard&) = delete;
};

// Only the kinds are cleared. Kind 0 means nothing to restore, or a black background, so a
// leftover name is not looked at.
void ClearStateKinds() {
    for (StateBlock& b : State().StateBlocks)
        b.kind = 0;
}

// StartPage for the prologue skip: the page of the break before "PRSK",
// from the top without the label. A label without a page break before it
// is a runtime error of the start script.
int PrologueStartPage(GameScript& script) {
    try {
        Command* target = script.FindLabel("PRSK");
        if (!target) {
            DebugPrintf("play: no label PRSK; the story starts from the top\n");
            return -1;
        }
        // A page number is what Run takes; -1, as returned above, means the top of the script.
        return target->page;
    } catch (const TextScript::ScriptError2& e) {
        DebugPrintf("%s(%d): Runtime Error: %s\n", script.FileName().c_str(), e.line, e.text);
        // The engine's error type is turned into the shell's exception here, since PlayGame
        // catches only ExceptionHandle.
        RaiseException(script.FileName().c_str(), e.line, ErrorExit, "%s", e.text);
    }
}

} // namespace

int PlayGame(const char* startScript, int startMode) {
    GameState& g = State();
    auto script = std::make_unique<GameScript>();
    // Declared after the script, so it is destroyed first and the global pointer is null before
    // the script is deleted.
    RunningScriptGuard running(script.get());

    {
        std::vector<char> iv = ReadScriptText("iv.txt");
        // The buffer ends in a NUL that is not part of the text, hence size minus 1, here and for
        // the start script.
        script->LoadBranchTable(iv.data(), iv.size() - 1, "iv.txt");
    }
    std::vector<char> text = ReadScriptText(startScript);
    script->Compile(text.data(), text.size() - 1, startScript);

    script->SceneFlagList.clear();
    TextScript::ClearVariables(TextScript::Engine().variables);
    ClearStateKinds();
    g.BackLogList.clear();
    g.SeenPictureList.clear();
    Services().LoadSystemData();

    int result = 0;
    std::optional<ExceptionHandle> kept;
    try {
        EnableMenu(40003, true);
        // Reset before the title, because the flag is tested after it: a value from an earlier
        // pass must not skip the prologue.
        g.SkipPrologue = 0;
        bool run = true;
        // Modes 0 and 1 pass through the title. Its answer -1 shows the title again, 0 quits, 1
        // starts a new story, and 2 or more goes on as a load of file t - 1.
        if (startMode < 2) {
            int t = Services().TitleScreen(startMode);
            if (t == -1) {
                result = 1;
                run = false;
            } else if (t == 0) {
                result = 0;
                run = false;
            } else {
                startMode = t == 1 ? 0 : t;
            }
        }
        if (run) {
            // The kinds and StartPage are reset before LoadGame, so that whatever a load puts
            // there is still in place when Run reads it.
            ClearStateKinds();
            EnableMenu(40003, true);
            EnableMenu(40011, true);
            g.StartPage = -1;
            if (startMode >= 2) {
                Services().LoadGame(startMode - 1);
            } else if (g.SkipPrologue) {
                g.StartPage = PrologueStartPage(*script);
                g.SkipPrologue = 0;
            }
            g.ReplayMode = 0;
            TextScript::Engine().replayMode = 0;
            result = script->Run(g.StartPage);
            // The last bit of the bitmap belongs to page 16383 (byte 2047, mask 0x01), used here
            // as a flag set once REPR is nonzero. It must be set before SaveSystemData below to be
            // saved with the rest.
            if (TextScript::ValueOf("REPR", 0) != 0)
                g.System.ReadPageBitmap[ReadPageBytes - 1] |= 0x01;
        }
    } catch (const ExceptionHandle& e) {
        result = 0;
        // The exception is kept instead of passed on at once, so that the system data is saved and
        // the lists are emptied first.
        kept = e;
    }

    Services().SaveSystemData();
    script->SceneFlagList.clear();
    ClearStateKinds();
    g.BackLogList.clear();
    g.SeenPictureList.clear();
    // A QuietExit ends the pass as an ordinary quit with result 0; any other kind continues to the
    // caller.
    if (kept && kept->type != QuietExit)
        throw *kept;
    return result;
}

} // namespace Game
