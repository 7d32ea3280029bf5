// The SysOp's player administration: the list, one slot in full, freeing a
// slot and renaming its caller, each under the game's locks and touching
// nothing but its own slot.
#include "character/player_admin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "character/player_file_helpers.h"
#include "character/player_files.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSlots = 4;

// Makes a finished character at map position 30,13. The arguments are turned round on the way:
// here the level comes before the experience, in TestCharacter after it.
CharacterRecord Alive(std::string_view caller, std::string_view name, int level, int experience) {
    CharacterRecord r = TestCharacter(caller, name, experience, static_cast<int16_t>(level), 50);
    r.map_x = 30;
    r.map_y = 13;
    // Bytes after the names' NULs travel with the record: a change of the
    // caller name must keep them.
    r.caller_name[40] = 'z';
    r.character_name[30] = 'y';
    return r;
}

// Four slots for the commands to work on: Jane in 1, Bob in 3, blank ones in 2 and 4. Slot 3 alone
// has a saved copy. Tests that need other contents write USER.STS again after the fixture is
// built.
struct AdminFixture {
    AdminFixture() {
        game.config.max_users = kSlots;
        jane = Alive("Jane Doe", "Ayla", 3, 1200);
        bob = Alive("Bob Smith", "Grimnar", 5, 3000);
        // No hit points make Bob dead in the listings, and the dungeon fields give him a second
        // position beside the one on the map.
        bob.hit_points = 0;
        bob.dungeon = 2;
        bob.dungeon_level = 1;
        bob.dungeon_x = 5;
        bob.dungeon_y = 6;
        blank = BlankCharacter(game);
        WriteFile("USER.STS", PlayerFileBytes({jane, blank, bob, blank}));
        CharacterRecord saved = bob;
        // A name unlike the one in USER.STS shows which of the two files a line of output was read
        // from.
        SetFieldText(saved.character_name, "Grimnar of old");
        WriteFile("USER.SAV", PlayerFileBytes({blank, blank, saved, blank}));
        // The number after the U is the slot. Four of these maps belong to slot 3; U31 and U13 are
        // there to catch a comparison that takes only the beginning or the end of the number.
        for (const char* map :
             {"TERRAIN1/USER/U3.2L1", "TERRAIN1/USER/U3.2L2", "TERRAIN1/USER/U3.2L12",
              "TERRAIN2/USER/U3.1L1", "TERRAIN1/USER/U31.1L1", "TERRAIN1/USER/U13.2L1",
              "TERRAIN1/USER/U1.2L1"}) {
            WriteFile(map, std::string(82, '0'));
        }
    }

    // As a member it is constructed before the constructor's body runs, so the relative file names
    // written there fall into the temporary directory.
    TempCwd cwd;
    Game game;
    CharacterRecord jane;
    CharacterRecord bob;
    CharacterRecord blank;
};

// Holds the USER.LCK byte of `caller` as a node in a call does.
struct CallerInCall {
    explicit CallerInCall(std::string_view caller) {
        // The byte to lock is worked out from the caller's name, so a command that looks for the
        // same caller meets this lock. EXPECT is used because googletest's ASSERT macros cannot be
        // used in a constructor.
        EXPECT_EQ(DosLockByte(lock, "USER.LCK", CallerLockOffset(caller)), kDosOk);
    }
    ~CallerInCall() { DosUnlockByte(lock); }
    DosByteLock lock;
};

// Both strings are emptied first, so a test that runs several commands with the same pair sees the
// text of the last one alone. The result is the command's exit code.
int Players(Game& game, const std::vector<std::string>& args, std::string& out, std::string& err) {
    out.clear();
    err.clear();
    return RunPlayerCommand(game, args, out, err);
}

TEST(PlayerAdmin, ListsTheUsedSlotsWithPositionAndState) {
    AdminFixture f;
    WriteFile("USER.STS",
              PlayerFileBytes({f.jane, ReservationRecord(f.game, "Cara Lee"), f.bob, f.blank}));
    CallerInCall in_call("jane doe");  // the lock folds the case as the slot search does
    std::string out, err;
    ASSERT_EQ(Players(f.game, {}, out, err), 0) << err;
    // The reservation in slot 2 has a caller but no character yet, so its other columns stay
    // empty; it still counts as used, which gives 3 of 4. The blank slot 4 is not listed.
    EXPECT_EQ(out,
              "Slot  Caller     Character  Level  Experience  Position                      State\n"
              "   1  Jane Doe   Ayla           3        1200  30,13                         alive, "
              "in a call\n"
              "   2  Cara Lee                                                               "
              "creation not finished\n"
              "   3  Bob Smith  Grimnar        5        3000  30,13, dungeon 2 level 1 5,6  dead\n"
              "3 of 4 slots used.\n");
}

TEST(PlayerAdmin, ShowsOneSlotInFullWithItsSavedCopy) {
    AdminFixture f;
    std::string out, err;
    ASSERT_EQ(Players(f.game, {"SHOW", "3"}, out, err), 0) << err;
    // Column 5 and row 6 are dungeon_x and dungeon_y. The last line comes from USER.SAV, as its
    // different character name shows.
    for (const char* line :
         {"Slot:             3 of 4\n", "Caller:           Bob Smith\n",
          "State:            dead, 0 of 9 hit points\n", "Character:        Grimnar\n",
          "Experience:       3000\n", "Dungeon:          2, level 1, column 5, row 6\n",
          "Saved copy:       Grimnar of old, level 5, 3000 experience\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    // Slot 1 of USER.SAV is blank, which is reported as no saved copy. The command word is
    // accepted in small letters too.
    ASSERT_EQ(Players(f.game, {"show", "1"}, out, err), 0);
    EXPECT_NE(out.find("Saved copy:       none\n"), std::string::npos) << out;
    // A well-formed number beyond the last slot gives code 1 and a message; the usage with code 2
    // is for commands that cannot be understood.
    EXPECT_EQ(Players(f.game, {"SHOW", "9"}, out, err), 1);
    EXPECT_EQ(err, "There is no slot 9 (USERS is 4).\n");
}

TEST(PlayerAdmin, FreeingChangesOnlyThatSlotsCallerAndDeletesItsMaps) {
    AdminFixture f;
    const std::string users = ReadFile("USER.STS");
    const std::string saves = ReadFile("USER.SAV");
    std::string out, err;
    // The words after the slot number are joined with a blank and compared with the slot's caller
    // without regard to case. They confirm whose slot is meant, and the command refuses if they do
    // not fit.
    ASSERT_EQ(Players(f.game, {"FREE", "3", "bob", "smith"}, out, err), 0) << err;
    // The deleted maps are named in text order, directory by directory, so L12 comes before L2.
    EXPECT_EQ(out,
              "Slot 3 is free (it was Bob Smith's, Grimnar).\n"
              "Deleted TERRAIN1/USER/U3.2L1\nDeleted TERRAIN1/USER/U3.2L12\n"
              "Deleted TERRAIN1/USER/U3.2L2\n"
              "Deleted TERRAIN2/USER/U3.1L1\n");
    const std::string after = ReadFile("USER.STS");
    ASSERT_EQ(after.size(), users.size());
    // Freeing replaces the caller's name and keeps the character, unlike the complete blank record
    // that an abandoned creation leaves.
    CharacterRecord freed = f.bob;
    SetFieldText(freed.caller_name, "UNUSED");  // the bytes after the NUL stay
    EXPECT_EQ(SlotBytes(after, 3), RecordBytes(freed));
    for (int slot : {1, 2, 4})
        EXPECT_EQ(SlotBytes(after, slot), SlotBytes(users, slot)) << slot;
    // Bob's saved copy stays in the file. LoadSavedGame compares the caller names, so the slot's
    // next owner does not get it.
    EXPECT_EQ(ReadFile("USER.SAV"), saves);
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U3.2L1"));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U3.2L12"));
    EXPECT_FALSE(PathExists("TERRAIN2/USER/U3.1L1"));
    for (const char* kept :
         {"TERRAIN1/USER/U31.1L1", "TERRAIN1/USER/U13.2L1", "TERRAIN1/USER/U1.2L1"}) {
        EXPECT_TRUE(PathExists(kept)) << kept;
    }
}

TEST(PlayerAdmin, FreeingIsRefusedWithoutTouchingAnything) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* in_call;  // a caller whose lock is held meanwhile
        const char* message;
    };
    const Case cases[] = {
        {"an empty slot", {"FREE", "2"}, nullptr, "Slot 2 is empty.\n"},
        {"a slot beyond USERS", {"FREE", "5"}, nullptr, "There is no slot 5 (USERS is 4).\n"},
        {"another caller's slot",
         {"FREE", "3", "Jane", "Doe"},
         nullptr,
         "Slot 3 belongs to Bob Smith, not Jane Doe: it is left as it is.\n"},
        {"a caller in a call",
         {"FREE", "3"},
         "Bob Smith",
         "Bob Smith is in a call on another node (or creating a character): slot 3 is left as "
         "it is.  Try again once the call has ended.\n"},
    };
    for (const Case& c : cases) {
        AdminFixture f;
        const std::string users = ReadFile("USER.STS");
        std::string out, err;
        // Filled only for the cases that name a caller. Declared after the fixture, it is
        // destroyed first, so the lock is released while the directory still exists.
        std::optional<CallerInCall> held;
        if (c.in_call != nullptr) held.emplace(c.in_call);
        const int code = Players(f.game, c.args, out, err);
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(ReadFile("USER.STS"), users) << c.what;
        // The maps must not go before the checks are passed; one of slot 3's stands for them here.
        EXPECT_TRUE(PathExists("TERRAIN1/USER/U3.2L1")) << c.what;
    }
}

TEST(PlayerAdmin, RenamingChangesTheCallerInBothFilesAndNothingElse) {
    AdminFixture f;
    const std::string users = ReadFile("USER.STS");
    const std::string saves = ReadFile("USER.SAV");
    std::string out, err;
    // Joined, the arguments read " Robert Smith " and the blanks at both ends are dropped. A blank
    // inside the name stays.
    ASSERT_EQ(Players(f.game, {"RENAME", "3", " Robert", "Smith "}, out, err), 0) << err;
    EXPECT_EQ(out,
              "Slot 3 (Grimnar) is Robert Smith's now, was Bob Smith's; its saved copy too.\n");
    CharacterRecord renamed = f.bob;
    SetFieldText(renamed.caller_name, "Robert Smith");
    const std::string after = ReadFile("USER.STS");
    EXPECT_EQ(SlotBytes(after, 3), RecordBytes(renamed));
    for (int slot : {1, 2, 4})
        EXPECT_EQ(SlotBytes(after, slot), SlotBytes(users, slot)) << slot;
    const std::string saves_after = ReadFile("USER.SAV");
    // Twelve characters and the NUL make 13 bytes. The caller's name takes up the first 51 bytes
    // of a record, so the next check begins at 51 and covers all the other fields.
    EXPECT_EQ(SlotBytes(saves_after, 3).substr(0, 13), std::string("Robert Smith\0", 13));
    EXPECT_EQ(SlotBytes(saves_after, 3).substr(51), SlotBytes(saves, 3).substr(51));
    for (int slot : {1, 2, 4})
        EXPECT_EQ(SlotBytes(saves_after, slot), SlotBytes(saves, slot)) << slot;

    // A change of case only: one lock byte for both names.
    ASSERT_EQ(Players(f.game, {"RENAME", "1", "JANE DOE"}, out, err), 0) << err;
    // Locking the old and the new name separately would make the command run into its own lock
    // here. The slot's own name must not count as taken by another slot either.
    EXPECT_EQ(SlotBytes(ReadFile("USER.STS"), 1).substr(0, 9), std::string("JANE DOE\0", 9));
}

TEST(PlayerAdmin, RenamingIsRefusedWithoutTouchingAnything) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* in_call;
        const char* message;
    };
    // One more than fits: the field has 51 bytes and a new name needs one of them for its NUL.
    const std::string long_name(51, 'a');
    // A second slot under Jane's name could never be reached, as the search stops at the first
    // match. The last two cases need both locks: Bob may be playing the slot, and a Robert in a
    // call may be about to create a character under that name.
    const Case cases[] = {
        {"a name of another slot",
         {"RENAME", "3", "jane doe"},
         nullptr,
         "jane doe owns slot 1 already: a caller plays only the first slot with their name.\n"},
        {"the empty-slot mark",
         {"RENAME", "3", "Unused", "Bob"},
         nullptr,
         "A caller name beginning with \"UNUSED\" marks an empty slot.\n"},
        {"a blank name", {"RENAME", "3", "  "}, nullptr, "The new name is empty.\n"},
        {"a long name",
         {"RENAME", "3", long_name},
         nullptr,
         "The new name has 51 characters; a caller name holds at most 50.\n"},
        {"a control character",
         {"RENAME", "3", "Bob\x1b[2J"},
         nullptr,
         "The new name holds a control character.\n"},
        {"an empty slot", {"RENAME", "2", "Cara"}, nullptr, "Slot 2 is empty.\n"},
        {"the old caller in a call",
         {"RENAME", "3", "Robert"},
         "Bob Smith",
         "Bob Smith is in a call on another node (or creating a character): slot 3 is left as "
         "it is.  Try again once the call has ended.\n"},
        {"the new caller in a call",
         {"RENAME", "3", "Robert"},
         "Robert",
         "Robert is in a call on another node: slot 3 is left as it is.\n"},
    };
    for (const Case& c : cases) {
        AdminFixture f;
        const std::string users = ReadFile("USER.STS");
        const std::string saves = ReadFile("USER.SAV");
        std::string out, err;
        std::optional<CallerInCall> held;
        if (c.in_call != nullptr) held.emplace(c.in_call);
        const int code = Players(f.game, c.args, out, err);
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(ReadFile("USER.STS"), users) << c.what;
        // The rename touches both files, so a refusal has to come before either is written.
        EXPECT_EQ(ReadFile("USER.SAV"), saves) << c.what;
    }
}

TEST(PlayerAdmin, CreateMakesOnlyTheMissingPlayerFiles) {
    struct Case {
        const char* what;
        bool users;  // USER.STS there before
        bool saves;  // USER.SAV there before
        bool scenario;
        int code;
        std::string message;
    } cases[] = {
        {"neither file", false, false, true, 0,
         "Created USER.STS and USER.SAV with 4 blank slots each.\n"},
        {"USER.SAV missing", true, false, true, 0, "Created USER.SAV with 4 blank slots each.\n"},
        {"both there", true, true, true, 0,
         "USER.STS and USER.SAV exist already: nothing changed.\n"},
        {"no SCENARIO.CTL", false, false, false, 1, "SCENARIO.CTL not found. (DOS error 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempCwd cwd;
        Game game;
        game.config.max_users = kSlots;
        // A single record, shorter than the four slots configured: a file that is there already is
        // kept byte for byte and not extended.
        const std::string used = PlayerFileBytes({Alive("Jane Doe", "Ayla", 3, 1200)});
        if (c.users) WriteFile("USER.STS", used);
        if (c.saves) WriteFile("USER.SAV", used);
        // The game starts without a start position of its own, so the blank slots can only get
        // 12,7 from this file.
        if (c.scenario) WriteFile("SCENARIO.CTL", "GNAME Test\r\nSTARTX 12\r\nSTARTY 7\r\n\r\n");
        std::string out, err;
        EXPECT_EQ(Players(game, {"create"}, out, err), c.code);
        EXPECT_EQ(c.code == 0 ? out : err, c.message);

        // The game's blank slots, at the start position of SCENARIO.CTL.
        Game scenario;
        scenario.scenario.start_x = 12;
        scenario.scenario.start_y = 7;
        const CharacterRecord blank = BlankCharacter(scenario);
        const std::string blanks = PlayerFileBytes({blank, blank, blank, blank});
        if (c.code == 0) {
            EXPECT_EQ(ReadFile("USER.STS"), c.users ? used : blanks);
            EXPECT_EQ(ReadFile("USER.SAV"), c.saves ? used : blanks);
        } else {
            // Without the start position no blank slot can be made, so the command must fail
            // before it creates either file.
            EXPECT_TRUE(ShownNames(".").empty());
        }
        EXPECT_TRUE(HiddenNames(".").empty());  // no temporary file left
    }
}

TEST(PlayerAdmin, AWrongCommandGivesTheUsage) {
    AdminFixture f;
    std::string out, err;
    // These are wrong in form: an unknown word, a missing or extra argument, or a slot that is not
    // a number from 1 up. That makes "FREE 0" a case for the usage, while "SHOW 9" is answered
    // with a message about the slot.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"LIST"},
                                               {"SHOW"},
                                               {"SHOW", "x"},
                                               {"FREE", "0"},
                                               {"RENAME", "3"},
                                               {"SHOW", "1", "2"}}) {
        EXPECT_EQ(Players(f.game, args, out, err), 2) << args[0];
        // Searching backwards from position 0 can match only at the very beginning, so this checks
        // the first words and leaves the rest of the usage open.
        EXPECT_EQ(err.rfind("usage: wayfarer", 0), 0u) << err;
    }
    // One fixture serves all the commands, so this single comparison shows that none of them wrote
    // to USER.STS.
    EXPECT_EQ(ReadFile("USER.STS"), PlayerFileBytes({f.jane, f.blank, f.bob, f.blank}));
}

}  // namespace
