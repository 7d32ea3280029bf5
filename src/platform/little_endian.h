// Little-endian 16- and 32-bit integers inside fixed-size byte records, as
// the game's binary files store them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Stores and loads signed integers one byte at a time, lowest byte first, so the layout does not
// depend on the host's byte order. Offsets go through at(), so a field reaching past the end of
// the record throws std::out_of_range.
template <size_t N>
void PutLe16(std::array<uint8_t, N>& bytes, size_t offset, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    bytes.at(offset) = static_cast<uint8_t>(bits & 0xFF);
    bytes.at(offset + 1) = static_cast<uint8_t>(bits >> 8);
}

template <size_t N>
void PutLe32(std::array<uint8_t, N>& bytes, size_t offset, int32_t value) {
    // Shifts work on the unsigned copy: -2 becomes 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
}

template <size_t N>
int16_t GetLe16(const std::array<uint8_t, N>& bytes, size_t offset) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8)));
}

template <size_t N>
int32_t GetLe32(const std::array<uint8_t, N>& bytes, size_t offset) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(bits);
}
