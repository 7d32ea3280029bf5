// Characters through the whole program: first start, creation, returning
// callers, death and resurrection, save and load, renaming, the listings.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Runs the whole program as a child process, types keys at it and judges it by the text on its
// screen and the records in its player file. Each test has a game directory of its own and writes
// the drop file and the player slots before the program starts, since these decide who is calling
// and what is found. Keys and waits take turns: the text a key brings up is awaited before the
// next key, so that no key lands on an earlier screen. Most records are read back after the exit,
// when the call has done its last writing. The creation tests share one table of dialogue steps
// and stop at different depths in it.
bool MenuKey(Process& p, const char* key, const char* shows) {
    return Send(p, key) && WaitForText(p, shows, kE2eTimeoutMs);
}

// Each wait guards the next step: no space is sent unless the listing has reached its key prompt.
// "View History" shows that the menu is being drawn, and "Choice:", its last text, that it is
// complete, so the caller may send a menu key at once.
bool BackToMenu(Process& p) {
    return WaitForText(p, "Press any key to continue...", kE2eTimeoutMs) && Send(p, " ") &&
           WaitForText(p, "View History", kE2eTimeoutMs) &&
           WaitForText(p, "Choice:", kE2eTimeoutMs);
}

// No player file is written here, so the call must first offer to make one, then find no character
// in it and go on to creation.
TEST(Characters, FirstLocalStartCreatesFilesAndACharacter) {
    GameDir g;
    WriteDorinfo(g.path, {.user_name = "Jane Doe", .local = true});
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options(Connection::kLocalPty)));
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "CREDITS-SCREEN", kE2eTimeoutMs));
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(
        WaitForText(p, "User File does not exist.  Create a new one?  [y/N]", kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "Creating User Save File....Done.", kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Create new character? ([Y]/N)", kE2eTimeoutMs));
    // Enter alone takes the bracketed answer, Y, so the creation dialogue must start.
    ASSERT_TRUE(Send(p, "\r"));
    CreateInDialogue(p, "Brannoc");
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

    // Both files must hold exactly four whole records: creating them fills every slot, not just
    // the one the new character takes.
    EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")).size(), 4u * kCharacterRecordSize);
    EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.SAV")).size(), 4u * kCharacterRecordSize);
    CharacterRecord r = ReadSlot(g.path, 1);
    EXPECT_STREQ(r.caller_name.data(), "Jane Doe");
    EXPECT_STREQ(r.character_name.data(), "Brannoc");
    EXPECT_EQ(r.gender, 'M');
    EXPECT_EQ(r.alignment, 2);
    EXPECT_EQ(r.gold, 1000);
    // The hit points differ from run to run, so the maximum is held to a range, 6 to 12; a new
    // character must start with all of them.
    EXPECT_GE(r.max_hit_points, 6);
    EXPECT_LE(r.max_hit_points, 12);
    EXPECT_EQ(r.hit_points, r.max_hit_points);
    EXPECT_EQ(r.map_x, 3);
    EXPECT_EQ(r.map_y, 3);
    EXPECT_GT(r.minutes_left, 0);
    // The first character goes into slot 1 and the other three stay marked as empty.
    for (int slot = 2; slot <= 4; ++slot) {
        EXPECT_STREQ(ReadSlot(g.path, slot).caller_name.data(), "UNUSED") << slot;
    }
}

TEST(Characters, ReturningCallerKeepsItsMinutesAndSeesItsProfile) {
    GameDir g;
    // The drop file has the name in small letters and the record in slot 2 has capitals: the
    // caller must be found whatever the case, and past a blank slot.
    WriteDorinfo(g.path, {.user_name = "jane doe", .minutes = 60});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.minutes_left = 12;
    // Two entries of 255 and one of 2 must show as two lines with counts, "2 Salves" and "1 Fever
    // Tonic", not as three lines.
    r.inventory[0] = 255;
    r.inventory[1] = 255;
    r.inventory[2] = 2;
    r.relics_found[0] = 'A';
    WritePlayerFiles(g.path, {MakeBlankSlot(), r, MakeBlankSlot(), MakeBlankSlot()});
    // The relic letter A goes with the file I.A, whose first line is the name the profile shows.
    WriteFile(JoinPath(g.path, "TERRAIN1/I.A"), "Lantern of Dawn\r\nA relic.\r\n");
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    ASSERT_TRUE(MenuKey(p, "h", "Character Profile")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    const VtScreen& s = p.screen;
    EXPECT_EQ(VtText(s, 9, 3, 10), "User #: 2 ");
    EXPECT_EQ(VtText(s, 11, 4, 10), "Name: Ayla");
    EXPECT_EQ(VtText(s, 40, 3, 11), "Inventory: ");
    EXPECT_EQ(VtText(s, 42, 5, 8), "2 Salves");
    EXPECT_EQ(VtText(s, 42, 6, 13), "1 Fever Tonic");
    EXPECT_EQ(VtText(s, 42, 8, 15), "Lantern of Dawn");
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    // The call was limited to the 12 minutes the character had left.
    CharacterRecord after = ReadSlot(g.path, 2);
    // One minute may be charged while the test runs, hence 11 or 12. A call that took the BBS's 60
    // minutes instead would leave a number far above this range.
    EXPECT_GE(after.minutes_left, 11);
    EXPECT_LE(after.minutes_left, 12);
}

// Resurrection has a price, and the odd starting values make its rounding visible. Nine tenths of
// 25 hit points is 22.5 and must come out as 22; nine tenths of 1005 gold is 904.5 and must come
// out as 904. Strength goes down by one, from 15 to 14, and the ailment is cleared.
TEST(Characters, DeadCharacterIsResurrected) {
    GameDir g;
    WriteDorinfo(g.path, {});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.hit_points = 0;
    r.max_hit_points = 25;
    r.gold = 1005;
    r.strength = 15;
    r.ailment = 1;
    WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Your character is dead.", kE2eTimeoutMs)) << VtDump(p.screen);
    // The menu may arrive in more than one write: "Choice:" comes last.
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_EQ(VtRowText(p.screen, 7), "[C] Create new character.");
    EXPECT_EQ(VtRowText(p.screen, 9), "[R] Resurrect character.");
    ASSERT_TRUE(Send(p, "r"));
    ASSERT_TRUE(WaitForText(p, "Character Profile", kE2eTimeoutMs)) << VtDump(p.screen);
    // Both numbers must be 22: the character comes back with full hit points, but of the lowered
    // maximum.
    ASSERT_TRUE(WaitForText(p, "22/22", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(BackToMenu(p)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    CharacterRecord after = ReadSlot(g.path, 1);
    EXPECT_EQ(after.max_hit_points, 22);
    EXPECT_EQ(after.hit_points, 22);
    EXPECT_EQ(after.gold, 904);
    EXPECT_EQ(after.strength, 14);
    EXPECT_EQ(after.ailment, 0);
}

// The two files are told apart by name: after the save USER.SAV has Ayla, and after the renaming
// the player file has Zed. When the load brings Ayla back, the name can only have come from the
// saved copy.
TEST(Characters, SaveRenameLoadAndReplace) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    ASSERT_TRUE(MenuKey(p, "S", "Saving...Done."));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    // Decodes the first record of USER.SAV from its raw bytes, which is slot 1 of the saved copy;
    // the other checks in this test look at the player file through ReadSlot.
    EXPECT_STREQ(DecodeCharacter([&] {
                     CharacterBytes b{};
                     std::string sav = ReadFile(JoinPath(g.path, "USER.SAV"));
                     std::copy_n(sav.begin(), b.size(), b.begin());
                     return b;
                 }())
                     .character_name.data(),
                 "Ayla");

    ASSERT_TRUE(MenuKey(p, "i", "Please input your character's name.")) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Zed\r"));
    ASSERT_TRUE(WaitForText(p, "Zed, Correct?", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Zed");  // renaming writes at once

    ASSERT_TRUE(MenuKey(p, "L", "Loading...Done."));
    // Ayla here, after Zed was written to the player file, proves that the load replaced the
    // character in play.
    ASSERT_TRUE(MenuKey(p, "H", "Name: Ayla")) << VtDump(p.screen);
    ASSERT_TRUE(BackToMenu(p));

    // J replaces the character: the slot is freed and taken again.
    ASSERT_TRUE(MenuKey(p, "J", "Create New Character? (Y/[N])")) << VtDump(p.screen);
    // The bracketed answer is N this time, so replacing the character takes an explicit yes.
    ASSERT_TRUE(Send(p, "y"));
    CreateInDialogue(p, "Morwen");
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    CharacterRecord after = ReadSlot(g.path, 1);
    EXPECT_STREQ(after.caller_name.data(), "Jane Doe");
    EXPECT_STREQ(after.character_name.data(), "Morwen");
}

// A caller on a UTF-8 terminal (the UTF8 parameter, or a local terminal
// whose locale names UTF-8) names a character with letters beyond ASCII:
// the record holds their CP437 codes, and the caller sees them as typed.
TEST(Characters, Utf8CallerNamesACharacterInCp437) {
    struct Case {
        const char* what;
        Connection connection;
        std::vector<std::string> args;
        std::string lang;
    } cases[] = {
        {"remote, UTF8 parameter", Connection::kRemotePipes, {"UTF8"}, ""},
        {"local, UTF-8 locale", Connection::kLocalPty, {}, "C.UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir g;
        WriteDorinfo(g.path, {.local = c.connection == Connection::kLocalPty});
        WritePlayerFiles(g.path, std::vector<CharacterRecord>(4, MakeBlankSlot()));
        SpawnOptions o = g.Options(c.connection);
        o.args = c.args;
        o.lang = c.lang;
        o.utf8_output = true;
        Process p;
        ASSERT_TRUE(Spawn(p, o));
        ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Create new character? ([Y]/N)", kE2eTimeoutMs))
            << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "\r"));
        // Letters CP437 has stay, the euro sign it lacks is dropped.
        CreateInDialogue(p, "Zo\xC3\xAB \xC2\xAB\xCE\xA9\xC2\xBB \xC3\x9Cnter\xE2\x82\xAC");
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(MenuKey(p, "H", "Name: Zo\xC3\xAB \xC2\xAB\xCE\xA9\xC2\xBB \xC3\x9Cnter"))
            << VtDump(p.screen);
        ASSERT_TRUE(BackToMenu(p));
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Zo\x89 \xAE\xEA\xAF \x9Anter");
    }
}

// The stronger character sits in the later slot, so the two orders differ: the high scores go by
// experience, Brannoc before Ayla, while the user list goes by slot, Ayla before Brannoc.
TEST(Characters, ListingsAsRendered) {
    GameDir g;
    WriteDorinfo(g.path, {});
    CharacterRecord a = MakeCharacter("Jane Doe", "Ayla");
    a.experience = 500;
    a.level = 2;
    a.gold = 1234;
    CharacterRecord b = MakeCharacter("Sam Roe", "Brannoc the Tall");
    b.experience = 9000;
    b.level = 7;
    b.gold = 55;
    // The blank slot between the two must leave no gap: both listings show them on rows 7 and 8.
    WritePlayerFiles(g.path, {a, MakeBlankSlot(), b, MakeBlankSlot()});
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);

    ASSERT_TRUE(MenuKey(p, "E", "High Scores")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    // Column 35, row 1. The three titles differ in length but start in the same column, so they
    // are not centred one by one.
    EXPECT_EQ(VtFind(p.screen, "High Scores"), (VtPos{35, 1}));
    EXPECT_EQ(VtRowText(p.screen, 5),
              "Rank  Character Name                            Experience  Level  Gold");
    EXPECT_EQ(VtRowText(p.screen, 7),
              "  1   Brannoc the Tall                                9000     7          55");
    EXPECT_EQ(VtRowText(p.screen, 8),
              "  2   Ayla                                             500     2        1234");
    ASSERT_TRUE(BackToMenu(p));

    ASSERT_TRUE(MenuKey(p, "F", "Hall of Fame")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    EXPECT_EQ(VtFind(p.screen, "Hall of Fame"), (VtPos{35, 1}));
    EXPECT_EQ(VtRowText(p.screen, 5),
              "Character Name                            Experience  Level  Gold");
    // Row 7 is where the first entry would stand; with nobody in the hall only the heading is
    // shown.
    EXPECT_EQ(VtRowText(p.screen, 7), "");
    ASSERT_TRUE(BackToMenu(p));

    ASSERT_TRUE(MenuKey(p, "G", "User List")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    EXPECT_EQ(VtFind(p.screen, "User List"), (VtPos{35, 1}));
    // The experience ends at column 52, then level in 6 and gold in 12 columns.
    EXPECT_EQ(VtRowText(p.screen, 7), "Ayla" + std::string(45, ' ') + "500     2        1234");
    // The padding depends on the name and the number: 16 letters, 32 spaces and 4 digits make 52
    // columns, just as Ayla's 4, 45 and 3 do.
    EXPECT_EQ(VtRowText(p.screen, 8),
              "Brannoc the Tall" + std::string(32, ' ') + "9000     7          55");
    ASSERT_TRUE(BackToMenu(p));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// A hall of fame longer than a screen stops after a screenful (its heading
// and 16 entries) with "More"; no ends it before the rest is sent.
TEST(Characters, LongHallOfFameStopsAfterAScreenful) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    std::string hall = "\x1b[2J\x1b[1;37m" + std::string(34, ' ') + "Hall of Fame\r\n\r\n\r\n\r\n" +
                       "Character Name\r\n\r\n";
    for (int i = 1; i <= 40; ++i)
        hall += "Finisher " + std::to_string(i) + "\r\n";
    WriteFile(g.path + "/HALL.ANS", hall);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    ASSERT_TRUE(MenuKey(p, "F", "More? ([Y]/N)")) << VtDump(p.screen);
    EXPECT_EQ(VtFind(p.screen, "Hall of Fame"), (VtPos{35, 1})) << VtDump(p.screen);
    EXPECT_EQ(VtRowText(p.screen, 22), "Finisher 16") << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "n"));
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    EXPECT_FALSE(VtContains(p.screen, "Finisher 17")) << VtDump(p.screen);
    ASSERT_TRUE(BackToMenu(p));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// The creation dialogue as a list of steps: what the caller types, then the
// prompt that follows.
struct DialogueStep {
    // Sent in one go; a typed line carries its own "\r", a single-key answer does not.
    const char* keys;
    // Text that shows the keys were taken and the dialogue has moved on.
    const char* next;
};
// The order is that of the dialogue, and tests pick a stopping point by count: 0 is still at
// "Create new character?", 1 at the name, 3 at the gender, 6 at the alignment's confirmation and 8
// at the last question. The yes to that last question is left out on purpose, so no number of
// steps completes a character. A step put in or taken out shifts the counts used by the tests
// below.
constexpr DialogueStep kNewCharacterSteps[] = {
    {"y", "Please input your character's name."},
    {"Quickly\r", "Correct?"},
    {"y", "[M]ale/[F]emale"},
    {"m", "Correct?"},
    {"y", "Please choose an alignment:"},
    {"2\r", "Neutral, Correct?"},
    {"y", "Are these statistics acceptable?"},
    {"y", "Is this character acceptable?"},
};

// From the start of a call to "Create new character?", then `steps` steps
// into the dialogue.
bool ReachCreation(Process& p, size_t steps) {
    // With `steps` at 0 nothing is typed at the creation question, which stays open. `steps` must
    // not exceed the number of entries in the table.
    if (!PassWelcomeScreens(p) || !WaitForText(p, "Create new character? ([Y]/N)", kE2eTimeoutMs))
        return false;
    for (size_t i = 0; i < steps; ++i) {
        const DialogueStep& step = kNewCharacterSteps[i];
        if (!Send(p, step.keys) || !WaitForText(p, step.next, kE2eTimeoutMs)) return false;
    }
    return true;
}

// Slots count from 1. The names are compared in exact case, so `caller` must be spelt as it is
// stored.
int SlotsOwnedBy(const std::string& dir, const char* caller, int slots) {
    int owned = 0;
    for (int slot = 1; slot <= slots; ++slot) {
        if (std::string(ReadSlot(dir, slot).caller_name.data()) == caller) ++owned;
    }
    return owned;
}

// A call that ends before the caller accepts a character creates nothing:
// hang-ups and the idle time-out at the welcome screens, at "Create new
// character?" and in the dialogue leave the player file as it was.
TEST(Characters, CallEndingBeforeAcceptanceCreatesNothing) {
    struct Case {
        const char* what;
        int welcome_keys;  // welcome-screen key waits passed, 0 to 2
        int steps;         // dialogue steps taken (with both welcome keys)
        bool idle;         // the idle time-out ends the call instead of a hang-up
    } cases[] = {
        {"hang-up at the welcome screen", 0, 0, false},
        {"hang-up at the credits", 1, 0, false},
        {"hang-up at \"Create new character?\"", 2, 0, false},
        {"hang-up at the name", 2, 1, false},
        {"hang-up at the gender", 2, 3, false},
        {"hang-up at \"Is this character acceptable?\"", 2, 8, false},
        {"idle at the welcome screen", 0, 0, true},
        {"idle at \"Create new character?\"", 2, 0, true},
        {"idle at \"Is this character acceptable?\"", 2, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir g;
        WriteDorinfo(g.path, {.user_name = "New Caller"});
        WritePlayerFiles(g.path, {MakeCharacter("Sam Roe", "Brannoc"), MakeBlankSlot(),
                                  MakeBlankSlot(), MakeBlankSlot()});
        // The whole file is compared before and after, so a slot reserved during the call must be
        // given back byte for byte, and Sam's record must not change either.
        const std::string before = ReadFile(JoinPath(g.path, "USER.STS"));
        SpawnOptions o = g.Options();
        // An idle limit of one second lets the call end by itself soon after the last key.
        if (c.idle) o.env = {{"WAYFARER_IDLE_SECONDS", "1"}};
        Process p;
        ASSERT_TRUE(Spawn(p, o));
        if (c.welcome_keys < 2) {
            // Waits at one screen more than it passes: with 0 it stops at the first prompt and
            // sends nothing, with 1 it sends one space and stops at the second prompt.
            for (int i = 0; i <= c.welcome_keys; ++i) {
                ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
                if (i < c.welcome_keys) {
                    // Both screens end in the same prompt, so the old one could be taken for the
                    // new. The output's length is noted before the key is sent, and the wait
                    // accepts only an escape sequence that arrives after that point.
                    const size_t from = p.output.size();
                    ASSERT_TRUE(Send(p, " "));
                    ASSERT_TRUE(WaitForBytes(p, "\x1b[", kE2eTimeoutMs, from));
                }
            }
        } else {
            ASSERT_TRUE(ReachCreation(p, static_cast<size_t>(c.steps))) << VtDump(p.screen);
        }
        if (!c.idle) HangUp(p);
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")), before);
    }
}

// A node killed in the middle of a creation leaves a reserved slot. The
// caller's next call does not take that half-made record for a character
// (it would play with no minutes, or nothing at all): the caller is offered
// a new character, made in that slot, and owns one slot.
TEST(Characters, CreationKilledMidwayIsCreatedAfreshByTheNextCall) {
    // The counts leave the dialogue at its start, at the name, at the gender, after the alignment
    // and at the last question, so the record is abandoned at different stages.
    for (const size_t steps : {size_t{0}, size_t{1}, size_t{3}, size_t{6}, size_t{8}}) {
        SCOPED_TRACE(steps);
        GameDir g;
        WriteDorinfo(g.path, {.user_name = "New Caller"});
        const CharacterRecord sam = MakeCharacter("Sam Roe", "Brannoc");
        WritePlayerFiles(g.path, {sam, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
        {
            Process p;
            ASSERT_TRUE(Spawn(p, g.Options()));
            ASSERT_TRUE(ReachCreation(p, steps)) << VtDump(p.screen);
            // SIGKILL cannot be caught, so the program gets no chance to release the slot as it
            // does on a hang-up.
            kill(p.pid, SIGKILL);
            // A death by signal is reported as 128 plus its number, 137 here. The wait also makes
            // sure that the first process is gone before the next call starts.
            EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 128 + SIGKILL);
        }
        Process p;
        ASSERT_TRUE(Spawn(p, g.Options()));
        ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Create new character? ([Y]/N)", kE2eTimeoutMs))
            << VtDump(p.screen);
        // The search must pass over the reserved slot and not report it as the caller's character.
        EXPECT_TRUE(VtContains(p.screen, "Not Found.")) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "\r"));
        CreateInDialogue(p, "Brannoc");
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

        // A count of 2 would mean that the abandoned slot was kept and another one taken beside
        // it.
        EXPECT_EQ(SlotsOwnedBy(g.path, "New Caller", 4), 1);
        const CharacterRecord r = ReadSlot(g.path, 2);
        EXPECT_STREQ(r.caller_name.data(), "New Caller");
        EXPECT_STREQ(r.character_name.data(), "Brannoc");
        EXPECT_GE(r.max_hit_points, 6);
        EXPECT_GT(r.minutes_left, 0);
        // Comparing the encoded records covers every stored field of the neighbour in slot 1, not
        // just the names.
        EXPECT_EQ(EncodeCharacter(ReadSlot(g.path, 1)), EncodeCharacter(sam));
    }
}

// One call per character: while a caller is in a call, a second call for
// the same caller (in any case) is refused and writes nothing; the first
// call goes on and writes its record; once it has ended the caller gets in.
TEST(Characters, OneCallPerCharacter) {
    GameDir g;
    WriteDorinfo(g.path, {.user_name = "Jane Doe"});
    WriteAylaOnly(g.path);
    Process first;
    ASSERT_TRUE(StartToMenu(first, g.Options())) << VtDump(first.screen);

    // The first call is at its menu and has its caller's name already, so the drop file can be
    // rewritten for the second call. The capitals and the other node number must not make this a
    // different caller.
    WriteDorinfo(g.path, {.user_name = "JANE DOE", .node = 2});
    Process second;
    ASSERT_TRUE(Spawn(second, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(second)) << VtDump(second.screen);
    ASSERT_TRUE(WaitForText(second, "already playing this game on another node", kE2eTimeoutMs))
        << VtDump(second.screen);
    ASSERT_TRUE(WaitForText(second, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(second, " "));
    EXPECT_EQ(WaitForExit(second, kE2eTimeoutMs), 0);
    EXPECT_FALSE(VtContains(second.screen, "Choice:"));

    ASSERT_TRUE(Send(first, "Q"));
    EXPECT_EQ(WaitForExit(first, kE2eTimeoutMs), 0);
    EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Ayla");

    Process third;
    // This call still uses the drop file in capitals; reaching the menu shows both that the
    // character is free again and that it is found in any case.
    ASSERT_TRUE(StartToMenu(third, g.Options())) << VtDump(third.screen);
    ASSERT_TRUE(Send(third, "Q"));
    EXPECT_EQ(WaitForExit(third, kE2eTimeoutMs), 0);
}

// Two first calls of a new caller: the second, while the first is at
// "Create new character?", is refused; the caller ends up with one slot.
TEST(Characters, TwoFirstCallsCreateOneCharacter) {
    GameDir g;
    WriteDorinfo(g.path, {.user_name = "New Caller"});
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    Process first;
    ASSERT_TRUE(Spawn(first, g.Options()));
    // Stops at the open question, before any answer: the caller must count as being in a call
    // although there is no character yet.
    ASSERT_TRUE(ReachCreation(first, 0)) << VtDump(first.screen);
    Process second;
    ASSERT_TRUE(Spawn(second, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(second)) << VtDump(second.screen);
    ASSERT_TRUE(WaitForText(second, "already playing this game on another node", kE2eTimeoutMs))
        << VtDump(second.screen);
    ASSERT_TRUE(Send(second, " "));
    EXPECT_EQ(WaitForExit(second, kE2eTimeoutMs), 0);

    // The refused second call must not have disturbed the first, which now goes on to a finished
    // character.
    ASSERT_TRUE(Send(first, "\r"));
    CreateInDialogue(first, "Brannoc");
    ASSERT_TRUE(WaitForText(first, "Choice:", kE2eTimeoutMs)) << VtDump(first.screen);
    ASSERT_TRUE(Send(first, "Q"));
    EXPECT_EQ(WaitForExit(first, kE2eTimeoutMs), 0);
    EXPECT_EQ(SlotsOwnedBy(g.path, "New Caller", 4), 1);
}

// A BBS user named like the empty-slot mark is told why he cannot play;
// no slot is taken, read as his or written.
TEST(Characters, UserNameLikeTheEmptySlotMarkIsRefused) {
    GameDir g;
    // Blank slots carry "UNUSED" as their caller name. The small letters here check that the
    // refusal ignores case, as the search for a caller does; otherwise this user would match an
    // empty slot.
    WriteDorinfo(g.path, {.user_name = "unused"});
    WriteAylaOnly(g.path);
    const std::string before = ReadFile(JoinPath(g.path, "USER.STS"));
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "cannot play this game", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, " "));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_FALSE(VtContains(p.screen, "Choice:"));
    EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")), before);
}

}  // namespace

namespace {

// MAXTIME cuts a call that the BBS gives more minutes; the character, whose
// minutes come from the call after a daily reset, keeps the cut allowance.
TEST(Characters, MaxTimeCutsTheCall) {
    struct Case {
        int bbs_minutes, max_time, expected;
    } cases[] = {{60, 30, 30}, {20, 30, 20}};
    // The lower of the two limits must win, whichever side it comes from: 60 and 30 give 30, 20
    // and 30 give 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bbs_minutes) + " minutes, MAXTIME " +
                     std::to_string(c.max_time));
        GameDir g;
        WriteFile(JoinPath(g.path, "GAME.CFG"),
                  "USERS 4\r\nHALL HALL.ANS\r\nSCORE SCORES.ANS\r\n"
                  "DROPTYPE 1\r\nMAXTIME " +
                      std::to_string(c.max_time) + "\r\n");
        WriteDorinfo(g.path, {.minutes = c.bbs_minutes});
        CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
        // With this mark set the call takes its minutes from the BBS, and not from what the record
        // had left.
        r.time_reset = 1;
        WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen) << StderrText(p);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        CharacterRecord after = ReadSlot(g.path, 1);
        // One minute less is accepted, since the call itself may use it up.
        EXPECT_GE(after.minutes_left, c.expected - 1);
        EXPECT_LE(after.minutes_left, c.expected);
    }
}

// Runs the daily time reset (`parameter` in any case) in the game directory:
// what it reports on standard error, "" when it failed or wrote to the caller.
std::string ResetTimes(const GameDir& g, const char* parameter) {
    Process p;
    SpawnOptions o = g.Options();
    o.args = {parameter};
    if (!Spawn(p, o) || WaitForExit(p, kE2eTimeoutMs) != 0 || !OutputBytes(p).empty()) return "";
    return StderrText(p);
}

// The SysOp's daily reset, then a call: the character that had used up its
// minutes gets the BBS's minutes again.
TEST(Characters, DailyTimeResetGivesTheBbsMinutesAgain) {
    GameDir g;
    WriteDorinfo(g.path, {.minutes = 50});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.minutes_left = 0;
    WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    EXPECT_TRUE(ResetTimes(g, "resettime").ends_with("Time reset for 1 character.\r\n"));
    EXPECT_EQ(ReadSlot(g.path, 1).time_reset, 1);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    CharacterRecord after = ReadSlot(g.path, 1);
    EXPECT_EQ(after.time_reset, 0);
    EXPECT_GE(after.minutes_left, 49);
    EXPECT_LE(after.minutes_left, 50);
}

// The reset runs while the caller plays: the call's write-back at its end
// keeps the mark, so the next call gets the BBS's minutes; that call takes
// the mark at its log-on, and the one after it keeps its own minutes again.
TEST(Characters, DailyTimeResetDuringACallCountsForTheNextCall) {
    GameDir g;
    WriteDorinfo(g.path, {.minutes = 50});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.minutes_left = 7;
    WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    {
        Process call;
        ASSERT_TRUE(StartToMenu(call, g.Options())) << VtDump(call.screen);
        EXPECT_TRUE(ResetTimes(g, "RESETTIME").ends_with("Time reset for 1 character.\r\n"));
        ASSERT_TRUE(Send(call, "Q"));
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
    }
    CharacterRecord after = ReadSlot(g.path, 1);
    EXPECT_EQ(after.time_reset, 1) << "the write-back cleared the reset";
    EXPECT_LE(after.minutes_left, 7);
    for (int call = 2; call <= 3; ++call) {
        SCOPED_TRACE(call);
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
        EXPECT_EQ(ReadSlot(g.path, 1).time_reset, 0) << "the log-on took the reset";
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        after = ReadSlot(g.path, 1);
        EXPECT_EQ(after.time_reset, 0);
        EXPECT_GE(after.minutes_left, 49);
        EXPECT_LE(after.minutes_left, 50);
    }
}

}  // namespace
