/*
 * Maps file numbers to paths and carries whole images between the disk and the savedata writers
 * and parsers. Numbered files are looked up through ExistingSave, which holds the 1..99 check, so
 * reading, deleting and changing a comment find nothing for a bad number. Each call looks at the
 * disk afresh; the one thing kept between calls is the systemWriteFailed flag, which
 * WriteSystemFile updates.
 */
#include "script/savefiles.hpp"

#include <cstdio>

#include "platform/debug.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

namespace Game {
namespace {

namespace fs = std::filesystem;

constexpr const char* SystemFileName = "save00.dat";

std::string NumberedName(int fileNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "save%02d.dat", fileNumber);
    return name;
}

// An existing folder keeps its own spelling; otherwise this is merely the name to use, and no
// folder is created here.
fs::path SaveFolder() {
    auto found = plat::FindFile("save");
    return found && plat::IsDirectory(*found) ? *found : fs::path("save");
}

std::optional<fs::path> ExistingRegular(const std::string& path) {
    auto found = plat::FindFile(path);
    if (found && plat::IsRegularFile(*found))
        return found;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ReadSave(int fileNumber) {
    auto path = ExistingSave(fileNumber);
    if (!path)
        return std::nullopt;
    return plat::ReadFile(*path);
}

void Debug(const std::string& line) { plat::DebugOutput(line + "\n"); }

} // namespace

SaveFilesState& SaveFiles() {
    static SaveFilesState state;
    return state;
}

std::optional<fs::path> ExistingSave(int fileNumber) {
    if (fileNumber < 1 || fileNumber > SaveFileCount)
        return std::nullopt;
    return ExistingRegular("save/" + NumberedName(fileNumber));
}

fs::path SavePath(int fileNumber) {
    if (auto existing = ExistingSave(fileNumber))
        return *existing;
    return SaveFolder() / NumberedName(fileNumber);
}

bool SaveSlotExists(int fileNumber) { return ExistingSave(fileNumber).has_value(); }

std::optional<SaveListHeader> ReadSaveHeader(int fileNumber) {
    auto bytes = ReadSave(fileNumber);
    if (!bytes)
        return std::nullopt;
    return ParseSaveListHeader(*bytes);
}

std::optional<std::vector<uint8_t>> ReadSaveThumbnail(int fileNumber) {
    auto bytes = ReadSave(fileNumber);
    // Needs 60 + 65576 = 65636 bytes. The block's own header is not judged here but in
    // PreviewFromThumbnail.
    if (!bytes || bytes->size() < ThumbnailBlockOffset + ThumbnailBlockBytes)
        return std::nullopt;
    auto first = bytes->begin() + ThumbnailBlockOffset;
    return std::vector<uint8_t>(first, first + ThumbnailBlockBytes);
}

bool DeleteSave(int fileNumber) {
    auto path = ExistingSave(fileNumber);
    return path && plat::RemoveFile(*path);
}

bool SetSaveComment(int fileNumber, std::string_view commentCp932) {
    auto path = ExistingSave(fileNumber);
    if (!path)
        return false;
    auto bytes = plat::ReadFile(*path);
    // The parse is just the damage test and its record is dropped: patching the bytes as read
    // keeps what the parser would trim, such as backlog texts beyond 60. An accepted image has at
    // least 65796 bytes, so PatchSaveComment cannot refuse it.
    if (!bytes || !ParseSaveImage(*bytes)) {
        Debug("save: " + NumberedName(fileNumber) + " is damaged; its comment stays");
        return false;
    }
    PatchSaveComment(*bytes, commentCp932);
    return plat::WriteFileAtomic(*path, *bytes);
}

bool WriteSaveFile(const fs::path& path, const SaveRecord& record) {
    return plat::WriteFileAtomic(path, WriteSaveImage(record));
}

bool WriteSaveSlot(int fileNumber, const SaveRecord& record) {
    if (fileNumber < 1 || fileNumber > SaveFileCount)
        return false;
    return WriteSaveFile(SavePath(fileNumber), record);
}

bool QuickSaveRecord(const SaveRecord& record) {
    fs::path folder = SaveFolder();
    fs::path quick = ExistingRegular("save/quick.dat").value_or(folder / "quick.dat");
    // The new save is written before the ring is touched, so a failure here leaves 91..99 as they
    // were.
    if (!WriteSaveFile(quick, record))
        return false;
    if (auto oldest = ExistingSave(LastQuickSave)) {
        if (!plat::RemoveFile(*oldest)) {
            Debug("save: quick save: " + oldest->string() + " cannot be removed");
            return false;
        }
    }
    auto move = [&](const fs::path& from, int to) {
        plat::RenameResult r = plat::RenameNoReplace(from, folder / NumberedName(to));
        // A missing source counts as done, for a file gone since it was looked up; if that happens
        // to quick.dat, the SaveSlotExists test at the end catches it.
        if (r == plat::RenameResult::Ok || r == plat::RenameResult::SourceMissing)
            return true;
        Debug("save: quick save: " + from.string() + " -> " + NumberedName(to) +
              (r == plat::RenameResult::TargetExists ? ": the target exists" : ": rename failed"));
        return false;
    };
    // Downward, so each target has just been freed: with 91, 92 and 99 present, 99 is removed, 92
    // becomes 93, 91 becomes 92, and quick.dat can take 91. Going upward, 91 would meet 92 and
    // stop.
    for (int n = LastQuickSave - 1; n >= FirstQuickSave; --n) {
        auto from = ExistingSave(n);
        if (from && !move(*from, n + 1))
            return false;
    }
    return move(quick, FirstQuickSave) && SaveSlotExists(FirstQuickSave);
}

int FindQuickSave() {
    // Quick saves enter at 91 and push older ones up, so the lowest existing number is the newest.
    // With 91 and 92 gone and 93 left, the answer is slot 92.
    for (int n = FirstQuickSave; n <= LastQuickSave; ++n) {
        if (SaveSlotExists(n))
            return n - 1;
    }
    return -1;
}

LoadedSave LoadSaveFile(int fileNumber, const PageCheck& resumable) {
    LoadedSave out;
    auto bytes = ReadSave(fileNumber);
    if (!bytes) {
        Debug("save: " + NumberedName(fileNumber) + " not found");
        return out;
    }
    ParseNotes notes;
    auto record = ParseSaveImage(*bytes, &notes);
    for (const auto& note : notes)
        Debug(note);
    if (!record) {
        Debug("save: " + NumberedName(fileNumber) + " is damaged (" + std::to_string(bytes->size()) +
              " bytes)");
        out.result = LoadResult::Damaged;
        return out;
    }
    // The empty test comes first because calling an empty std::function throws; page 0 passes
    // without being asked about.
    if (resumable && record->page != 0 && !resumable(record->page)) {
        Debug("save: " + NumberedName(fileNumber) + ": page " + std::to_string(record->page) +
              " is no page break of the running script");
        out.result = LoadResult::Damaged;
        return out;
    }
    out.result = LoadResult::Ok;
    out.record = std::move(*record);
    return out;
}

LoadedSystem ReadSystemFile() {
    LoadedSystem out;
    auto path = ExistingRegular(SystemFileName);
    if (!path)
        return out;
    auto bytes = plat::ReadFile(*path);
    std::optional<SystemRecord> record;
    // A file that exists but gives no bytes leaves record empty and counts as damaged, unlike a
    // missing one, which returned above.
    if (bytes)
        record = ParseSystemImage(*bytes);
    if (record) {
        out.result = LoadResult::Ok;
        out.record = std::move(*record);
        return out;
    }
    out.result = LoadResult::Damaged;
    fs::path aside = fs::path(path->string() + ".bad");
    // RenameNoReplace does not overwrite a target, so an older file of that name has to go first.
    if (auto older = ExistingRegular(aside.string()))
        plat::RemoveFile(*older);
    if (plat::RenameNoReplace(*path, aside) != plat::RenameResult::Ok)
        Debug("save: save00.dat could not be moved aside");
    plat::MessageBox(true, plat::SjisView(u8"save00.dat が壊れています。save00.dat.bad に退避して続けます。"),
                     plat::SjisView(u8"エラー"), plat::BoxOk | plat::BoxIconError);
    return out;
}

bool WriteSystemFile(const SystemRecord& record) {
    fs::path path = ExistingRegular(SystemFileName).value_or(fs::path(SystemFileName));
    bool ok = plat::WriteFileAtomic(path, WriteSystemImage(record));
    SaveFiles().systemWriteFailed = !ok;
    if (!ok)
        Debug("save: save00.dat was not written; the data in memory is kept");
    return ok;
}

} // namespace Game
