// The dungeon's rules as plain functions: moves, traps, treasure, ailments.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/explore_dungeon.h"
#include "dungeon_helpers.h"
#include "support/dice_script.h"

namespace {

// ---- Moves on levels built in memory ----

struct MemoryLevel {
    // A move plan needs both halves: the map cells and terrain rows are filled into the world, the
    // number of lines into the level.
    TerrainWorld world;
    DungeonLevel level;
    int x = 0;  // where '@' stands (a floor cell)
    int y = 0;
};

MemoryLevel MakeLevel(std::initializer_list<std::string_view> rows) {
    MemoryLevel m;
    // The tests depend on this table's gaps and repeats: 'G' is claimed by both a wall row and a
    // floor row, 'o' and 'Q' carry kinds outside the named ones, and '!' has no row at all.
    const TerrainType features[] = {
        {"Rock Wall", '#', 219, 7, kFeatureWall},
        {"Iron Door", '=', 186, 6, kFeatureWall},
        {"Floor", '.', 250, 8, kFeatureFloor},
        {"Exit", 'E', 239, 10, kFeatureExit},
        {"Pillar", 'o', 79, 7, 9},
        {"Stairs Down", '>', 62, 14, kFeatureStairsDown},
        {"Stairs Up", '<', 60, 14, kFeatureStairsUp},
        {"Treasure", '$', 36, 14, kFeatureTreasure},
        {"Trap", '^', 250, 8, kFeatureTrap},
        {"Relic", '*', 15, 13, kFeatureRelic},
        {"Gate", 'G', 35, 6, kFeatureWall},
        {"Gate", 'G', 35, 6, kFeatureFloor},
        {"Odd", 'Q', 81, 7, -3},
    };
    int count = 0;
    for (const TerrainType& t : features)
        m.world.terrain_types[count++] = t;
    m.world.terrain_type_count = count;
    int row = 0;
    for (std::string_view text : rows) {
        // Rows may differ in length. Cells past the end of a short one are not written, which is
        // how the tests get cells without level data.
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            // The character's own cell must be ordinary floor, otherwise '@' would reach the map
            // as a character that no terrain row claims.
            if (c == '@') {
                m.x = static_cast<int>(i) + 1;
                m.y = row + 1;
                c = '.';
            }
            m.world.map[row][i] = static_cast<uint8_t>(c);
        }
        ++row;
    }
    // This count is the level's lower edge: with one row given, a step down to y = 2 is outside
    // the level.
    m.level.dungeon_line_count = row;
    return m;
}

// The wall messages a plan shows, in order: loud checks only.
std::vector<std::string> Messages(const MemoryLevel& m, const DungeonMovePlan& plan) {
    std::vector<std::string> names;
    for (const DungeonMoveCheck& check : plan.checks) {
        if (check.quiet) continue;
        // Walls are recorded as terrain row numbers counted from 1, hence the - 1 for the array.
        // One check can list several names if several wall rows share a character.
        for (int row : check.verdict.walls)
            names.push_back(m.world.terrain_types[row - 1].name);
    }
    return names;
}

// One step and its expected plan. y grows downwards, so the "9" key is dx = 1, dy = -1. A step
// onto the exit expects move false and leave true, since leaving is not a move.
struct MoveCase {
    const char* what;
    std::initializer_list<std::string_view> rows;
    int dx, dy;
    bool move;
    bool leave;
    std::vector<std::string> messages;
    size_t checks = 0;  // 0: not checked
};

void CheckMoves(std::initializer_list<MoveCase> cases) {
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MemoryLevel m = MakeLevel(c.rows);
        // Catches a table entry that lacks its '@'. As a fatal assertion it returns from this
        // function, so the cases after it are not run.
        ASSERT_GT(m.x, 0);
        const DungeonMovePlan plan = PlanDungeonMove(m.world, m.level, m.x, m.y, c.dx, c.dy);
        EXPECT_EQ(plan.move, c.move);
        EXPECT_EQ(plan.leave, c.leave);
        EXPECT_EQ(Messages(m, plan), c.messages);
        // The number of checks shows how far the plan looked before it was decided, which the
        // outcome alone can't tell.
        if (c.checks != 0) {
            EXPECT_EQ(plan.checks.size(), c.checks);
        }
        // The destination is compared only for a plan that moves; a refused plan's x and y are
        // left open.
        if (plan.move) {
            EXPECT_EQ(plan.x, m.x + c.dx);
            EXPECT_EQ(plan.y, m.y + c.dy);
        }
    }
}

TEST(PlanDungeonMove, OrthogonalMovesByKind) {
    // The 'G' case shows that a message and a move don't exclude each other: the floor row lets
    // the character in while the wall row still reports its name.
    CheckMoves({
        {"onto the floor", {"#@.#"}, 1, 0, true, false, {}},
        {"into a wall: its name on the message row", {"#@#"}, 1, 0, false, false, {"Rock Wall"}},
        {"onto a row of another kind: refused, silently", {"#@o#"}, 1, 0, false, false, {}},
        {"a kind below 0 is refused silently too", {"#@Q#"}, 1, 0, false, false, {}},
        {"onto the exit: the character leaves, unmoved", {"#@E#"}, 1, 0, false, true, {}},
        {"stairs down", {"#@>"}, 1, 0, true, false, {}},
        {"stairs up", {"<@#"}, -1, 0, true, false, {}},
        {"treasure", {"#", "@", "$"}, 0, 1, true, false, {}},
        {"a trap", {"^", "@"}, 0, -1, true, false, {}},
        {"a relic", {"#@*"}, 1, 0, true, false, {}},
        {"a character no row claims", {"#@!#"}, 1, 0, true, false, {}},
        {"a wall row and a floor row: both count", {"#@G#"}, 1, 0, true, false, {"Gate"}},
    });
}

// Cells without level data are walls that say nothing.
TEST(PlanDungeonMove, OutsideTheLevelIsASilentWall) {
    CheckMoves({
        {"past the end of a short line", {"@", ".."}, 1, 0, false, false, {}},
        {"down past the end of a short line", {".@.", "."}, 0, 1, false, false, {}},
        {"onto the message row", {"#@#"}, 0, 1, false, false, {}},
        {"row 0", {"@."}, 0, -1, false, false, {}},
        {"column 0", {"@."}, -1, 0, false, false, {}},
        {"column 0, diagonally", {"..", "@."}, -1, -1, false, false, {}},
    });
    const MemoryLevel m = MakeLevel({"@."});
    // Here the starting position itself lies outside the two-cell level, out to the 16-bit limits.
    // The plan must still refuse without a message.
    for (auto [x, y] : {std::pair{81, 1}, {-32768, 1}, {32767, 32767}, {1, 25}, {80, 24}}) {
        const DungeonMovePlan plan = PlanDungeonMove(m.world, m.level, x, y, 1, 0);
        EXPECT_FALSE(plan.move) << x << "," << y;
        EXPECT_TRUE(Messages(m, plan).empty());
    }
}

// "9" goes up and right: the target first (loud), then the cell to the
// right (quiet), and only if that fails the cell above (loud).
TEST(PlanDungeonMove, DiagonalChecksInOrder) {
    // Different walls tell which cell spoke. In {"#=.#", "#@##"} the target (3,1) is free, the
    // Rock Wall at (3,2) fails quietly, and the Iron Door at (2,1) gives the only message, after 3
    // checks.
    CheckMoves({
        {"9: right a wall, above free: moves, no message",
         {"#..#", "#@##"},
         1,
         -1,
         true,
         false,
         {},
         3},
        {"9: both sides walls: stays, with the message of the cell above",
         {"#=.#", "#@##"},
         1,
         -1,
         false,
         false,
         {"Iron Door"},
         3},
        {"9: the target a wall: its message only",
         {"#.##", "#@.#"},
         1,
         -1,
         false,
         false,
         {"Rock Wall"},
         1},
        {"9: right free: the cell above is not looked at",
         {"#=.#", "#@.#"},
         1,
         -1,
         true,
         false,
         {},
         2},
        {"9: a pillar to the right, free above", {"#..#", "#@o#"}, 1, -1, true, false, {}, 3},
        {"7: left a wall, above free", {"#..#", "##@#"}, -1, -1, true, false, {}},
        {"1: left a wall, below free", {"##@#", "#..#"}, -1, 1, true, false, {}},
        {"3: right free, below a wall", {"#@.#", "##.#"}, 1, 1, true, false, {}},
        {"3: both sides walls", {"#@##", "##.#"}, 1, 1, false, false, {"Rock Wall"}},
    });
}

// An exit met on any of the cells looked at, even quietly, takes the
// character out of the dungeon from where it stands: never onto the target.
TEST(PlanDungeonMove, AnExitOnAnyCheckLeavesWithoutMoving) {
    // An exit on the quiet check doesn't cut the plan short: the cell above is still looked at,
    // making 3 checks. An exit on the target itself ends it after 1.
    CheckMoves({
        {"9: the exit to the right (the quiet check)", {"#..#", "#@E#"}, 1, -1, false, true, {}, 3},
        {"9: the exit above", {"#E.#", "#@##"}, 1, -1, false, true, {}, 3},
        {"9: the target the exit", {"#.E#", "#@.#"}, 1, -1, false, true, {}, 1},
    });
}

// ---- Traps ----

DungeonLevel OneTrap(int16_t fixed, int16_t dice, int16_t difficulty) {
    // A level with a single trap row. Damage is the fixed part plus the die's face times the dice
    // part; a 0 in either asks for a default worked out from the character.
    DungeonLevel level;
    level.traps[0] = TrapType{"Pit", fixed, dice, difficulty, "", "", ""};
    level.trap_count = 1;
    return level;
}

TEST(RoundTenthsHalfEven, HalvesGoToTheEvenNeighbour) {
    // Input is in tenths, so 35 means 3.5 and gives 4, while 245 means 24.5 and gives 24. Negative
    // halves follow the same rule: -25 gives -2 and -5 gives 0.
    const std::pair<int64_t, int32_t> cases[] = {
        {35, 4}, {105, 10}, {175, 18}, {245, 24}, {34, 3},   {36, 4},   {0, 0},  {4, 0},
        {8, 1},  {16, 2},   {-35, -4}, {-25, -2}, {-14, -1}, {-16, -2}, {-5, 0}, {15, 2},
    };
    for (auto [tenths, whole] : cases)
        EXPECT_EQ(RoundTenthsHalfEven(tenths), whole) << tenths;
}

TEST(RollTrap, DifficultyOneHundredIsNeverDisarmed) {
    DungeonLevel level = OneTrap(5, 1, 100);
    CharacterRecord c = Delver();
    // The largest 16-bit skill, so that no difference between skill and difficulty could explain
    // the failure to disarm.
    c.disarm_trap = 32767;
    // The row, then straight to the damage die: no disarm roll.
    DiceScript script({Below(1, 0), Die(4, 3)});
    const TrapSpring s = RollTrap(level, c, script.dice);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(s.row, 1);
    EXPECT_FALSE(s.disarmed);
    EXPECT_EQ(s.damage, 5 + 3);
}

TEST(RollTrap, TheDisarmChanceIsOneHundredLessTheDifference) {
    struct Case {
        int16_t difficulty, disarm;
        int disarmed_of_100;
    };
    // The chance is 100 - (difficulty - disarm), held within 0 to 100. 60 against 40 gives 80; 40
    // against 55 gives 115, cut to 100; 150 against 10 gives -40, raised to 0.
    const Case cases[] = {{40, 55, 100}, {60, 40, 80}, {99, 0, 1},  {0, 0, 100},
                          {-5, 0, 100},  {150, 10, 0}, {40, -70, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        DungeonLevel level = OneTrap(1, 1, c.difficulty);
        CharacterRecord character = Delver();
        character.disarm_trap = c.disarm;
        int disarmed = 0;
        // Trying each face of the hundred-sided die once turns the chance into an exact count,
        // with nothing left to luck.
        for (int face = 1; face <= 100; ++face) {
            DiceScript script({Below(1, 0), Die(100, face), Die(4, 1)});
            if (RollTrap(level, character, script.dice).disarmed) {
                ++disarmed;
                EXPECT_EQ(script.script.size(), 1u);  // no damage die
            } else {
                EXPECT_TRUE(script.Finished());
            }
        }
        EXPECT_EQ(disarmed, c.disarmed_of_100);
    }
}

TEST(RollTrap, DamageOfTheZeroDefaults) {
    struct Case {
        int16_t level, max_hit_points;
        int face;
        int32_t damage;
    };
    // The default fixed part is 0.7 x max_hit_points and the default per die point is 0.4 x (level
    // + 1), each rounded half to even before the face multiplies it. The last row totals 75365,
    // more than 16 bits can hold.
    const Case cases[] = {
        {4, 15, 1, 10 + 2},                    // 10.5 rounds to 10; 0.4 x 5 = 2 a die
        {4, 15, 4, 10 + 8}, {4, 5, 2, 4 + 4},  // 3.5 rounds to 4
        {0, 10, 4, 7 + 0},                     // 0.4 rounds to 0: the die adds nothing
        {1, 10, 3, 7 + 3},                     // 0.8 rounds to 1
        {6, 25, 2, 18 + 6},                    // 17.5 rounds to 18; 2.8 to 3
        {-1, 0, 4, 0},      {32767, 32767, 4, 22937 + 4 * 13107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_hit_points);
        CharacterRecord character = Delver();
        character.level = c.level;
        character.max_hit_points = c.max_hit_points;
        DiceScript script({Below(1, 0), Die(100, 1), Die(4, c.face)});
        // Unlike exactly 100, a difficulty of 101 still draws the disarm roll, which is why the
        // script holds a Die(100, 1) that fails.
        const TrapSpring s = RollTrap(OneTrap(0, 0, 100 + 1), character, script.dice);
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(s.disarmed);
        EXPECT_EQ(s.damage, c.damage);
    }
    // Given values are used as they are.
    DiceScript script({Below(1, 0), Die(4, 2)});
    EXPECT_EQ(RollTrap(OneTrap(6, 3, 100), Delver(), script.dice).damage, 6 + 2 * 3);
}

TEST(RollTrap, ALevelWithoutTrapRowsHasNoTrap) {
    DungeonLevel level;
    // The row is filled in but trap_count is not raised, so the count alone decides. Row 0 then
    // means no trap, and no die may be drawn.
    level.traps[0] = TrapType{"Never read", 9, 9, 0, "", "", ""};
    DiceScript none;
    const TrapSpring s = RollTrap(level, Delver(), none.dice);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(none.drawn, 0);
}

TEST(RollTrap, TheRowIsDrawnFromAllRows) {
    DungeonLevel level = OneTrap(1, 1, 100);
    level.traps[2] = TrapType{"Third", 1, 1, 100, "", "", ""};
    level.trap_count = 3;
    // A draw of 2 from 3 rows picks traps[2], reported as row 3 because rows count from 1.
    DiceScript script({Below(3, 2), Die(4, 1)});
    EXPECT_EQ(RollTrap(level, Delver(), script.dice).row, 3);
}

// ---- Treasure ----

TEST(Treasure, GoldBelowLevelPlusOneTimesFiveHundredAndAHealingUnitHalfTheTime) {
    {
        // Level 4 gives (4 + 1) x 500 = 2500, so the gold runs from 0 to 2499. The second draw
        // grants the healing unit below 50: 49 does, 50 does not.
        DiceScript script({Below(2500, 2499), Below(100, 49)});
        const TreasureFind f = RollTreasure(4, script.dice);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(f.gold, 2499);
        EXPECT_TRUE(f.healing_unit);
    }
    {
        DiceScript script({Below(500, 0), Below(100, 50)});
        const TreasureFind f = RollTreasure(0, script.dice);
        EXPECT_EQ(f.gold, 0);
        EXPECT_FALSE(f.healing_unit);
    }
    CharacterRecord c = Delver();
    c.gold = 100;
    c.inventory = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The result tells whether a healing unit was stored, not whether gold was taken. The unit is
    // the value 255, put in the first slot holding 0, here index 1.
    EXPECT_TRUE(TakeTreasure(c, {50, true}));
    EXPECT_EQ(c.gold, 150);
    EXPECT_EQ(c.inventory[1], 255);
    EXPECT_FALSE(TakeTreasure(c, {0, false}));
    EXPECT_EQ(c.inventory[2], 0);
    c.inventory.fill(3);
    // With a full inventory the gold is still added, and the sum stops at INT32_MAX instead of
    // overflowing.
    c.gold = INT32_MAX - 5;
    EXPECT_FALSE(TakeTreasure(c, {50, true}));  // no free slot
    EXPECT_EQ(c.gold, INT32_MAX);
}

// ---- Ailments ----

TEST(DungeonAilmentDamage, WholePointsAreTakenWhateverTheAilment) {
    Game game;
    game.rules.ailments[0] = AilmentEntry{1, "Rot", 0, "Salve", 0.25, 0};
    game.rules.ailment_count = 1;
    CharacterRecord& c = game.character;
    c.hit_points = 10;
    c.ailment = 1;
    // Each step adds 0.25 to the carried damage, so the fourth brings it to 1 and costs one hit
    // point.
    for (int step = 0; step < 4; ++step)
        DungeonAilmentDamage(game);
    EXPECT_EQ(c.hit_points, 9);
    // Cured with more than a whole point carried: it is still taken.
    c.ailment = 0;
    c.ailment_damage = DoubleToReal48(1.5);
    DungeonAilmentDamage(game);
    EXPECT_EQ(c.hit_points, 8);
    EXPECT_EQ(Real48ToDouble(c.ailment_damage), 0.5);
    // Without an ailment nothing is added, so the remaining 0.5 never reaches a whole point and
    // stays as it is.
    DungeonAilmentDamage(game);
    EXPECT_EQ(c.hit_points, 8);
    EXPECT_EQ(Real48ToDouble(c.ailment_damage), 0.5);
}

TEST(DungeonMonsterBase, TheDungeonDigitInTheTerrainDirectory) {
    EXPECT_EQ(DungeonMonsterBase("TERRAIN1\\", 2, 5), "TERRAIN1\\D2M5");
    EXPECT_EQ(DungeonMonsterBase("TERRAIN1\\", 1, 20), "TERRAIN1\\D1M20");
    // The dungeon number becomes one character, '0' plus the number, so 10 gives ':'. The monster
    // number is written in decimal.
    EXPECT_EQ(DungeonMonsterBase("TERRAIN3\\", 10, 1), "TERRAIN3\\D:M1");
    // Numbers whose character would be 0 (48 - 48) or beyond one byte (48 + 300 = 348) give an
    // empty name.
    EXPECT_EQ(DungeonMonsterBase("TERRAIN1\\", -48, 1), "");
    EXPECT_EQ(DungeonMonsterBase("TERRAIN1\\", 300, 1), "");
}

}  // namespace
