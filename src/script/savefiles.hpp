// The save files on disk: "save/save%02d.dat" (file numbers 1..99, slot =
// file number - 1), "save/quick.dat" and the quick-save ring 91..99, and
// "save00.dat". Paths are relative to the program folder (the current
// one). An existing file is found whatever its letter case, so
// "SAVE05.DAT" from another machine is the one read, replaced, renamed and
// deleted; new files get lower-case names. Every write goes through
// WriteFileAtomic: a failed or interrupted one leaves the old file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "script/savedata.hpp"

namespace Game {

inline constexpr int SaveFileCount = 99;
inline constexpr int FirstQuickSave = 91;
inline constexpr int LastQuickSave = 99;

struct SaveFilesState {
    // The last write of "save00.dat" failed: the next play's load keeps the
    // data in memory rather than going back to the older file.
    bool systemWriteFailed = false;
    void Reset() { *this = SaveFilesState{}; }
};
SaveFilesState& SaveFiles();

// The existing file of a number as a regular file (a folder named
// "save05.dat" is none), or nothing.
std::optional<std::filesystem::path> ExistingSave(int fileNumber);
// Where a save of this number goes: the existing file, else the new name.
std::filesystem::path SavePath(int fileNumber);

bool SaveSlotExists(int fileNumber);
// The list header (first 56 bytes); nothing when missing or shorter.
std::optional<SaveListHeader> ReadSaveHeader(int fileNumber);
// The 65576-byte thumbnail block at 60; nothing when missing or shorter.
std::optional<std::vector<uint8_t>> ReadSaveThumbnail(int fileNumber);
// False when nothing was removed.
bool DeleteSave(int fileNumber);
// Rewrites the file with only bytes 4..39 changed; a missing or damaged
// file is left alone and nothing is created. False when nothing changed.
bool SetSaveComment(int fileNumber, std::string_view commentCp932);

// True only when every byte reached the disk.
bool WriteSaveFile(const std::filesystem::path& path, const SaveRecord& record);
bool WriteSaveSlot(int fileNumber, const SaveRecord& record);
// Writes "save/quick.dat", then turns the ring: 99 removed, 98..91 each
// moved up by one (a missing one skipped), quick.dat becomes 91. No rename
// ever replaces a file: a target that exists (in any letter case) or any
// other failure stops the ring and gives false, nothing replaced.
bool QuickSaveRecord(const SaveRecord& record);
// The slot of the newest quick save (file 91 is slot 90), or -1.
int FindQuickSave();

// Whether the running play can resume a save's page (page 0, the top,
// always can). Empty: every page passes.
using PageCheck = std::function<bool(uint32_t page)>;

enum class LoadResult { Ok, Missing, Damaged };
struct LoadedSave {
    LoadResult result = LoadResult::Missing;
    SaveRecord record; // with Ok only
};
// Parses the file; what the parser mended goes to the debug output. A page
// the check refuses (a save from another script) makes the file damaged.
LoadedSave LoadSaveFile(int fileNumber, const PageCheck& resumable = {});

// "save00.dat".
struct LoadedSystem {
    LoadResult result = LoadResult::Missing;
    SystemRecord record; // with Ok only
};
// A damaged file is renamed "save00.dat.bad" (replacing an older one) and
// the player is told so; the caller goes on with the data in memory.
LoadedSystem ReadSystemFile();
// Sets or clears SaveFiles().systemWriteFailed.
bool WriteSystemFile(const SystemRecord& record);

} // namespace Game
