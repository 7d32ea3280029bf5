/*
 * Checks random terrain encounters from the bottom up: the level, the pick of a monster, the
 * description and fight as the caller sees them, and finally the paged text window. The pick runs
 * on scripted dice and a table in memory. The screen tests write files into a temporary directory,
 * queue the keys, run one operation and compare the bytes sent or the screen redrawn from them.
 * Their dice are not scripted, so the checks allow for either side striking first.
 */
#include "wilderness/encounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dice_script.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "wilderness_helpers.h"
#include "world/monster_files.h"
#include "world/text_window.h"

namespace {

constexpr std::string_view kKeyWait = "Press any key to continue...";

int Count(std::string_view text, std::string_view what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// ---- The level and the pick of a monster ----

TEST(EncounterLevel, SpreadAroundTheCharactersLevelWithinOneToTwenty) {
    struct Case {
        int level;
        bool above;
        int spread;
        int result;
    };
    // The spread is added or subtracted first and the result is then held within 1 to 20. Level 0
    // plus 1 is therefore 1; limiting the level to 1 beforehand would give 2. Likewise 32767 - 2
    // ends at 20.
    const Case cases[] = {
        {0, true, 0, 1},    {0, true, 1, 1},       {0, true, 2, 2},    {0, false, 0, 1},
        {0, false, 2, 1},   {5, true, 2, 7},       {5, false, 2, 3},   {5, false, 0, 5},
        {20, true, 2, 20},  {20, false, 1, 19},    {20, false, 2, 18}, {19, true, 2, 20},
        {-300, true, 2, 1}, {32767, false, 2, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncounterLevel(c.level, c.above, c.spread), c.result)
            << c.level << (c.above ? " + " : " - ") << c.spread;
    }
    EXPECT_EQ(TerrainMonsterBase(1, 5), "T1M5");
    EXPECT_EQ(TerrainMonsterBase(3, 20), "T3M20");
    // The terrain is one character counted up from '0', so 10 becomes ':', while the level is
    // written in decimal.
    EXPECT_EQ(TerrainMonsterBase(10, 1), "T:M1");
}

// Serves PickMonster() from memory and notes the index of each read, failed ones included.
// Reader() captures this, so the object must outlive the function it returns. table.at() throws on
// an index outside the table.
struct Reads {
    std::vector<MonsterRecord> table;
    std::vector<int32_t> indexes;
    int fail_at = -1;  // index whose read fails
    std::function<bool(int32_t, MonsterRecord&)> Reader() {
        return [this](int32_t index, MonsterRecord& m) {
            indexes.push_back(index);
            if (index == fail_at) return false;
            m = table.at(static_cast<size_t>(index));
            return true;
        };
    }
};

TEST(PickMonster, DrawsUntilOneFitsTheTerrain) {
    Reads r;
    r.table = {FrailMonster("Heron", "~"), FrailMonster("Adder", ".h"),
               FrailMonster("Fen Hag", "s~")};
    // Below(3, 1) scripts a draw from 0 to 2 that gives 1. Index 1 (".h") and index 0 ("~") lack
    // 's'; index 2 ("s~") has it, so the third try succeeds.
    DiceScript script({Below(3, 1), Below(3, 0), Below(3, 2)});
    MonsterPick pick = PickMonster(3, 's', script.dice, r.Reader());
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(pick.found);
    EXPECT_EQ(pick.tries, 3);
    EXPECT_EQ(FieldText(pick.monster.name), "Fen Hag");
    EXPECT_EQ(r.indexes, (std::vector<int32_t>{1, 0, 2}));
}

TEST(PickMonster, GivesUpAfterTwentyOneTries) {
    Reads r;
    r.table = {FrailMonster("Heron", "~"), FrailMonster("Adder", ".h")};
    DiceScript script;
    // The same index may come up again and still uses up a try; the limit ends a search that no
    // monster can satisfy.
    script.Add(21, Below(2, 1));
    MonsterPick pick = PickMonster(2, 'm', script.dice, r.Reader());
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(pick.found);
    EXPECT_EQ(pick.tries, 21);
    EXPECT_EQ(r.indexes.size(), 21u);
}

TEST(PickMonster, AFailedReadEndsTheSearch) {
    Reads r;
    r.table = {FrailMonster("Heron", "~"), FrailMonster("Adder", ".")};
    // Record 1 would fit '.', but its read fails. The search stops instead of drawing again, the
    // failed try counts, and read_failed tells this from finding nothing.
    r.fail_at = 1;
    DiceScript script({Below(2, 0), Below(2, 1)});
    MonsterPick pick = PickMonster(2, '.', script.dice, r.Reader());
    EXPECT_FALSE(pick.found);
    EXPECT_TRUE(pick.read_failed);
    EXPECT_EQ(pick.tries, 2);
}

TEST(PickMonster, NoTriesWithoutMonsters) {
    Reads r;
    DiceScript none;
    for (int32_t count : {0, -1, INT32_MIN}) {
        MonsterPick pick = PickMonster(count, '.', none.dice, r.Reader());
        EXPECT_FALSE(pick.found);
        EXPECT_EQ(pick.tries, 0);
    }
    EXPECT_TRUE(r.indexes.empty());
}

// ---- The encounter on the caller's screen ----

// A level 0 character on terrain 1 meets monster levels 1 and 2; both sets
// are written with the same files.
struct Encounter {
    explicit Encounter(const std::string& header, const std::string& text) {
        for (const char* base : {"T1M1", "T1M2"}) {
            WriteFile(JoinPath(cwd.dir.path, std::string(base) + ".HDR"), header);
            WriteFile(JoinPath(cwd.dir.path, std::string(base) + ".TXT"), text);
        }
        Game& g = session.game;
        g.character.level = 0;
        g.character.terrain = 1;
        g.character.hit_points = 10;
        g.character.max_hit_points = 10;
        g.character.dexterity = 15;
        g.scenario.healing_unit_name = "Salve";
    }
    bool Run(uint8_t map_char, std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [&](Game& g) { TerrainEncounter(g, map_char); });
    }
    std::vector<std::string> Errors() { return ErrorMessages(SentBytes(session)); }
    TempCwd cwd;
    ScreenSession session;
};

TEST(TerrainEncounter, DescriptionThenTheFight) {
    Encounter e(
        HeaderBytes({FrailMonster("Heron", "~", 1, 2), FrailMonster("Bog Imp", "s.", 3, 2)}),
        TextLines({"2", "A grey heron.", "It stands still.", "A small wet imp.", "It grins at you.",
                   "unused"}));
    ASSERT_TRUE(e.Run('.', "  "));
    const std::string& sent = SentBytes(e.session);
    EXPECT_TRUE(e.Errors().empty());
    VtScreen description;
    // Cutting the bytes just after the first key wait gives the screen before the fight overwrote
    // it. Surprise is left to the dice, so both openings are accepted.
    VtFeed(description, sent.substr(0, sent.find(kKeyWait) + kKeyWait.size()));
    const std::string intro = VtRowText(description, 13);
    EXPECT_TRUE(intro == "You encounter a monster." ||
                intro == "You have been surprised by a monster.")
        << VtDump(description);
    EXPECT_EQ(VtRowText(description, 14), "");
    EXPECT_EQ(VtRowText(description, 15), "A small wet imp.");
    EXPECT_EQ(VtRowText(description, 16), "It grins at you.");
    EXPECT_EQ(VtRowText(description, 19), std::string(kKeyWait));

    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 13), "You killed the Bog Imp.") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 15), "You earn 5 experience points.");
    EXPECT_EQ(e.session.game.character.experience, 5);
}

TEST(TerrainEncounter, NoMonsterForTheTerrainIsNoEncounter) {
    Encounter e(HeaderBytes({FrailMonster("Heron", "~"), FrailMonster("Adder", "h")}),
                TextLines({"2"}));
    ASSERT_TRUE(e.Run('.', ""));
    EXPECT_EQ(SentBytes(e.session), "");
}

TEST(TerrainEncounter, MissingFilesAreNoEncounterAndNoMessage) {
    for (const char* missing : {"T1M1.TXT", "T1M1.HDR"}) {
        SCOPED_TRACE(missing);
        Encounter e(HeaderBytes({FrailMonster("Adder", ".")}), TextLines({"1"}));
        // Both level 2 files go in each round and one level 1 file with them, so whichever level
        // is rolled, its pair is incomplete.
        for (const char* base : {"T1M2.HDR", "T1M2.TXT"})
            std::remove(JoinPath(e.cwd.dir.path, base).c_str());
        std::remove(JoinPath(e.cwd.dir.path, missing).c_str());
        ASSERT_TRUE(e.Run('.', ""));
        EXPECT_EQ(SentBytes(e.session), "");
    }
}

// Bad count lines: each ends in order, without an error box and without a
// read outside the header file.
TEST(TerrainEncounter, CountLinesThatGiveNoMonster) {
    // Text that is not a number counts as 0, and so does "$0", a hexadecimal zero.
    for (const char* count : {"0", "-3", "many", "", "$0"}) {
        SCOPED_TRACE(count);
        Encounter e(HeaderBytes({FrailMonster("Adder", ".")}), TextLines({count, "Coiled."}));
        ASSERT_TRUE(e.Run('.', "  "));
        EXPECT_EQ(SentBytes(e.session), "");
        EXPECT_EQ(e.session.game.character.experience, 0);
    }
}

TEST(TerrainEncounter, CountAboveTheRecordsIsLoweredToThem) {
    // Five announced, two there (and a truncated third): the 21 tries stay
    // inside the file.
    std::string header = HeaderBytes({FrailMonster("Heron", "~"), FrailMonster("Adder", "h")});
    // These 300 bytes are less than a record, and just whole records count: the announced 5
    // becomes 2.
    header += std::string(300, 'x');
    Encounter e(header, TextLines({"5"}));
    ASSERT_TRUE(e.Run('.', ""));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(e.Errors().empty()) << e.Errors().front();
    EXPECT_EQ(SentBytes(e.session), "");

    // With a monster of the terrain among the whole records, it is met.
    std::string fits = HeaderBytes({FrailMonster("Heron", "~"), FrailMonster("Adder", ".")});
    Encounter f(fits + std::string(300, 'x'), TextLines({"9"}));
    ASSERT_TRUE(f.Run('.', "  "));
    EXPECT_TRUE(f.Errors().empty());
    EXPECT_NE(SentBytes(f.session).find("You killed the Adder."), std::string::npos);
}

TEST(TerrainEncounter, NameWithoutItsZeroIsShownToItsFieldsLength) {
    MonsterRecord m = FrailMonster("", ".");
    // Filling the whole field leaves no room for a terminating zero; the name must then end at its
    // 41 characters and not run into the fields behind it.
    m.name.fill('N');
    Encounter e(HeaderBytes({m}), TextLines({"1"}));
    ASSERT_TRUE(e.Run('.', "  "));
    EXPECT_NE(SentBytes(e.session).find("You killed the " + std::string(41, 'N') + "."),
              std::string::npos);
}

TEST(TerrainEncounter, HugeDescriptionValuesStayInsideTheFile) {
    // A description past the end of the file shows blank lines; one far
    // beyond 32767 lines stops at the end of the file.
    Encounter e(HeaderBytes({FrailMonster("Adder", ".", INT32_MAX, 3)}),
                TextLines({"1", "Coiled."}));
    ASSERT_TRUE(e.Run('.', "  "));
    EXPECT_TRUE(e.Errors().empty());
    EXPECT_EQ(Count(SentBytes(e.session), "Coiled."), 0);
    EXPECT_NE(SentBytes(e.session).find("You killed the Adder."), std::string::npos);
}

TEST(TerrainEncounter, ADeadlyMonsterKills) {
    MonsterRecord m = FrailMonster("Barrow King", ".");
    m.hit_points_base = 30000;
    m.level = 100;
    m.attacks = 5;
    m.damage_dice = 500;
    Encounter e(HeaderBytes({m}), TextLines({"1"}));
    for (auto& column : e.session.game.rules.to_hit)
        column.fill(1);  // every roll above 1 hits
    // Description, then either the monster's attacks at once (surprised) or
    // an attack of the character first; keep answering until it is over.
    ASSERT_TRUE(e.Run('.', "  A    A    "));
    EXPECT_LE(e.session.game.character.hit_points, 0);
    EXPECT_EQ(Count(SentBytes(e.session), "You killed"), 0);
}

// ---- The text window ----

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

struct Window {
    explicit Window(const std::string& text) : cwd({{"RUIN1.TXT", text}}) {}
    bool Run(std::string_view name, std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [&](Game& g) { ShowTextWindow(g, name); });
    }
    // The lower window at the `n`-th key wait.
    std::vector<std::string> Page(int n) {
        const std::string& sent = SentBytes(session);
        size_t end = 0;
        for (int i = 0; i < n; ++i) {
            // Each search starts behind the previous key wait, which makes this the n-th. With too
            // few waits the page is a one-row message, which explains the failed comparison.
            size_t at = sent.find(kKeyWait, end);
            if (at == std::string::npos) return {"no key wait " + std::to_string(n)};
            end = at + kKeyWait.size();
        }
        // The bytes are replayed from the very start, since a page's cursor moves and clears build
        // on what came before.
        VtScreen screen;
        VtFeed(screen, std::string_view(sent).substr(0, end));
        std::vector<std::string> rows;
        for (int row = 13; row <= 25; ++row)
            rows.push_back(VtRowText(screen, row));
        // With the blank rows at the bottom dropped, a page ends at its key wait: a full page has
        // 12 rows, 13 to 24.
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
    TempCwd cwd;
    ScreenSession session;
};

std::vector<std::string> PageOf(std::initializer_list<std::string> lines) {
    // Callers list the other blank rows themselves: one after nine full lines, two where the text
    // has ended. With the row added here, two or three blank rows stand before the key wait.
    std::vector<std::string> rows(lines);
    rows.push_back("");
    rows.push_back(std::string(kKeyWait));
    return rows;
}

TEST(ShowTextWindow, TwentyLinesArePagesOfNineNineAndThree) {
    Window w(NumberedLines(20));
    ASSERT_TRUE(w.Run("ruin1.txt", "   "));
    EXPECT_EQ(Count(SentBytes(w.session), kKeyWait), 3);
    EXPECT_EQ(w.Page(1), PageOf({"line 1", "line 2", "line 3", "line 4", "line 5", "line 6",
                                 "line 7", "line 8", "line 9", ""}));
    EXPECT_EQ(w.Page(2), PageOf({"line 10", "line 11", "line 12", "line 13", "line 14", "line 15",
                                 "line 16", "line 17", "line 18", ""}));
    EXPECT_EQ(w.Page(3), PageOf({"line 19", "line 20", "", ""}));
}

TEST(ShowTextWindow, ExactlyNineLinesThenABlankPage) {
    Window w(NumberedLines(9));
    // The page is full after nine lines, before the end of the text has been seen, so a second,
    // blank page needs a key of its own.
    ASSERT_TRUE(w.Run("RUIN1.TXT", "  "));
    EXPECT_EQ(Count(SentBytes(w.session), kKeyWait), 2);
    EXPECT_EQ(w.Page(1).size(), 12u);
    EXPECT_EQ(w.Page(2), PageOf({"", ""}));
}

TEST(ShowTextWindow, EndsAtTheFirstEmptyLine) {
    Window w("first\r\nsecond\r\n\r\nnot shown\r\n");
    ASSERT_TRUE(w.Run("RUIN1.TXT", " "));
    EXPECT_EQ(w.Page(1), PageOf({"first", "second", "", ""}));
    EXPECT_EQ(Count(SentBytes(w.session), "not shown"), 0);
}

TEST(ShowTextWindow, MissingFileShowsNothingAndAsksForNoKey) {
    Window w("x\r\n");
    ASSERT_TRUE(w.Run("RUIN2.TXT", ""));
    EXPECT_EQ(Count(SentBytes(w.session), kKeyWait), 0);
    const VtScreen& screen = Render(w.session);
    // The cursor is already at the top of the lower window, column 1 of row 13, although no text
    // follows.
    EXPECT_EQ(VtCursor(screen), (VtPos{1, 13}));
}

}  // namespace
