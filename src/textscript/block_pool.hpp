// Thread-safe pool of fixed-size blocks, grown one chunk at a time and shrunk
// back to one chunk whenever its last handed-out block comes back.
//
// A block is an 8-byte header (the next-free pointer, bit 0 the in-use flag)
// followed by the payload, whose size is rounded up to 8; payloads are
// therefore 8-aligned. Requests larger than a block, or made while no chunk
// can be allocated, fall back to the heap in Alloc; Free tells the two
// apart by testing whether the pointer lies in a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace TextScript {

class BlockPool {
public:
    static constexpr int HeaderBytes = 8;

    BlockPool(int blockSize, int blocksPerChunk);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Null when n exceeds the block size or no chunk can be made.
    void* TryAlloc(size_t n);
    // TryAlloc, or a plain heap block.
    void* Alloc(size_t n);
    // Null does nothing; a block already free is ignored.
    void Free(void* p);

    struct Stats {
        size_t used = 0;
        size_t free = 0;
        size_t total = 0;
        size_t chunks = 0;
    };
    // free = blocks on the free list x stride; total = stride x blocks per
    // chunk x chunks; used = total - free.
    Stats GetStats() const;
    void GetStats(size_t* used, size_t* free, size_t* total, size_t* chunks) const;

    size_t BlockSize() const { return blockSize_; }
    int BlocksPerChunk() const { return blocksPerChunk_; }

private:
    size_t Stride() const { return blockSize_ + HeaderBytes; }
    size_t ChunkBytes() const { return Stride() * static_cast<size_t>(blocksPerChunk_); }
    // Allocates a chunk, links its blocks in address order and puts them in
    // front of the free list. False when the heap refuses.
    bool AddChunk();
    // Links the blocks of one chunk afresh; returns the first header.
    uint64_t* LinkChunk(unsigned char* chunk);
    // True when p lies in a chunk; header is then its block header, or null
    // when p is not the start of a payload.
    bool FindBlock(void* p, uint64_t** header) const;

    std::vector<unsigned char*> chunks_;
    std::vector<unsigned char*> byAddress_; // the same chunks, sorted, for Free's search
    uint64_t* freeHead_ = nullptr;
    size_t blockSize_;
    int blocksPerChunk_;
    uint32_t inUse_ = 0;
    mutable std::mutex lock_;
};

} // namespace TextScript
