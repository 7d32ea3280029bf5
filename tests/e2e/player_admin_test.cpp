// wayfarer PLAYERS against a running node: the administration takes the
// game's locks, so it never changes the slot of a caller in a call and never
// another slot, and the slot it frees is the next creation's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Runs the PLAYERS command as a process of its own on a game directory and checks its exit code,
// its text and the player file's slots. Players() makes one such run and collects it in an
// AdminRun, whose code stays -1 if the process could not be started. In the first test each stage
// needs the one before: Jane waits at the menu while slot 2 is freed, and Cara's creation then
// counts on that slot. The second test renames a caller and logs on under the new name.
struct AdminRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Takes the arguments by value so that PLAYERS can be put in front: {"FREE", "1"} is run as
// PLAYERS FREE 1.
AdminRun Players(const GameDir& g, std::vector<std::string> args) {
    args.insert(args.begin(), "PLAYERS");
    SpawnOptions o = g.Options();
    o.args = args;
    Process admin;
    AdminRun run;
    if (!Spawn(admin, o)) return run;
    CloseInput(admin);
    run.code = WaitForExit(admin, kE2eTimeoutMs);
    run.out = OutputBytes(admin);
    run.err = StderrText(admin);
    return run;
}

// Encodes the whole record again, so a comparison covers the other encoded fields too, not just
// the names. Slots count from 1.
std::string SlotBytes(const GameDir& g, int slot) {
    const CharacterBytes bytes = EncodeCharacter(ReadSlot(g.path, slot));
    return std::string(bytes.begin(), bytes.end());
}

TEST(PlayerAdministration, FreesAnotherSlotWhileANodePlaysAndTheNextCreationTakesIt) {
    GameDir g;
    // Two used and two blank slots give the "2 of 4" below. Once slot 2 is freed, 2, 3 and 4 are
    // all free, so a creation landing in 2 shows that the lowest is taken.
    WritePlayerFiles(g.path,
                     {MakeCharacter("Jane Doe", "Ayla"), MakeCharacter("Bob Smith", "Grimnar"),
                      MakeBlankSlot(), MakeBlankSlot()});
    // A file kept for slot 2, which freeing that slot has to delete and report.
    WriteFile(JoinPath(g.path, "TERRAIN1/USER/U2.1L1"), std::string(80, '0') + "\r\n");
    WriteDorinfo(g.path, {.user_name = "Jane Doe"});
    Process jane;
    ASSERT_TRUE(StartToMenu(jane, g.Options())) << VtDump(jane.screen);
    // Taken after the log-on, so anything the log-on itself writes to the record is not mistaken
    // for a change by PLAYERS.
    const std::string jane_slot = SlotBytes(g, 1);

    AdminRun list = Players(g, {});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("Jane Doe   Ayla"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("alive, in a call"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 of 4 slots used."), std::string::npos) << list.out;

    // Jane's own slot is hers while she plays.
    AdminRun refused = Players(g, {"FREE", "1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("Jane Doe is in a call on another node"), std::string::npos)
        << refused.err;
    EXPECT_EQ(SlotBytes(g, 1), jane_slot);

    AdminRun freed = Players(g, {"FREE", "2", "Bob Smith"});
    EXPECT_EQ(freed.code, 0) << freed.err;
    EXPECT_EQ(freed.out,
              "Slot 2 is free (it was Bob Smith's, Grimnar).\nDeleted TERRAIN1/USER/U2.1L1\n");
    EXPECT_EQ(SlotBytes(g, 1), jane_slot);
    // Freeing replaces the caller's name but leaves the character's, so only caller_name tells
    // that a slot is free.
    EXPECT_STREQ(ReadSlot(g.path, 2).caller_name.data(), "UNUSED");
    EXPECT_STREQ(ReadSlot(g.path, 2).character_name.data(), "Grimnar");
    EXPECT_FALSE(PathExists(JoinPath(g.path, "TERRAIN1/USER/U2.1L1")));

    // Jane plays on and quits; her node writes only her own slot.
    ASSERT_TRUE(Step(jane, "h", "Press any key to continue...")) << VtDump(jane.screen);
    ASSERT_TRUE(Step(jane, " ", "Choice:"));
    ASSERT_TRUE(Send(jane, "Q"));
    EXPECT_EQ(WaitForExit(jane, kE2eTimeoutMs), 0);
    EXPECT_STREQ(ReadSlot(g.path, 1).caller_name.data(), "Jane Doe");
    // Read after the exit, when the node's last writes are done; an old copy of slot 2 written
    // back would show Bob Smith here.
    EXPECT_STREQ(ReadSlot(g.path, 2).caller_name.data(), "UNUSED");

    // A new caller's creation finds the freed slot first.
    WriteDorinfo(g.path, {.user_name = "Cara Lee"});
    Process cara;
    ASSERT_TRUE(Spawn(cara, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(cara)) << VtDump(cara.screen);
    ASSERT_TRUE(WaitForText(cara, "Create new character? ([Y]/N)", kE2eTimeoutMs))
        << VtDump(cara.screen);
    // Enter alone takes the default, Y.
    ASSERT_TRUE(Step(cara, "\r", "Please input your character's name.")) << VtDump(cara.screen);
    EXPECT_TRUE(VtContains(cara.screen, "User #: 2")) << VtDump(cara.screen);
    ASSERT_TRUE(Step(cara, "Wren\r", "Correct?"));
    ASSERT_TRUE(Step(cara, "y", "[M]ale/[F]emale"));
    ASSERT_TRUE(Step(cara, "f", "Correct?"));
    ASSERT_TRUE(Step(cara, "y", "Please choose an alignment:"));
    // The alignment is a typed number ended by Enter, unlike the single-key answers around it.
    ASSERT_TRUE(Step(cara, "2\r", "Correct?"));
    ASSERT_TRUE(Step(cara, "y", "Are these statistics acceptable?"));
    ASSERT_TRUE(Step(cara, "y", "Is this character acceptable?"));
    ASSERT_TRUE(Step(cara, "y", "Choice:")) << VtDump(cara.screen);
    ASSERT_TRUE(Send(cara, "Q"));
    EXPECT_EQ(WaitForExit(cara, kE2eTimeoutMs), 0);
    EXPECT_STREQ(ReadSlot(g.path, 2).caller_name.data(), "Cara Lee");
    EXPECT_STREQ(ReadSlot(g.path, 2).character_name.data(), "Wren");
    EXPECT_STREQ(ReadSlot(g.path, 1).caller_name.data(), "Jane Doe");
}

TEST(PlayerAdministration, RenamesACallerWhoThenFindsTheirCharacter) {
    GameDir g;
    // Jane's character sits behind a blank slot, so her log-on must search past slot 1.
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeCharacter("Jane Doe", "Ayla"), MakeBlankSlot(),
                              MakeBlankSlot()});
    AdminRun renamed = Players(g, {"RENAME", "2", "Jane Smith"});
    EXPECT_EQ(renamed.code, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "Slot 2 (Ayla) is Jane Smith's now, was Jane Doe's.\n");
    AdminRun shown = Players(g, {"SHOW", "2"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("Caller:           Jane Smith\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Alignment:        1 (Lawful)\n"), std::string::npos) << shown.out;

    WriteDorinfo(g.path, {.user_name = "Jane Smith"});
    Process jane;
    // Reaching the menu already shows that the new name was found, as a caller without a character
    // is asked to create one first.
    ASSERT_TRUE(StartToMenu(jane, g.Options())) << VtDump(jane.screen);
    ASSERT_TRUE(Step(jane, "h", "Name: Ayla")) << VtDump(jane.screen);
    ASSERT_TRUE(Step(jane, " ", "Choice:"));
    ASSERT_TRUE(Send(jane, "Q"));
    EXPECT_EQ(WaitForExit(jane, kE2eTimeoutMs), 0);
}

}  // namespace
