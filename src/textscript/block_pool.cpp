/*
 * Hands out fixed-size blocks cut from malloc'd chunks. Each block has a header before its payload
 * holding the next free block's address and an in-use bit, and one free list runs through all
 * chunks. TryAlloc pops its head, adding a chunk when it is empty, and Free pushes the block back.
 * Alloc falls back to malloc for what the pool can't serve, so Free first looks the address up in
 * the sorted byAddress_ to tell the two kinds apart. The lock guards the list, chunks and counts.
 */
#include "textscript/block_pool.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

namespace TextScript {

namespace {

constexpr uint64_t InUseBit = 1;

// Headers are 8-aligned, so bit 0 of an address is always zero and can carry the flag; it must be
// masked off before use.
uint64_t* NextOf(uint64_t header) { return reinterpret_cast<uint64_t*>(header & ~InUseBit); }
uint64_t Pack(uint64_t* next, bool inUse) {
    return reinterpret_cast<uint64_t>(next) | (inUse ? InUseBit : 0);
}

} // namespace

// Block sizes round up to a multiple of 8: 20 becomes 24, and anything below 1 becomes 8.
BlockPool::BlockPool(int blockSize, int blocksPerChunk)
    : blockSize_((static_cast<size_t>(blockSize < 1 ? 1 : blockSize) + 7) & ~size_t{7}),
      blocksPerChunk_(blocksPerChunk < 1 ? 1 : blocksPerChunk) {
    chunks_.reserve(8);
    byAddress_.reserve(8);
    if (!AddChunk())
        throw std::bad_alloc();
}

BlockPool::~BlockPool() {
    for (unsigned char* chunk : chunks_)
        std::free(chunk);
}

uint64_t* BlockPool::LinkChunk(unsigned char* chunk) {
    const size_t stride = Stride();
    for (int i = 0; i < blocksPerChunk_; ++i) {
        auto* header = reinterpret_cast<uint64_t*>(chunk + stride * static_cast<size_t>(i));
        uint64_t* next = i + 1 < blocksPerChunk_
                             ? reinterpret_cast<uint64_t*>(chunk + stride * static_cast<size_t>(i + 1))
                             : nullptr;
        *header = Pack(next, false);
    }
    return reinterpret_cast<uint64_t*>(chunk);
}

bool BlockPool::AddChunk() {
    // malloc gives at least 16-byte alignment, so every header and payload
    // is 8-aligned (the stride is a multiple of 8).
    auto* chunk = static_cast<unsigned char*>(std::malloc(ChunkBytes()));
    if (!chunk)
        return false;
    try {
        chunks_.push_back(chunk);
        byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), chunk, std::less<>()), chunk);
    } catch (const std::bad_alloc&) {
        // push_back may have succeeded before insert threw; undoing it keeps both lists in step
        // and the destructor from freeing the chunk twice.
        if (!chunks_.empty() && chunks_.back() == chunk)
            chunks_.pop_back();
        std::free(chunk);
        return false;
    }
    uint64_t* first = LinkChunk(chunk);
    // The new chunk's last block links to the old list, so blocks already free are not dropped.
    auto* last = reinterpret_cast<uint64_t*>(chunk + Stride() * static_cast<size_t>(blocksPerChunk_ - 1));
    *last = Pack(freeHead_, false);
    freeHead_ = first;
    return true;
}

// True means the address lies inside a chunk; the header stays null unless it is exactly the start
// of a payload.
bool BlockPool::FindBlock(void* p, uint64_t** header) const {
    auto* bytes = static_cast<unsigned char*>(p);
    *header = nullptr;
    // The last chunk starting at or below p is the only candidate.
    auto it = std::upper_bound(byAddress_.begin(), byAddress_.end(), bytes, std::less<>());
    if (it == byAddress_.begin())
        return false;
    unsigned char* chunk = *--it;
    if (!std::less_equal<>()(chunk, bytes) || !std::less<>()(bytes, chunk + ChunkBytes()))
        return false;
    size_t offset = static_cast<size_t>(bytes - chunk);
    // With 8-byte headers and a stride of 32, payloads start at 8, 40 and 72, each leaving
    // remainder 8.
    if (offset % Stride() == HeaderBytes)
        *header = reinterpret_cast<uint64_t*>(bytes - HeaderBytes);
    return true;
}

void* BlockPool::TryAlloc(size_t n) {
    if (n > blockSize_)
        return nullptr;
    std::lock_guard guard(lock_);
    if (!freeHead_ && !AddChunk())
        return nullptr;
    uint64_t* header = freeHead_;
    freeHead_ = NextOf(*header);
    *header = Pack(nullptr, true);
    ++inUse_;
    return reinterpret_cast<unsigned char*>(header) + HeaderBytes;
}

void* BlockPool::Alloc(size_t n) {
    if (void* p = TryAlloc(n))
        return p;
    // malloc(0) may return null, which would be mistaken for running out of memory.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void BlockPool::Free(void* p) {
    if (!p)
        return;
    // The containment test and the release happen under one hold, so no
    // other thread can drop the chunk in between.
    std::unique_lock guard(lock_);
    uint64_t* header;
    if (!FindBlock(p, &header)) {
        // The address belongs to no chunk, so it came from Alloc's fallback; the heap call needs
        // no pool lock.
        guard.unlock();
        std::free(p);
        return;
    }
    if (!header || !(*header & InUseBit))
        return; // freed twice, or not a block: ignored
    *header = Pack(freeHead_, false);
    freeHead_ = header;
    if (inUse_ > 0)
        --inUse_;
    // With no block in use, every chunk but the first can go. The free list ran through them, so
    // it is rebuilt from the first alone.
    if (inUse_ == 0 && chunks_.size() >= 2) {
        for (size_t i = 1; i < chunks_.size(); ++i)
            std::free(chunks_[i]);
        chunks_.resize(1);
        byAddress_.assign(1, chunks_[0]);
        freeHead_ = LinkChunk(chunks_[0]);
    }
}

BlockPool::Stats BlockPool::GetStats() const {
    std::lock_guard guard(lock_);
    Stats s;
    size_t freeBlocks = 0;
    // Walks the whole free list under the lock, so the cost grows with the number of free blocks.
    for (uint64_t* h = freeHead_; h; h = NextOf(*h))
        ++freeBlocks;
    s.free = freeBlocks * Stride();
    s.chunks = chunks_.size();
    s.total = ChunkBytes() * s.chunks;
    // Counts whole strides, headers included, and leaves out malloc fallbacks.
    s.used = s.total - s.free;
    return s;
}

void BlockPool::GetStats(size_t* used, size_t* free, size_t* total, size_t* chunks) const {
    Stats s = GetStats();
    if (used)
        *used = s.used;
    if (free)
        *free = s.free;
    if (total)
        *total = s.total;
    if (chunks)
        *chunks = s.chunks;
}

} // namespace TextScript
