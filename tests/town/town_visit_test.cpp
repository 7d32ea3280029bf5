// Towns from the wilderness loop: the question on a town cell, the visit,
// the map and the enterable terrain afterwards, and the resumed visit.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "town_helpers.h"
#include "wilderness/explore.h"
#include "wilderness/wilderness_helpers.h"

namespace {

constexpr const char* kQuestion = "Would you like to enter this town? ([Y]/N) ";

// The small terrain with town 1 at (7,2); water lies west of it at (6,2):
//   ^^^^^^^^^^
//   ^..#~~!T.^     (the town's cell shows grass)
//   ^....~@..^     the character starts below the town
struct TownWalk {
    TownWalk() {
        CopySmallTerrain(dir);
        WriteFile(JoinPath(dir.path, "TERRAIN1/TOWN1.TXT"),
                  Lines({"Tollhaven", "1200", "350", "Hamon Brisk", "2", "A town by the water."}));
        WriteFile(JoinPath(dir.path, "TERRAIN1/TSHOP1.TXT"), Lines({"Yard", "Tam", "B"}));
        Game& g = session.game;
        FillTownRules(g);
        g.character = Walker();
        g.character.gold = 1000;
        g.character.map_x = 7;
        g.character.map_y = 3;
        g.terrain_directory = "TERRAIN1\\";
    }
    bool Run(std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [this](Game& g) { ExploreWilderness(g, quit); });
    }
    CharacterRecord& character() { return session.game.character; }

    TempDir dir;
    ScopedChdir cwd{dir.path};
    ScreenSession session;
    bool quit = false;
};

TEST(TownStep, AnsweringNoLeavesTheCharacterOnTheEntrance) {
    TownWalk w;
    ASSERT_TRUE(
        w.Run("8n"
              "6"
              "4n"
              "Q"));
    EXPECT_EQ(w.character().map_x, 7);
    EXPECT_EQ(w.character().map_y, 2);
    EXPECT_EQ(w.character().town, 0);
    const std::string text = PlainText(SentBytes(w.session));
    EXPECT_EQ(CountOf(text, kQuestion), 2) << "asked again only on stepping onto it again";
    EXPECT_EQ(CountOf(text, "Tollhaven"), 0);
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 6), "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:")
        << "the full prompt after the question\n"
        << VtDump(screen);
}

TEST(TownStep, TheQuestionIsOnThePromptRow) {
    TownWalk w;
    SendKeys(w.session, "8");
    HangUp(w.session);  // cut off at the question: its default yes does not count
    ASSERT_TRUE(RunOperation(w.session, [&w](Game& g) { ExploreWilderness(g, w.quit); }));
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 6), "Would you like to enter this town? ([Y]/N)") << VtDump(screen);
    EXPECT_EQ(w.character().town, 0) << "a town entered here would be resumed next call";
    EXPECT_EQ(CountOf(PlainText(SentBytes(w.session)), "Tollhaven"), 0);
}

TEST(TownStep, ATransportBoughtInTownOpensItsTerrainAtOnce) {
    TownWalk w;
    // Water west of the town is refused on foot; then into the town, the
    // stables, the boat, out again, and west onto the water.
    ASSERT_TRUE(
        w.Run("8n"
              "4"
              "6"
              "4y"
              " "
              "T"
              "A"
              "y"
              "Q"
              "Q"
              "4"
              "Q"));
    EXPECT_EQ(w.character().map_x, 6) << VtDump(Render(w.session));
    EXPECT_EQ(w.character().map_y, 2);
    EXPECT_EQ(w.character().transports[1], 'B');
    EXPECT_EQ(w.character().gold, 500);
    EXPECT_EQ(w.character().town, 0);
    const std::string text = PlainText(SentBytes(w.session));
    EXPECT_EQ(CountOf(text, "Non-Traversable Terrain."), 1);
    EXPECT_LT(text.find("Non-Traversable"), text.find("Tollhaven"));
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 2), "^..▒≈Ω.T.^") << "the map is drawn again\n" << VtDump(screen);
}

TEST(TownStep, AVisitCutOffEarlierResumesBeforeAnything) {
    TownWalk w;
    w.character().town = 1;
    w.character().map_y = 2;  // on the town
    ASSERT_TRUE(w.Run(" QQ"));
    EXPECT_TRUE(w.quit);
    EXPECT_EQ(w.character().town, 0);
    const std::string text = PlainText(SentBytes(w.session));
    EXPECT_LT(text.find("A town by the water."), text.find("[Q]uit, [V]iew Character"));
    EXPECT_EQ(CountOf(text, kQuestion), 0) << "no question: the town opens at once";
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 1), "^^^^^^^^^^") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 6), "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:");
}

}  // namespace
