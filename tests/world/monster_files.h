// Monster sets for the tests: records built in memory and the bytes of the
// header and description files.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "world/monsters.h"

template <size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
    field.fill('\0');
    text.copy(field.data(), std::min(text.size(), N));
}

// A monster that falls at once (no hit points), met on `terrain`.
inline MonsterRecord FrailMonster(std::string_view name, std::string_view terrain,
                                  int32_t description_line = 1, int16_t description_lines = 0) {
    MonsterRecord m;
    PutText(m.name, name);
    PutText(m.terrain_chars, terrain);
    m.level = 0;
    m.experience_base = 4;
    m.description_line = description_line;
    m.description_line_count = description_lines;
    return m;
}

inline std::string HeaderBytes(std::initializer_list<MonsterRecord> monsters) {
    std::string bytes;
    for (const MonsterRecord& m : monsters) {
        MonsterBytes b = EncodeMonster(m);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

// CR LF lines.
inline std::string TextLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines)
        text += std::string(line) + "\r\n";
    return text;
}
