#include "combat/equipment.h"

#include <algorithm>

#include "config/rule_tables.h"
#include "game/game.h"

namespace {

struct SplitCode {
    int16_t type_code = 0;
    int16_t bonus = 0;
};

// Below 200: type code in the tens plus a bonus in the units; 200 and above
// is a type code taken whole.
SplitCode Split(int16_t code) {
    if (code >= 200) return {code, 0};
    return {static_cast<int16_t>(code / 10 * 10), static_cast<int16_t>(code % 10)};
}

// The last matching row counts, so scan from the end.
template <typename Row, size_t N>
const Row* LastRowWithCode(const std::array<Row, N>& rows, int count, int16_t code) {
    count = std::clamp(count, 0, static_cast<int>(N));
    for (int i = count - 1; i >= 0; --i) {
        if (rows[i].code == code) return &rows[i];
    }
    return nullptr;
}

}  // namespace

void RefreshCurrentWeapon(Game& game) {
    SplitCode split = Split(game.character.weapon);
    game.current_weapon.bonus = split.bonus;
    const WeaponType* type =
        LastRowWithCode(game.rules.weapon_types, game.rules.weapon_type_count, split.type_code);
    if (type == nullptr) return;
    game.current_weapon.base_damage = type->base_damage;
    game.current_weapon.hit_dice = type->hit_dice;
    game.current_weapon.price = type->price;
}

void RefreshCurrentArmor(Game& game) {
    SplitCode split = Split(game.character.armor);
    const ArmorType* type =
        LastRowWithCode(game.rules.armor_types, game.rules.armor_type_count, split.type_code);
    if (type == nullptr) return;
    game.current_armor.armor_class = type->armor_class;
    game.current_armor.price = type->price;
}
