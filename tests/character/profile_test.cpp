// The profile screen as a caller sees it, and advancement in rank.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "character/player_files.h"
#include "character/profile.h"
#include "character/rules_fixture.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// Text of `length` cells from (column, row) without trailing blanks.
std::string Trimmed(const VtScreen& screen, int column, int row, int length) {
    std::string text = VtText(screen, column, row, length);
    // Blanks inside the text stay. A range of blank cells ends as an empty string, and the test
    // for empty comes first because back() must not be called on one.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Level, armor, weapon and ailment stay as BlankCharacter gives them; the first test sees them as
// level 0, two empty names and "Healthy". The advancement tests repeat the 9 and 11 hit points as
// plain numbers, so a change here must be made there too.
void SetUpCharacter(Game& game) {
    FillTestRules(game);
    game.character = BlankCharacter(game);
    game.current_slot = 7;
    SetFieldText(game.character.character_name, "Aldric");
    game.character.gender = 'M';
    // Alignments count from 1: 2 is the second row of the table, "Neutral".
    game.character.alignment = 2;
    game.character.experience = 150;
    game.character.hit_points = 9;
    game.character.max_hit_points = 11;
    game.character.gold = 1234;
    game.character.strength = 15;
    game.character.dexterity = 8;
    game.character.constitution = 19;
    game.character.disarm_trap = 42;
}

// Uses EXPECT and not ASSERT because the function returns a value, and gtest's ASSERT macros need
// a void function. After a failed run the drawing is still rendered and handed back.
const VtScreen& DrawProfile(ScreenSession& session, bool with_inventory) {
    EXPECT_TRUE(RunOperation(session, [&](Game& g) { ShowProfile(g, with_inventory); }));
    return Render(session);
}

TEST(ProfileTest, LeftSideLabelsColonsAndValues) {
    ScreenSession session;
    SetUpCharacter(session.game);
    const VtScreen& screen = DrawProfile(session, false);

    EXPECT_EQ(VtRowText(screen, 1), std::string(30, ' ') + "Character Profile") << VtDump(screen);
    struct Row {
        int row;
        std::string label, value;
    } rows[] = {
        {3, "User #", "7"},          {4, "Name", "Aldric"},      {5, "Gender", "Male"},
        {6, "Alignment", "Neutral"}, {7, "Level", "0 / Loser"},  {8, "Experience", "150"},
        {9, "Hit Points", "9/11"},   {10, "Gold", "1234"},       {11, "Strength", "15"},
        {12, "Dexterity", "8"},      {13, "Constitution", "19"}, {14, "Disarm Trap", "42%"},
        {15, "Armor", ""},           {16, "Weapon", ""},         {17, "Health", "Healthy"},
    };
    for (const Row& r : rows) {
        // Labels end at column 14, so that the colons line up in column 15 and the values start in
        // column 17. "Name" has 4 letters and starts at 15 - 4 = 11, after 10 blanks.
        const int start = 15 - static_cast<int>(r.label.size());
        std::string expected = std::string(start - 1, ' ') + r.label + ": " + r.value;
        // A row without a value would end in the blank after its colon, which the row text does
        // not hold. The colon stops the loop, so back() has a character to read.
        while (expected.back() == ' ')
            expected.pop_back();
        EXPECT_EQ(VtRowText(screen, r.row), expected) << VtDump(screen);
        EXPECT_EQ(VtCellAt(screen, 15, r.row).ch, U':');
        EXPECT_EQ(VtCellAt(screen, 15, r.row).fg, 4) << "row " << r.row;
        EXPECT_FALSE(VtCellAt(screen, 15, r.row).bright) << "row " << r.row;
    }
    // Labels and values are shaded in the primary colour: blue bands around white.
    EXPECT_EQ(VtCellAt(screen, 9, 3).fg, 7);
    // "User #" starts at column 9, so column 11 is its third letter. In the same way "Aldric" on
    // row 4 starts at column 17: the first letter is white, the second already blue.
    EXPECT_EQ(VtCellAt(screen, 11, 3).fg, 1);
    EXPECT_EQ(VtCellAt(screen, 17, 4).fg, 7);
    EXPECT_EQ(VtCellAt(screen, 18, 4).fg, 1);
    EXPECT_EQ(VtRowText(screen, 20), "");
    // Without the inventory the cursor ends in column 1 of row 14; the inventory test finds it on
    // row 21 instead.
    EXPECT_EQ(VtCursor(screen), (VtPos{1, 14}));
}

// Below 200 the last digit of a code is the bonus and the rest is the type: 42 is type 40 with +2,
// 69 is type 60 with +9, and 40 shows no bonus at all. Types 50 and 20 are in neither table, so
// nothing is shown.
TEST(ProfileTest, ArmorAndWeaponNames) {
    struct Case {
        int16_t armor, weapon;
        const char* armor_text;
        const char* weapon_text;
    } cases[] = {
        {42, 31, "+2 Leather", "+1 Sword"},
        {40, 10, "Leather", "Dagger"},
        {205, 210, "Dragon Scale", "Vorpal Blade"},
        {0, 0, "", ""},
        {207, 215, "", ""},  // special codes match whole: no bonus digit
        {69, 19, "+9 Chain Mail", "+9 Dagger"},
        {50, 20, "", ""},
    };
    // One session serves all cases, so a name left over from an earlier draw would show up here:
    // the empty names come straight after "Dragon Scale" and "Vorpal Blade".
    ScreenSession session;
    SetUpCharacter(session.game);
    for (const Case& c : cases) {
        session.game.character.armor = c.armor;
        session.game.character.weapon = c.weapon;
        const VtScreen& screen = DrawProfile(session, false);
        EXPECT_EQ(Trimmed(screen, 17, 15, 40), c.armor_text) << c.armor;
        EXPECT_EQ(Trimmed(screen, 17, 16, 40), c.weapon_text) << c.weapon;
    }
}

// A level from 1 to 3 takes its title from that row of the table, -2 falls back to "Loser", and 9
// or 21 leaves the number and slash without a title. An alignment outside 1 to 3 shows nothing,
// and so does an ailment value that no row has as its code.
TEST(ProfileTest, LevelHealthAndValuesOutsideTheTables) {
    struct Case {
        int16_t level, alignment, ailment;
        const char* level_text;
        const char* alignment_text;
        const char* health_text;
    } cases[] = {
        {3, 1, 1, "3 / Hero", "Good", "Poisoned with Snake Venom"},
        {1, 3, 2, "1 / Novice", "Evil", "Sick from Plague"},
        {-2, 0, 3, "-2 / Loser", "", "Cursed with Hex"},
        {9, 4, 4, "9 /", "", ""},
        {21, -1, -3, "21 /", "", ""},
        {2, 32767, 20, "2 / Fighter", "", ""},
    };
    ScreenSession session;
    SetUpCharacter(session.game);
    // In the first three rows the code equals the position in the table. This fourth row has code
    // 7, so the two differ, and the count must go up for the row to belong to the table.
    session.game.rules.ailments[3] = {7, "Odd Code", 0, "Nothing", 0, 0};
    session.game.rules.ailment_count = 4;  // code 7 shows nothing either
    for (const Case& c : cases) {
        session.game.character.level = c.level;
        session.game.character.alignment = c.alignment;
        session.game.character.ailment = c.ailment;
        const VtScreen& screen = DrawProfile(session, true);
        EXPECT_EQ(Trimmed(screen, 17, 7, 30), c.level_text);
        EXPECT_EQ(Trimmed(screen, 17, 6, 30), c.alignment_text);
        EXPECT_EQ(Trimmed(screen, 17, 17, 40), c.health_text);
    }
}

// Inventory counts, then relic names: missing files skipped, control bytes
// dropped, long names cut at the screen's edge, and row 17 skipped while an
// ailment shows.
TEST(ProfileTest, InventoryAndRelicNames) {
    // Twice as long as the 39 cells from column 42 to column 80.
    const std::string long_name(80, 'x');
    // Only the first line of a file is the name. I.C exists under TERRAIN2 alone and I.H starts
    // with an empty line, so neither takes a row, while the lower-case i.i is found for letter I.
    // In I.D the control bytes go and the doubled bar becomes one, which leaves "[2JOrb of|Night".
    TempCwd cwd({
        {"TERRAIN1/I.A", "Sword of Dawn\r\nA blade of first light.\r\n"},
        {"TERRAIN1/I.B", "Crown\r\n"},
        {"TERRAIN1/I.D", "\x1b[2J\x01Orb\x07 of||Night\x1b\r\n"},
        {"TERRAIN1/I.E", long_name + "\r\n"},
        {"TERRAIN1/I.F", "Relic F\r\n"},
        {"TERRAIN1/I.G", "Relic G\r\n"},
        {"TERRAIN1/I.H", "\r\nempty first line\r\n"},
        {"TERRAIN1/i.i", "Relic I\r\n"},
        {"TERRAIN1/I.J", "Relic J\r\n"},
        {"TERRAIN1/I.K", "Relic K\r\n"},
        {"TERRAIN1/I.L", "Relic L\r\n"},
        {"TERRAIN1/I.M", "Relic M\r\n"},
        {"TERRAIN2/I.C", "Wrong terrain\r\n"},
    });
    ScreenSession session;
    SetUpCharacter(session.game);
    CharacterRecord& c = session.game.character;
    // 255 is a healing unit, and two of them are counted together with a plural name. 3 stands for
    // the cure of the ailment with code 3, "Holy Water". Zeros are empty slots.
    c.inventory = {255, 0, 3, 255, 0, 0, 0, 0, 0, 0};
    // Each relic has its own place in the array, A at 0 to M at 12, and that place holds the
    // letter itself. A blank means not found.
    for (const char letter : std::string("ABCDEFGHIJKLM"))
        c.relics_found[letter - 'A'] = letter;

    struct Case {
        int16_t ailment;
        // Names run from row 8 without gaps. Nine of them, A to K without C and H, fill rows 8 to
        // 16, so L is the first to meet row 17.
        int l_row;  // where "Relic L" lands
    } cases[] = {{2, 18}, {0, 17}};
    for (const Case& test : cases) {
        c.ailment = test.ailment;
        const VtScreen& screen = DrawProfile(session, true);
        EXPECT_EQ(VtText(screen, 40, 3, 11), "Inventory: ") << VtDump(screen);
        EXPECT_EQ(VtCellAt(screen, 49, 3).fg, 4);
        EXPECT_EQ(Trimmed(screen, 42, 5, 39), "2 Healing Potions") << VtDump(screen);
        EXPECT_EQ(Trimmed(screen, 42, 6, 39), "1 Holy Water");
        // Row 7 stays empty between the counts and the relic names.
        EXPECT_EQ(Trimmed(screen, 42, 7, 39), "");
        const std::string expected[] = {
            "Sword of Dawn", "Crown",   "[2JOrb of|Night", std::string(39, 'x'),
            "Relic F",       "Relic G", "Relic I",         "Relic J",
            "Relic K"};
        int row = 8;
        for (const std::string& name : expected) {
            EXPECT_EQ(Trimmed(screen, 42, row, 39), name) << "row " << row << VtDump(screen);
            ++row;
        }
        EXPECT_EQ(Trimmed(screen, 42, test.l_row, 39), "Relic L") << VtDump(screen);
        EXPECT_EQ(Trimmed(screen, 42, test.l_row + 1, 39), "Relic M");
        EXPECT_FALSE(VtContains(screen, "Wrong terrain"));
        // The left side must survive the relic names. The escape sequence in I.D would clear the
        // screen if sent as it is, and 80 letters from column 42 of row 11 would run on into row
        // 12.
        EXPECT_EQ(VtRowText(screen, 1), std::string(30, ' ') + "Character Profile");
        EXPECT_EQ(Trimmed(screen, 1, 12, 20), "     Dexterity: 8");
        EXPECT_EQ(VtCursor(screen), (VtPos{1, 21}));
    }
    c.relics_found.fill(' ');
    // D moves up to row 8, since rows go to the names shown and not to the letters.
    c.relics_found['D' - 'A'] = 'D';  // one found relic lists one name
    const VtScreen& screen = DrawProfile(session, true);
    EXPECT_EQ(Trimmed(screen, 42, 8, 39), "[2JOrb of|Night") << VtDump(screen);
    EXPECT_EQ(Trimmed(screen, 42, 9, 39), "");
}

// The directory's last character is '0' plus the terrain number, and '0' + 10 is ':'. That
// directory exists here with a relic in it, yet it must not be read, nor may TERRAIN1 take its
// place.
TEST(ProfileTest, TerrainWithoutDigitListsNoRelics) {
    TempCwd cwd({{"TERRAIN:/I.A", "Colon\r\n"}, {"TERRAIN1/I.A", "Sword of Dawn\r\n"}});
    ScreenSession session;
    SetUpCharacter(session.game);
    session.game.character.relics_found[0] = 'A';
    session.game.character.terrain = 10;
    const VtScreen& screen = DrawProfile(session, true);
    EXPECT_FALSE(VtContains(screen, "Colon")) << VtDump(screen);
    EXPECT_FALSE(VtContains(screen, "Sword of Dawn"));
}

// The difference of the two levels is the number of ranks passed, and also the number of messages
// and of keys needed.
struct AdvanceCase {
    int32_t experience;
    int16_t level_before, level_after;
};

// The thresholds are 100, 200 and 400. 401 passes all three in a single call, 250 at level 1
// passes just the second, and 401 at level 3 finds no further row. 50 at level 2 shows that a rank
// is not taken away again.
TEST(AdvancementTest, PassingThresholds) {
    const AdvanceCase cases[] = {
        {100, 0, 0},  // equal to the threshold: not passed
        {101, 0, 1}, {200, 0, 1}, {201, 0, 2}, {401, 0, 3},
        {401, 3, 3}, {250, 1, 2}, {-5, 0, 0},  {50, 2, 2},
    };
    const char* titles[] = {"Novice", "Fighter", "Hero"};
    for (const AdvanceCase& c : cases) {
        ScreenSession session;
        SetUpCharacter(session.game);
        CharacterRecord& ch = session.game.character;
        ch.experience = c.experience;
        ch.level = c.level_before;
        const int steps = c.level_after - c.level_before;
        // One key for each message, queued before the run starts.
        SendKeys(session, std::string(static_cast<size_t>(steps), ' '));
        ASSERT_TRUE(RunOperation(session, [](Game& g) { CheckAdvancement(g, 22); }));
        EXPECT_EQ(ch.level, c.level_after) << c.experience;
        const int gain = ch.max_hit_points - 11;
        // Current and maximum hit points must rise by the same amount; 9 and 11 are the values
        // from SetUpCharacter.
        EXPECT_EQ(ch.hit_points - 9, gain);
        EXPECT_GE(gain, steps);
        EXPECT_LE(gain, 6 * steps);

        const std::string& sent = SentBytes(session);
        size_t messages = 0;
        // Stepping one past each find keeps the search from finding the same message again.
        for (size_t at = 0;
             (at = sent.find("You have attained the rank of ", at)) != std::string::npos; ++at) {
            ++messages;
        }
        EXPECT_EQ(messages, static_cast<size_t>(steps)) << c.experience;
        for (int i = c.level_before; i < c.level_after; ++i) {
            EXPECT_NE(sent.find(std::string("You have attained the rank of ") + titles[i] + "."),
                      std::string::npos);
        }
        // Without a rank passed there is no title to look up: level 0 would read titles[-1]. After
        // several ranks row 22 holds the last message, "Hero" for 401 from level 0.
        if (steps > 0) {
            const VtScreen& screen = Render(session);
            EXPECT_EQ(VtRowText(screen, 22), std::string("You have attained the rank of ") +
                                                 titles[c.level_after - 1] + ".")
                << VtDump(screen);
            EXPECT_EQ(VtRowText(screen, 23), "");
        }
    }
}

// Each rank passed adds one draw of 1 to 6 to both hit-point values.
TEST(AdvancementTest, HitPointGainIsOneToSix) {
    ScreenSession session;
    SetUpCharacter(session.game);
    // These draws are not scripted, so the number must be large. With fair dice the chance that
    // one of the six values is missing after 300 draws is about 6 * (5/6)^300, roughly 1 in 10^23.
    constexpr int kRanks = 300;
    SendKeys(session, std::string(kRanks, ' '));
    std::set<int> gains;
    ASSERT_TRUE(RunOperation(session, [&](Game& g) {
        CharacterRecord& ch = g.character;
        for (int i = 0; i < kRanks; ++i) {
            // Everything is put back before each call, so each call passes exactly one rank and
            // its gain is a single draw.
            ch.level = 0;
            ch.experience = 101;  // past row 1 only
            ch.hit_points = 9;
            ch.max_hit_points = 11;
            CheckAdvancement(g, 22);
            EXPECT_EQ(ch.level, 1);
            EXPECT_EQ(ch.hit_points - 9, ch.max_hit_points - 11);
            gains.insert(ch.max_hit_points - 11);
        }
    }));
    EXPECT_EQ(gains, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
