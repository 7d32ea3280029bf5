// The minimal scenario of docs/scenario.md, as an author copies it: the
// checker finds nothing, and the game starts on it, creates a character and
// shows the valley.
#include <gtest/gtest.h>

#include <string>

#include "minimal_scenario.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// Milliseconds for each single wait, not for the whole test.
constexpr int kTimeoutMs = 10000;

// A failed send returns at once, without waiting out the timeout.
bool Step(Process& p, const char* keys, const char* shows) {
    return Send(p, keys) && WaitForText(p, shows, kTimeoutMs);
}

TEST(MinimalScenario, PassesTheCheckAndStartsAGame) {
    // Declared before both processes, so it is destroyed after them.
    TempDir dir;
    WriteScenario(dir.path, MinimalScenarioFiles());

    Process check;
    SpawnOptions tool;
    tool.program = WF_SCENARIO_TOOL;
    tool.args = {"check", dir.path};
    ASSERT_TRUE(Spawn(check, tool));
    // Status 0 means no problem; otherwise the output printed here lists them.
    EXPECT_EQ(WaitForExit(check, kTimeoutMs), 0) << OutputBytes(check);

    // Written after the check, so that the checker sees only the files an author would have, and
    // before the game starts.
    WriteDorinfo(dir.path, {.user_name = "Jane Doe", .local = true});
    Process game;
    SpawnOptions options;
    options.directory = dir.path;
    options.connection = Connection::kLocalPty;
    ASSERT_TRUE(Spawn(game, options));
    // Each screen is reached from the one before, so the steps are fatal assertions: a later key
    // would answer the wrong prompt.
    ASSERT_TRUE(WaitForText(game, "Welcome to The Quiet Vale.", kTimeoutMs)) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, " ", "The Quiet Vale, by A. Author.")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, " ", "Create a new one?  [y/N]")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "y", "Create new character? ([Y]/N)")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "\r", "Please input your character's name.")) << VtDump(game.screen);
    // Typed answers such as the name and the alignment number end with Enter; the yes/no and menu
    // prompts take a single key.
    ASSERT_TRUE(Step(game, "Wren\r", "Correct?"));
    ASSERT_TRUE(Step(game, "y", "[M]ale/[F]emale"));
    ASSERT_TRUE(Step(game, "f", "Correct?"));
    ASSERT_TRUE(Step(game, "y", "Please choose an alignment:")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "2\r", "Neutral, Correct?")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "y", "Are these statistics acceptable?"));
    ASSERT_TRUE(Step(game, "y", "Is this character acceptable?"));
    ASSERT_TRUE(Step(game, "y", "Choice:")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "p", "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:"))
        << VtDump(game.screen);
    // The valley: the character at the start, the village beside it, the pool.
    EXPECT_EQ(VtText(game.screen, 3, 2, 2), "Ω≡") << VtDump(game.screen);
    // The arguments are column, row and length. The start is column 3 of row 2 and the town column
    // 4; these three cells are columns 15 to 17.
    EXPECT_EQ(VtText(game.screen, 15, 2, 3), "≈≈≈");
    // 14 is 8 + 6, and the expected value is the 6 of the low three bits.
    EXPECT_EQ(VtCellAt(game.screen, 4, 2).fg, 6);     // colour 14: yellow
    EXPECT_EQ(VtFind(game.screen, "[Q]uit").row, 9);  // below the 8 map lines
    // Moves one cell right, from column 3 onto the town at column 4.
    ASSERT_TRUE(Step(game, "6", "Would you like to enter this town?")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "\r", "Millbrook")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, " ", "Choice:")) << VtDump(game.screen);
    for (const char* establishment :
         {"Armourer", "Apothecary", "Inn", "Shrine", "Boatwright", "Weaponsmith"}) {
        // Not fatal, so one run names every establishment that is missing from the menu.
        EXPECT_TRUE(VtContains(game.screen, establishment)) << establishment;
    }
    ASSERT_TRUE(Step(game, "q", "[Q]uit, [V]iew Character")) << VtDump(game.screen);
    ASSERT_TRUE(Step(game, "q", "Choice:")) << VtDump(game.screen);
    // The game ends on this key, so there is no further text to wait for, only the exit status.
    ASSERT_TRUE(Send(game, "q"));
    EXPECT_EQ(WaitForExit(game, kTimeoutMs), 0) << StderrText(game);
}

}  // namespace
