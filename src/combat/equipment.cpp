/*
 * Splits a stored equipment code into type and bonus, finds the type's table row and copies its
 * figures into the game's current weapon or armour. Those figures are copies, so a refresh has to
 * follow a change to the character's weapon or armour code.
 */
#include "combat/equipment.h"

#include <algorithm>

#include "config/rule_tables.h"
#include "game/game.h"

namespace {

// The last matching row counts, so scan from the end.
template <typename Row, size_t N>
const Row* LastRowWithCode(const std::array<Row, N>& rows, int count, int16_t code) {
    // Keeps a count that is negative or too large from leading outside the array; with zero rows
    // the result is nullptr.
    count = std::clamp(count, 0, static_cast<int>(N));
    for (int i = count - 1; i >= 0; --i) {
        if (rows[i].code == code) return &rows[i];
    }
    return nullptr;
}

}  // namespace

EquipmentCode SplitEquipmentCode(int16_t code) {
    // Codes from 200 on are whole types: 205 gives type 205, bonus 0, while 37 gives type 30,
    // bonus 7.
    if (code >= 200) return {code, 0};
    return {static_cast<int16_t>(code / 10 * 10), static_cast<int16_t>(code % 10)};
}

const WeaponType* FindWeaponType(const RuleTables& rules, int16_t type_code) {
    return LastRowWithCode(rules.weapon_types, rules.weapon_type_count, type_code);
}

const ArmorType* FindArmorType(const RuleTables& rules, int16_t type_code) {
    return LastRowWithCode(rules.armor_types, rules.armor_type_count, type_code);
}

void RefreshCurrentWeapon(Game& game) {
    const EquipmentCode split = SplitEquipmentCode(game.character.weapon);
    game.current_weapon.bonus = split.bonus;
    const WeaponType* type = FindWeaponType(game.rules, split.type_code);
    if (type == nullptr) return;
    game.current_weapon.base_damage = type->base_damage;
    game.current_weapon.hit_dice = type->hit_dice;
    game.current_weapon.price = type->price;
}

void RefreshCurrentArmor(Game& game) {
    const EquipmentCode split = SplitEquipmentCode(game.character.armor);
    const ArmorType* type = FindArmorType(game.rules, split.type_code);
    if (type == nullptr) return;
    game.current_armor.armor_class = type->armor_class;
    game.current_armor.price = type->price;
}
