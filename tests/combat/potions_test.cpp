/*
 * Drives UsePotion as a player would: keys are queued, the operation runs, and the outcome is read
 * from the character and from the rendered screen. An inventory slot holds 0 for nothing, 255 for
 * the healing potion, or the number of the ailment its item cures. Prepare sets the names, colours
 * and ailment rows that the list and the cures depend on, so it runs before Use. Use then
 * overwrites inventory and ailment, while hit points carry over from one call to the next unless
 * the test sets them.
 */
#include "combat/potions.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "support/screen_session.h"

namespace {

using Inventory = std::array<int16_t, 10>;

// Three ailment rows numbered 1 to 3, and a character at 10 of 30 hit points, so that both a heal
// and its stop at the maximum can be seen. Tests that need other figures change them after this
// call.
void Prepare(Game& g) {
    g.scenario.healing_unit_name = "Healing Potion";
    g.scenario.primary_color = 2;    // green
    g.scenario.secondary_color = 4;  // red
    g.rules.ailments[0] = AilmentEntry{1, "Plague", 0, "Plague Cure", 0.5, 10};
    g.rules.ailments[1] = AilmentEntry{2, "Rot", 0, "Rot Salve", 0.5, 10};
    g.rules.ailments[2] = AilmentEntry{3, "Fever", 0, "Fever Tonic", 0.5, 10};
    g.rules.ailment_count = 3;
    g.character.level = 4;
    g.character.hit_points = 10;
    g.character.max_hit_points = 30;
}

// A copy of the character's fields taken after the operation, so a later run on the same session
// does not change it.
struct Used {
    Inventory inventory;
    int16_t ailment;
    int16_t hit_points;
};

Used Use(ScreenSession& s, const Inventory& inventory, int16_t ailment, std::string_view keys,
         bool hang_up = false) {
    s.game.character.inventory = inventory;
    s.game.character.ailment = ailment;
    // The keys go in before the operation starts and a hang-up goes in after them, so the typed
    // answers are still read and the next prompt finds the call ended.
    SendKeys(s, keys);
    if (hang_up) HangUp(s);
    EXPECT_TRUE(RunOperation(s, [](Game& g) { UsePotion(g); }));
    return {s.game.character.inventory, s.game.character.ailment, s.game.character.hit_points};
}

TEST(UsePotion, ListsCarriedItemsNumberedWithoutGaps) {
    ScreenSession s;
    Prepare(s.game);
    // Slots 2, 5 and 9 are filled; their items are listed as 1, 2 and 3.
    Used u = Use(s, {0, 255, 0, 0, 1, 0, 0, 0, 2, 0}, 1, "2\rY");
    const VtScreen& screen = Render(s);

    EXPECT_EQ(VtText(screen, 2, 3, 11), "Inventory: ") << VtDump(screen);
    EXPECT_EQ(VtText(screen, 2, 5, 19), "[01] Healing Potion");
    EXPECT_EQ(VtText(screen, 2, 6, 16), "[02] Plague Cure");
    EXPECT_EQ(VtText(screen, 2, 7, 14), "[03] Rot Salve");
    // Text in a fourth row would mean that an empty slot had been listed.
    EXPECT_EQ(VtRowText(screen, 8), "");
    EXPECT_TRUE(VtCellAt(screen, 2, 5).bright);  // brackets bright white
    EXPECT_EQ(VtCellAt(screen, 3, 5).fg, 4);     // number in the secondary colour
    EXPECT_FALSE(VtCellAt(screen, 3, 5).bright);
    EXPECT_EQ(VtText(screen, 2, 12, 17), "Use which potion?");
    EXPECT_TRUE(VtContains(screen, "Plague Cure for Plague"));
    EXPECT_TRUE(VtContains(screen, "Use this now"));

    // "2" is the item of slot 5, the cure of the ailment suffered.
    EXPECT_EQ(u.inventory, (Inventory{0, 255, 0, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(u.ailment, 0);
}

TEST(UsePotion, TwoColumnsOfFive) {
    struct Case {
        Inventory inventory;
        int right_rows;
    };
    // Five items fill the left column, so the sixth starts the right one, again at row 5. Seven
    // items leave two on the right, ten leave five.
    const Case cases[] = {
        {{255, 255, 255, 255, 255, 1, 2, 0, 0, 0}, 2},
        {{255, 255, 255, 255, 255, 1, 2, 3, 1, 2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right_rows);
        ScreenSession s;
        Prepare(s.game);
        // An empty answer leaves the prompt without using anything; this test is about the list
        // alone.
        Use(s, c.inventory, 0, "\r");
        const VtScreen& screen = Render(s);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(VtText(screen, 2, 4 + i, 4), "[0" + std::to_string(i) + "]")
                << VtDump(screen);
        }
        for (int i = 1; i <= c.right_rows; ++i) {
            // The right column counts from 6: i = 1 gives "06". i = 5 needs its own case, because
            // '0' + 10 is not a digit.
            const std::string number = 5 + i == 10 ? "10" : std::string(1, '0') + char('0' + 5 + i);
            EXPECT_EQ(VtText(screen, 42, 4 + i, 4), "[" + number + "]") << VtDump(screen);
        }
        // The row below the last item on the right is blank: row 7 after two items, row 10 after
        // five.
        EXPECT_EQ(VtText(screen, 42, 5 + c.right_rows, 4), "    ");
        // Column 47 is five past the bracket at 42, as "[06] " takes five places. The sixth slot
        // holds 1, the Plague Cure.
        EXPECT_EQ(VtText(screen, 47, 5, 11), "Plague Cure");
    }
}

TEST(UsePotion, Choices) {
    // Seven filled slots, so 7 is the highest number listed and 8 the first one past it.
    const Inventory seven{255, 1, 2, 0, 255, 3, 0, 2, 1, 0};
    struct Case {
        const char* what;
        Inventory inventory;
        int16_t ailment;
        const char* keys;
        // An expected inventory written as {} is ten zeros, with every slot empty.
        Inventory expected;
        int16_t expected_ailment;
        bool hang_up = false;  // the call ends after the keys
    };
    const Case cases[] = {
        {"a cure for another ailment is used up", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, "1\rY", {}, 3},
        {"answering no keeps the cure",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         2,
         "1\rN",
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         2},
        {"Enter takes the default yes", {0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, 2, "1\r\r", {}, 0},
        {"a question cut off by the end of the call keeps the cure",
         {0, 0, 0, 2, 0, 0, 0, 0, 0, 0},
         2,
         "1\r",
         {0, 0, 0, 2, 0, 0, 0, 0, 0, 0},
         2,
         true},
        {"0 changes nothing", seven, 1, "0\r", seven, 1},
        {"a number past the items changes nothing", seven, 1, "8\r", seven, 1},
        {"no number changes nothing", seven, 1, "x\r", seven, 1},
        {"an empty answer changes nothing", seven, 1, "\r", seven, 1},
        {"the tenth item",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 3},
         3,
         "10\rY",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
         0},
        {"an item no ailment row names cures nothing",
         {30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         30,
         "1\rY",
         {},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSession s;
        Prepare(s.game);
        Used u = Use(s, c.inventory, c.ailment, c.keys, c.hang_up);
        EXPECT_EQ(u.inventory, c.expected);
        EXPECT_EQ(u.ailment, c.expected_ailment);
        // None of these cases heals, so the hit points stay at the 10 set by Prepare.
        EXPECT_EQ(u.hit_points, 10);
    }
}

TEST(UsePotion, HealingUnitAddsLevelPlusOneTimesOneToTen) {
    struct Case {
        const char* what;
        int16_t level, hit_points, max_hit_points;
        std::set<int> results;  // every one of them, nothing else
    } cases[] = {
        // Level 4 with 10 of 30: 10 + 5 x (1..10), stopped at 30.
        {"stopped at the maximum", 4, 10, 30, {15, 20, 25, 30}},
        {"level 4, room for all", 4, 10, 100, {15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
        {"level 0", 0, 1, 100, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSession s;
        Prepare(s.game);
        s.game.character.level = c.level;
        s.game.character.max_hit_points = c.max_hit_points;
        std::set<int> seen;
        // With ten equally likely results, the chance that a given one stays unseen in 200 draws
        // is 0.9 to the 200th power, below one in a billion.
        for (int i = 0; i < 200; ++i) {
            // Set again in each round, since the healing of the round before is still on the
            // character.
            s.game.character.hit_points = c.hit_points;
            Used u = Use(s, {0, 0, 255, 0, 0, 0, 0, 0, 0, 0}, 0, "1\r");
            EXPECT_EQ(u.inventory, Inventory{});
            seen.insert(u.hit_points);
        }
        EXPECT_EQ(seen, c.results);
        const VtScreen& screen = Render(s);
        // A healing potion is used without the yes or no question, which is why the keys above
        // hold no Y.
        EXPECT_FALSE(VtContains(screen, "Use this now"));
    }
}

TEST(UsePotion, EmptyInventory) {
    ScreenSession s;
    Prepare(s.game);
    // With all ten slots empty no number is asked for, so the single key answers the key wait.
    Used u = Use(s, {}, 0, "x");
    const VtScreen& screen = Render(s);
    EXPECT_EQ(VtText(screen, 2, 12, 32), "You aren't carrying any potions.") << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "Press any key to continue..."));
    EXPECT_FALSE(VtContains(screen, "Use which potion?"));
    EXPECT_EQ(u.hit_points, 10);
}

}  // namespace
