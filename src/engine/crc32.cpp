// Table-driven CRC-32, eight bytes per step (slicing-by-8); same result as one byte per step.
#include "engine/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace dopplix {

namespace {
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Table s holds the effect of a byte followed by s zero bytes: each entry is the previous
    // table's, pushed through one more zero byte.
    for (std::size_t s = 1; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i) t[s][i] = t[0][t[s - 1][i] & 0xFF] ^ (t[s - 1][i] >> 8);
    return t;
}

constexpr Tables kTables = MakeTables();
}  // namespace

// Takes and returns the raw register, not inverted, so data can be fed in pieces of any size; the
// caller inverts after the last.
std::uint32_t Crc32Update(std::uint32_t reg, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size >= 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The lookups below expect the earliest byte in the low bits.
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        lo ^= reg;
        // The first byte has seven more behind it in this step, hence table 7; the last has none,
        // hence table 0.
        reg = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--) reg = kTables[0][(*p++ ^ reg) & 0xFF] ^ (reg >> 8);
    return reg;
}

// Keeps leading zeros, highest digit first: 0x1A2B gives $00001A2B.
std::string ChecksumText(std::uint32_t finishedCrc) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "$";
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(finishedCrc >> shift) & 0xF];
    return s;
}

}  // namespace dopplix
