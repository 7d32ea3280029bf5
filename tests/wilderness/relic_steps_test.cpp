// Ruins, relics, their guardians and the end of the quest in the wilderness
// loop: the move rules, and the loop's screens on the small terrain.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "character/player_files.h"
#include "scores/scores.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "wilderness/explore.h"
#include "wilderness/ruins.h"
#include "wilderness_helpers.h"

namespace {

int CountOf(std::string_view text, std::string_view part) {
    int n = 0;
    // The search goes on one character after each match, not after its end, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Positions are 1-based and the grid is 0-based, so the first text is row 1 and the cell (x, y) is
// mask[y - 1][x - 1]. The mask is emptied first, so cells the texts do not reach hold the value of
// a fresh TerrainGrid and nothing of an earlier mask.
void SetMaskRows(TerrainWorld& world, std::initializer_list<std::string_view> rows) {
    world.mask = TerrainGrid{};
    int row = 0;
    for (std::string_view text : rows) {
        for (size_t i = 0; i < text.size(); ++i)
            world.mask[row][i] = static_cast<uint8_t>(text[i]);
        ++row;
    }
}

// ---- Move rules ----

TEST(PlanMove, OrthogonalOntoRuinsAndGuardians) {
    //   column  12345
    //   row 1   .....
    //   row 2   .#.#.
    //   row 3   .....
    struct Case {
        const char* what;
        std::string_view mask_row;  // the mask of the target's row
        // The start is 1-based and (dx, dy) is a single step. For example 2, 1, 0, 1 goes from
        // (2,1) to (2,2), which is '#' on the map, so the ruin in the mask there is never reached.
        int x, y, dx, dy;
        MoveOutcome outcome;
    };
    const Case cases[] = {
        {"onto a ruin", "..N..", 2, 1, 1, 0, MoveOutcome::kRuin},
        {"onto ruin W", "W....", 2, 1, -1, 0, MoveOutcome::kRuin},
        {"onto a guardian", "..m..", 3, 2, 0, 1, MoveOutcome::kGuardian},
        {"onto guardian a", "..a..", 3, 2, 0, -1, MoveOutcome::kGuardian},
        {"a ruin on a blocked cell is refused", ".N...", 2, 1, 0, 1, MoveOutcome::kRefuse},
        {"a guardian on a blocked cell is refused", "...d.", 4, 1, 0, 1, MoveOutcome::kRefuse},
        {"a relic is plain ground", "..M..", 2, 1, 1, 0, MoveOutcome::kMove},
        {"the end is plain ground", "..:..", 2, 1, 1, 0, MoveOutcome::kMove},
        {"a lower-case n is no ruin", "..n..", 2, 1, 1, 0, MoveOutcome::kMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainWorld w;
        SetMapRows(w, {".....", ".#.#.", "....."});
        std::string_view rows[3] = {".....", ".....", "....."};
        // The target's row is y + dy, less one for the 0-based array: from (3,2) with dy = -1 the
        // mask text goes into rows[0], with dy = 1 into rows[2]. The other two rows stay plain.
        rows[c.y + c.dy - 1] = c.mask_row;
        SetMaskRows(w, {rows[0], rows[1], rows[2]});
        const MovePlan plan = PlanMove(w, ".", c.x, c.y, c.dx, c.dy);
        EXPECT_EQ(plan.outcome, c.outcome);
        // The target is part of the result only when the step may happen. For a refused move the
        // test leaves the plan's x and y open.
        if (c.outcome != MoveOutcome::kRefuse) {
            EXPECT_EQ(plan.x, c.x + c.dx);
            EXPECT_EQ(plan.y, c.y + c.dy);
        }
    }
}

// A world for the diagonal cases: from (2,2) south-east, V = (2,3),
// H = (3,2) and D = (3,3). `blocked` is "V", "H" or "" (both open).
TerrainWorld Corner(std::string_view blocked, std::string_view v, std::string_view h,
                    std::string_view d) {
    TerrainWorld w;
    std::string row2 = ".....";
    std::string row3 = ".....";
    // With 0-based indices row2[2] is H at (3,2) and row3[1] is V at (2,3). D is left open here; a
    // test that needs it blocked changes the map itself.
    if (blocked == "H") row2[2] = '#';
    if (blocked == "V") row3[1] = '#';
    SetMapRows(w, {".....", row2, row3, "....."});
    std::string mask2 = ".....";
    std::string mask3 = ".....";
    // Just the first character of each text is used, and an empty text means plain ground. V and D
    // share row 3, so both go into mask3, while H goes into mask2.
    mask3[1] = v.empty() ? '.' : v[0];
    mask2[2] = h.empty() ? '.' : h[0];
    mask3[2] = d.empty() ? '.' : d[0];
    SetMaskRows(w, {".....", mask2, mask3, "....."});
    return w;
}

// A ruin or guardian beside the diagonal counts only when the other side cell is blocked, since
// then the way leads through it: N at V gives checks with H blocked and a plain move with H open.
// One at D counts in both cases. The plan only says that checks are due; which cells are asked
// about is settled later by RunDiagonalChecks.
TEST(PlanMove, DiagonalsPastRuinsAndGuardians) {
    struct Case {
        const char* what;
        const char* blocked;
        const char* v;
        const char* h;
        const char* d;
        MoveOutcome outcome;
    };
    const Case cases[] = {
        {"ruin at V, H blocked", "H", "N", "", "", MoveOutcome::kRuinChecks},
        {"ruin at V, H open, no ruin at D", "", "N", "", "", MoveOutcome::kMove},
        {"ruin at H, V blocked", "V", "", "W", "", MoveOutcome::kRuinChecks},
        {"ruin at H, V open", "", "", "W", "", MoveOutcome::kMove},
        {"ruin at D", "", "", "", "P", MoveOutcome::kRuinChecks},
        {"ruin at D, H blocked", "H", "", "", "P", MoveOutcome::kRuinChecks},
        {"guardian at V, H blocked", "H", "a", "", "", MoveOutcome::kGuardianChecks},
        {"guardian at V, H open", "", "a", "", "", MoveOutcome::kMove},
        {"guardian at H, V blocked", "V", "", "m", "", MoveOutcome::kGuardianChecks},
        {"guardian at H, V open", "", "", "m", "", MoveOutcome::kMove},
        {"guardian at D", "", "", "", "c", MoveOutcome::kGuardianChecks},
        {"ruins come before guardians", "", "", "c", "N", MoveOutcome::kRuinChecks},
        {"a guardian at D, a ruin beside", "", "N", "", "c", MoveOutcome::kGuardianChecks},
        {"relics and the end are plain ground", "H", "A", "", ":", MoveOutcome::kMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerrainWorld w = Corner(c.blocked, c.v, c.h, c.d);
        const MovePlan plan = PlanMove(w, ".", 2, 2, 1, 1);
        EXPECT_EQ(plan.outcome, c.outcome);
        // The plan names the diagonal target for checks as well as for plain moves. Where the
        // character really ends depends on the answers to the checks, so these coordinates must
        // not be taken as its new position.
        EXPECT_EQ(plan.x, 3);
        EXPECT_EQ(plan.y, 3);
    }
    // Blocked diagonals stay refused whatever the mask says.
    TerrainWorld w = Corner("H", "N", "", "N");
    w.map[2][1] = '#';  // V blocked as well
    // The map is judged before the mask: V and H are both '#', so the ruins at V and D bring no
    // checks.
    EXPECT_EQ(PlanMove(w, ".", 2, 2, 1, 1).outcome, MoveOutcome::kRefuse);
    w = Corner("", "", "", "N");
    w.map[2][2] = '#';  // D blocked
    EXPECT_EQ(PlanMove(w, ".", 2, 2, 1, 1).outcome, MoveOutcome::kRefuse);
}

// One question put to the callback. Equality over all three fields lets whole lists be compared,
// so a wrong order or a wrong position fails a test just as a wrong code does.
struct Check {
    uint8_t code;
    int x, y;  // the character's position when the check asks
    bool operator==(const Check&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Check& c) {
    // The code is a uint8_t, which a stream writes as a character, so a failure reads "N from
    // (2,2)" and not as a number.
    return out << c.code << " from (" << c.x << "," << c.y << ")";
}

// The checks look south, then east, then diagonally, each from where the character stands by then.
// A refusal leaves it in place and a consent moves it onto the cell asked about. So with N at V
// and P at D, refusing N lets the third check ask about P from (2,2), while entering N makes the
// second check find P from (2,3).
TEST(RunDiagonalChecks, ThreeChecksInOrderFromThePositionReached) {
    struct Case {
        const char* what;
        const char* v;
        const char* h;
        const char* d;
        // Plain cells ask nothing and use up no answer, so this list follows the questions and not
        // the three checks.
        std::vector<bool> answers;  // one per check asked
        std::vector<Check> asked;
        int x, y;
    };
    const Case cases[] = {
        {"ruin at V, refused", "N", "", "", {false}, {{'N', 2, 2}}, 2, 2},
        {"ruin at V, entered: the character stops on V", "N", "", "", {true}, {{'N', 2, 2}}, 2, 3},
        {"ruin at H, refused", "", "O", "", {false}, {{'O', 2, 2}}, 2, 2},
        {"ruin at H, entered", "", "O", "", {true}, {{'O', 2, 2}}, 3, 2},
        {"ruin at D, entered", "", "", "P", {true}, {{'P', 2, 2}}, 3, 3},
        {"ruin at D, refused", "", "", "P", {false}, {{'P', 2, 2}}, 2, 2},
        {"V refused, then D entered",
         "N",
         "",
         "P",
         {false, true},
         {{'N', 2, 2}, {'P', 2, 2}},
         3,
         3},
        {"V and H refused, D entered",
         "N",
         "O",
         "P",
         {false, false, true},
         {{'N', 2, 2}, {'O', 2, 2}, {'P', 2, 2}},
         3,
         3},
        // After V the second check looks east of V, which is D.
        {"V entered, then D as the second check",
         "N",
         "",
         "P",
         {true, false},
         {{'N', 2, 2}, {'P', 2, 3}},
         2,
         3},
        {"H entered, then the third check looks past D", "", "O", "P", {true}, {{'O', 2, 2}}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerrainWorld w = Corner("", c.v, c.h, c.d);
        int x = 2;
        int y = 2;
        std::vector<Check> asked;
        size_t answer = 0;
        // x and y are passed by reference and also captured by reference, so the callback records
        // the position as the checks have moved it so far. This is how the second question of "V
        // entered" comes out as (2,3).
        RunDiagonalChecks(w, x, y, 1, 1, IsRuinCode, [&](uint8_t code) {
            asked.push_back({code, x, y});
            // The size is tested before the index moves on, so a question beyond the list is
            // answered with a refusal and still shows up in the recorded list.
            return answer < c.answers.size() && c.answers[answer++];
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // Guardians only are asked about with the guardian test.
    const TerrainWorld w = Corner("", "a", "N", "m");
    int x = 2;
    int y = 2;
    std::vector<Check> asked;
    RunDiagonalChecks(w, x, y, 1, 1, IsGuardianCode, [&](uint8_t code) {
        asked.push_back({code, x, y});
        return false;
    });
    // The N at H fails the guardian test and is passed over without a question. Both guardians
    // refuse, so the second one is also asked about from (2,2).
    EXPECT_EQ(asked, (std::vector<Check>{{'a', 2, 2}, {'m', 2, 2}}));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
}

// ---- The loop on the small terrain ----

// The character on foot at (2, 2), with a mask of its own:
//   ^^^^^^^^^^
//   ^@.#~~.T.^
//   ^....~...^
//   ^.....#..^
//   ^^^^^^^^^^
struct Steps {
    // The texts are the rows of the mask from the top border down, so the second one is the
    // character's own row and its third letter is the cell just east of it. The mask is written
    // after the terrain is copied, so it is the one that stands when the loop starts.
    explicit Steps(std::initializer_list<std::string_view> mask) {
        CopySmallTerrain(dir);
        std::string text;
        for (std::string_view row : mask)
            text += std::string(row) + "\r\n";
        WriteFile(JoinPath(dir.path, "TERRAIN1.MSK"), text);
        Game& g = session.game;
        g.character = Walker();
        g.terrain_directory = "TERRAIN1\\";
        g.scenario.primary_color = 2;
    }
    void Put(std::string_view name, std::string_view bytes) {
        WriteFile(JoinPath(dir.path, "TERRAIN1/" + std::string(name)), bytes);
    }
    // Runs the loop until it ends, so the keys must include one for each wait on the way and
    // normally a closing Q. The flag quit keeps its value between runs; a test that runs the loop
    // twice sets it back to false itself.
    bool Run(std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [this](Game& g) { ExploreWilderness(g, quit); });
    }
    // What was sent after the first full prompt.
    std::string AfterFirstPrompt() {
        // The session keeps everything sent since it began, so this finds the first prompt of the
        // first run. The 8 is the length of "[S]ave: ", and without a prompt the result is empty.
        // Tests with a second run cut the bytes at a size noted before it.
        const std::string& sent = SentBytes(session);
        size_t at = sent.find("[S]ave: ");
        return at == std::string::npos ? std::string() : sent.substr(at + 8);
    }
    CharacterRecord& character() { return session.game.character; }

    // The order of the members matters: cwd is built from dir.path, so dir must come first.
    // Destruction runs the other way round, which leaves the directory before the TempDir goes.
    TempDir dir;
    ScopedChdir cwd{dir.path};
    ScreenSession session;
    bool quit = false;
};

// The row's text is compared without trailing blanks, so this ends at the colon although the bytes
// sent have a space after it.
const std::string_view kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

TEST(RelicSteps, ARelicsTextStaysInTheLowerWindowOverTheMap) {
    Steps s({"..........", "..A.......", ".........."});
    s.Put("I.A", "The Dawn Tongue\r\nWarm as a hearthstone.\r\n");
    // 6 steps east onto the relic at (3,2), the space answers the text's wait and Q leaves the
    // loop.
    ASSERT_TRUE(s.Run("6 Q"));
    EXPECT_EQ(s.character().relics_found[0], 'A');
    EXPECT_EQ(s.character().map_x, 3);
    const VtScreen& screen = Render(s.session);
    EXPECT_EQ(VtRowText(screen, 2), "^.Ω▒≈≈.T.^") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 6), kPrompt);
    EXPECT_EQ(VtRowText(screen, 13), "The Dawn Tongue");
    EXPECT_EQ(VtRowText(screen, 14), "Warm as a hearthstone.");
    // No clear after the first prompt means that the text was put below a map that stayed on the
    // screen.
    EXPECT_EQ(SplitSent(s.AfterFirstPrompt()).clear_screens, 0);
}

TEST(RelicSteps, AGuardianRefusesAndTheCharacterIsDrawnAgain) {
    Steps s({"..........", "..a.......", ".........."});
    s.Put("IR.A", "A warden of mist bars the way.\r\n");
    ASSERT_TRUE(s.Run("6 Q"));
    EXPECT_EQ(s.character().map_x, 2);
    EXPECT_EQ(s.character().map_y, 2);
    const std::string after = s.AfterFirstPrompt();
    // The text, then the glyph at the old cell, then the full prompt.
    const size_t text = after.find("A warden of mist bars the way.");
    ASSERT_NE(text, std::string::npos);
    const size_t glyph = after.find("\x1b[2;2H", text);
    ASSERT_NE(glyph, std::string::npos);
    // The cursor sequence is 6 bytes long. Any colour sequences after it are skipped by their
    // characters, and the first byte left must be the character's glyph, 0xEA, which the rendered
    // screen shows as Ω.
    EXPECT_EQ(after[after.find_first_not_of("\x1b[0123456789;m", glyph + 6)], '\xEA');
    EXPECT_NE(after.find("[S]ave: ", glyph), std::string::npos);
    EXPECT_EQ(SplitSent(after).clear_screens, 0);
    const VtScreen& screen = Render(s.session);
    EXPECT_EQ(VtRowText(screen, 2), "^Ω.▒≈≈.T.^") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 13), "A warden of mist bars the way.");
    EXPECT_EQ(VtRowText(screen, 6), kPrompt);
}

TEST(RelicSteps, ARelicMonsterIsFoughtAtItsGuardian) {
    Steps s({"..........", "..a.......", ".........."});
    s.session.game.door.link.compact = false;  // every screen in full: the bytes are read
    s.Put("IROK.A", "The warden sees the Dawn Tongue and draws its blade.\r\n");
    s.Put("IRMON.A",
          "Mist Warden\r\n1\r\n1\r\n0\r\n1\r\n0\r\n1\r\n10\r\n0\r\n\r\n"
          "a\r\nb\r\n\r\n\r\n\r\n\r\n");
    s.Put("IRMONDIE.A", "The mist blows away.\r\n");
    // Holding the relic is what brings the IROK text and the fight; without it the guardian would
    // only refuse. The letter stands at its place in the alphabet, A at index 0.
    s.character().relics_found[0] = 'A';
    // The text's key, an attack, the victory's key, the closing key, quit.
    ASSERT_TRUE(s.Run("6 A  Q"));
    EXPECT_EQ(s.character().relics_delivered[0], 'A');
    EXPECT_EQ(s.character().map_x, 3);
    const std::string after = s.AfterFirstPrompt();
    // Each search starts at the previous find, so the test proves the order fight, victory,
    // closing text, redrawn map, and not just that all of them were sent.
    const size_t fight = after.find("[V]iew Opponent: ");
    ASSERT_NE(fight, std::string::npos) << after;
    const size_t won = after.find("You killed the Mist Warden.", fight);
    ASSERT_NE(won, std::string::npos);
    const size_t closing = after.find("The mist blows away.", won);
    ASSERT_NE(closing, std::string::npos);
    EXPECT_NE(after.find("\x1b[2J", closing), std::string::npos) << "the map drawn again";
    const VtScreen& screen = Render(s.session);
    EXPECT_EQ(VtRowText(screen, 2), "^.Ω▒≈≈.T.^") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 13), "");

    // Open for good: walking back and forth shows nothing more.
    const size_t before = SentBytes(s.session).size();
    s.quit = false;
    // 4 goes back to (2,2) and 6 onto the guardian's cell again. There is no space among the keys,
    // as a relic already delivered brings no text to wait for.
    ASSERT_TRUE(s.Run("46Q"));
    EXPECT_EQ(s.character().map_x, 3);
    EXPECT_EQ(SplitSent(SentBytes(s.session).substr(before)).clear_screens, 1);  // the start
}

TEST(RelicSteps, RuinsShowTheirTextAndAGuardedRuinRefuses) {
    Steps s({"..........", "..N.......", ".O........"});
    s.session.game.door.link.compact = false;  // every screen in full: the bytes are read
    s.Put("RUIN1.TXT", "The hermitage of Warden Orrow.\r\n");
    s.Put("RUIN2.TXT", "A door of bronze.\r\n");
    s.Put("RUIN2.STS", ".\r\nE\r\n0\r\n0\r\n0\r\n");
    s.Put("IR.E", "It does not open.\r\n");
    // South onto the guarded ruin: its text, the guardian's text, refused.
    ASSERT_TRUE(s.Run("2  Q"));
    EXPECT_EQ(s.character().map_y, 2);
    std::string after = s.AfterFirstPrompt();
    EXPECT_EQ(CountOf(after, "A door of bronze."), 1);
    EXPECT_EQ(CountOf(after, "It does not open."), 1);
    // The map drawn whole, then the character at its cell.
    size_t map = after.rfind("\x1b[2J");
    ASSERT_NE(map, std::string::npos);
    EXPECT_NE(after.find("\x1b[2;2H", map), std::string::npos);
    EXPECT_EQ(VtRowText(Render(s.session), 2), "^Ω.▒≈≈.T.^");

    // East onto the text-only ruin: entered.
    const size_t before = SentBytes(s.session).size();
    s.quit = false;
    // N at (3,2) is ruin 1, which has no statistics file, so its text is the only wait and one
    // space is enough.
    ASSERT_TRUE(s.Run("6 Q"));
    EXPECT_EQ(s.character().map_x, 3);
    after = SentBytes(s.session).substr(before);
    EXPECT_EQ(CountOf(after, "The hermitage of Warden Orrow."), 1);
    EXPECT_EQ(VtRowText(Render(s.session), 2), "^.Ω▒≈≈.T.^");
}

TEST(RelicSteps, ADiagonalPastARuinAtVWithHOpenDoesNotVisitIt) {
    Steps s({"..........", "..........", ".N........"});
    s.Put("RUIN1.TXT", "You should not see this.\r\n");
    // V at (2,3) holds the ruin, but H at (3,2) is open ground, so 3 is a plain move to (3,3) and
    // no key is needed for a text.
    ASSERT_TRUE(s.Run("3Q"));
    EXPECT_EQ(s.character().map_x, 3);
    EXPECT_EQ(s.character().map_y, 3);
    EXPECT_EQ(CountOf(s.AfterFirstPrompt(), "You should not see this."), 0);
}

TEST(RelicSteps, ADiagonalPastARuinAtVWithHBlockedVisitsItAndStopsThere) {
    // From (4,2) south-east: V (4,3) is the ruin, H (5,2) water, D (5,3) grass.
    Steps s({"..........", "..........", "...N......"});
    s.character().map_x = 4;
    s.Put("RUIN1.TXT", "Fallen stones.\r\n");
    ASSERT_TRUE(s.Run("3 Q"));
    EXPECT_EQ(CountOf(s.AfterFirstPrompt(), "Fallen stones."), 1);
    // The ruin lets the character in at V, and from (4,3) the remaining checks find only plain
    // cells. The step therefore ends there and not at the diagonal target (5,3).
    EXPECT_EQ(s.character().map_x, 4);
    EXPECT_EQ(s.character().map_y, 3);
}

TEST(RelicSteps, ADiagonalGuardianRefusesAndKeepsTheCharacterInPlace) {
    // From (4,2) south-east: V (4,3) is a guardian, H (5,2) water.
    Steps s({"..........", "..........", "...b......"});
    s.character().map_x = 4;
    s.Put("IR.B", "Turn back.\r\n");
    ASSERT_TRUE(s.Run("3 Q"));
    EXPECT_EQ(CountOf(s.AfterFirstPrompt(), "Turn back."), 1);
    // The refusal at V leaves H and D to be checked from (4,2). Both are plain in the mask, so
    // nothing else can move the character.
    EXPECT_EQ(s.character().map_x, 4);
    EXPECT_EQ(s.character().map_y, 2);
    EXPECT_EQ(VtRowText(Render(s.session), 2), "^..Ω≈≈.T.^");
}

TEST(RelicSteps, TheEndOfTheQuestEndsTheLoop) {
    Steps s({"..........", "..:.......", ".........."});
    Game& g = s.session.game;
    g.config.max_users = 2;
    g.config.hall_of_fame_file = "HALL.ANS";
    g.current_slot = 2;
    SetFieldText(g.character.caller_name, "Jane Doe");
    std::string slots;
    // Slot 2 must hold this very character, with its caller's name, before the loop runs; slot 1
    // is blank. The records lie one after the other without a gap.
    for (const CharacterRecord& r : {BlankCharacter(g), g.character}) {
        const CharacterBytes bytes = EncodeCharacter(r);
        slots.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    WriteFile(JoinPath(s.dir.path, "USER.STS"), slots);
    WriteFile(JoinPath(s.dir.path, "END.ANS"), "\x1b[2JTHE BELLS RING OUT\r\n");
    ASSERT_TRUE(RunOperation(s.session, [](Game& game) { CreateHallOfFameFile(game); }));
    const std::string heading = ReadFile(JoinPath(s.dir.path, "HALL.ANS"));

    // There is no Q here: the space answers the wait on the end screen, and the loop has to stop
    // by itself and set quit.
    ASSERT_TRUE(s.Run("6 "));
    EXPECT_TRUE(s.quit);
    EXPECT_TRUE(g.retired);
    const std::string after = s.AfterFirstPrompt();
    const size_t end = after.find("THE BELLS RING OUT");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(after.find("[S]ave: ", end), std::string::npos) << "no prompt after it";
    const VtScreen& screen = Render(s.session);
    EXPECT_EQ(VtRowText(screen, 1), "THE BELLS RING OUT") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 24), "Press any key to continue...");
    // The heading written beforehand is cut off, so one line end left over means exactly one new
    // entry.
    EXPECT_EQ(CountOf(ReadFile(JoinPath(s.dir.path, "HALL.ANS")).substr(heading.size()), "\r\n"),
              1);
    const std::string stored = ReadFile(JoinPath(s.dir.path, "USER.STS"));
    // This has to stop the test on a wrong size, because the copy below takes everything after the
    // first record into an array made for one record.
    ASSERT_EQ(stored.size(), 2u * kCharacterRecordSize);
    CharacterBytes bytes{};
    std::copy(stored.begin() + kCharacterRecordSize, stored.end(), bytes.begin());
    // Only the caller's name marks the slot as free. The rest of the record stays, so the
    // character's name can still be read from it.
    EXPECT_EQ(FieldText(DecodeCharacter(bytes).caller_name), "UNUSED");
    EXPECT_EQ(FieldText(DecodeCharacter(bytes).character_name), "Aldo");
}

}  // namespace
