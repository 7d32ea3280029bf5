/*
 * Checks the ruin codes of the mask and what a visit to a ruin does, calling VisitRuin directly
 * without the wilderness loop around it. Each visit test puts small text and statistics files into
 * a temporary terrain directory, sends the keys for the expected waits and then looks at the
 * result, the relic letters and the bytes sent. The letters stay in the character between visits,
 * which is how a guardian that refused can open later. The bytes pile up over the whole session,
 * so a test with several visits marks where the next one begins.
 */
#include "wilderness/ruins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/failing_files.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "wilderness_helpers.h"

namespace {

int CountOf(std::string_view text, std::string_view part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(RuinCodes, NumbersFromNToW) {
    const std::string codes = "NOPQRSTUVW";
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t code = static_cast<uint8_t>(codes[i]);
        EXPECT_TRUE(IsRuinCode(code)) << codes[i];
        // N is 1 and so on up to V, which is 9. W is the tenth, and 10 % 10 makes it ruin 0, so
        // its files are named RUIN0.
        EXPECT_EQ(RuinNumber(code), static_cast<int>((i + 1) % 10)) << codes[i];
    }
    for (uint8_t code : {'M', 'X', 'n', 'w', ':', '1'})
        EXPECT_FALSE(IsRuinCode(code)) << code;
}

// The character on the small terrain, with the ruin files in TERRAIN1.
struct Ruins {
    Ruins() {
        CopySmallTerrain(dir);
        Game& g = session.game;
        g.character = Walker();
        g.terrain_directory = "TERRAIN1\\";
        // Visits draw the map, so the terrain is loaded here, after its directory is set. The
        // change of directory has already happened, as members are built before this body runs.
        LoadTerrain(g);
    }
    void Put(std::string_view name, std::string_view bytes) {
        WriteFile(JoinPath(dir.path, "TERRAIN1/" + std::string(name)), bytes);
    }
    bool Visit(int ruin, std::string_view keys) {
        SendKeys(session, keys);
        // VisitRuin's answer leaves the operation through entered, which is not reset between
        // visits. The expectation reports an operation that failed, when the value could be that
        // of an earlier visit.
        EXPECT_TRUE(RunOperation(session, [&](Game& g) { entered = VisitRuin(g, ruin); }));
        return entered;
    }
    std::string Sent() { return SentBytes(session).substr(seen); }
    void Forget() { seen = SentBytes(session).size(); }
    CharacterRecord& character() { return session.game.character; }

    TempDir dir;
    ScopedChdir cwd{dir.path};
    ScreenSession session;
    bool entered = false;
    size_t seen = 0;
};

TEST(VisitRuin, WithoutATextItIsPlainGroundAfterTheMapIsDrawn) {
    Ruins r;
    r.Put("RUIN4.STS", "C\r\nC\r\n0\r\n0\r\n0\r\n");  // read only with a text
    EXPECT_TRUE(r.Visit(4, ""));
    // The statistics name relic C, yet all 13 places stay blank, which shows that the file has no
    // effect without the text.
    EXPECT_EQ(std::string(r.character().relics_found.data(), 13), std::string(13, ' '));
    EXPECT_EQ(SplitSent(r.Sent()).clear_screens, 1);
    const VtScreen& screen = Render(r.session);
    // The cell (2,2) shows plain ground: a visit draws the map without the character, and putting
    // its glyph there is left to the caller.
    EXPECT_EQ(VtRowText(screen, 2), "^..▒≈≈.T.^") << VtDump(screen);
}

TEST(VisitRuin, ATextOnlyRuinShowsItsTextAndLetsTheCharacterIn) {
    Ruins r;
    r.Put("RUIN1.TXT", "Broken walls.\r\nA cold hearth.\r\n");
    EXPECT_TRUE(r.Visit(1, " "));
    const std::string sent = r.Sent();
    EXPECT_EQ(CountOf(sent, "Broken walls."), 1);
    EXPECT_EQ(CountOf(sent, "Press any key to continue..."), 1);
    // The text first, then the whole map again.
    EXPECT_LT(sent.find("A cold hearth."), sent.rfind("\x1b[2J"));
}

TEST(VisitRuin, ARuinGivesItsRelicEveryTime) {
    Ruins r;
    r.session.game.door.link.compact = false;  // every visit in full: the bytes are counted
    r.Put("RUIN7.TXT", "The chapel of Carrowen.\r\n");
    r.Put("RUIN7.STS", "C\r\n.\r\n1\r\n2\r\n3\r\n");
    r.Put("I.C", "The Ember Tongue\r\n");
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        r.Forget();
        // The letters are blanked before each visit, so finding C at index 2 proves that this
        // visit gave it.
        r.character().relics_found.fill(' ');
        // The ruin's text and the relic's text, a key each.
        EXPECT_TRUE(r.Visit(7, "  "));
        EXPECT_EQ(r.character().relics_found[2], 'C');
        EXPECT_EQ(CountOf(r.Sent(), "The Ember Tongue"), 1);
    }
}

TEST(VisitRuin, AGuardedRuinRefusesUntilItsRelicIsDelivered) {
    Ruins r;
    r.Put("RUIN0.TXT", "A door of bronze.\r\n");
    r.Put("RUIN0.STS", "-\r\nE\r\n0\r\n0\r\n0\r\n");
    r.Put("IR.E", "It does not move.\r\n");
    r.Put("IROK.E", "It swings open.\r\n");
    EXPECT_FALSE(r.Visit(0, "  "));
    EXPECT_EQ(CountOf(r.Sent(), "It does not move."), 1);
    EXPECT_EQ(CountOf(r.Sent(), "It swings open."), 0);
    EXPECT_EQ(SplitSent(r.Sent()).clear_screens, 1);

    // E is the fifth letter, hence index 4. There is no monster file for E, so holding the relic
    // is enough: the guardian opens and the relic is marked as delivered in the same visit.
    r.character().relics_found[4] = 'E';
    r.Forget();
    EXPECT_TRUE(r.Visit(0, "  "));
    EXPECT_EQ(CountOf(r.Sent(), "It swings open."), 1);
    EXPECT_EQ(r.character().relics_delivered[4], 'E');

    r.Forget();
    EXPECT_TRUE(r.Visit(0, " "));  // only the ruin's text now
    EXPECT_EQ(CountOf(r.Sent(), "A door of bronze."), 1);
    EXPECT_EQ(CountOf(r.Sent(), "It swings open."), 0);
}

TEST(VisitRuin, LettersInEitherCaseAndOthers) {
    struct Case {
        const char* statistics;  // relic and guardian lines
        const char* found;
        const char* delivered;
        bool entered;
    };
    const Case cases[] = {
        {"b\r\n \r\n", " B           ", "             ", true},
        {"M\r\nx\r\n", "            M", "             ", true},
        {"N\r\nn\r\n", "             ", "             ", true},
        {"@\r\n`\r\n", "             ", "             ", true},
        // The relic just found opens its guardian, which has no monster.
        {"A\r\na\r\n", "A            ", "A            ", true},
        {"-\r\nd\r\n", "             ", "             ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statistics);
        Ruins r;
        r.Put("RUIN5.TXT", "Stones.\r\n");
        r.Put("RUIN5.STS", std::string(c.statistics) + "0\r\n0\r\n0\r\n");
        // One space is enough, because no relic or guardian texts exist here and only the ruin's
        // own text waits.
        EXPECT_EQ(r.Visit(5, " "), c.entered);
        EXPECT_EQ(std::string(r.character().relics_found.data(), 13), c.found);
        EXPECT_EQ(std::string(r.character().relics_delivered.data(), 13), c.delivered);
    }
}

TEST(VisitRuin, StatisticsThatCannotBeOpenedAreReported) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    Ruins r;
    r.Put("RUIN2.TXT", "Stones.\r\n");
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/RUIN2.STS"), 0);
    // The ruin still lets the character in, as if it had no relic and no guardian. The message
    // names the file with the backslash of the terrain directory.
    EXPECT_TRUE(r.Visit(2, "  "));
    EXPECT_EQ(ErrorMessages(r.Sent()),
              std::vector<std::string>{"Opening Ruin File TERRAIN1\\RUIN2.STS."});
}

}  // namespace
