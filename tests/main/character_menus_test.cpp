// The dead-character menu, resurrection and renaming.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "character/creation.h"
#include "character/player_files.h"
#include "character/rules_fixture.h"
#include "main/character_menus.h"
#include "main/main_menu.h"
#include "support/forked_node.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// Tests resurrection, the menu a dead character gets, renaming, and replacing a character. Most
// tests run an operation inside a ScreenSession: the keys, and a hang-up where wanted, are queued
// first, then the operation runs, and the game state, the rendered screen and the player files are
// compared. SetUpDead gives them a common dead character in slot 2 of two, so a wrong slot offset
// would damage the neighbour in slot 1. The last test runs two nodes in separate processes, with a
// pipe fixing the moment the second one starts.
TEST(ResurrectCharacterTest, NinetyPercentRoundedHalfToEven) {
    // Exact halves go to the even neighbour, on either side of zero: 25 gives 22.5 and so 22,
    // while 15 gives 13.5 and so 14. The last rows sit at the limits of 32 bits, where multiplying
    // by nine in the same width would overflow.
    struct Case {
        int32_t before, after;
    } cases[] = {
        {25, 22},     // 22.5
        {15, 14},     // 13.5
        {1005, 904},  // 904.5
        {1015, 914},  // 913.5
        {55, 50},     // 49.5
        {7, 6},       // 6.3
        {19, 17},     // 17.1
        {10, 9},
        {1, 1},
        {0, 0},
        {-25, -22},
        {-15, -14},
        {-7, -6},
        {32767, 29490},                  // 29490.3
        {2147483647, 1932735282},        // 1932735282.3
        {-2147483647 - 1, -1932735283},  // -1932735283.2
        {2147483645, 1932735280},        // 1932735280.5
    };
    for (const Case& c : cases) {
        Game game;
        CharacterRecord& ch = game.character;
        // Gold and experience are 32 bits wide, but the attributes only 16. A value too big for
        // them is replaced by 3, and the attributes are then not compared for that row.
        const bool fits16 = c.before >= -32768 && c.before <= 32767;
        const auto small = static_cast<int16_t>(fits16 ? c.before : 3);
        ch.max_hit_points = ch.strength = ch.dexterity = ch.constitution = ch.disarm_trap = small;
        ch.gold = ch.experience = c.before;
        // A negative start shows that hit points are not scaled like the rest but set to the
        // reduced maximum.
        ch.hit_points = -4;
        ch.level = 5;
        ch.armor = 42;
        ch.weapon = 31;
        ch.ailment = 2;
        ch.ailment_damage = DoubleToReal48(0.75);
        ch.inventory[3] = 255;
        ch.map_x = 17;
        ResurrectCharacter(game);
        EXPECT_EQ(ch.gold, c.after) << c.before;
        EXPECT_EQ(ch.experience, c.after) << c.before;
        if (fits16) {
            for (const int16_t value :
                 {ch.max_hit_points, ch.strength, ch.dexterity, ch.constitution, ch.disarm_trap}) {
                EXPECT_EQ(value, c.after) << c.before;
            }
        }
        EXPECT_EQ(ch.hit_points, ch.max_hit_points);
        EXPECT_EQ(ch.ailment, 0);
        EXPECT_EQ(ch.ailment_damage, Real48{});
        // Level, equipment, inventory and position must come through untouched; only the
        // attributes, gold and experience pay for the resurrection.
        EXPECT_EQ(ch.level, 5);
        EXPECT_EQ(ch.armor, 42);
        EXPECT_EQ(ch.weapon, 31);
        EXPECT_EQ(ch.inventory[3], 255);
        EXPECT_EQ(ch.map_x, 17);
    }
}

// The values suit the ninety percent rule: 25 maximum hit points become 22 and 1005 gold becomes
// 904. Zero hit points make the character dead; tests that need a living one raise them
// afterwards.
void SetUpDead(Game& game) {
    FillTestRules(game);
    game.config.max_users = 2;
    game.character = BlankCharacter(game);
    SetFieldText(game.character.caller_name, "Test Caller");
    SetFieldText(game.character.character_name, "Fallen");
    game.character.max_hit_points = 25;
    game.character.hit_points = 0;
    game.character.gold = 1005;
    game.current_slot = 2;
}

TEST(DeadCharacterMenuTest, MenuScreenAndOtherKeys) {
    ScreenSession session;
    SetUpDead(session.game);
    // The x is no choice in this menu and must change nothing. The hang-up is what lets the
    // operation return.
    SendKeys(session, "x");
    HangUp(session);
    ASSERT_TRUE(RunOperation(session, DeadCharacterMenu));
    EXPECT_EQ(session.game.character.hit_points, 0);
    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtRowText(screen, 3), "Your character is dead.  You can resurrect this character,")
        << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4),
              "create a new character, or load a saved character.  Resurrection");
    EXPECT_EQ(VtRowText(screen, 5),
              "will reduce your character's attributes by approximately 10%.");
    EXPECT_EQ(VtRowText(screen, 7), "[C] Create new character.");
    EXPECT_EQ(VtRowText(screen, 8), "[L] Load previously saved character.");
    EXPECT_EQ(VtRowText(screen, 9), "[R] Resurrect character.");
    EXPECT_EQ(VtRowText(screen, 11), "Choice:");
    // Column 2 holds the letter between the brackets, which has its own colour.
    for (const int row : {7, 8, 9})
        EXPECT_EQ(VtCellAt(screen, 2, row).fg, 4) << row;
    // The prompt's seven characters and one blank fill columns 1 to 8, so the cursor waits in
    // column 9.
    EXPECT_EQ(VtCursor(screen), (VtPos{9, 11}));
}

TEST(DeadCharacterMenuTest, ResurrectionShowsTheProfile) {
    TempCwd cwd;
    ScreenSession session;
    SetUpDead(session.game);
    // The r resurrects, and the blank answers the key prompt under the profile.
    SendKeys(session, "r ");
    ASSERT_TRUE(RunOperation(session, DeadCharacterMenu));
    EXPECT_EQ(session.game.character.hit_points, 22);
    EXPECT_EQ(session.game.character.gold, 904);
    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtText(screen, 17, 9, 6), "22/22 ") << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "Inventory:"));
    EXPECT_TRUE(VtContains(screen, "Press any key to continue..."));
    EXPECT_FALSE(PathExists("USER.STS"));  // resurrection alone writes nothing
}

TEST(DeadCharacterMenuTest, CreateReplacesTheDeadCharacter) {
    // An explored map belonging to slot 2, there to show that creating a replacement removes the
    // dead character's maps.
    TempCwd cwd({{"TERRAIN1/USER/U2.1L1", "x"}});
    ScreenSession session;
    Game& game = session.game;
    SetUpDead(game);
    CharacterRecord other = BlankCharacter(game);
    SetFieldText(other.caller_name, "Other");
    const CharacterBytes first = EncodeCharacter(other);
    const CharacterBytes dead = EncodeCharacter(game.character);
    std::string file(first.begin(), first.end());
    file.append(dead.begin(), dead.end());
    WriteFile("USER.STS", file);

    // One string answers the whole creation dialogue, from the name to the final acceptance.
    SendKeys(session, "cNew\rYfY1\rYYY");
    ASSERT_TRUE(RunOperation(session, DeadCharacterMenu));
    EXPECT_EQ(game.current_slot, 2);
    EXPECT_GT(game.character.hit_points, 0);
    const std::string after = ReadFile("USER.STS");
    // Exactly two records means the new character was written over the old one, not appended. It
    // also guarantees that the copy below fits its fixed array.
    ASSERT_EQ(after.size(), 2u * kCharacterRecordSize);
    EXPECT_EQ(after.substr(0, kCharacterRecordSize), file.substr(0, kCharacterRecordSize));
    CharacterBytes stored{};
    std::copy(after.begin() + kCharacterRecordSize, after.end(), stored.begin());
    const CharacterRecord c = DecodeCharacter(stored);
    EXPECT_EQ(FieldText(c.caller_name), "Test Caller");
    EXPECT_EQ(FieldText(c.character_name), "New");
    // The new character has fresh gold, not the 1005 of the dead one or the 904 a resurrection
    // would leave.
    EXPECT_EQ(c.gold, 1000);
    EXPECT_EQ(c.hit_points, c.max_hit_points);
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U2.1L1"));
}

// "L" loads the slot's saved copy; a living copy ends the menu, a dead one
// or one that is not the caller's brings the menu back.
TEST(DeadCharacterMenuTest, LoadBringsBackTheSavedCopy) {
    // A dead copy is still loaded, so its name appears although the menu returns. A copy under
    // another caller's name is not loaded at all, and the dead character stays with his 1005 gold.
    struct Case {
        const char* what;
        const char* saved_caller;
        int16_t saved_hit_points;
        const char* name_after;
        bool menu_again;
    } cases[] = {
        {"a living copy", "Test Caller", 7, "Saved", false},
        {"a dead copy", "Test Caller", 0, "Saved", true},
        {"another caller's copy", "Other Caller", 7, "Fallen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempCwd cwd;
        ScreenSession session;
        Game& game = session.game;
        game.door.link.compact = false;  // each prompt's move in full, counted below
        SetUpDead(game);
        CharacterRecord saved = game.character;
        SetFieldText(saved.caller_name, c.saved_caller);
        SetFieldText(saved.character_name, "Saved");
        saved.hit_points = c.saved_hit_points;
        saved.max_hit_points = 7;
        saved.gold = 321;
        // A blank record fills slot 1, so the saved copy lies in slot 2, the caller's current
        // slot.
        const CharacterBytes first = EncodeCharacter(BlankCharacter(game));
        const CharacterBytes second = EncodeCharacter(saved);
        std::string file(first.begin(), first.end());
        file.append(second.begin(), second.end());
        WriteFile("USER.SAV", file);

        // The x is for a menu that comes back; when a living copy is loaded the operation ends
        // without needing it.
        SendKeys(session, "lx");
        HangUp(session);
        ASSERT_TRUE(RunOperation(session, DeadCharacterMenu));
        EXPECT_EQ(FieldText(game.character.character_name), c.name_after);
        // The name tells whether the copy was taken. Hit points and gold must then agree with it,
        // so a half-loaded record would fail.
        const bool loaded = std::string(c.name_after) == "Saved";
        EXPECT_EQ(game.character.hit_points, loaded ? c.saved_hit_points : 0);
        EXPECT_EQ(game.character.gold, loaded ? 321 : 1005);
        const std::string& sent = SentBytes(session);
        size_t menus = 0;  // each ends with its prompt at (1, 11)
        for (size_t at = sent.find("\x1b[11;1H"); at != std::string::npos;
             at = sent.find("\x1b[11;1H", at + 1))
            ++menus;
        EXPECT_NE(sent.find("Load Old Character"), std::string::npos);
        if (c.menu_again) {
            EXPECT_GE(menus, 2u);  // a third when the hang-up is seen only at the next key
        } else {
            EXPECT_EQ(menus, 1u);
            const VtScreen& screen = Render(session);
            // The menu ends without redrawing, so the echo of the choice still stands behind the
            // prompt.
            EXPECT_EQ(VtRowText(screen, 11), "Choice: Load Old Character") << VtDump(screen);
        }
        EXPECT_EQ(ReadFile("USER.SAV"), file);  // loading writes nothing
        EXPECT_FALSE(PathExists("USER.STS"));
    }
}

// Gives a record in its stored form as a string, so that records can be joined into a player file
// and compared byte for byte.
std::string Bytes(const CharacterRecord& record) {
    const CharacterBytes bytes = EncodeCharacter(record);
    return std::string(bytes.begin(), bytes.end());
}

// Slots count from 1, so slot 2 starts one record length into the file. The file must reach that
// point, since substr throws when the start lies past the end.
std::string Slot(const std::string& file, int slot) {
    return file.substr(static_cast<size_t>(slot - 1) * kCharacterRecordSize, kCharacterRecordSize);
}

// The name field takes 40 keys, the record's width; a name of nothing but
// blanks is refused with a note and asked again; blanks at both ends go.
TEST(RenameCharacterTest, NameStopsAtFortyAndIsWritten) {
    // In the first row 45 letters are typed and 40 kept. Answering N asks for the name again, but
    // if the call ends there, the name just typed is the one stored. In the fourth row an empty
    // line and three blanks are both refused, and then "Bo b" loses its outer blanks but keeps the
    // inner one.
    struct Case {
        std::string keys;
        bool hang_up;
        std::string name;
        int refused;  // blank names refused first
    } cases[] = {
        {std::string(45, 'A') + "\rY", false, std::string(40, 'A'), 0},
        {"First\rNSecond Name\rY", false, "Second Name", 0},
        {"Typed Only\rN", true, "Typed Only", 0},  // no, then the call ends
        {"\r   \r  Bo b \rY", false, "Bo b", 2},
        {"\r", true, "Fallen", 1},  // refused, then the call ends: the old name stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TempCwd cwd;
        ScreenSession session;
        Game& game = session.game;
        SetUpDead(game);
        // Renaming is tried on a living character, so the hit points from SetUpDead are raised.
        game.character.hit_points = 25;
        CharacterRecord other = BlankCharacter(game);
        SetFieldText(other.caller_name, "Other");
        const CharacterBytes first = EncodeCharacter(other);
        const CharacterBytes old = EncodeCharacter(game.character);
        std::string before(first.begin(), first.end());
        before.append(old.begin(), old.end());
        WriteFile("USER.STS", before);

        SendKeys(session, c.keys);
        if (c.hang_up) HangUp(session);
        ASSERT_TRUE(RunOperation(session, RenameCharacter));
        EXPECT_EQ(FieldText(game.character.character_name), c.name);

        const std::string after = ReadFile("USER.STS");
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(Slot(after, 1), Slot(before, 1));
        // The slot is compared with the record in memory, so file and memory must agree even when
        // the call ended early.
        const CharacterBytes expected = EncodeCharacter(game.character);
        EXPECT_EQ(Slot(after, 2), std::string(expected.begin(), expected.end()));

        // No key beyond the 40th is taken, not even for the echo.
        const std::string& sent = SentBytes(session);
        EXPECT_EQ(sent.find(std::string(41, 'A')), std::string::npos);
        size_t refused = 0;
        // Counts the refusals in the raw output, because the note is wiped from the screen once a
        // name is accepted.
        for (size_t at = sent.find(kBlankNameMessage); at != std::string::npos;
             at = sent.find(kBlankNameMessage, at + 1)) {
            ++refused;
        }
        EXPECT_EQ(refused, static_cast<size_t>(c.refused));
        if (!c.hang_up) {
            const VtScreen& screen = Render(session);
            // Reads one column more than the longest name. For the 40 letters the padding is a
            // single blank, which shows that the 41st key left no trace.
            EXPECT_EQ(VtText(screen, 17, 4, 41), c.name + std::string(41 - c.name.size(), ' '))
                << VtDump(screen);
            EXPECT_EQ(VtRowText(screen, 21), c.name + ", Correct? (Y/[N]) Yes");
            EXPECT_EQ(VtRowText(screen, 22), "");  // the note is gone once a name is taken
        }
    }
}

// The call ends while the caller builds the replacement, after "Yes" to J
// or C in the dead-character menu: the old character stays as it was, in
// memory and in its slot, with its explored maps.
TEST(ReplaceCharacterTest, HangUpInTheDialogueKeepsTheOldCharacter) {
    // The key strings break off at different depths. The third stops one Y short of the full
    // acceptance, the last moment at which the old character must still be intact.
    struct Case {
        const char* what;
        bool dead;
        const char* keys;
    } cases[] = {
        {"J, then the call ends", false, "Jy"},
        {"J, name typed", false, "JyNew\rY"},
        {"J, at the acceptance", false, "JyNew\rYfY1\rYY"},
        {"C in the dead-character menu", true, "cNew\rYf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempCwd cwd({{"TERRAIN1/USER/U2.1L1", "x"}});
        ScreenSession session;
        Game& game = session.game;
        SetUpDead(game);
        // J is reached from the main menu by a living character, C from the dead-character menu;
        // the same flag picks the operation to run below.
        if (!c.dead) game.character.hit_points = 25;
        CharacterRecord other = BlankCharacter(game);
        SetFieldText(other.caller_name, "Other");
        const std::string before = Bytes(other) + Bytes(game.character);
        WriteFile("USER.STS", before);
        const std::string old = Bytes(game.character);

        SendKeys(session, c.keys);
        HangUp(session);
        ASSERT_TRUE(RunOperation(session, c.dead ? DeadCharacterMenu : RunMainMenu));
        EXPECT_EQ(game.current_slot, 2);
        EXPECT_EQ(Bytes(game.character), old);
        EXPECT_EQ(ReadFile("USER.STS"), before);
        // The maps may go only once the replacement is accepted; erasing them at the start of the
        // dialogue would lose them here.
        EXPECT_TRUE(PathExists("TERRAIN1/USER/U2.1L1"));
    }
}

// J on one node while another node's new caller looks for an empty slot,
// with two slots both owned. The caller's own slot stays the caller's
// throughout: the other node finds no slot, and the caller ends up with the
// new character, never with another player's record.
TEST(ReplaceCharacterTest, AnotherNodeCannotTakeTheSlotDuringJ) {
    TempCwd cwd;
    Game setup;
    FillTestRules(setup);
    CharacterRecord jane = BlankCharacter(setup);
    SetFieldText(jane.caller_name, "Jane Doe");
    SetFieldText(jane.character_name, "Ayla");
    jane.hit_points = jane.max_hit_points = 20;
    jane.gold = 500;
    // Sam differs from Jane in name and gold, so taking his record by mistake could not pass for
    // hers.
    CharacterRecord sam = jane;
    SetFieldText(sam.caller_name, "Sam Roe");
    SetFieldText(sam.character_name, "Brannoc");
    sam.gold = 9999;
    const std::string before = Bytes(jane) + Bytes(sam);
    // With two users allowed and both slots owned, the file is full. A new caller can get in only
    // if a slot is freed for a moment.
    WriteFile("USER.STS", before);
    // Many explored maps: erasing them first would take a while.
    for (int i = 0; i < 2000; ++i)
        WriteFile("TERRAIN1/USER/U1." + std::to_string(i % 9 + 1) + "L" + std::to_string(i), "x");

    ForkedNode a;
    // The function runs as its own node and hands its result back as text, read later through
    // FinishNode: caller, character and slot.
    ASSERT_TRUE(StartNode(a, "Jane Doe", [jane](Game& g) {
        FillTestRules(g);
        g.config.max_users = 2;
        g.character = jane;
        g.current_slot = 1;
        RunMainMenu(g);
        return FieldText(g.character.caller_name) + "|" + FieldText(g.character.character_name) +
               "|" + std::to_string(g.current_slot);
    }));
    // The second node is held at the reading end until a byte arrives, so its search for a slot
    // begins when the test chooses.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    ForkedNode b;
    ASSERT_TRUE(StartNode(
        b, "Bob New",
        [](Game& g) {
            FillTestRules(g);
            g.config.max_users = 2;
            CreateCharacter(g);
            return std::to_string(g.current_slot);
        },
        start[0]));
    // Its answers are queued in full beforehand; had it found a slot, it could have completed a
    // character there.
    SendNodeKeys(b, "Bobby\rYMY1\rYYY ");

    // The other node goes the moment the caller's slot is free, or once the
    // caller is in the dialogue.
    SendNodeKeys(a, "Jy");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Slot 1 is at the start of the file, so this prefix would mean that Jane's slot is being
        // offered to others. Either this or the name question releases the second node.
        const std::string file = ReadFile("USER.STS");
        if (file.size() >= 6 && file.compare(0, 6, "UNUSED") == 0) break;
        if (WaitForNodeOutput(a, "Please input your character's name.", 1)) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << a.output;
    }
    ASSERT_EQ(write(start[1], "x", 1), 1);
    // Slot 0 means the second node was given none, and its output must say so.
    EXPECT_EQ(FinishNode(b, 10000), "0");
    EXPECT_NE(b.output.find("Sorry.  No empty slots."), std::string::npos) << b.output;

    // Only now does the first node finish the dialogue, after the other has already searched and
    // given up. The closing Q leaves the main menu.
    SendNodeKeys(a, "Wynn\rYMY1\rYYYQ");
    EXPECT_EQ(FinishNode(a, 10000), "Jane Doe|Wynn|1") << a.output;
    close(start[0]);
    close(start[1]);

    const std::string after = ReadFile("USER.STS");
    // An unchanged size rules out a third record, and the next check that Sam's record was
    // touched.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(Slot(after, 2), Bytes(sam));
    CharacterBytes stored{};
    std::copy_n(after.begin(), stored.size(), stored.begin());
    const CharacterRecord c = DecodeCharacter(stored);
    EXPECT_EQ(FieldText(c.caller_name), "Jane Doe");
    EXPECT_EQ(FieldText(c.character_name), "Wynn");
    // Neither Jane's former 500 nor Sam's 9999, so this really is a newly created character.
    EXPECT_EQ(c.gold, 1000);
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U1.1L0"));  // the old character's maps are gone
}

}  // namespace
