// The save file, system data, list header and preview readers on arbitrary
// bytes. The input is read as it is, and also laid into a save image of full
// size (its first 56 bytes the header, the next 160 the blocks, the rest the
// lists), so short inputs reach the lists. An accepted input, written and
// parsed again, gives the same records, and every block that uses its name
// has a name that passes the identifier rule.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "script/savedata.hpp"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void SaveReaders(std::span<const uint8_t> bytes) {
    Game::ParseSaveListHeader(bytes);
    if (bytes.size() > Game::ThumbnailBlockOffset)
        Game::PreviewFromThumbnail(bytes.subspan(Game::ThumbnailBlockOffset));
    Game::PreviewFromThumbnail(bytes);
    auto record = Game::ParseSaveImage(bytes);
    if (!record)
        return;
    for (size_t i = 0; i < record->blocks.size(); ++i) {
        const auto& b = record->blocks[i];
        Check(!Game::SavedKindUsesName(i, b.kind) || Game::IsSavedNameValid(b.name));
    }
    Check(record->backLog.size() <= Game::BackLogKept);
    auto again = Game::ParseSaveImage(Game::WriteSaveImage(*record));
    Check(again && *again == *record);
}

void SystemReader(std::span<const uint8_t> bytes) {
    auto record = Game::ParseSystemImage(bytes);
    if (!record)
        return;
    Check(record->lastSavedSlot >= -1 && record->lastSavedSlot <= 98);
    auto again = Game::ParseSystemImage(Game::WriteSystemImage(*record));
    Check(again && *again == *record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    SaveReaders(input);
    SystemReader(input);

    std::vector<uint8_t> image(Game::SaveMinimumBytes, 0);
    size_t header = std::min(size, Game::SaveListHeaderBytes);
    std::copy(data, data + header, image.begin());
    size_t blocks = std::min(size - header, Game::SavedBlockBytes * Game::SavedBlockCount);
    std::copy(data + header, data + header + blocks, image.begin() + Game::SaveBlocksOffset);
    image.insert(image.end(), data + header + blocks, data + size);
    SaveReaders(image);

    std::vector<uint8_t> system(Game::SystemDataBytes, 0);
    size_t fixed = std::min(size, size_t{132});
    std::copy(data, data + fixed, system.begin());
    system.insert(system.end(), data + fixed, data + size);
    SystemReader(system);
    return 0;
}
