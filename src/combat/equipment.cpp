/*
 * Splits the record's equipment codes, finds the type's row in the rule tables and copies its
 * figures into the game's current weapon and armour. Code that changes a carried code has to
 * refresh afterwards, as FindRelic does.
 */
#include "combat/equipment.h"

#include "config/rule_tables.h"
#include "game/game.h"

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
