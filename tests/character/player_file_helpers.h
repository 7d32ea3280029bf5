// Player files for tests: records with chosen fields, written slot by slot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"

// A used slot with its own values, so that slots can be told apart.
inline CharacterRecord TestCharacter(std::string_view caller, std::string_view name,
                                     int32_t experience = 0, int16_t level = 0, int32_t gold = 0) {
    CharacterRecord r{};
    SetFieldText(r.caller_name, caller);
    SetFieldText(r.character_name, name);
    r.gender = 'F';
    r.experience = experience;
    r.level = level;
    r.gold = gold;
    r.hit_points = 9;
    r.max_hit_points = 9;
    r.transports.fill(' ');
    r.transports[0] = '0';
    r.terrain = 1;
    r.relics_found.fill(' ');
    r.relics_delivered.fill(' ');
    return r;
}

inline std::string RecordBytes(const CharacterRecord& record) {
    const CharacterBytes bytes = EncodeCharacter(record);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string PlayerFileBytes(const std::vector<CharacterRecord>& records) {
    std::string bytes;
    for (const CharacterRecord& r : records)
        bytes += RecordBytes(r);
    return bytes;
}

// Slot `slot` (from 1) of a player file's bytes; "" when the file is shorter.
inline std::string SlotBytes(const std::string& file, int slot) {
    const size_t offset = static_cast<size_t>(slot - 1) * kCharacterRecordSize;
    if (file.size() < offset + kCharacterRecordSize) return {};
    return file.substr(offset, kCharacterRecordSize);
}
