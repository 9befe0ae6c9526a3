#pragma once
// The on-disk format of a box file, in one place.
//
// A box file ("<name>.dorvek") is a plain sequence of frames: no file header,
// no version field, nothing between frames. Every multi-byte integer is
// little-endian; floats are IEEE 754 binary64, little-endian; texts are UTF-8.
// The compaction file ("<name>.dorvekc") has the same form. The lock file
// ("<name>.lock") holds the JSON text {"isolated":false}. The folder's home
// lock ("dorvek.homelock") is empty: the process that uses the folder holds
// an exclusive advisory lock (flock) on it while it runs.
//
// Frame (L = total length in bytes, at least 8):
//   u32 L | key (k bytes) | typed value (v bytes, absent in a delete frame) | u32 CRC
//   L = 4 + k + v + 4. The CRC-32 covers the first L - 4 bytes (length, key,
//   value). A frame is a delete frame exactly when nothing lies between the end
//   of its key and its CRC.
//
// Key:
//   0x00 u32               integer key, 0 .. 4294967295
//   0x01 u8 n, n bytes     text key, UTF-8, n <= 255
//
// Typed value: a type id, then its payload. Ids 0..255 take one byte, except
// 21 which is the escape: 21 followed by a u16 id (used for ids >= 256).
// Counts and byte lengths inside payloads are u32.
//   0  null               nothing
//   1  integer            float64 of the integer (exact up to 2^53)
//   2  float              float64
//   3  boolean            u8 (non-zero is true)
//   4  text               u32 n, n bytes UTF-8
//   5  byte array         u32 n, n bytes
//   6  list of integers   u32 n, n float64
//   7  list of floats     u32 n, n float64
//   8  list of booleans   u32 n, n bytes
//   9  list of texts      u32 n, n x (u32 byte count, UTF-8 bytes)
//   10 list of values     u32 n, n typed values
//   11 map                u32 n, n x (typed key, typed value), in map order
//   12 reference list     u32 n, u8 m, m bytes (box name, one byte a character),
//                         n keys (each as a frame's key)
//   13 set of integers    as 6       14 set of floats  as 7
//   15 set of texts       as 9       19 set of values  as 10
//   16 date-time w/o zone float64 milliseconds since the epoch
//   17 big integer        u8 n, n ASCII characters of the decimal text
//   18 date-time          float64 milliseconds since the epoch, u8 1 = UTC, 0 = local
//   20 duration           float64 whole milliseconds
//   32..255, 320..65535   registered adapters with public ids (public + 32 / + 96)
//   256..319              the store's internal adapters with internal ids 32..95
// No adapter uses 22..31.
#include <cstdint>

namespace record_store::format {

inline constexpr int kFrameHeaderSize = 4;
inline constexpr int kCrcSize = 4;
inline constexpr int kMinFrameLength = 8;

inline constexpr uint8_t kKeyInteger = 0;
inline constexpr uint8_t kKeyText = 1;
inline constexpr int kMaxTextKeyBytes = 255;
inline constexpr int64_t kMaxIntegerKey = 0xFFFFFFFFLL;
inline constexpr int kMaxReferenceBoxName = 255;
inline constexpr int kMaxBigIntDigits = 255;
// Values nest at most this deep (a value inside a list or map is one level
// deeper than it); deeper values are refused on write and fail on read, so
// that no crafted frame can exhaust the stack.
inline constexpr int kMaxNestingDepth = 512;

enum TypeId : int {
    Null = 0,
    Integer = 1,
    Float = 2,
    Boolean = 3,
    Text = 4,
    ByteList = 5,
    IntList = 6,
    FloatList = 7,
    BoolList = 8,
    TextList = 9,
    List = 10,
    Map = 11,
    ReferenceList = 12,
    IntSet = 13,
    FloatSet = 14,
    TextSet = 15,
    DateTimeWithoutTz = 16,
    BigInt = 17,
    DateTime = 18,
    ValueSet = 19,
    Duration = 20,
    Escape = 21,
};

inline constexpr int kMaxOneByteTypeId = 255;
inline constexpr int kMaxTypeId = 65535;
inline constexpr int kReservedTypeIds = 96;
inline constexpr int kMaxPublicTypeId = kMaxTypeId - kReservedTypeIds; // 65439

} // namespace record_store::format
