// The scenario's six rule tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct DoorSession;

inline constexpr int kMaxTableRows = 20;
inline constexpr int kMaxRank = 12;
inline constexpr int kMaxArmorClass = 20;

struct AlignmentEntry {
    std::string name;  // at most 30
    int16_t value = 0;
};

struct ArmorType {
    int16_t code = 0;
    std::string name;  // at most 30
    int16_t armor_class = 0;
    int32_t price = 0;
};

struct WeaponType {
    int16_t code = 0;
    std::string name;  // at most 30
    int16_t base_damage = 0;
    int16_t hit_dice = 0;
    int32_t price = 0;
    char spare_letter = 0;
    int16_t spare_number = 0;
};

struct AilmentEntry {
    int16_t code = 0;
    std::string name;  // at most 30
    int16_t spare_number = 0;
    std::string remedy_name;  // at most 30
    double damage_per_move = 0;
    int16_t cure_cost = 0;
};

struct ExperienceLevel {
    int32_t threshold = 0;
    std::string title;  // at most 25
};

// Rows are numbered from 1: row i is element i - 1.
struct RuleTables {
    std::array<AlignmentEntry, kMaxTableRows> alignments{};
    int alignment_count = 0;
    std::array<ArmorType, kMaxTableRows> armor_types{};
    int armor_type_count = 0;
    std::array<WeaponType, kMaxTableRows> weapon_types{};
    int weapon_type_count = 0;
    std::array<AilmentEntry, kMaxTableRows> ailments{};
    int ailment_count = 0;
    std::array<ExperienceLevel, kMaxTableRows> experience_levels{};
    int experience_level_count = 0;
    // to_hit[rank - 1][armor_class - 1]
    std::array<std::array<int16_t, kMaxArmorClass>, kMaxRank> to_hit{};
};

// Row `row` (from 1) of a table, or nullptr outside the loaded rows.
template <typename Row, size_t N>
const Row* TableRow(const std::array<Row, N>& rows, int count, int row) {
    return row >= 1 && row <= count && row <= static_cast<int>(N) ? &rows[row - 1] : nullptr;
}

// An equipment code below 200 is a type code in the tens plus a bonus in the
// units; from 200 on the code is the type code, with no bonus.
struct EquipmentCode {
    int16_t type_code = 0;
    int16_t bonus = 0;
};
EquipmentCode SplitEquipmentCode(int16_t code);
// The table row of a type code: the last row carrying it, or nullptr.
const WeaponType* FindWeaponType(const RuleTables& rules, int16_t type_code);
const ArmorType* FindArmorType(const RuleTables& rules, int16_t type_code);

// The label of a weapon or armour code: "+n name" for a bonus, the type's
// name otherwise; "" when no row carries the type.
std::string WeaponLabel(const RuleTables& rules, int16_t code);
std::string ArmorLabel(const RuleTables& rules, int16_t code);

// The name of an alignment or ailment row; "" outside the table.
std::string AlignmentName(const RuleTables& rules, int16_t alignment);
std::string AilmentName(const RuleTables& rules, int16_t ailment);

// Each reads its file of the current directory into its table of `rules`
// (a missing file leaves a table without rows, and the fighting matrix as it
// was); a failed open, read or close shows its error box on `door`, and the
// reading goes on. They return the result code of the last file operation.
uint16_t LoadAlignments(DoorSession& door, RuleTables& rules);
uint16_t LoadArmorTypes(DoorSession& door, RuleTables& rules);
uint16_t LoadWeaponTypes(DoorSession& door, RuleTables& rules);
uint16_t LoadAilments(DoorSession& door, RuleTables& rules);
uint16_t LoadExperienceLevels(DoorSession& door, RuleTables& rules);
uint16_t LoadFightingMatrix(DoorSession& door, RuleTables& rules);
// All six in order, without the progress texts.
uint16_t LoadRuleTables(DoorSession& door, RuleTables& rules);
