// The save files bound into the play: what a save takes from the running
// play, what a load gives back to it, and "save00.dat" between plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/savedata.hpp"

namespace Game {

struct PlayServices;

// The slot of the last save made through the dialog; -1 none. Kept in the
// save files' state: it goes to "save00.dat" with the system data.
int LastSavedSlot();
void SetLastSavedSlot(int slot);

// 140 x 105 pixels as the surface holds them (bottom row first, B G R T):
// a GRP background's "thumb/" + its first three characters, ".tif" tested
// before ".png"; else, or when that picture fails to load, ShownPicture.
// Empty when there is no picture at all.
std::vector<uint8_t> CaptureThumbnail();
// The running play as a save: the page, the blocks, the page-start
// snapshot, the local time and an empty backlog.
SaveRecord CaptureSave(const std::string& commentCp932);

// 1 only when every byte reached the disk; the old file stays otherwise.
int SaveGame(int fileNumber, const std::string& commentCp932);
int QuickSave();
// Restores the blocks, the backlog, the variables (live table and
// snapshot) and StartPage (a page 0 save is the top: -1). A missing file,
// or a damaged one or one whose page the running script lacks (after the
// refusal box), leaves StartPage -1 and the play as it was.
bool LoadGame(int fileNumber);
// Whether the running script can resume page: 0 (the top), or one of its
// page breaks with a command after it. With no script running there is
// nothing to check against, and every page passes.
bool ResumablePage(uint32_t page);
// Whether file n can be loaded; the refusal box when it is damaged or its
// page is not resumable.
bool CheckSaveForLoad(int fileNumber);
// The refusal box for file number n.
void ShowDamagedSave(int fileNumber);

// Dialog 110 over the current back end's view, modal, no frames while it
// is open. mode 0 saves (inside the dialog), 1 loads (the caller starts
// it). The chosen slot or -1; a save-mode slot becomes LastSavedSlot.
int OpenSaveLoadDialog(int mode);

void LoadSystemData();
void SaveSystemData();

// Puts the functions above into the rows of a services table.
void BindSaveServices(PlayServices& services);

} // namespace Game
