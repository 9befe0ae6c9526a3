#pragma once
// CRC-32 as used by zlib and IEEE 802.3 (reflected polynomial 0xEDB88320).
#include <cstdint>

namespace record_store {

class Crc32
{
public:
    // Inputs of at least this many bytes go through zlib (same polynomial).
    static constexpr int64_t kZlibThreshold = 512;
    static uint32_t compute(const uint8_t *bytes, int64_t offset, int64_t length);
    static uint32_t compute(const char *bytes, int64_t offset, int64_t length)
    {
        return compute(reinterpret_cast<const uint8_t *>(bytes), offset, length);
    }
};

} // namespace record_store
