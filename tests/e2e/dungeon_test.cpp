// Dungeons through the whole program: in from the wilderness, down the
// stairs, a quit inside that the next call resumes, the exit back to the
// wilderness, and the next visit starting at the entry again.
#include <gtest/gtest.h>

#include <string>

#include "character/character_record.h"
#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

// The e2e scenario with dungeon 1 at (4,3), one step east of the start:
//   level 1   ######     level 2   ######
//             #@.>.#               #..<E#
//             #E...#               #....#
//             ######               ######
struct DungeonDir {
    DungeonDir() {
        CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e-dungeon"), g.path);
        WriteDorinfo(g.path, {});
        WriteAylaOnly(g.path);
    }
    SpawnOptions Options() const { return g.Options(); }
    std::string Explored(int level) const {
        return ReadFile(JoinPath(g.path, "TERRAIN1/USER/U1.1L" + std::to_string(level)));
    }
    GameDir g;
};

bool StepTo(Process& p, std::string_view keys, int column, int row) {
    return Send(p, keys) &&
           WaitForScreen(
               p, [&](const VtScreen& s) { return PlayerAt(s, column, row); }, kE2eTimeoutMs);
}

void QuitTheCall(Process& p) {
    ASSERT_TRUE(Step(p, "Q", "Choice:")) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
}

TEST(Dungeons, QuitOnLevelTwoResumeThereLeaveByTheExitAndComeBackToTheEntry) {
    DungeonDir d;
    {
        Process p;
        ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "P", kPrompt)) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "6", "Would you like to enter this dungeon? ([Y]/N)"))
            << VtDump(p.screen);
        ASSERT_TRUE(StepTo(p, "Y", 2, 2)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
        EXPECT_EQ(VtFind(p.screen, kPrompt).row, 5);
        EXPECT_EQ(VtRowText(p.screen, 1), "███") << VtDump(p.screen);
        EXPECT_EQ(VtRowText(p.screen, 2), "█Ω·");
        EXPECT_EQ(VtRowText(p.screen, 4), "");  // not seen yet

        ASSERT_TRUE(StepTo(p, "6", 3, 2)) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "6", "Take the Stairs Down? ([Y]/N)")) << VtDump(p.screen);
        ASSERT_TRUE(StepTo(p, "Y", 4, 2)) << VtDump(p.screen);
        EXPECT_EQ(VtRowText(p.screen, 2), "  ·Ω∩") << VtDump(p.screen);  // level 2
        ASSERT_TRUE(StepTo(p, "2", 4, 3)) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "Q", "Save position? ([Y]/N)")) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "Y", "Choice:")) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
    }
    CharacterRecord r = ReadSlot(d.g.path, 1);
    EXPECT_EQ(r.dungeon, 1);
    EXPECT_EQ(r.dungeon_level, 2);
    EXPECT_EQ(r.dungeon_x, 4);
    EXPECT_EQ(r.dungeon_y, 3);
    EXPECT_EQ(r.map_x, 4);
    // Level 1 was written as the stairs were taken, before the stairs cell
    // was marked; level 2 by the quit.
    EXPECT_EQ(d.Explored(1).substr(82, 6), "122100");
    EXPECT_EQ(d.Explored(2).substr(2 * 82, 6), "001210");

    {
        Process p;
        ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
        const size_t before = p.output.size();
        ASSERT_TRUE(StepTo(p, "P", 4, 3)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
        EXPECT_EQ(p.output.find("Would you like", before), std::string::npos);
        EXPECT_EQ(VtRowText(p.screen, 2), "  ·<∩") << VtDump(p.screen);
        EXPECT_EQ(VtRowText(p.screen, 3), "  ·Ω·");
        // Up and right: the exit is the target, and the wilderness is back
        // with the character on the dungeon's entrance.
        ASSERT_TRUE(Send(p, "9"));
        ASSERT_TRUE(WaitForScreen(
            p, [](const VtScreen& s) { return VtRowText(s, 1) == "^^^^^^^^^^"; }, kE2eTimeoutMs))
            << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
        EXPECT_TRUE(PlayerAt(p.screen, 4, 3)) << VtDump(p.screen);
        EXPECT_EQ(VtFind(p.screen, kPrompt).row, 6);
        QuitTheCall(p);
    }
    r = ReadSlot(d.g.path, 1);
    EXPECT_EQ(r.dungeon, 0);
    EXPECT_EQ(r.dungeon_level, 0);
    EXPECT_EQ(r.dungeon_x, 0);
    EXPECT_EQ(r.dungeon_y, 0);

    {
        Process p;
        ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
        ASSERT_TRUE(StepTo(p, "P", 4, 3)) << VtDump(p.screen);
        ASSERT_TRUE(StepTo(p, "4", 3, 3)) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "6", "Would you like to enter this dungeon?")) << VtDump(p.screen);
        ASSERT_TRUE(StepTo(p, "Y", 2, 2)) << VtDump(p.screen);  // the entry of level 1
        // The explored map of level 1 is the one written before.
        EXPECT_EQ(VtRowText(p.screen, 2), "█Ω·>") << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "Q", "Save position? ([Y]/N)")) << VtDump(p.screen);
        ASSERT_TRUE(Step(p, "N", "Choice:")) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
    }
    r = ReadSlot(d.g.path, 1);
    EXPECT_EQ(r.dungeon, 1);
    EXPECT_EQ(r.dungeon_level, 1);
    EXPECT_EQ(r.dungeon_x, 2);
    EXPECT_EQ(r.dungeon_y, 2);
}

// The demo world: the Bellwardens' Barrow lies under the barrow mouth at
// (30,7), at the head of the north road.
TEST(Dungeons, TheDemosBarrowFromTheNorthRoad) {
    TempDir dir;
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), dir.path);
    WriteDorinfo(dir.path, {});
    CharacterRecord ayla = MakeCharacter("Jane Doe", "Ayla");
    ayla.map_x = 30;
    ayla.map_y = 8;  // on the road just south of the mouth
    std::vector<CharacterRecord> slots(25, MakeBlankSlot());
    slots[0] = ayla;
    WritePlayerFiles(dir.path, slots);
    SpawnOptions o;
    o.directory = dir.path;
    Process p;
    ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "P", kPrompt)) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "8", "Would you like to enter this dungeon? ([Y]/N)")) << VtDump(p.screen);
    ASSERT_TRUE(StepTo(p, "Y", 6, 3)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
    EXPECT_EQ(VtFind(p.screen, kPrompt).row, 20) << VtDump(p.screen);
    EXPECT_EQ(VtText(p.screen, 6, 2, 1), "∩");  // the way out, right above
    EXPECT_EQ(VtRowText(p.screen, 8), "");      // nothing seen down there yet
    // Out again: the wilderness with the character on the barrow mouth.
    ASSERT_TRUE(StepTo(p, "8", 30, 7)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs));
    EXPECT_EQ(VtFind(p.screen, kPrompt).row, 24) << VtDump(p.screen);
    QuitTheCall(p);
    const CharacterRecord r = ReadSlot(dir.path, 1);
    EXPECT_EQ(r.dungeon, 0);
    EXPECT_EQ(r.map_x, 30);
    EXPECT_EQ(r.map_y, 7);
    EXPECT_EQ(ReadFile(JoinPath(dir.path, "TERRAIN1/USER/U1.1L1")).size(), 19u * 82);
}

}  // namespace
