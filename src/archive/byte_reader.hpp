// Bounds-checked little-endian reader over a byte span. A read past the end
// yields 0 and sets the failure flag, which stays set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t U8() {
        if (!Need(1))
            return 0;
        return bytes_[pos_++];
    }
    uint16_t U16() {
        if (!Need(2))
            return 0;
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4))
            return 0;
        uint32_t v = static_cast<uint32_t>(bytes_[pos_]) | (static_cast<uint32_t>(bytes_[pos_ + 1]) << 8) |
                     (static_cast<uint32_t>(bytes_[pos_ + 2]) << 16) |
                     (static_cast<uint32_t>(bytes_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    // Copies n bytes into out; on a short input out is zero-filled.
    void Bytes(void* out, size_t n) {
        if (!Need(n)) {
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
    }

    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }

private:
    bool Need(size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};
