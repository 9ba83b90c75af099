/*
 * Converts the running play into a SaveRecord and back, and does the same for the system data that
 * outlives a single play. Saving gathers the page, state blocks, thumbnail and page-start
 * variables in CaptureSave, which both the numbered and the quick save write out. Loading checks
 * the whole file first and changes the blocks, backlog and variables only when the result is Ok,
 * leaving the page to resume at in StartPage. BindSaveServices hands these functions to the play,
 * whose page break wait uses them for its quick save and quick load buttons.
 */
#include "script/play_saves.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive/archive_loader.hpp"
#include "dxdraw/surface.hpp"
#include "platform/dialog.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "script/save_dialog.hpp"
#include "script/savefiles.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace Game {
namespace {

int g_lastSavedSlot = -1;

// "thumb/" + the first three characters of a GRP background's name, with
// the extension ArchiveFileExists finds; or nothing.
Surface* LoadThumbnailPicture() {
    GameState& g = State();
    const StateBlock& bg = g.StateBlocks[BackgroundBlock];
    // Kind 2 is the one GameCommand::Picture records for a GRP picture; plain colours and CHR
    // backgrounds have no ready-made thumbnail.
    if (bg.kind != 2 || !g.ScriptArchive)
        return nullptr;
    // A background named "bg012a" leads to "thumb/bg0", so backgrounds that share their first
    // three characters share a thumbnail.
    std::string base = "thumb/" + std::string(bg.Name().substr(0, 3));
    for (const char* ext : {".tif", ".png"}) {
        if (!ArchiveFileExists(g.ScriptArchive, (base + ext).c_str()))
            continue;
        // A picture that does not load counts as none.
        std::string why;
        try {
            // The extension serves only to find out that a file exists; the loader gets the name
            // without it.
            return LoadPicture(g.ScriptArchive, base.c_str(), 0, 0);
        } catch (const ExceptionHandle& e) {
            why = e.message;
        } catch (const std::exception& e) {
            why = e.what();
        }
        DebugPrintf("save: thumbnail %s: %s; the picture on screen is used\n", base.c_str(), why.c_str());
        // The first extension found decides: when the ".tif" exists but fails to load, the ".png"
        // is not tried.
        return nullptr;
    }
    return nullptr;
}

} // namespace

int LastSavedSlot() { return g_lastSavedSlot; }
// Keeps the value at -1 or a valid slot index. The number also comes from the system file, so
// anything out of range becomes -1.
void SetLastSavedSlot(int slot) { g_lastSavedSlot = slot >= -1 && slot < SaveFileCount ? slot : -1; }

std::vector<uint8_t> CaptureThumbnail() {
    SurfaceRef loaded(LoadThumbnailPicture());
    // ShownPicture belongs to the state and is only borrowed, while a loaded thumbnail is held by
    // its SurfaceRef until the return.
    Surface* source = loaded.surface ? loaded.surface : State().ShownPicture;
    if (!source)
        return {};
    SurfaceRef thumb(CreateSurface(32));
    // The size test guards the copy below, which reads ThumbnailPixelBytes from the surface: 140 x
    // 105 pixels of 4 bytes are 58800.
    if (!thumb.surface || !thumb.surface->Create(ThumbnailWidth, ThumbnailHeight) ||
        thumb.surface->PixelBytes() != ThumbnailPixelBytes)
        return {};
    Rect whole{0, 0, ThumbnailWidth, ThumbnailHeight};
    thumb.surface->StretchBlt(&whole, source, nullptr);
    const uint8_t* p = thumb.surface->Pixels();
    // The pixels are copied because the surface does not outlive this function.
    return std::vector<uint8_t>(p, p + ThumbnailPixelBytes);
}

SaveRecord CaptureSave(const std::string& commentCp932) {
    SaveRecord r;
    r.header.comment = commentCp932;
    r.header.time = plat::LocalTime();
    r.page = static_cast<uint32_t>(TextScript::Engine().currentPage);
    r.thumbnail = CaptureThumbnail();
    for (size_t i = 0; i < SavedBlockCount; ++i)
        r.blocks[i] = {State().StateBlocks[i].kind, std::string(State().StateBlocks[i].Name())};
    // Takes the snapshot and not the live variables. It belongs to currentPage, so a page resumed
    // from the save starts with the values it had the first time and does not apply its changes
    // twice.
    r.variables = VariablesForSave(TextScript::Engine().snapshot);
    return r;
}

int SaveGame(int fileNumber, const std::string& commentCp932) {
    return WriteSaveSlot(fileNumber, CaptureSave(commentCp932)) ? 1 : 0;
}

int QuickSave() { return QuickSaveRecord(CaptureSave("")) ? 1 : 0; }

bool ResumablePage(uint32_t page) {
    if (page == 0)
        return true;
    const GameScript* script = State().RunningGameScript;
    if (!script)
        return true;
    // The range is tested before the cast, since a damaged number such as 0xFFFFFFFF would
    // otherwise turn into page -1.
    return page <= static_cast<uint32_t>(INT32_MAX) && script->ResumeCommand(static_cast<int>(page)) != nullptr;
}

void ShowDamagedSave(int fileNumber) {
    char text[128];
    std::snprintf(text, sizeof text, plat::Sjis(u8"%d番のデータは壊れているため、ロードできません。").c_str(),
                  fileNumber);
    plat::MessageBox(true, text, plat::SjisView(u8"エラー"), plat::BoxOk | plat::BoxIconError);
}

bool CheckSaveForLoad(int fileNumber) {
    // Reads the file with the same page check as LoadGame and throws the record away, so the
    // running play is not touched. A missing file gives false without a box.
    LoadResult result = LoadSaveFile(fileNumber, ResumablePage).result;
    if (result == LoadResult::Damaged)
        ShowDamagedSave(fileNumber);
    return result == LoadResult::Ok;
}

bool LoadGame(int fileNumber) {
    GameState& g = State();
    // Set before the file is read, so that each failing return below means a start from the top.
    g.StartPage = -1;
    LoadedSave loaded = LoadSaveFile(fileNumber, ResumablePage);
    if (loaded.result != LoadResult::Ok) {
        DebugPrintf("save: save%02d.dat not loaded; the play starts from the top\n", fileNumber);
        if (loaded.result == LoadResult::Damaged)
            ShowDamagedSave(fileNumber);
        return false;
    }
    // The start-up's own "Load Start" line names the slot (one less).
    DebugPrintf("save: save%02d.dat loaded (page %u)\n", fileNumber, static_cast<unsigned>(loaded.record.page));
    const SaveRecord& r = loaded.record;
    for (size_t i = 0; i < SavedBlockCount; ++i) {
        StateBlock& b = g.StateBlocks[i];
        b.kind = r.blocks[i].kind;
        // The name is zeroed first and at most one byte less than its size is copied, so it always
        // ends in a zero; a longer name is cut.
        std::memset(b.name, 0, sizeof b.name);
        std::memcpy(b.name, r.blocks[i].name.data(), std::min(r.blocks[i].name.size(), sizeof b.name - 1));
    }
    g.BackLogList.clear();
    // The restored lines carry no voice, as the null shows.
    for (const std::string& text : r.backLog)
        AddBackLog(text, nullptr);
    // Cleared first, or variables that the save does not contain would survive from the play
    // before.
    TextScript::ClearVariables(TextScript::Engine().variables);
    for (const auto& [name, value] : r.variables)
        TextScript::SetVariable(name, value);
    // A save made before the next page break reads the snapshot, so it has to match the restored
    // variables at once.
    TextScript::SnapshotVariables();
    // Page breaks count from 1: a save at the first break's wait is the top.
    g.StartPage = r.page == 0 ? -1 : static_cast<int>(r.page);
    return true;
}

int OpenSaveLoadDialog(int mode) {
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(SaveDialogId);
    int slot = RunSaveLoadDialog(
        *view, mode, LastSavedSlot(),
        [](int fileNumber, const std::string& comment) { return SaveGame(fileNumber, comment) == 1; },
        ResumablePage);
    // This changes the slot in memory only; SaveSystemData writes it to disk.
    if (mode == SaveMode && slot != -1)
        SetLastSavedSlot(slot);
    return slot;
}

void LoadSystemData() {
    // After a failed write the memory is newer than the file, and reading the file would bring
    // back old data.
    if (SaveFiles().systemWriteFailed) {
        DebugPrintf("save: save00.dat was not written last time; the data in memory is kept\n");
        return;
    }
    LoadedSystem loaded = ReadSystemFile();
    if (loaded.result == LoadResult::Missing) {
        // With no file yet, the first one is written from the data in memory.
        SaveSystemData();
        return;
    }
    if (loaded.result == LoadResult::Damaged)
        return; // moved aside and told; the data in memory goes on
    GameState& g = State();
    const SystemRecord& r = loaded.record;
    SetLastSavedSlot(r.lastSavedSlot);
    StoreHeroName(g.System.heroFirst, r.heroFirst);
    StoreHeroName(g.System.heroLast, r.heroLast);
    std::copy(r.readPages.begin(), r.readPages.end(), g.System.ReadPageBitmap.begin());
    // Scene flags live in the running script, so without one they are not taken over. They and the
    // seen pictures are added to their lists, whereas the names and the page bitmap are
    // overwritten.
    if (g.RunningGameScript) {
        auto& flags = g.RunningGameScript->SceneFlagList;
        flags.insert(flags.end(), r.sceneFlags.begin(), r.sceneFlags.end());
    }
    g.SeenPictureList.insert(g.SeenPictureList.end(), r.seenPictures.begin(), r.seenPictures.end());
}

// Counterpart of LoadSystemData: a field added to one has to be added to the other, or it is lost
// between plays.
void SaveSystemData() {
    GameState& g = State();
    SystemRecord r;
    r.lastSavedSlot = LastSavedSlot();
    r.heroFirst = std::string(HeroNameText(g.System.heroFirst));
    r.heroLast = std::string(HeroNameText(g.System.heroLast));
    std::copy(g.System.ReadPageBitmap.begin(), g.System.ReadPageBitmap.end(), r.readPages.begin());
    if (g.RunningGameScript)
        r.sceneFlags = g.RunningGameScript->SceneFlagList;
    r.seenPictures = g.SeenPictureList;
    WriteSystemFile(r);
}

void BindSaveServices(PlayServices& s) {
    s.LoadSystemData = [] { LoadSystemData(); };
    s.SaveSystemData = [] { SaveSystemData(); };
    // The bool of LoadGame is dropped here; what remains of the outcome is StartPage.
    s.LoadGame = [](int fileNumber) { LoadGame(fileNumber); };
    s.QuickSave = [] { return QuickSave(); };
    s.FindQuickSave = [] { return FindQuickSave(); };
    s.CheckSave = [](int fileNumber) { return CheckSaveForLoad(fileNumber); };
}

} // namespace Game
