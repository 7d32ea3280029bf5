// The 227-byte character record of USER.STS and USER.SAV.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kCharacterRecordSize = 227;
inline constexpr int kTimeResetOffset = 225;  // the int16 time_reset within the record
using CharacterBytes = std::array<uint8_t, kCharacterRecordSize>;

// The 6-byte real: byte 0 exponent (bias 129, 0 = zero), bytes 1..5 the
// fraction least significant first, sign in the top bit of byte 5.
using Real48 = std::array<uint8_t, 6>;
double Real48ToDouble(const Real48& bytes);
Real48 DoubleToReal48(double value);  // rounded to nearest, ties to even

// Text fields keep their raw bytes, so bytes after the NUL travel unchanged.
struct CharacterRecord {
    std::array<char, 51> caller_name{};
    std::array<char, 41> character_name{};
    char gender = 0;
    int32_t gold = 0;
    int32_t experience = 0;
    int16_t level = 0;
    int16_t max_hit_points = 0;
    int16_t hit_points = 0;
    int16_t strength = 0;
    int16_t dexterity = 0;
    int16_t constitution = 0;
    int16_t disarm_trap = 0;
    int16_t alignment = 0;
    int16_t ailment = 0;
    Real48 ailment_damage{};
    int16_t armor = 0;
    int16_t weapon = 0;
    std::array<int16_t, 10> inventory{};
    std::array<uint8_t, 20> reserved{};
    std::array<char, 10> transports{};
    int16_t terrain = 0;
    int16_t map_x = 0;
    int16_t map_y = 0;
    int16_t dungeon = 0;
    int16_t dungeon_level = 0;
    int16_t dungeon_x = 0;
    int16_t dungeon_y = 0;
    int16_t town = 0;
    int16_t inn_room = 0;
    std::array<char, 13> relics_found{};
    std::array<char, 13> relics_delivered{};
    int16_t minutes_left = 0;
    int16_t time_reset = 0;
};

CharacterBytes EncodeCharacter(const CharacterRecord& record);
CharacterRecord DecodeCharacter(const CharacterBytes& bytes);

// Text of a fixed field: up to the first NUL, or the whole field when it holds none.
template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field.data(), length);
}

// Stores `text`, cut to N - 1 characters, and its NUL; the bytes after the NUL keep their values.
template <size_t N>
void SetFieldText(std::array<char, N>& field, std::string_view text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < length; ++i)
        field[i] = text[i];
    field[length] = '\0';
}
