// Play Game through the whole program: the map, moves, the view and save
// keys, and a death by ailment that carries over to the next call.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Plays the wilderness map in the real program: walking, refused moves, the profile page, saving,
// and dying of an ailment. Keys are sent to the process, and the tests wait for text, raw output
// or the player's position before sending more, since the program runs at its own pace. What must
// outlast the call is then read from the player files, or seen by starting a second process on the
// same directory.
constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

TEST(Wilderness, WalkRefuseViewSaveAndQuit) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    // A small p works here like the capital P used in the death test.
    ASSERT_TRUE(Send(p, "p"));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_EQ(VtRowText(p.screen, 1), "^^^^^^^^^^");
    EXPECT_TRUE(PlayerAt(p.screen, 3, 3)) << VtDump(p.screen);
    // This is the square the player tries to enter later from (4,2), so the check also confirms
    // that the refusal below concerns water.
    VtCell water = VtCellAt(p.screen, 5, 2);
    EXPECT_EQ(water.ch, U'≈');  // drawn as code 247
    EXPECT_EQ(water.bg, 1);     // the fixture's water: white on blue

    // A step right, then the up arrow (the kit delivers it as keypad 8).
    ASSERT_TRUE(Send(p, "6"));
    ASSERT_TRUE(WaitForScreen(
        p, [](const VtScreen& s) { return PlayerAt(s, 4, 3); }, kE2eTimeoutMs))
        << VtDump(p.screen);
    // The square just left shows its own terrain again, so the player's mark does not trail
    // behind.
    EXPECT_EQ(VtCellAt(p.screen, 3, 3).ch, U'.');
    ASSERT_TRUE(Send(p, "\x1b[A"));
    ASSERT_TRUE(WaitForScreen(
        p, [](const VtScreen& s) { return PlayerAt(s, 4, 2); }, kE2eTimeoutMs))
        << VtDump(p.screen);
    // Water without a boat, and a mountain diagonally: both refused.
    for (const char* key : {"6", "9"}) {
        // Taken anew for each key, so the second refusal cannot be satisfied by the first one's
        // message. The raw output is searched because the note may already be gone from the
        // screen.
        size_t before = p.output.size();
        ASSERT_TRUE(Send(p, key));
        ASSERT_TRUE(WaitForBytes(p, "Non-Traversable Terrain.", kE2eTimeoutMs, before)) << key;
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
        EXPECT_TRUE(PlayerAt(p.screen, 4, 2)) << key << VtDump(p.screen);
    }

    ASSERT_TRUE(Send(p, "v"));
    ASSERT_TRUE(WaitForText(p, "Character Profile", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
    // Viewing the profile replaces the map; on return the map must be redrawn with the player
    // where he stood.
    EXPECT_TRUE(PlayerAt(p.screen, 4, 2)) << VtDump(p.screen);

    ASSERT_TRUE(Send(p, "S"));
    ASSERT_TRUE(WaitForBytes(p, "Saving...", kE2eTimeoutMs));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "Q"));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

    // The position is checked twice: in the player's slot after quitting, and below in the copy
    // that the S key wrote to USER.SAV.
    CharacterRecord r = ReadSlot(g.path, 1);
    EXPECT_EQ(r.map_x, 4);
    EXPECT_EQ(r.map_y, 2);
    std::string sav = ReadFile(JoinPath(g.path, "USER.SAV"));
    // The size is asserted first because the copy below reads a full record and would run past the
    // end of a shorter file.
    ASSERT_GE(sav.size(), static_cast<size_t>(kCharacterRecordSize));
    CharacterBytes b{};
    std::copy_n(sav.begin(), b.size(), b.begin());
    EXPECT_EQ(DecodeCharacter(b).map_x, 4);
}

TEST(Wilderness, DeathByAilmentOpensTheNextCallInTheDeadMenu) {
    GameDir g;
    WriteDorinfo(g.path, {});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    // Two hit points last exactly one move: the first takes 1 and leaves 1, the second takes 2 and
    // leaves -1. That is why the stored value is later checked as zero or less, not as exactly
    // zero.
    r.hit_points = 2;
    r.ailment = 2;  // the fixture's Marsh Fever: 1.5 hit points a move
    WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    {
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "P"));
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "6"));  // 1.5: one hit point lost, 0.5 carried
        ASSERT_TRUE(WaitForScreen(
            p, [](const VtScreen& s) { return PlayerAt(s, 4, 3); }, kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, "4"));  // 2.0: two more, the character dies
        ASSERT_TRUE(WaitForText(p, "YOU HAVE DIED", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, " "));
        // After the death screen one key ends the program itself, with no menu in between.
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << VtDump(p.screen);
    }
    CharacterRecord dead = ReadSlot(g.path, 1);
    EXPECT_LE(dead.hit_points, 0);

    Process p;
    // A dead character does not reach the main menu, so the second call is started by hand and
    // taken only through the welcome screens.
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Your character is dead.", kE2eTimeoutMs)) << VtDump(p.screen);
    HangUp(p);
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

}  // namespace
