// The dungeon loop through a caller's screen, on the small dungeon:
//
//   level 1 (entry 3,2)   level 2         level 3 (twelve lines)
//   ##########            ##########      ##########
//   #E.@$^>.o#            #..^..<..#      #.^.....##
//   #.#...#..#            #.......>#      #.......<#
//   #..*.!...#            ##########      #........#  ...
//   ##########
#include "dungeon/explore_dungeon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "combat/relics.h"
#include "dungeon_helpers.h"
#include "main/play_game.h"
#include "support/screen_session.h"
#include "support/vt_screen.h"
#include "wilderness/explore.h"
#include "world/monster_files.h"

namespace {

constexpr std::string_view kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";
constexpr std::string_view kKeyWait = "Press any key to continue...";

struct Explore : InDungeon {
    bool Play(std::string_view keys) {
        return Run(keys, [this](Game& g) { ExploreDungeon(g, quit); });
    }
    const CharacterRecord& Character() const { return session.game.character; }
    // What was sent from offset `from` on, rendered on a fresh screen.
    std::string Sent(size_t from = 0) { return SentBytes(session).substr(from); }
    bool quit = false;
};

// The number written after `before` in `text`.
int NumberAfter(std::string_view text, std::string_view before) {
    const size_t at = text.find(before);
    if (at == std::string_view::npos) return -1;
    return std::atoi(std::string(text.substr(at + before.size(), 12)).c_str());
}

// The entry: only the cells around the character are drawn.
TEST(ExploreDungeon, EntersAtTheEntryAndDrawsOnlyWhatIsSeen) {
    Explore e;
    ASSERT_TRUE(e.Play("QN"));
    EXPECT_TRUE(e.quit);
    EXPECT_EQ(e.Character().dungeon_x, 3);
    EXPECT_EQ(e.Character().dungeon_y, 2);
    VtScreen screen;
    const std::string sent = e.Sent();
    VtFeed(screen, sent.substr(0, sent.find("[Q]uit")));
    EXPECT_EQ(VtRowText(screen, 1), " ███") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), " ∩Ω·");
    EXPECT_EQ(VtRowText(screen, 3), " ·█·");
    EXPECT_EQ(VtRowText(screen, 4), "");
    EXPECT_TRUE(GlyphAt(screen, 3, 2));
    const VtScreen& after = Render(e.session);
    EXPECT_EQ(VtRowText(after, 6), "Save position? ([Y]/N) No") << VtDump(after);
}

TEST(ExploreDungeon, TheFirstPromptIsOnTheMessageRow) {
    Explore e;
    SendKeys(e.session, "");
    ASSERT_FALSE(RunOperation(
        e.session, [&](Game& g) { ExploreDungeon(g, e.quit); }, 1500));  // waits for a key
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 6), kPrompt) << VtDump(screen);
    EXPECT_EQ(VtCursor(screen), (VtPos{49, 6}));
}

// A step reveals the unseen neighbours; the cell left behind is drawn again.
TEST(ExploreDungeon, AStepRevealsTheNeighbours) {
    Explore e;
    ASSERT_TRUE(e.Play("3QN"));  // to (4,3)
    EXPECT_EQ(e.Character().dungeon_x, 4);
    EXPECT_EQ(e.Character().dungeon_y, 3);
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 1), " ███") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), " ∩··$");
    EXPECT_EQ(VtRowText(screen, 3), " ·█Ω·");
    EXPECT_EQ(VtRowText(screen, 4), "  ·*·");
    EXPECT_EQ(VtCellAt(screen, 3, 2).fg, 0);  // the floor left behind, dark grey
    EXPECT_TRUE(VtCellAt(screen, 3, 2).bright);
    const DungeonLevel& l = e.session.game.dungeon;
    EXPECT_EQ(ExploredAt(l, 3, 2), kVisited);
    EXPECT_EQ(ExploredAt(l, 4, 3), kVisited);
    EXPECT_EQ(ExploredAt(l, 5, 4), kSeen);
    EXPECT_EQ(ExploredAt(l, 6, 4), kUnseen);
}

TEST(ExploreDungeon, AWallRefusesWithItsNameThenTheFullPrompt) {
    Explore e;
    ASSERT_TRUE(e.Play("8QN"));
    EXPECT_EQ(e.Character().dungeon_y, 2);
    const std::string sent = e.Sent();
    const std::string refusal = "You can't go through a Rock Wall.";
    const size_t message = sent.find(refusal);
    ASSERT_NE(message, std::string::npos);
    EXPECT_NE(sent.find("[S]ave: ", message), std::string::npos);
    VtScreen screen;
    // The screen as the message leaves it, before the prompt comes back.
    VtFeed(screen, sent.substr(0, message + refusal.size()));
    EXPECT_EQ(VtRowText(screen, 6), refusal) << VtDump(screen);
    EXPECT_TRUE(GlyphAt(screen, 3, 2));
}

TEST(ExploreDungeon, APillarRefusesSilently) {
    Explore e;
    e.session.game.character.dungeon_x = 8;
    e.session.game.character.dungeon_y = 2;
    const size_t before = 0;
    ASSERT_TRUE(e.Play("6QN"));
    EXPECT_EQ(e.Character().dungeon_x, 8);
    EXPECT_EQ(e.Sent(before).find("can't go"), std::string::npos);
}

// Treasure is found on the first visit of its cell; stepping off and back
// finds nothing more.
TEST(ExploreDungeon, TreasureOncePerVisit) {
    Explore e;
    e.session.game.character.gold = 100;
    ASSERT_TRUE(
        e.Play("6"
               "6 "
               "46"
               "QN"));
    const std::string sent = e.Sent();
    EXPECT_EQ(CountOf(sent, "You found "), 1) << sent;
    const int gold = NumberAfter(sent, "You found ");
    EXPECT_GE(gold, 0);
    EXPECT_LT(gold, (4 + 1) * 500);
    EXPECT_EQ(e.Character().gold, 100 + gold);
    EXPECT_EQ(e.Character().dungeon_x, 5);
}

TEST(ExploreDungeon, TreasureMessageAndKeyWaitAroundTheMessageRow) {
    Explore e;
    ASSERT_TRUE(e.Play("66 QN"));
    const std::string sent = e.Sent();
    const size_t wait = sent.find(kKeyWait);
    ASSERT_NE(wait, std::string::npos) << sent;
    VtScreen screen;
    VtFeed(screen, sent.substr(0, wait + kKeyWait.size()));
    const std::string row6 = VtRowText(screen, 6);
    EXPECT_TRUE(row6.starts_with("You found ")) << VtDump(screen);
    EXPECT_TRUE(row6.ends_with(" gold pieces!") ||
                row6.ends_with(" gold pieces and a Healing Potion!"))
        << row6;
    EXPECT_EQ(VtRowText(screen, 7), kKeyWait);
    const VtScreen& after = Render(e.session);
    EXPECT_EQ(VtRowText(after, 7), "") << VtDump(after);  // cleared after the key
}

// The screen at the last key wait of what was sent.
std::string AtLastKeyWait(const std::string& sent, VtScreen& screen, size_t before_offset = 0) {
    const size_t wait = sent.rfind(kKeyWait, sent.size() - before_offset);
    if (wait == std::string::npos) return "no key wait";
    VtFeed(screen, sent.substr(0, wait + kKeyWait.size()));
    return VtDump(screen);
}

// The trap of level 1 cannot be disarmed and shows its screen; the level is
// drawn whole again after the key.
TEST(ExploreDungeon, ATrapWithItsScreenFile) {
    Explore e;
    ASSERT_TRUE(e.Play("66 6 QN"));
    const int damage = 30 - e.Character().hit_points;
    EXPECT_GE(damage, 3 + 1);
    EXPECT_LE(damage, 3 + 4);
    const std::string sent = e.Sent();
    const size_t pit = sent.find("PIT-SCREEN");
    ASSERT_NE(pit, std::string::npos);
    VtScreen trap;
    const std::string dump = AtLastKeyWait(sent.substr(0, sent.find(kKeyWait, pit) + 30), trap);
    EXPECT_EQ(VtRowText(trap, 1), "PIT-SCREEN") << dump;
    EXPECT_EQ(VtRowText(trap, 20), "The floor gives way!");
    EXPECT_EQ(VtRowText(trap, 21), "Spikes wait at the bottom.");
    EXPECT_EQ(VtRowText(trap, 22), "You receive " + std::to_string(damage) + " damage.");
    EXPECT_EQ(VtRowText(trap, 23), kKeyWait);

    EXPECT_NE(sent.find("\x1b[2J", pit), std::string::npos);  // the whole level again
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 1), " ██████") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), " ∩··$Ω>");
    EXPECT_EQ(VtRowText(screen, 20), "");
}

// A trap without a screen file writes from row 20 and redraws the map from
// row 20 after the key; the rows above stay as they were.
TEST(ExploreDungeon, ATrapWithoutScreenIsRedrawnFromRowTwenty) {
    Explore e;
    std::string map = "##########\r\n";
    for (int row = 2; row <= 21; ++row)
        map += "#........#\r\n";
    map += "##########\r\n";
    map[20 * 12 + 3] = '^';  // (4, 21)
    WriteFile(e.Path("TERRAIN1/DUNGEON1.L2"), map);
    CharacterRecord& c = e.session.game.character;
    c.dungeon_level = 2;
    c.dungeon_x = 4;
    c.dungeon_y = 20;
    ASSERT_TRUE(e.Play("2 QN"));
    const std::string sent = e.Sent();
    EXPECT_EQ(SplitSent(sent).clear_screens, 1);  // the start only
    VtScreen trap;
    const std::string dump = AtLastKeyWait(sent, trap);
    EXPECT_EQ(VtRowText(trap, 19), "  ···") << dump;
    EXPECT_EQ(VtRowText(trap, 20), "A dart flies from the wall.");
    EXPECT_EQ(VtRowText(trap, 21), "It stings.");
    EXPECT_EQ(VtRowText(trap, 22),
              "You receive " + std::to_string(30 - e.Character().hit_points) + " damage.");
    EXPECT_EQ(VtRowText(trap, 23), kKeyWait);

    const VtScreen& screen = Render(e.session);
    // The map's ten columns of each row; the messages' ends to the right of
    // them stay, as after any lower-window text.
    EXPECT_EQ(VtRowText(screen, 19), "  ···") << VtDump(screen);
    EXPECT_EQ(VtText(screen, 1, 20, 10), "  ···     ");
    EXPECT_EQ(VtText(screen, 1, 21, 10), "  ·Ω·     ");
    EXPECT_EQ(VtText(screen, 1, 22, 10), "  ███     ");
    EXPECT_EQ(VtRowText(screen, 23), "Save position? ([Y]/N) No");
}

// Level 3 has a trap cell but no trap rows: stepping on it does nothing.
TEST(ExploreDungeon, ATrapCellWithoutTrapRowsDoesNothing) {
    Explore e;
    CharacterRecord& c = e.session.game.character;
    c.dungeon_level = 3;
    c.dungeon_x = 2;
    c.dungeon_y = 2;
    ASSERT_TRUE(e.Play("6QN"));
    EXPECT_EQ(e.Character().dungeon_x, 3);
    EXPECT_EQ(e.Character().hit_points, 30);
    const std::string sent = e.Sent();
    EXPECT_EQ(sent.find("You receive"), std::string::npos);
    EXPECT_EQ(sent.find("disarmed"), std::string::npos);
    EXPECT_EQ(sent.find(kKeyWait), std::string::npos);
}

TEST(ExploreDungeon, ARelicCellGivesItsRelicOncePerVisit) {
    Explore e;
    ASSERT_TRUE(e.Play("32QN"));  // (4,3), then the relic at (4,4)
    EXPECT_EQ(e.Character().dungeon_y, 4);
    EXPECT_EQ(e.Character().relics_found[3], 'D');
    e.session.game.character.relics_found[3] = ' ';
    e.quit = false;
    // The level is loaded again from its file, which Q-no left unwritten:
    // the relic lies there again. Stepping off and back in the same visit
    // does not give it a second time.
    ASSERT_TRUE(e.Play("82QN"));
    EXPECT_EQ(e.Character().relics_found[3], ' ');
}

TEST(ExploreDungeon, TheExitLeavesTheDungeon) {
    Explore e;
    ASSERT_TRUE(e.Play("4"));
    EXPECT_FALSE(e.quit);
    const CharacterRecord& c = e.Character();
    EXPECT_EQ(c.dungeon, 0);
    EXPECT_EQ(c.dungeon_level, 0);
    EXPECT_EQ(c.dungeon_x, 0);
    EXPECT_EQ(c.dungeon_y, 0);
    EXPECT_EQ(e.Explored(1), ExploredRows(5, '0'));  // leaving writes nothing
}

// Stairs ask first; taken, they write the explored map and keep the position.
TEST(ExploreDungeon, StairsDownAndUpKeepThePosition) {
    Explore e;
    e.session.game.door.link.compact = false;  // every answer in full: the bytes are read
    e.WritePlayerFiles();
    // (4,3), (5,3), (6,3), then "9" to the stairs at (7,2): the cell to the
    // right is a wall, the trap above may be entered.
    // Down, then off the stairs and back onto them, and up.
    ASSERT_TRUE(e.Play("3669Y46YQY"));
    const CharacterRecord& c = e.Character();
    EXPECT_EQ(c.dungeon_level, 1);
    EXPECT_EQ(c.dungeon_x, 7);
    EXPECT_EQ(c.dungeon_y, 2);
    const std::string sent = e.Sent();
    EXPECT_NE(sent.find("Take the Stairs Down? ([Y]/N) Yes"), std::string::npos);
    EXPECT_NE(sent.find("Take the Stairs Up? ([Y]/N) Yes"), std::string::npos);
    const std::string level1 = e.Explored(1);
    // Written as the stairs were taken, before the stairs cell itself was
    // marked; Q then wrote level 1 again with the way back.
    for (auto [x, y] : {std::pair{3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 2}})
        EXPECT_EQ(ExploredCell(level1, x, y), '2') << x << "," << y;
    EXPECT_EQ(ExploredCell(level1, 8, 3), '1');
    EXPECT_EQ(ExploredCell(level1, 9, 2), '0');
    const std::string level2 = e.Explored(2);  // written before the way up
    EXPECT_EQ(ExploredCell(level2, 7, 2), '2');
    EXPECT_EQ(ExploredCell(level2, 6, 2), '2');
    EXPECT_EQ(ExploredCell(level2, 5, 3), '1');
    EXPECT_EQ(ExploredCell(level2, 9, 3), '0');
}

TEST(ExploreDungeon, StairsNotTakenLeaveTheFullPrompt) {
    Explore e;
    ASSERT_TRUE(e.Play("3669NQN"));
    EXPECT_EQ(e.Character().dungeon_level, 1);
    EXPECT_EQ(e.Character().dungeon_x, 7);
    EXPECT_EQ(e.Explored(2), "");
    // The prompt is written in full over the question before the next key.
    const std::string sent = e.Sent();
    const size_t no = sent.find("Take the Stairs Down? ([Y]/N) No");
    ASSERT_NE(no, std::string::npos);
    const size_t prompt = sent.find("[Q]uit", no);
    EXPECT_LT(prompt, sent.find("Save position", no));
}

TEST(ExploreDungeon, LevelTwoIsDrawnAfterTheStairs) {
    Explore e;
    ASSERT_TRUE(e.Play("3669Y4QN"));
    const CharacterRecord& c = e.Character();
    EXPECT_EQ(c.dungeon_level, 2);
    EXPECT_EQ(c.dungeon_x, 6);
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 1), "    ████") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "    ·Ω<·");
    EXPECT_EQ(VtRowText(screen, 3), "    ····");
    EXPECT_EQ(VtRowText(screen, 5), "Save position? ([Y]/N) No");
}

// The explored map reaches its file only on a change of level, S and Q
// answered yes; Q answered no leaves the loop all the same.
TEST(ExploreDungeon, TheExploredMapIsWrittenOnSaveAndQuitWithYes) {
    Explore e;
    e.WritePlayerFiles();
    const std::string unseen = ExploredRows(5, '0');
    ASSERT_TRUE(e.Play("6QN"));
    EXPECT_TRUE(e.quit);
    EXPECT_EQ(e.Explored(1), unseen);
    const CharacterRecord& c = e.Character();
    EXPECT_EQ(c.dungeon, 1);  // still inside, where it stood
    EXPECT_EQ(c.dungeon_x, 4);
    EXPECT_EQ(c.dungeon_y, 2);

    e.quit = false;
    ASSERT_TRUE(
        e.Play("S"
               "QN"));
    EXPECT_NE(e.Sent().find("Saving...Done."), std::string::npos);
    const std::string saved = e.Explored(1);
    EXPECT_EQ(ExploredCell(saved, 4, 2), '2');
    EXPECT_EQ(ExploredCell(saved, 3, 2), '1');  // seen from here: its visit was never written
    const CharacterBytes expected = EncodeCharacter(c);
    EXPECT_EQ(ReadFile(e.Path("USER.SAV")), std::string(expected.begin(), expected.end()));

    e.quit = false;
    ASSERT_TRUE(
        e.Play("2"
               "QY"));  // (4,3)
    EXPECT_EQ(ExploredCell(e.Explored(1), 4, 3), '2');
    const CharacterBytes after = EncodeCharacter(c);
    EXPECT_EQ(ReadFile(e.Path("USER.SAV")), std::string(after.begin(), after.end()));
    EXPECT_EQ(c.dungeon_y, 3);
}

TEST(ExploreDungeon, ViewAndUseRedrawTheLevel) {
    Explore e;
    e.session.game.door.link.compact = false;  // every redraw in full: the clears are counted
    e.session.game.character.inventory[0] = 255;
    ASSERT_TRUE(e.Play("vxu1\rQN"));
    EXPECT_EQ(e.Character().inventory[0], 0);
    const std::string sent = e.Sent();
    // The profile is on the screen until the third clear, the level's redraw.
    size_t third = std::string::npos;
    for (int i = 0; i < 3; ++i)
        third = sent.find("\x1b[2J", third + 1);
    VtScreen profile;
    VtFeed(profile, sent.substr(0, third));
    EXPECT_TRUE(VtContains(profile, "Delve")) << VtDump(profile);
    EXPECT_EQ(SplitSent(sent).clear_screens, 5);  // start, profile, level, inventory, level
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 2), " ∩Ω·") << VtDump(screen);
}

// A character that dies in the dungeon sees the death screen once, and
// stays where it fell.
TEST(ExploreDungeon, DeathEndsTheLoopInsideTheDungeon) {
    Explore e;
    e.session.game.character.hit_points = 3;
    ASSERT_TRUE(e.Play("66 6 x"));
    EXPECT_TRUE(e.quit);
    EXPECT_LE(e.Character().hit_points, 0);
    EXPECT_EQ(e.Character().dungeon, 1);
    EXPECT_EQ(e.Character().dungeon_x, 6);
    const std::string sent = e.Sent();
    EXPECT_EQ(CountOf(sent, "YOU HAVE DIED"), 1);
    EXPECT_EQ(sent.find("[Q]uit", sent.find("YOU HAVE DIED")), std::string::npos);
}

TEST(ExploreDungeon, EndsAtOnceWhenTheCallMustEnd) {
    Explore e;
    HangUp(e.session);
    ASSERT_TRUE(e.Play(""));
    EXPECT_FALSE(e.quit);
    EXPECT_EQ(e.Character().dungeon, 1);
}

// ---- Dungeon monsters ----

struct WithMonsters : Explore {
    WithMonsters() {
        session.game.character.level = 0;  // meets levels 1 and 2
        session.game.character.dungeon_x = 3;
        session.game.character.dungeon_y = 2;
        // Terrain characters that no cell has: a dungeon monster needs none.
        const std::string header = HeaderBytes({FrailMonster("Cave Rat", "~~", 1, 2)});
        const std::string text = TextLines({"1", "A rat as big as a dog.", "It squeaks."});
        for (const char* base : {"D1M1", "D1M2"}) {
            WriteFile(Path(std::string("TERRAIN1/") + base + ".HDR"), header);
            WriteFile(Path(std::string("TERRAIN1/") + base + ".TXT"), text);
        }
    }
    bool Meet(std::string_view keys) {
        return Run(keys, [](Game& g) {
            LoadDungeonLevel(g);
            DungeonEncounter(g);
        });
    }
};

TEST(DungeonEncounter, DescriptionThenTheFight) {
    WithMonsters m;
    ASSERT_TRUE(m.Meet("  "));
    const std::string sent = m.Sent();
    VtScreen description;
    VtFeed(description, sent.substr(0, sent.find(kKeyWait) + kKeyWait.size()));
    const std::string intro = VtRowText(description, 13);
    EXPECT_TRUE(intro == "You encounter a monster." ||
                intro == "You have been surprised by a monster.")
        << VtDump(description);
    EXPECT_EQ(VtRowText(description, 15), "A rat as big as a dog.");
    EXPECT_EQ(VtRowText(description, 16), "It squeaks.");
    const VtScreen& screen = Render(m.session);
    EXPECT_EQ(VtRowText(screen, 13), "You killed the Cave Rat.") << VtDump(screen);
    EXPECT_EQ(m.Character().experience, 5);
}

TEST(DungeonEncounter, MissingOrBadSetsGiveNoMonster) {
    {
        WithMonsters m;
        for (const char* name : {"D1M1.TXT", "D1M2.HDR"})
            std::remove(m.Path(std::string("TERRAIN1/") + name).c_str());
        const size_t before = 0;
        ASSERT_TRUE(m.Meet(""));
        EXPECT_EQ(m.Sent(before).find("monster"), std::string::npos);
    }
    for (const char* count : {"0", "-2", "none"}) {
        SCOPED_TRACE(count);
        WithMonsters m;
        for (const char* base : {"D1M1", "D1M2"})
            WriteFile(m.Path(std::string("TERRAIN1/") + base + ".TXT"), TextLines({count, "x"}));
        ASSERT_TRUE(m.Meet(""));
        EXPECT_EQ(m.Sent().find("monster"), std::string::npos);
        EXPECT_EQ(m.Character().experience, 0);
    }
}

// ---- From the wilderness, and back ----

// The small terrain's dungeon '1' lies at (3,3), diagonally below the
// character's start at (2,2).
struct FromTheWilderness : Explore {
    FromTheWilderness() {
        CharacterRecord& c = session.game.character;
        c.dungeon = 0;
        c.dungeon_level = 0;
        c.map_x = 2;
        c.map_y = 2;
    }
    bool Walk(std::string_view keys) {
        return Run(keys, [this](Game& g) { ExploreWilderness(g, quit); });
    }
};

TEST(DungeonFromTheWilderness, EnterLeaveByTheExitAndTheTerrainIsBack) {
    FromTheWilderness w;
    ASSERT_TRUE(w.Walk("3Y4Q"));
    EXPECT_TRUE(w.quit);
    const Game& g = w.session.game;
    EXPECT_EQ(g.character.dungeon, 0);
    EXPECT_EQ(g.character.map_x, 3);
    EXPECT_EQ(g.character.map_y, 3);
    ASSERT_EQ(g.world.terrain_type_count, 4);  // the terrain's own types again
    EXPECT_EQ(g.world.terrain_types[0].name, "Grass");
    const std::string sent = w.Sent();
    EXPECT_NE(sent.find("Would you like to enter this dungeon? ([Y]/N) Yes"), std::string::npos);
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 1), "^^^^^^^^^^") << VtDump(screen);
    EXPECT_TRUE(GlyphAt(screen, 3, 3));
    EXPECT_EQ(VtRowText(screen, 6), kPrompt);
}

TEST(DungeonFromTheWilderness, AnsweringNoStaysOnTheEntrance) {
    FromTheWilderness w;
    ASSERT_TRUE(w.Walk("3NQ"));
    EXPECT_EQ(w.session.game.character.dungeon, 0);
    EXPECT_EQ(w.Explored(1), "");
    const VtScreen& screen = Render(w.session);
    EXPECT_EQ(VtRowText(screen, 6), kPrompt) << VtDump(screen);
}

// Quitting inside ends the wilderness loop too, at once and without a prompt.
TEST(DungeonFromTheWilderness, QuitInsideEndsBothLoops) {
    FromTheWilderness w;
    ASSERT_TRUE(w.Walk("3Y6QN"));
    EXPECT_TRUE(w.quit);
    const CharacterRecord& c = w.session.game.character;
    EXPECT_EQ(c.dungeon, 1);
    EXPECT_EQ(c.dungeon_x, 4);
    const std::string sent = w.Sent();
    EXPECT_EQ(sent.find("[Q]uit", sent.find("Save position")), std::string::npos);
}

// The level still holds the map's place then: the rest of the step (its
// relic cell, a wandering monster) is not looked up in the level's mask.
TEST(DungeonFromTheWilderness, QuitInsideEndsTheStepWithoutTheLevelsMask) {
    FromTheWilderness w;
    WriteFile(w.Path("TERRAIN1/DUNGEON1.LM1"), TextLines({" ", " ", "  D", " ", " "}));
    ASSERT_TRUE(w.Walk("3YQNxxxx"));  // keys left for any box
    const CharacterRecord& c = w.session.game.character;
    EXPECT_EQ(c.dungeon, 1);
    EXPECT_EQ(c.relics_found[3], ' ');
    EXPECT_TRUE(ErrorMessages(w.Sent()).empty()) << w.Sent();
}

TEST(DungeonFromTheWilderness, DeathInsideShowsTheDeathScreenOnce) {
    FromTheWilderness w;
    w.session.game.character.hit_points = 3;
    ASSERT_TRUE(w.Walk("3Y66 6 x"));
    EXPECT_TRUE(w.quit);
    EXPECT_LE(w.session.game.character.hit_points, 0);
    EXPECT_EQ(CountOf(w.Sent(), "YOU HAVE DIED"), 1);
}

// Play Game goes straight into a dungeon the character was stored in.
TEST(PlayGameInADungeon, ResumesWhereTheCharacterWasStored) {
    Explore e;
    CharacterRecord& c = e.session.game.character;
    c.dungeon_level = 2;
    c.dungeon_x = 7;
    c.dungeon_y = 2;
    e.session.game.terrain_directory.clear();  // Play Game forms it
    ASSERT_TRUE(e.Run("QN", [](Game& g) { PlayGame(g); }));
    EXPECT_EQ(e.session.game.terrain_directory, "TERRAIN1\\");
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 2), "     ·Ω·") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 5), "Save position? ([Y]/N) No");
    EXPECT_EQ(c.dungeon_level, 2);
}

TEST(PlayGameInADungeon, AfterTheExitTheWildernessGoesOn) {
    Explore e;
    ASSERT_TRUE(e.Run("4Q", [](Game& g) { PlayGame(g); }));
    const CharacterRecord& c = e.session.game.character;
    EXPECT_EQ(c.dungeon, 0);
    EXPECT_EQ(c.map_x, 2);
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 1), "^^^^^^^^^^") << VtDump(screen);
    EXPECT_TRUE(GlyphAt(screen, 2, 2));
}

// A level whose map is gone (a scenario changed since the save) would shut
// the character in for good: it is back at the entrance instead.
TEST(PlayGameInADungeon, ALevelWithoutAMapPutsTheCharacterAtTheEntrance) {
    Explore e;
    CharacterRecord& c = e.session.game.character;
    c.dungeon_level = 7;  // no such level
    c.dungeon_x = 7;
    c.dungeon_y = 2;
    ASSERT_TRUE(e.Run(std::string(8, 'x') + "Q", [](Game& g) { PlayGame(g); }));
    EXPECT_EQ(c.dungeon, 0);
    EXPECT_EQ(c.dungeon_level, 0);
    EXPECT_EQ(c.map_x, 2);
    const VtScreen& screen = Render(e.session);
    EXPECT_EQ(VtRowText(screen, 1), "^^^^^^^^^^") << VtDump(screen);
    EXPECT_TRUE(GlyphAt(screen, 2, 2));
}

}  // namespace
