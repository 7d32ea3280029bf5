// The figures of the carried weapon and worn armour, taken from the rule
// tables by the record's equipment codes.
#pragma once

#include <cstdint>

struct Game;

struct CurrentWeapon {
    int16_t bonus = 0;
    int16_t base_damage = 0;
    int16_t hit_dice = 0;
    int32_t price = 0;
};

struct CurrentArmor {
    int16_t armor_class = 0;  // the type's class; the code's bonus is not added
    int32_t price = 0;
};

// Recompute from the record's `weapon` / `armor`. A code that matches no
// table row keeps the previous figures (the weapon's bonus still follows the code).
void RefreshCurrentWeapon(Game& game);
void RefreshCurrentArmor(Game& game);
