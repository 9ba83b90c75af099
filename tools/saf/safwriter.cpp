/*
 * Packs named members into an archive image, as tables followed by data on 2048-byte sectors.
 * WriteSaf builds a folder tree from the names, numbers its nodes, assigns sectors and hands the
 * result to WriteSafRaw, which turns it into bytes without judging the values. Both rely on the
 * same header, entry and name sizes, so a change to one record layout has to reach the size
 * helpers too, or the data would overlap the tables.
 */
#include "saf/safwriter.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>

#include "archive/saf_scramble.hpp"
#include "platform/files.hpp"
#include "saf/byte_writer.hpp"

namespace saf {
namespace {

constexpr uint64_t kSector = 2048;

uint32_t HeaderSize(int version) { return version == 6 ? 8 : 4; }

// The name field plus three 32-bit numbers: 12 + 12 = 24, 20 + 12 = 32 for version 5, and 4 + 12 =
// 16 for version 6, whose name field is an offset.
uint32_t EntrySize(int version) {
    switch (version) {
    case 5:
        return 32;
    case 6:
        return 16;
    default:
        return 24;
    }
}

size_t NameWidth(int version) { return version == 5 ? 20 : 12; }

bool EndsWithOgg(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".ogg";
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    // compressBound gives the largest possible result; compress2 then replaces size with the real
    // one, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw WriteError("compress2 failed");
    out.resize(size);
    return out;
}

// Nodes refer to each other by index because the vector holding them reallocates as it grows.
// member indexes the member list and is -1 for a folder.
struct Node {
    std::string name;
    bool folder = false;
    int member = -1;
    std::vector<int> children;
};

std::vector<std::string> SplitName(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        // Empty parts are kept, so "a//b" yields "a", "" and "b" and WriteSaf can refuse it.
        parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// A name cut to width bytes, never ending inside a double-byte character.
std::string CutName(const std::string& name, size_t width) {
    size_t i = 0;
    while (i < name.size()) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        // These byte ranges start a double-byte CP932 character. With width 12, 11 ASCII letters
        // followed by such a character are cut to 11 bytes.
        size_t step = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        if (i + step > width)
            break;
        i += step;
    }
    // A lone lead byte at the end moves i one past the size, hence the min.
    return name.substr(0, std::min(i, name.size()));
}

} // namespace

std::vector<uint8_t> WriteSaf(const std::vector<Member>& members, const Options& options) {
    const int version = options.version;
    if (version < 3 || version > 6)
        throw WriteError("version must be 3 to 6");
    const bool tree = version != 3;

    std::vector<Node> nodes(1);
    nodes[0].folder = true;
    for (size_t m = 0; m < members.size(); ++m) {
        // Version 3 has no folders, so a slash stays part of the name.
        std::vector<std::string> parts = tree ? SplitName(members[m].name) : std::vector{members[m].name};
        int at = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            const bool last = p + 1 == parts.size();
            if (parts[p].empty())
                throw WriteError("empty name component in '" + members[m].name + "'");
            int found = -1;
            for (int child : nodes[at].children) {
                if (nodes[child].name == parts[p])
                    found = child;
            }
            // Refused are a final name that already exists, as file or folder, and a path that
            // goes through a file.
            if (found >= 0 && (last || !nodes[found].folder))
                throw WriteError("duplicate member '" + members[m].name + "'");
            if (found < 0) {
                Node node;
                node.name = parts[p];
                node.folder = !last;
                node.member = last ? static_cast<int>(m) : -1;
                found = static_cast<int>(nodes.size());
                nodes.push_back(std::move(node));
                nodes[at].children.push_back(found);
            }
            at = found;
        }
    }

    // Breadth-first numbering; version 3 has no root entry.
    std::vector<int> order;
    std::vector<uint32_t> firstChild(nodes.size(), 0);
    if (tree)
        order.push_back(0);
    std::deque<int> queue{0};
    while (!queue.empty()) {
        int n = queue.front();
        queue.pop_front();
        // All children of a folder are appended together, so the first index and the count
        // describe them. In version 4, "a/x" and "b" give root 0, a 1, b 2, x 3; the root's first
        // child is 1 and a's is 3.
        firstChild[n] = static_cast<uint32_t>(order.size());
        for (int child : nodes[n].children) {
            order.push_back(child);
            if (nodes[child].folder)
                queue.push_back(child);
        }
    }
    // The header stores the entry count in 16 bits.
    if (order.size() > 0xFFFF)
        throw WriteError("more than 65535 entries");

    RawArchive raw;
    raw.version = static_cast<uint8_t>(version);
    raw.flags = options.scramble ? 1 : 0;
    raw.scramble = options.scramble;
    const size_t width = NameWidth(version);
    if (version == 6) {
        for (int n : order) {
            RawEntry e;
            e.nameOffset = static_cast<uint32_t>(raw.nameTable.size());
            if (nodes[n].folder && n != 0 && options.folderBit31)
                e.nameOffset |= 0x80000000u;
            // Names end with a zero byte. The root's empty name adds just that byte, at offset 0.
            raw.nameTable.insert(raw.nameTable.end(), nodes[n].name.begin(), nodes[n].name.end());
            raw.nameTable.push_back(0);
            raw.entries.push_back(e);
        }
    } else {
        for (int n : order) {
            const Node& node = nodes[n];
            std::string name = node.name;
            if (name.size() > width) {
                if (!options.truncateLongNames)
                    throw WriteError("name longer than " + std::to_string(width) + " bytes: '" + name + "'");
                name = CutName(name, width);
            }
            if (node.folder && n != 0) {
                // Bit 7 of the first byte carries the folder mark, so a name that already has it
                // set could not be restored.
                if (static_cast<unsigned char>(name[0]) >= 0x80)
                    throw WriteError("folder name starts with a byte of 0x80 or more: '" + name + "'");
                if (options.folderBit7)
                    name[0] = static_cast<char>(name[0] | 0x80);
            }
            RawEntry e;
            e.name = name;
            raw.entries.push_back(e);
        }
    }

    // This must equal the bytes WriteSafRaw writes before the data. For 100 entries in version 3
    // it is 4 + 2400 = 2404, so the data starts at sector 2.
    uint64_t tables = HeaderSize(version) + uint64_t{EntrySize(version)} * order.size() + raw.nameTable.size();
    uint64_t sector = (tables + kSector - 1) / kSector;
    for (size_t i = 0; i < order.size(); ++i) {
        const Node& node = nodes[order[i]];
        RawEntry& e = raw.entries[i];
        if (node.folder) {
            // Folders reuse the number fields for first child and child count; storedSize stays 0.
            e.sector = firstChild[order[i]];
            e.unpackedSize = static_cast<uint32_t>(node.children.size());
            continue;
        }
        const Member& member = members[node.member];
        RawBlob blob;
        // unpackedSize is filled in for deflated members and stays 0 for those stored plain.
        if (member.compress && !member.data.empty() && !EndsWithOgg(member.name)) {
            blob.bytes = Deflate(member.data);
            e.unpackedSize = static_cast<uint32_t>(member.data.size());
        } else {
            blob.bytes = member.data;
        }
        // Positions are 32-bit, so an archive ends within 4 GiB.
        if (sector * kSector + blob.bytes.size() > 0xFFFFFFFFull)
            throw WriteError("archive larger than 4 GiB");
        e.sector = static_cast<uint32_t>(sector);
        e.storedSize = static_cast<uint32_t>(blob.bytes.size());
        blob.sector = e.sector;
        // An empty member takes up no sector, so the next one gets the same sector number.
        sector += (blob.bytes.size() + kSector - 1) / kSector;
        if (!blob.bytes.empty())
            raw.blobs.push_back(std::move(blob));
    }
    return WriteSafRaw(raw);
}

std::vector<uint8_t> WriteSafRaw(const RawArchive& raw) {
    const int version = raw.version;
    ByteWriter w;
    w.U8(raw.flags);
    w.U8(raw.version);
    // An explicit count or name table size replaces the real one, which lets the header disagree
    // with the tables.
    w.U16(raw.count ? *raw.count : static_cast<uint16_t>(raw.entries.size()));
    if (version == 6)
        w.U32(raw.nameTableSize ? *raw.nameTableSize : static_cast<uint32_t>(raw.nameTable.size()));
    for (const RawEntry& e : raw.entries) {
        if (version == 6)
            w.U32(e.nameOffset);
        else
            w.Fixed(e.name, NameWidth(version), ' ');
        w.U32(e.sector);
        w.U32(e.storedSize);
        w.U32(e.unpackedSize);
    }
    if (version == 6)
        w.Bytes(raw.nameTable.data(), raw.nameTable.size());
    std::vector<uint8_t>& out = w.Data();
    const size_t header = HeaderSize(version);
    // The header stays readable, and the member data is added afterwards, so it is not scrambled.
    if (raw.scramble && out.size() > header)
        SafScramble(std::span<uint8_t>(out.data() + header, out.size() - header), header);
    for (const RawBlob& blob : raw.blobs) {
        size_t at = static_cast<size_t>(blob.sector * kSector);
        // Growing fills the space between blobs with zeros; the last blob is not padded to a full
        // sector. Blobs may come in any order, and a later one overwrites what it overlaps.
        if (out.size() < at + blob.bytes.size())
            out.resize(at + blob.bytes.size(), 0);
        std::copy(blob.bytes.begin(), blob.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (raw.cutLength && *raw.cutLength < out.size())
        out.resize(*raw.cutLength);
    // out is a reference to the writer's own vector, so without the move the whole archive would
    // be copied.
    return std::move(out);
}

bool WriteSafFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return plat::WriteFileAtomic(path, bytes);
}

} // namespace saf
