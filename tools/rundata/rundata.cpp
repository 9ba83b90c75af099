/*
 * Builds a silent sound and the start-up archives in memory, then writes them to a folder. The
 * wave is assembled field by field with the little-endian helpers, and WriteSaf packs it into one
 * archive, while a single empty archive serves for the other two.
 */
#include "rundata/rundata.hpp"

#include <string>

#include "platform/files.hpp"
#include "saf/safwriter.hpp"

namespace rundata {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

} // namespace

std::vector<uint8_t> SilentWave() {
    constexpr uint32_t rate = 22050, samples = rate / 10, dataBytes = samples * 2;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 2205 samples make 4410 data bytes, so
    // it is 4446.
    Put32(out, 4 + 8 + 16 + 8 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    out.resize(out.size() + dataBytes, 0);
    return out;
}

bool WriteStartData(const std::filesystem::path& folder) {
    saf::Options options;
    options.version = 3;
    const std::vector<saf::Member> system = {{"SUBMIT.WAV", SilentWave()}, {"CANCEL.WAV", SilentWave()}};
    const std::vector<uint8_t> empty = saf::WriteSaf({}, options);
    // The first failed write skips the rest; archives already written stay.
    return plat::WriteFileAtomic(folder / "system.saf", saf::WriteSaf(system, options)) &&
           plat::WriteFileAtomic(folder / "script.saf", empty) &&
           plat::WriteFileAtomic(folder / "sound.saf", empty);
}

} // namespace rundata
