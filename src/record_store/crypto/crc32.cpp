#include "record_store/crypto/crc32.h"

#include <array>
#include <cstring>
#include <zlib.h>

namespace record_store {

namespace {
// Table k gives the register after shifting a byte through 8 * (k + 1)
// reflected steps, so eight bytes are folded in with eight lookups.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}
constexpr Tables kTables = makeTables();
} // namespace

uint32_t Crc32::compute(const uint8_t *bytes, int64_t offset, int64_t length)
{
    // zlib's folding code wins from about this size on; the tables win below.
    if (length >= kZlibThreshold)
        return uint32_t(crc32_z(0, bytes + offset, z_size_t(length)));
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t *p = bytes + offset;
    const uint8_t *end = p + length;
    while (end - p >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc; // little-endian words
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF]
            ^ kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF]
            ^ kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
    }
    while (p != end)
        crc = kTables[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace record_store
