/*
 * Tests wilderness travel from the inside out: move planning, the transports' terrain set and
 * ailment damage on state built in memory, then the interactive loop as a caller sees it. The
 * tests in memory fill in a world or game, call one function and check its result or what it
 * leaves in the character. The loop tests go through Walk, which sets up a small terrain in a
 * temporary directory, queues keys and runs ExploreWilderness on a session. They judge by the
 * character's state, the raw bytes sent and the screen those bytes draw. Coordinates count from 1,
 * x being the column and y the row.
 */
#include "wilderness/explore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/character_record.h"
#include "main/play_game.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "wilderness_helpers.h"

namespace {

using namespace std::string_literals;

// ---- Moves on a world built in memory ----

//   column  12345
//   row 1   .#...
//   row 2   #.#..
//   row 3   ...        (a short line)
TerrainWorld SmallWorld() {
    TerrainWorld w;
    // The third row is two cells shorter than the others, so (4,3) and (5,3) lie inside the
    // rectangle but past the end of their line.
    SetMapRows(w, {".#...", "#.#..", "..."});
    return w;
}

// A grid filled to its last cell with open ground, so a refusal here can only come from the bounds
// or from the traversable set. The cells are written directly, so map_line_count has to be set by
// hand.
TerrainWorld FullWorld() {
    TerrainWorld w;
    for (int row = 0; row < kMaxMapLines; ++row) {
        for (int column = 0; column < kMaxMapLineLength; ++column)
            w.map[row][column] = '.';
    }
    w.map_line_count = kMaxMapLines;
    return w;
}

// x and y are the starting cell, dx and dy the step; what names the case in a failure message.
struct MoveCase {
    const char* what;
    int x, y, dx, dy;
    bool allowed;
};

// Runs PlanMove on each case. An allowed move must land exactly on start plus step; for a refused
// one only the outcome is checked, so the position in such a plan is left open.
void CheckMoves(const TerrainWorld& world, const std::string& traversable,
                std::initializer_list<MoveCase> cases) {
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        MovePlan plan = PlanMove(world, traversable, c.x, c.y, c.dx, c.dy);
        if (c.allowed) {
            EXPECT_EQ(plan.outcome, MoveOutcome::kMove);
            EXPECT_EQ(plan.x, c.x + c.dx);
            EXPECT_EQ(plan.y, c.y + c.dy);
        } else {
            EXPECT_EQ(plan.outcome, MoveOutcome::kRefuse);
        }
    }
}

TEST(PlanMove, OrthogonalAndDiagonal) {
    // The set also holds a 0 byte: cells outside the loaded map hold 0 and
    // must still be refused.
    const std::string traversable = ".\0"s;
    // A diagonal needs an open target and at least one open cell of the two beside it. From (2,2)
    // south-west to (1,3), the wall at (1,2) is made up for by the grass at (2,3). North-west to
    // (1,1) fails although the target is open, because (1,2) and (2,1) are both walls. From (2,3)
    // to (3,2) both sides are open, but the target itself is a wall.
    CheckMoves(SmallWorld(), traversable,
               {
                   {"south onto grass", 2, 2, 0, 1, true},
                   {"north into a wall", 2, 2, 0, -1, false},
                   {"west into a wall", 2, 2, -1, 0, false},
                   {"east into a wall", 2, 2, 1, 0, false},
                   {"east along open ground", 4, 2, 1, 0, true},
                   {"south-west, one side open", 2, 2, -1, 1, true},
                   {"south-east, one side open", 2, 2, 1, 1, true},
                   {"north-east, both sides open", 4, 2, 1, -1, true},
                   {"north-west squeezing between two walls", 2, 2, -1, -1, false},
                   {"north-east squeezing between two walls", 2, 2, 1, -1, false},
                   {"diagonal onto a wall, sides open", 2, 3, 1, -1, false},
               });
}

TEST(PlanMove, TowardTheEdgeOfTheMap) {
    // With the 0 byte in the set, the cells past a short line would pass a check of characters
    // alone, so the refusals below must come from the bounds of the map.
    const std::string traversable = ".\0"s;
    // The last three start outside the map. From column 81 the target (80,1) is within the grid's
    // width but past the end of a five-cell line. The far starts sit at the ends of the 16-bit
    // range in which the character's position is kept.
    CheckMoves(SmallWorld(), traversable,
               {
                   {"above row 1", 1, 1, 0, -1, false},
                   {"left of column 1", 1, 1, -1, 0, false},
                   {"up-left off both edges", 1, 1, -1, -1, false},
                   {"past the end of a short line", 3, 3, 1, 0, false},
                   {"down past the end of a short line", 4, 2, 0, 1, false},
                   {"diagonal past the end of a short line", 4, 2, 1, 1, false},
                   {"past the end of a line", 5, 2, 1, 0, false},
                   {"below the last map line", 1, 3, 0, 1, false},
                   {"from far outside the grid", 32767, 32767, 1, 0, false},
                   {"from a negative column", -32768, 2, -1, 0, false},
                   {"from column 81 back into the map", 81, 1, -1, 0, false},
               });
    // (80,24) is the last cell of the grid. Its neighbours inside can be entered, which shows that
    // the limit itself still belongs to the map.
    CheckMoves(FullWorld(), traversable,
               {
                   {"column 81", 80, 24, 1, 0, false},
                   {"row 25", 80, 24, 0, 1, false},
                   {"corner 81, 25", 80, 24, 1, 1, false},
                   {"back inside", 80, 24, -1, -1, true},
                   {"along the top row", 1, 1, 1, 0, true},
               });
}

// Both targets are open ground well inside a full map, so the empty set alone refuses them.
TEST(PlanMove, NothingIsEnterableWithAnEmptySet) {
    CheckMoves(FullWorld(), "", {{"anywhere", 5, 5, 1, 0, false}, {"diagonal", 5, 5, 1, 1, false}});
}

// ---- The transports' set of enterable characters ----

TEST(TraversableSet, TypesInTableOrderSlotsInSlotOrder) {
    struct Case {
        const char* what;
        const char* slots;  // up to 10 codes, the rest blank
        std::string expected;
    };
    // Ten slots that each match two types of 25 characters would give 500 characters, which the
    // result must cut to 255.
    const std::string horse(25, '=');
    const Case cases[] = {
        {"feet only", "0", ".#"},
        {"table order, not slot order", "B0", ".#~"},
        {"a transport owned twice counts twice", "00", ".#.#"},
        {"no transport (blank slots never match the blank-coded type)", "", ""},
        {"a code the table does not know", "X", ""},
        {"ten horses of two same-coded types, cut at 255", "HHHHHHHHHH", std::string(255, '=')},
    };
    Game game;
    TerrainWorld& w = game.world;
    w.transport_types[0] = TransportType{'0', "Feet", ".#", 0};
    w.transport_types[1] = TransportType{'B', "Boat", "~", 500};
    w.transport_types[2] = TransportType{'H', "Horse", horse, 100};
    w.transport_types[3] = TransportType{'H', "Pony", horse, 50};
    // Slots left over hold blanks, so if a blank matched this type, its '^' would turn up in the
    // expected strings.
    w.transport_types[4] = TransportType{' ', "Nothing", "^", 0};
    w.transport_type_count = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks out what the previous case left, since the copy below writes only as many slots
        // as the case names.
        game.character.transports.fill(' ');
        std::string_view slots = c.slots;
        slots.copy(game.character.transports.data(), slots.size());
        EXPECT_EQ(BuildTraversableSet(game), c.expected);
    }
}

// ---- Ailment damage carried in the record's 6-byte real ----

TEST(AilmentDamage, WholePointsOverSuccessiveSteps) {
    struct Case {
        double per_move;
        std::vector<int> losses;
    };
    // The damage adds up and only whole points are taken. At 0.25 the carried part goes 0.25, 0.5,
    // 0.75 and then reaches 1.0, which costs a point and leaves 0. At 1.5 the first step takes 1
    // and carries 0.5; the second makes 2.0 and takes 2.
    const Case cases[] = {
        {0.25, {0, 0, 0, 1, 0, 0, 0, 1}},
        {1.5, {1, 2, 1, 2}},
        {0.0, {0, 0}},
        {3.0, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.per_move);
        Game game;
        game.rules.ailments[1] = AilmentEntry{2, "Plague", 0, "Plague Cure", c.per_move, 0};
        game.rules.ailment_count = 2;
        game.character.ailment = 2;
        game.character.hit_points = 30;
        for (size_t step = 0; step < c.losses.size(); ++step) {
            int16_t before = game.character.hit_points;
            ApplyAilmentDamage(game);
            EXPECT_EQ(before - game.character.hit_points, c.losses[step]) << "step " << step + 1;
            // Whatever the rate, what stays behind after a step is a fraction below one point; a
            // whole point left here would be damage not yet taken.
            double carried = Real48ToDouble(game.character.ailment_damage);
            EXPECT_GE(carried, 0.0);
            EXPECT_LT(carried, 1.0);
        }
    }
}

TEST(AilmentDamage, FractionIsKeptInTheRecord) {
    Game game;
    game.rules.ailments[0] = AilmentEntry{1, "Rot", 0, "Salve", 0.25, 0};
    game.rules.ailment_count = 1;
    game.character.ailment = 1;
    game.character.hit_points = 5;
    // Starts from a fraction already in the record: 0.5 plus 0.25 gives 0.75, still short of a
    // point, so the hit points stay at 5.
    game.character.ailment_damage = DoubleToReal48(0.5);
    ApplyAilmentDamage(game);
    EXPECT_EQ(Real48ToDouble(game.character.ailment_damage), 0.75);
    EXPECT_EQ(game.character.hit_points, 5);
}

TEST(AilmentDamage, NoAilmentOrNoSuchRowChangesNothing) {
    Game game;
    game.rules.ailments[0] = AilmentEntry{1, "Rot", 0, "Salve", 1.5, 0};
    game.rules.ailment_count = 1;
    game.character.hit_points = 5;
    // With 0.5 carried and a rate of 1.5, a wrongly matched row would cost 2 points at once, so a
    // false match can't go unnoticed.
    game.character.ailment_damage = DoubleToReal48(0.5);
    // No ailment, a negative number, the first number past the one-row table, and one far beyond
    // it.
    for (int16_t ailment : {0, -1, 2, 25}) {
        game.character.ailment = ailment;
        ApplyAilmentDamage(game);
        EXPECT_EQ(game.character.hit_points, 5) << ailment;
        EXPECT_EQ(Real48ToDouble(game.character.ailment_damage), 0.5) << ailment;
    }
}

// 5 minus 1e12 does not fit in 16 bits. The loss has to stop at INT16_MIN, as wrapping round could
// leave a dying character with positive hit points.
TEST(AilmentDamage, HugeDamageStopsAtTheLowestHitPoints) {
    Game game;
    game.rules.ailments[0] = AilmentEntry{1, "Doom", 0, "Hope", 1e12, 0};
    game.rules.ailment_count = 1;
    game.character.ailment = 1;
    game.character.hit_points = 5;
    ApplyAilmentDamage(game);
    EXPECT_EQ(game.character.hit_points, INT16_MIN);
}

// ---- The loop on the small terrain, through a caller's screen ----

// The character on foot at (2, 2):
//   ^^^^^^^^^^
//   ^@.#~~.T.^
//   ^....~...^
//   ^.....#..^
//   ^^^^^^^^^^
struct Walk {
    Walk() {
        CopySmallTerrain(dir);
        session.game.character = Walker();
        session.game.scenario.primary_color = 2;
        session.game.scenario.secondary_color = 4;
        session.game.scenario.healing_unit_name = "Healing Potion";
    }
    // Replaces the first row of the ailment table and gives the character that ailment. The
    // fraction carried in the record is not touched.
    void SetAilment(double per_move, int16_t hit_points) {
        session.game.rules.ailments[0] = AilmentEntry{1, "Plague", 0, "Cure", per_move, 0};
        session.game.rules.ailment_count = 1;
        session.game.character.ailment = 1;
        session.game.character.hit_points = hit_points;
    }
    // Queues the keys before the loop starts, so a test must supply what every prompt on its way
    // will ask for. quit keeps its value from one run to the next, and so do the character and the
    // session.
    bool Run(std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [this](Game& g) { ExploreWilderness(g, quit); });
    }
    // What was sent after the first full prompt.
    std::string AfterFirstPrompt() {
        const std::string& sent = SentBytes(session);
        size_t at = sent.find("[S]ave: ");
        // The 8 is the length of "[S]ave: ". An empty string means that the prompt was never sent.
        return at == std::string::npos ? std::string() : sent.substr(at + 8);
    }
    int16_t X() const { return session.game.character.map_x; }
    int16_t Y() const { return session.game.character.map_y; }

    // The order matters: cwd is initialized from dir.path, so dir must be declared first. Members
    // are destroyed in reverse, so cwd goes before the directory it points to.
    TempDir dir;
    ScopedChdir cwd{dir.path};
    ScreenSession session;
    bool quit = false;
};

TEST(ExploreWilderness, StartsWithTheMapTheCharacterAndThePrompt) {
    Walk w;
    ASSERT_TRUE(w.Run("Q"));
    EXPECT_TRUE(w.quit);
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 2), "^Ω.▒≈≈.T.^") << VtDump(screen);
    VtCell glyph = VtCellAt(screen, 2, 2);
    EXPECT_EQ(glyph.fg, 7);
    EXPECT_TRUE(glyph.bright);
    EXPECT_EQ(VtRowText(screen, 6), "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:");
    // The prompt is 47 characters and a space, which leaves the cursor in column 49 of row 6, just
    // below the five map rows.
    EXPECT_EQ(VtCursor(screen), (VtPos{49, 6}));
}

TEST(ExploreWilderness, APlainStepSendsOnlyTheTwoCells) {
    Walk w;
    ASSERT_TRUE(w.Run("6Q"));
    EXPECT_EQ(w.X(), 3);
    EXPECT_EQ(w.Y(), 2);
    const std::string step = w.AfterFirstPrompt();
    SentParts parts = SplitSent(step);
    EXPECT_EQ(parts.text, ".\xEA");  // the grass left behind, the character glyph
    EXPECT_EQ(parts.clear_screens, 0);
    // No line is erased, so the prompt stays on the screen as it was and the cursor only returns
    // to its end.
    EXPECT_EQ(step.find("\x1b[K"), std::string::npos);
    // Puts the size of a step in the test report; no limit is checked.
    RecordProperty("bytes_per_step", static_cast<int>(step.size()));

    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtText(screen, 2, 2, 2), ".Ω") << VtDump(screen);
    EXPECT_EQ(VtCellAt(screen, 2, 2).fg, 2);
    EXPECT_FALSE(VtCellAt(screen, 2, 2).bright);
    EXPECT_EQ(VtCursor(screen), (VtPos{49, 6}));
}

// A dungeon whose question is answered no is walked like plain ground. On
// the way there and back the diagonals pass the ruin at (2,3) beside them
// without visiting it (the other side is open).
TEST(ExploreWilderness, ADungeonDeclinedIsPlainGround) {
    Walk w;
    // South-east onto the dungeon (3,3), no, north-west back to (2,2).
    ASSERT_TRUE(w.Run("3N7Q"));
    EXPECT_EQ(w.X(), 2);
    EXPECT_EQ(w.Y(), 2);
    SentParts parts = SplitSent(w.AfterFirstPrompt());
    // Two steps, each redrawing the cell left behind. A step that drew a
    // wandering monster (none lives on this terrain) draws the character
    // once more and writes the prompt in full.
    std::string cells = parts.text;
    // Takes out the prompts and the answered question, whose number may vary, so that only drawn
    // cells remain.
    for (const std::string& text :
         {std::string("[Q]uit, [V]iew Character, [U]se Potion, [S]ave: "),
          std::string("Would you like to enter this dungeon? ([Y]/N) No")}) {
        for (size_t at = cells.find(text); at != std::string::npos; at = cells.find(text))
            cells.erase(at, text.size());
    }
    // The character's glyph may be drawn an extra time, so all of them are dropped. What is left
    // is one character for each cell walked off, (2,2) and then (3,3).
    std::erase(cells, static_cast<char>(kCharacterGlyph));
    EXPECT_EQ(cells.size(), 2u) << parts.text;
    EXPECT_EQ(parts.clear_screens, 0);
}

TEST(ExploreWilderness, RefusedMoveShowsTheMessageThenTheFullPrompt) {
    Walk w;
    // North of (2,2) lies the '^' border, which is not among the walker's terrain.
    ASSERT_TRUE(w.Run("8Q"));
    EXPECT_EQ(w.X(), 2);
    EXPECT_EQ(w.Y(), 2);
    const std::string after = w.AfterFirstPrompt();
    size_t message = after.find("Non-Traversable Terrain.");
    ASSERT_NE(message, std::string::npos);
    EXPECT_NE(after.find("[S]ave: ", message), std::string::npos);
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 6), "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:");
    EXPECT_EQ(VtText(screen, 2, 1, 1), "^");
}

TEST(ExploreWilderness, OnlyTheOwnedTransportsTerrainIsEnterable) {
    Walk w;
    // Water lies at (5,2); on foot east of the forest the walk stops at it.
    ASSERT_TRUE(w.Run("6666Q"));
    EXPECT_EQ(w.X(), 4);
    // With the boat in the second slot the same water opens up: from x 4, two steps east end at 6.
    w.session.game.character.transports[1] = 'B';
    // Still true from the Q of the first run.
    w.quit = false;
    ASSERT_TRUE(w.Run("66Q"));
    EXPECT_EQ(w.X(), 6);
}

TEST(ExploreWilderness, AilmentCostsHitPointsPerStep) {
    {
        Walk w;
        w.SetAilment(0.25, 10);
        // Eight steps back and forth at 0.25 make exactly 2 points, 10 to 8, with nothing carried.
        ASSERT_TRUE(w.Run("64646464Q"));
        EXPECT_EQ(w.session.game.character.hit_points, 8);
        EXPECT_EQ(Real48ToDouble(w.session.game.character.ailment_damage), 0.0);
    }
    {
        Walk w;
        w.SetAilment(1.5, 10);
        // Three steps at 1.5 come to 4.5: losses of 1, 2 and 1 bring 10 down to 6, and 0.5 is
        // carried.
        ASSERT_TRUE(w.Run("646Q"));
        EXPECT_EQ(w.session.game.character.hit_points, 6);
        EXPECT_EQ(Real48ToDouble(w.session.game.character.ailment_damage), 0.5);
    }
    {
        Walk w;  // refused moves are no steps
        w.SetAilment(1.0, 10);
        ASSERT_TRUE(w.Run("8Q"));
        EXPECT_EQ(w.session.game.character.hit_points, 10);
    }
}

TEST(ExploreWilderness, DeathByAilmentShowsTheDeathScreenAndEnds) {
    Walk w;
    // The first step takes one whole point and carries 0.5, so the character ends at exactly 0,
    // which already counts as death.
    w.SetAilment(1.5, 1);
    ASSERT_TRUE(w.Run("6x"));  // a step, then the key for the death screen
    // Death sets quit as well, though no Q was pressed.
    EXPECT_TRUE(w.quit);
    EXPECT_LE(w.session.game.character.hit_points, 0);
    const std::string after = w.AfterFirstPrompt();
    size_t death = after.find("YOU HAVE DIED");
    ASSERT_NE(death, std::string::npos);
    EXPECT_EQ(after.find("[Q]uit", death), std::string::npos);  // no prompt after it
    const VtScreen& screen = Render(w.session);
    EXPECT_TRUE(VtContains(screen, "YOU HAVE DIED")) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "Press any key to continue..."));
}

// Renders what was sent before the last clear screen (the map's redraw).
std::string ScreenBeforeLastClear(std::string_view sent, VtScreen& screen) {
    // The redraw of the map begins with a clear screen, so the bytes before the last one rebuild
    // the page shown just before it. The caller passes a fresh screen and gets back its dump for
    // failure messages.
    size_t at = sent.rfind("\x1b[2J");
    if (at == std::string_view::npos) return "no clear screen";
    VtFeed(screen, sent.substr(0, at));
    return VtDump(screen);
}

TEST(ExploreWilderness, ViewShowsTheProfileThenRedrawsTheMap) {
    Walk w;
    ASSERT_TRUE(w.Run("vxq"));  // lower case works as upper case
    EXPECT_TRUE(w.quit);
    VtScreen profile;
    std::string dump = ScreenBeforeLastClear(SentBytes(w.session), profile);
    EXPECT_TRUE(VtContains(profile, "Profile")) << dump;
    EXPECT_TRUE(VtContains(profile, "Aldo")) << dump;
    EXPECT_TRUE(VtContains(profile, "Press any key to continue...")) << dump;

    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 2), "^Ω.▒≈≈.T.^") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 6), "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:");
}

TEST(ExploreWilderness, UseShowsTheInventoryThenRedrawsTheMap) {
    Walk w;
    // The value 255 is listed under the scenario's name for the healing unit. The list numbers
    // what it shows, not the array index: entering 1 uses up the item at index 3.
    w.session.game.character.inventory[3] = 255;
    ASSERT_TRUE(w.Run("u1\rq"));
    VtScreen inventory;
    std::string dump = ScreenBeforeLastClear(SentBytes(w.session), inventory);
    EXPECT_EQ(VtText(inventory, 2, 5, 4), "[01]") << dump;
    EXPECT_EQ(VtText(inventory, 7, 5, 14), "Healing Potion") << dump;
    EXPECT_EQ(w.session.game.character.inventory[3], 0);

    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 2), "^Ω.▒≈≈.T.^") << VtDump(screen);
}

TEST(ExploreWilderness, SaveWritesTheSaveFile) {
    Walk w;
    // Both files start as a single blank record for the one slot. Comparing the whole save file
    // afterwards shows that the record was replaced in place and nothing was appended.
    WriteFile(JoinPath(w.dir.path, "USER.STS"), std::string(227, '\0'));
    WriteFile(JoinPath(w.dir.path, "USER.SAV"), std::string(227, '\0'));
    w.session.game.config.max_users = 1;
    w.session.game.current_slot = 1;
    ASSERT_TRUE(w.Run("6sq"));
    EXPECT_NE(w.AfterFirstPrompt().find("Saving...done."), std::string::npos);
    // Encoded after the run, so the expected record includes the step east made before saving.
    CharacterBytes expected = EncodeCharacter(w.session.game.character);
    EXPECT_EQ(ReadFile(JoinPath(w.dir.path, "USER.SAV")),
              std::string(expected.begin(), expected.end()));
}

TEST(ExploreWilderness, EndsAtOnceWhenTheCallMustEnd) {
    Walk w;
    HangUp(w.session);
    ASSERT_TRUE(w.Run(""));
    // A call that ends by hanging up is not reported as the player's choice to quit.
    EXPECT_FALSE(w.quit);
}

// ---- Play Game ----

TEST(PlayGame, RefreshesEquipmentAndPlaysTheWilderness) {
    Walk w;
    Game& g = w.session.game;
    g.rules.weapon_types[0] = WeaponType{40, "Sword", 6, 2, 300, 0, 0};
    g.rules.weapon_type_count = 1;
    g.rules.armor_types[0] = ArmorType{50, "Chain", 4, 200};
    g.rules.armor_type_count = 1;
    // An item number is the type's first number plus a bonus: 43 is the type at 40 with bonus 3,
    // and 52 falls to the armor type at 50. PlayGame has to work out current_weapon and
    // current_armor from these, as nothing here sets them.
    g.character.weapon = 43;
    g.character.armor = 52;
    SendKeys(w.session, "6Q");
    ASSERT_TRUE(RunOperation(w.session, [](Game& game) { PlayGame(game); }));
    EXPECT_EQ(g.terrain_directory, "TERRAIN1\\");
    EXPECT_EQ(g.current_weapon.bonus, 3);
    EXPECT_EQ(g.current_weapon.base_damage, 6);
    EXPECT_EQ(g.current_armor.armor_class, 4);
    // One step east from x 2 shows that the loop really ran.
    EXPECT_EQ(g.character.map_x, 3);
}

}  // namespace
