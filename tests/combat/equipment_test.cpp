/*
 * Checks how a weapon or armor code on the character is turned into the current figures. Each test
 * fills the rule tables, sets a code, calls the refresh function and reads the result from the
 * same Game. Because an unknown code leaves the previous figures in place, the results depend on
 * the order of the calls.
 */
#include "combat/equipment.h"

#include <gtest/gtest.h>

#include "game/game.h"

namespace {

// Type 60 appears twice with different figures, so a test can tell which row wins. Rows need not
// be sorted by code: 250 stands before 60.
Game WithTables() {
    Game g;
    g.rules.weapon_types[0] = WeaponType{40, "Sword", 6, 2, 300, 0, 0};
    g.rules.weapon_types[1] = WeaponType{250, "Blade of Dawn", 12, 4, 9000, 0, 0};
    g.rules.weapon_types[2] = WeaponType{60, "Axe", 7, 3, 400, 0, 0};
    g.rules.weapon_types[3] = WeaponType{60, "Great Axe", 9, 5, 800, 0, 0};
    g.rules.weapon_type_count = 4;
    g.rules.armor_types[0] = ArmorType{50, "Chain Mail", 4, 200};
    g.rules.armor_types[1] = ArmorType{210, "Dragon Scale", 9, 5000};
    g.rules.armor_type_count = 2;
    return g;
}

TEST(RefreshCurrentWeapon, CodesAgainstTheWeaponTable) {
    struct Case {
        int16_t code;
        CurrentWeapon expected;
    };
    const Case cases[] = {
        {43, {3, 6, 2, 300}},  // type 40 with bonus 3
        {40, {0, 6, 2, 300}},
        {250, {0, 12, 4, 9000}},  // 200 and above taken whole
        {61, {1, 9, 5, 800}},     // two rows of type 60: the last counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh Game for each code, so no figures are carried over from the case before.
        Game g = WithTables();
        g.character.weapon = c.code;
        RefreshCurrentWeapon(g);
        EXPECT_EQ(g.current_weapon.bonus, c.expected.bonus);
        EXPECT_EQ(g.current_weapon.base_damage, c.expected.base_damage);
        EXPECT_EQ(g.current_weapon.hit_dice, c.expected.hit_dice);
        EXPECT_EQ(g.current_weapon.price, c.expected.price);
    }
}

TEST(RefreshCurrentWeapon, UnknownCodeKeepsTheFiguresButNotTheBonus) {
    Game g = WithTables();
    g.character.weapon = 43;
    RefreshCurrentWeapon(g);
    // The figures of code 43 stay, but the bonus follows the new code: 77 gives 7, while 0 and 205
    // give 0.
    for (int16_t code : {int16_t{0}, int16_t{77}, int16_t{205}}) {
        g.character.weapon = code;
        RefreshCurrentWeapon(g);
        EXPECT_EQ(g.current_weapon.bonus, code < 200 ? code % 10 : 0) << code;
        EXPECT_EQ(g.current_weapon.base_damage, 6) << code;
        EXPECT_EQ(g.current_weapon.price, 300) << code;
    }
}

TEST(RefreshCurrentArmor, CodesAgainstTheArmorTable) {
    struct Case {
        int16_t code;
        int16_t armor_class;
        int32_t price;
    };
    const Case cases[] = {
        {53, 4, 200},  // the bonus is not added to the class
        {50, 4, 200},
        {210, 9, 5000},
        {99, 9, 5000},  // unknown: the previous figures stay
    };
    // One Game for all cases, on purpose: 99 must come after 210 to show that 9 and 5000 stay.
    Game g = WithTables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g.character.armor = c.code;
        RefreshCurrentArmor(g);
        EXPECT_EQ(g.current_armor.armor_class, c.armor_class);
        EXPECT_EQ(g.current_armor.price, c.price);
    }
}

// The last matching row counts, so a search cannot stop at the first match, and its end must be
// bounded by the table's size as well as by the count.
TEST(RefreshCurrentWeapon, CountBeyondTheTableReadsOnlyItsRows) {
    Game g = WithTables();
    g.rules.weapon_type_count = 1000;  // never read past the table
    g.character.weapon = 43;
    RefreshCurrentWeapon(g);
    EXPECT_EQ(g.current_weapon.base_damage, 6);
}

}  // namespace
