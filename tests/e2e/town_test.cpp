// Towns through the whole program: a transport bought in town opens its
// terrain, and a call cut off inside a shop keeps the purchase and comes
// back to the town at the next Play Game.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Drives the whole program from the main menu into a town and back, then checks both the screen
// and the character record left on disk. A key and the text expected after it go through Step, so
// a test reads as the caller's dialogue. TownDir prepares the game directory, and IntoTheStables
// covers the opening that the two boat tests share. The record is read only after the process has
// exited, so the checks see what the session finally wrote.
constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

// The e2e scenario with town 1 at (5,3), two steps east of the start.
struct TownDir {
    // The caller's own files are written after the fixture tree is copied, so nothing in the tree
    // can replace them. The same caller and character therefore start each test.
    TownDir() {
        CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e-town"), g.path);
        WriteDorinfo(g.path, {});
        WriteAylaOnly(g.path);
    }
    SpawnOptions Options() const { return g.Options(); }
    // Left public because the tests read the player's slot through its path once the program has
    // ended.
    GameDir g;
};

// From the main menu into the stables' list: the walk, the question, the
// town's description and its menu.
bool IntoTheStables(Process& p) {
    // From the start at (3,3) two moves east lead through (4,3) to the town at (5,3). The chain
    // stops at the first step that fails, so the screen the caller dumps is the one where the
    // dialogue stuck. The stables stay open on success.
    return Step(p, "P", kPrompt) && Step(p, "6", kPrompt) &&
           Step(p, "6", "Would you like to enter this town?") && Step(p, "Y", "TOWN-DESCRIPTION") &&
           Step(p, " ", "[T] Stables") && Step(p, "T", "Proprietor: Shipwright");
}

TEST(Towns, ABoatBoughtInTownOpensTheWater) {
    TownDir d;
    Process p;
    ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
    ASSERT_TRUE(IntoTheStables(p)) << VtDump(p.screen);
    EXPECT_TRUE(VtContains(p.screen, "[A] Boat")) << VtDump(p.screen);
    // The bracketed N marks refusal as the default, so the purchase needs an explicit Y.
    ASSERT_TRUE(Step(p, "A", "Buy this transportation? (Y/[N])")) << VtDump(p.screen);
    EXPECT_TRUE(VtContains(p.screen, "Cost:           500"));
    ASSERT_TRUE(Step(p, "Y", "Proprietor: Shipwright")) << VtDump(p.screen);
    // One Q leaves the stables for the town menu; the next leaves the town for the map.
    ASSERT_TRUE(Step(p, "Q", "[V] View Character")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "Q", kPrompt)) << VtDump(p.screen);
    EXPECT_TRUE(PlayerAt(p.screen, 5, 3)) << VtDump(p.screen);
    // Row 1 of the map is a full line of ten mountains, so any remnant of the town's screens there
    // would show.
    EXPECT_EQ(VtRowText(p.screen, 1), "^^^^^^^^^^") << "the map is drawn whole again";

    // The prompt is the same before and after a move, so the wait is for the player to appear at
    // (6,3), which is what shows that the water let him in.
    ASSERT_TRUE(Send(p, "6"));  // onto the water, with the boat
    ASSERT_TRUE(WaitForScreen(
        p, [](const VtScreen& s) { return PlayerAt(s, 6, 3); }, kE2eTimeoutMs))
        << VtDump(p.screen);
    // The first Q leaves the map for the main menu and the second ends the program.
    ASSERT_TRUE(Step(p, "Q", "Choice:"));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

    CharacterRecord r = ReadSlot(d.g.path, 1);
    EXPECT_EQ(r.transports[1], 'B');
    // The boat cost 500 and 500 is left, so the character began with 1000.
    EXPECT_EQ(r.gold, 500);
    // Zero is what the record holds once the caller has walked out of the town; the hang-up test
    // finds 1 here.
    EXPECT_EQ(r.town, 0);
    EXPECT_EQ(r.map_x, 6);
    EXPECT_EQ(r.map_y, 3);
}

TEST(Towns, AHangUpInsideAShopResumesInTheTownNextCall) {
    TownDir d;
    {
        // The first call lives in its own block, so it is over before the second one starts on the
        // same directory.
        Process p;
        ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
        ASSERT_TRUE(IntoTheStables(p)) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "A", "Buy this transportation?")) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "Y", "Proprietor: Shipwright")) << VtDump(p.screen);
        // The call drops with the stables still open, after the purchase but before either Q that
        // would leave the shop and the town. The program must still exit with 0.
        HangUp(p);
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
    }
    CharacterRecord r = ReadSlot(d.g.path, 1);
    EXPECT_EQ(r.transports[1], 'B') << "the purchase survives the end of the call";
    EXPECT_EQ(r.gold, 500);
    // The stored town number tells the next Play Game to open in the town instead of on the map.
    EXPECT_EQ(r.town, 1);
    EXPECT_EQ(r.map_x, 5);

    Process p;
    ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
    // Marks where the output stands before P, so the search below covers just what Play Game
    // itself produced.
    const size_t before = p.output.size();
    ASSERT_TRUE(Step(p, "P", "TOWN-DESCRIPTION")) << VtDump(p.screen);
    // The question belongs to walking onto the town square; a resumed caller is already inside and
    // must not be asked.
    EXPECT_EQ(p.output.find("Would you like", before), std::string::npos);
    EXPECT_TRUE(VtContains(p.screen, "Name:       Harbour Town")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, " ", "[T] Stables")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "Q", kPrompt)) << VtDump(p.screen);
    // Leaving the resumed town puts the player on the town's own square, the position saved when
    // the call dropped.
    EXPECT_TRUE(PlayerAt(p.screen, 5, 3)) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "Q", "Choice:"));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    // Walking out this time clears the stored town, so a further call would not resume there.
    EXPECT_EQ(ReadSlot(d.g.path, 1).town, 0);
}

TEST(Towns, ANightAtTheInnWakesTheCallerInTheNextTown) {
    TownDir d;
    Process p;
    ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "P", kPrompt) && Step(p, "6", kPrompt) &&
                Step(p, "6", "Would you like to enter this town?") &&
                Step(p, "Y", "TOWN-DESCRIPTION") && Step(p, " ", "[I] Inn"))
        << VtDump(p.screen);
    // The inn shows its description as a page of its own, and a key is needed before its menu
    // appears.
    ASSERT_TRUE(Step(p, "I", "INN-DESCRIPTION")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, " ", "[S] Stay for Night")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "S", "Stay for the night? ([Y]/N)")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "Y", "Enjoy your stay.")) << VtDump(p.screen);
    // The key after the farewell leads to the town menu, not back to the inn's, so a single Q then
    // reaches the map.
    ASSERT_TRUE(Step(p, " ", "[V] View Character")) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "Q", kPrompt)) << VtDump(p.screen);
    // Off the town and back on: straight into the inn, no town description.
    ASSERT_TRUE(Step(p, "4", kPrompt));
    // The town's description was already sent on the first visit. Without this offset the search
    // below would find that earlier copy and fail.
    const size_t before = p.output.size();
    ASSERT_TRUE(Step(p, "6", "Would you like to enter this town?"));
    ASSERT_TRUE(Step(p, "Y", "INN-DESCRIPTION")) << VtDump(p.screen);
    EXPECT_EQ(p.output.find("TOWN-DESCRIPTION", before), std::string::npos);
    ASSERT_TRUE(Step(p, " ", "[S] Stay for Night"));
    // Coming in through the inn still leaves by the usual way: Q to the town menu, then Q to the
    // map.
    ASSERT_TRUE(Step(p, "Q", "[V] View Character"));
    ASSERT_TRUE(Step(p, "Q", kPrompt));
    ASSERT_TRUE(Step(p, "Q", "Choice:"));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    CharacterRecord r = ReadSlot(d.g.path, 1);
    // From the same starting 1000 gold, one night costs 10. The second visit is left without
    // staying and costs nothing.
    EXPECT_EQ(r.gold, 990);
    // By the end no room is held, although the second entry went straight to the inn.
    EXPECT_EQ(r.inn_room, 0);
}

}  // namespace
