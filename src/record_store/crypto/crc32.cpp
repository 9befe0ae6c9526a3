#include "record_store/crypto/crc32.h"

#include <array>

namespace record_store {

namespace {
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = makeTable();
} // namespace

uint32_t Crc32::compute(const uint8_t *bytes, int64_t offset, int64_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t *p = bytes + offset;
    const uint8_t *end = p + length;
    while (p != end)
        crc = kTable[(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace record_store
