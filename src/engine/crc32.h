// CRC-32 (reflected, polynomial EDB88320), as used by ZIP and Ethernet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dopplix {

inline constexpr std::uint32_t kCrc32Initial = 0xFFFFFFFFu;

// Feeds bytes into the register; start from kCrc32Initial and invert all bits at the end.
std::uint32_t Crc32Update(std::uint32_t reg, const void* data, std::size_t size);

// "$" and 8 upper-case hexadecimal digits of the finished (inverted) register.
std::string ChecksumText(std::uint32_t finishedCrc);

}  // namespace dopplix
