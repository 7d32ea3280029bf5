/*
 * Runs the character search, logon time, session end, loading and saving mostly against player
 * files in a temporary directory, and judges them by screen text, Game fields and the bytes left
 * on disk. A typical test writes USER.STS or USER.SAV, sets up a ScreenSession's game, queues the
 * keys the operation will ask for and then starts it with RunOperation. FindCharacter leaves its
 * result in current_slot and character; tests of LoadSavedGame, SaveGame and EndSession set these
 * two by hand instead. Lock tests keep several sessions or forked processes alive over one
 * directory, since a caller's lock lasts as long as the call.
 */
#include "character/load_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "character/player_file_helpers.h"
#include "character/player_files.h"
#include "character/rules_fixture.h"
#include "door/door.h"
#include "game/game.h"
#include "support/forked_node.h"
#include "support/screen_session.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"

namespace {

// The start position 12,7 goes into blank slots, so an expected record from BlankCharacter matches
// what the game writes only if both games were set up with the same position.
void SetUpGame(Game& game, int max_users, std::string_view user_name) {
    game.config.max_users = static_cast<int16_t>(max_users);
    game.scenario.start_x = 12;
    game.scenario.start_y = 7;
    // The copy is made before the assignment, so a caller may pass a view of this very user_name,
    // as the forked nodes below do.
    game.door.user_name = std::string(user_name);
}

std::string FileIn(const TempCwd& dir, std::string_view name) {
    return ReadFile(JoinPath(dir.dir.path, name));
}

TEST(FindCharacter, FirstCaseInsensitiveMatchWinsAndStopsTheSearch) {
    // Slot 3 is cut short: reading it would show an error box.
    const std::string file = PlayerFileBytes({TestCharacter("Someone Else", "First"),
                                              TestCharacter("John Doe", "Second")}) +
                             RecordBytes(TestCharacter("JOHN DOE", "Third")).substr(0, 100);
    TempCwd dir({{"USER.STS", file}});
    ScreenSession s;
    SetUpGame(s.game, 3, "JOHN DOE");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));

    EXPECT_EQ(s.game.current_slot, 2);
    EXPECT_EQ(FieldText(s.game.character.character_name), "Second");
    const VtScreen& screen = Render(s);
    // Two dots for two slots read: slot 1 did not match and slot 2 ended the search.
    EXPECT_EQ(VtRowText(screen, 1), "Searching for your character..Found.") << VtDump(screen);
    EXPECT_FALSE(VtContains(screen, "Error #")) << VtDump(screen);
    // A search that finds its caller writes nothing, not even to the slot it found.
    EXPECT_EQ(FileIn(dir, "USER.STS"), file);
}

TEST(FindCharacter, NameMatching) {
    struct Case {
        std::string user;
        std::string caller;
        bool found;
    };
    // The bytes of '[' and '{' are 0x5B and 0x7B, 0x20 apart like the two cases of a letter, so
    // folding that bit in any byte would pair them. The John cases rule out a prefix match in
    // either direction.
    const Case cases[] = {
        {"JOHN DOE", "John Doe", true},
        {"john doe", "JOHN DOE", true},
        {"John Doe", "John Doe ", false},  // whole strings
        {"John", "John Doe", false},
        {"John Doe", "John", false},
        {"J\x99RG", "j\x94rg", false},  // no folding beyond A to Z
        {"A[", "a{", false},
    };
    for (const Case& c : cases) {
        TempCwd dir({{"USER.STS", RecordBytes(TestCharacter(c.caller, "Hero"))}});
        ScreenSession s;
        SetUpGame(s.game, 1, c.user);
        SendKeys(s, "N");  // no new character when not found
        ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));
        // Slot numbers start at 1, which leaves 0 to mean that the call has no character.
        EXPECT_EQ(s.game.current_slot, c.found ? 1 : 0) << c.user << " / " << c.caller;
        const VtScreen& screen = Render(s);
        if (!c.found) {
            EXPECT_EQ(VtRowText(screen, 1), "Searching for your character.Not Found.")
                << VtDump(screen);
            EXPECT_TRUE(VtContains(screen, "Create new character")) << VtDump(screen);
        }
    }
}

// The search shows a dot a slot on small boards and at most 50 on large
// ones, one for each equal share of the file read.
TEST(FindCharacter, ProgressDotsAreBoundedWhateverTheBoardsSize) {
    struct Case {
        int slots;
        int caller_slot;  // 0: not on the board
        // With 4000 slots a dot stands for 4000 / 50 = 80 of them, so a caller in slot 2000 sees
        // 25 dots, while one in slot 1 already sees the first. With 51 slots the limit takes
        // effect: 50 dots, not 51.
        size_t dots;
    } cases[] = {
        {20, 20, 20},     {20, 7, 7},   {50, 50, 50},  {4000, 4000, 50},
        {4000, 2000, 25}, {4000, 1, 1}, {4000, 0, 50}, {51, 51, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots, caller in " +
                     std::to_string(c.caller_slot));
        std::vector<CharacterRecord> slots(static_cast<size_t>(c.slots),
                                           TestCharacter("Someone Else", "Other"));
        // Slots count from 1 and the vector from 0, so slot 7 is index 6. For 0 the subtraction
        // would turn into a huge size_t, hence the check.
        if (c.caller_slot != 0)
            slots[static_cast<size_t>(c.caller_slot - 1)] = TestCharacter("John Doe", "Hero");
        TempCwd dir({{"USER.STS", PlayerFileBytes(slots)}});
        ScreenSession s;
        SetUpGame(s.game, c.slots, "John Doe");
        SendKeys(s, "N");
        ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));
        EXPECT_EQ(s.game.current_slot, c.caller_slot);
        const std::string text = PlainText(SentBytes(s));
        // The words on both sides of the dots fix their number: one dot more or fewer and the text
        // is not found.
        const std::string expected = "Searching for your character" + std::string(c.dots, '.') +
                                     (c.caller_slot != 0 ? "Found." : "Not Found.");
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// A caller_name that fills its field without a NUL is 51 characters long.
TEST(FindCharacter, CallerNameWithoutNulEndsAtTheFieldsEnd) {
    CharacterRecord no_nul = TestCharacter("", "Full");
    // Both names are filled to the last byte, so neither field offers a NUL to stop at.
    no_nul.caller_name.fill('A');
    no_nul.character_name.fill('B');
    const CharacterRecord fifty = TestCharacter(std::string(50, 'a'), "Fifty");
    TempCwd dir({{"USER.STS", PlayerFileBytes({no_nul, fifty})}});
    ScreenSession s;
    // Fifty letters against the 51 of slot 1: a comparison that gave up after 50 characters would
    // stop at slot 1 and load the wrong character.
    SetUpGame(s.game, 2, std::string(50, 'A'));
    ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));
    EXPECT_EQ(s.game.current_slot, 2);
    EXPECT_EQ(FieldText(s.game.character.character_name), "Fifty");
}

// One call per caller: the first call holds the caller's lock from before
// the search to the end of the call; a second call for the same caller, in
// any spelling that finds the same slot, is refused and touches nothing.
TEST(FindCharacter, SecondCallForTheSameCallerIsRefused) {
    const std::string file =
        PlayerFileBytes({TestCharacter("John Doe", "Hero"), TestCharacter("Sam Roe", "Other")});
    TempCwd dir({{"USER.STS", file}});
    // This session has to outlive the loop below, because its game holds the lock that the other
    // calls run into.
    ScreenSession first;
    SetUpGame(first.game, 2, "John Doe");
    ASSERT_TRUE(RunOperation(first, [](Game& g) { FindCharacter(g); }));
    // The refusals below mean something only if this call really got in, so the test ends here
    // otherwise.
    ASSERT_EQ(first.game.current_slot, 1);

    // The second and third pass start after a refused session has been destroyed, so they would
    // also notice if its end had released the first call's lock.
    for (const char* again : {"John Doe", "JOHN DOE", "john doe"}) {
        ScreenSession second;
        SetUpGame(second.game, 2, again);
        // Answers the wait for any key that follows the refusal.
        SendKeys(second, " ");
        ASSERT_TRUE(RunOperation(second, [](Game& g) { FindCharacter(g); }));
        EXPECT_EQ(second.game.current_slot, 0) << again;
        const VtScreen& screen = Render(second);
        EXPECT_EQ(VtRowText(screen, 2),
                  "Sorry.  You are already playing this game on another node.")
            << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, 3), "Please call again once that call has ended.");
        EXPECT_TRUE(VtContains(screen, "Press any key to continue..."));
        // Without the search text on screen, the refusal must have come before the search began.
        EXPECT_FALSE(VtContains(screen, "Searching")) << VtDump(screen);
    }

    // Another caller meanwhile is not held up.
    ScreenSession sam;
    SetUpGame(sam.game, 2, "Sam Roe");
    ASSERT_TRUE(RunOperation(sam, [](Game& g) { FindCharacter(g); }));
    EXPECT_EQ(sam.game.current_slot, 2);

    // Once the first call has ended, the caller gets in again.
    ASSERT_TRUE(RunOperation(first, [](Game& g) { EndSession(g); }));
    ScreenSession later;
    SetUpGame(later.game, 2, "JOHN DOE");
    ASSERT_TRUE(RunOperation(later, [](Game& g) { FindCharacter(g); }));
    EXPECT_EQ(later.game.current_slot, 1);
    // Slot 2 is Sam's, whose call is still going on; the end of the first call must store slot 1
    // and leave this one alone.
    EXPECT_EQ(SlotBytes(FileIn(dir, "USER.STS"), 2), SlotBytes(file, 2));
    // The lock file stays behind after a call has ended, so its existence says nothing about who
    // is playing.
    EXPECT_TRUE(PathExists(JoinPath(dir.dir.path, "USER.LCK")));
}

// A node that dies holds nothing: the kernel drops its lock with it.
TEST(FindCharacter, LockOfANodeThatDiesIsGone) {
    TempCwd dir({{"USER.STS", PlayerFileBytes({TestCharacter("John Doe", "Hero")})}});
    // A separate process is needed here: its death runs none of the game's own cleanup, which
    // leaves the release of the lock to the kernel.
    ForkedNode node;
    ASSERT_TRUE(StartNode(node, "John Doe", [](Game& g) {
        SetUpGame(g, 1, "John Doe");
        FindCharacter(g);
        DoorReadKey(g.door);  // in the call until killed
        return std::string();
    }));
    // "Found." shows that the node has its lock by now. Without this wait the next call could run
    // first and get in.
    ASSERT_TRUE(WaitForNodeOutput(node, "Found.", 5000)) << node.output;

    ScreenSession refused;
    SetUpGame(refused.game, 1, "John Doe");
    SendKeys(refused, " ");
    ASSERT_TRUE(RunOperation(refused, [](Game& g) { FindCharacter(g); }));
    EXPECT_EQ(refused.game.current_slot, 0);

    KillNode(node);
    ScreenSession after;
    SetUpGame(after.game, 1, "John Doe");
    ASSERT_TRUE(RunOperation(after, [](Game& g) { FindCharacter(g); }));
    EXPECT_EQ(after.game.current_slot, 1);
}

// A new caller's first call on several nodes at once: one of them creates
// the caller's one character, every other is refused before its search.
// Each node stays in its call until all have been through FindCharacter.
TEST(FindCharacter, FirstCallsAtOnceCreateOneCharacter) {
    constexpr int kRounds = 5;
    constexpr int kNodes = 4;
    constexpr std::string_view kThrough = "[through FindCharacter]";
    // Which node wins depends on how the processes are scheduled, so the race is run several times
    // with fresh files.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<CharacterRecord> slots(6, TestCharacter("UNUSED", "UNUSED"));
        TempCwd dir({{"USER.STS", PlayerFileBytes(slots)}});
        // The two pipes are gates for the nodes: one byte in start lets them begin together, one
        // byte in release lets them end their calls.
        int start[2];
        int release[2];
        ASSERT_EQ(pipe(start), 0);
        ASSERT_EQ(pipe(release), 0);
        std::vector<std::unique_ptr<ForkedNode>> nodes;
        for (int i = 0; i < kNodes; ++i) {
            nodes.push_back(std::make_unique<ForkedNode>());
            const int release_fd = release[0];
            ASSERT_TRUE(StartNode(
                *nodes.back(), "Jane Doe",
                [release_fd, kThrough](Game& g) {
                    // The user name given to StartNode is already in the door, so it is passed
                    // back in unchanged.
                    SetUpGame(g, 6, g.door.user_name);
                    FillTestRules(g);
                    FindCharacter(g);
                    DoorWrite(g.door, kThrough);
                    DoorFlush(g.door);
                    // poll waits for the byte but does not read it, so a single byte opens the
                    // gate for all four nodes. A wait cut short by a signal is taken up again.
                    pollfd pfd{release_fd, POLLIN, 0};
                    while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
                    }
                    // The slot travels back to the parent as text: "1" from the node that created
                    // the character in the first empty slot, "0" from a refused one.
                    return std::to_string(g.current_slot);
                },
                start[0]));
            // Yes to a new character, the dialogue, then keys for any key wait.
            SendNodeKeys(*nodes.back(), "YHero " + std::to_string(i) + "\rYFY1\rYYY   ");
        }
        ASSERT_EQ(write(start[1], "x", 1), 1);  // every node goes at once
        // The gate opens after this loop. Were the creator to end its call early, its lock would
        // be gone, and a slower node could find Jane Doe in slot 1 and report "1" as well.
        for (auto& node : nodes)
            EXPECT_TRUE(WaitForNodeOutput(*node, kThrough, 20000)) << node->output;
        ASSERT_EQ(write(release[1], "x", 1), 1);
        int created = 0;
        int refused = 0;
        for (auto& node : nodes) {
            const std::string slot = FinishNode(*node, 20000);
            if (slot == "1") ++created;
            // Slot 0 alone would also fit a creation that was declined or failed, so the node must
            // have shown the refusal too.
            if (slot == "0" && node->output.find("already playing this game on another node") !=
                                   std::string::npos) {
                ++refused;
            }
        }
        EXPECT_EQ(created, 1);
        EXPECT_EQ(refused, kNodes - 1);
        const std::string file = FileIn(dir, "USER.STS");
        // Counts the slots on disk, as two nodes could both report success and still have written
        // two records. The length 9 keeps the NUL in the comparison, so a longer name beginning
        // with Jane Doe would not count.
        int owned = 0;
        for (int slot = 1; slot <= 6; ++slot) {
            if (SlotBytes(file, slot).substr(0, 9) == std::string("Jane Doe\0", 9)) ++owned;
        }
        EXPECT_EQ(owned, 1);
        for (const int fd : {start[0], start[1], release[0], release[1]})
            close(fd);
    }
}

// A caller whose user name the empty-slot mark could be taken for is
// refused before anything is read or written.
TEST(FindCharacter, UserNameLikeTheEmptySlotMarkIsRefused) {
    // The mark is recognised in both cases and as the beginning of a longer name. "Unused Joe"
    // even has a record in slot 2 and is refused all the same.
    for (const char* name : {"unused", "UNUSED", "Unused Joe"}) {
        const std::string file = PlayerFileBytes(
            {TestCharacter("UNUSED", "UNUSED"), TestCharacter("Unused Joe", "Old Joe")});
        TempCwd dir({{"USER.STS", file}});
        ScreenSession s;
        SetUpGame(s.game, 2, name);
        // If the question about a new character came up after all, this Y would accept it and the
        // file comparison below would fail.
        SendKeys(s, "Y");
        ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));
        EXPECT_EQ(s.game.current_slot, 0) << name;
        const VtScreen& screen = Render(s);
        EXPECT_EQ(VtRowText(screen, 2),
                  "Sorry.  A user name beginning with \"UNUSED\" cannot play this game:")
            << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, 3),
                  "it marks an empty character slot.  Please ask the SysOp to change it.");
        EXPECT_FALSE(VtContains(screen, "Searching")) << VtDump(screen);
        EXPECT_EQ(FileIn(dir, "USER.STS"), file);
    }
}

// The caller's own slot still holding a creation that never finished (a
// node killed in the dialogue) is no character: the caller is offered a new
// one, made in that slot; declining, or a call that ends at the question,
// frees it.
TEST(FindCharacter, UnfinishedCreationIsOfferedAgain) {
    struct Case {
        const char* keys;
        bool hang_up;
        int slot;  // 0: no character, slot 2 freed
    } cases[] = {
        {"YAnn\rYFY1\rYYY", false, 2},
        {"N", false, 0},
        {"", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // This game only supplies the records for the file; it needs the same start position as
        // the session's game for its blank slots to match.
        Game setup;
        SetUpGame(setup, 3, "");
        const std::string file =
            PlayerFileBytes({BlankCharacter(setup), ReservationRecord(setup, "John Doe"),
                             TestCharacter("Sam Roe", "Other")});
        TempCwd dir({{"USER.STS", file}});
        ScreenSession s;
        SetUpGame(s.game, 3, "JOHN DOE");
        FillTestRules(s.game);
        SendKeys(s, c.keys);
        // With no key queued, the call ends while the question is waiting for its answer.
        if (c.hang_up) HangUp(s);
        ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));
        EXPECT_EQ(s.game.current_slot, c.slot);
        const std::string& sent = SentBytes(s);
        // Two dots for three slots: the name in the reservation matches and ends the search at
        // slot 2, yet the result is "Not Found" because there is no finished character in it.
        EXPECT_NE(sent.find("Searching for your character..Not Found.\r\n"), std::string::npos)
            << sent;
        const std::string after = FileIn(dir, "USER.STS");
        // Slot 1 is blank as well, but must not be used for the new character: the reservation in
        // slot 2 would remain as a second record of the same caller.
        EXPECT_EQ(SlotBytes(after, 1), SlotBytes(file, 1));
        EXPECT_EQ(SlotBytes(after, 3), SlotBytes(file, 3));
        if (c.slot == 0) {
            // Freeing an unfinished creation restores a complete blank record, the start position
            // included, and does not merely change the name.
            EXPECT_EQ(SlotBytes(after, 2), RecordBytes(BlankCharacter(s.game)));
        } else {
            EXPECT_EQ(SlotBytes(after, 2), RecordBytes(s.game.character));
            EXPECT_EQ(FieldText(s.game.character.character_name), "Ann");
        }
    }
}

// Without USER.STS a remote caller stops the program; nothing is created.
TEST(FindCharacterDeathTest, RemoteCallerWithoutPlayerFileStops) {
    // In this style googletest starts the test program anew for the statement that is to exit,
    // instead of running it straight after a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempCwd dir;
    EXPECT_EXIT(
        {
            const int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, STDIN_FILENO);  // no local key to wait for
            Game game;
            SetUpGame(game, 3, "John Doe");
            game.local_mode = false;
            FindCharacter(game);
        },
        testing::ExitedWithCode(kDosFileNotFound), "ERROR: USER.STS not found\\.");
    EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.STS")));
    EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.SAV")));
}

// A local caller is asked; any key but Y, or no key at all, stops the program.
TEST(FindCharacterDeathTest, LocalCallerDecliningStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second pass gives no key at all, which has to count as a no and must not leave the
    // program waiting at the question.
    for (bool hang_up : {false, true}) {
        TempCwd dir;
        // The empty pattern accepts any error output, so the exit code alone decides here.
        EXPECT_EXIT(
            {
                ScreenSession s;
                SetUpGame(s.game, 3, "John Doe");
                s.game.door.local = true;
                s.game.local_mode = true;
                if (hang_up) {
                    HangUp(s);
                } else {
                    SendKeys(s, "nx");  // the second key ends the fatal message
                }
                FindCharacter(s.game);
            },
            testing::ExitedWithCode(kDosFileNotFound), "");
        EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.STS"))) << hang_up;
        EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.SAV"))) << hang_up;
    }
}

TEST(FindCharacter, LocalCallerCreatesThePlayerFiles) {
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 3, "John Doe");
    s.game.door.local = true;
    s.game.local_mode = true;
    SendKeys(s, "yN");  // create the files, but no character
    ASSERT_TRUE(RunOperation(s, [](Game& g) { FindCharacter(g); }));

    EXPECT_EQ(s.game.current_slot, 0);
    // Three slots of 227 bytes make 681, the size of both files whatever they hold.
    EXPECT_EQ(FileIn(dir, "USER.STS").size(), 681u);
    EXPECT_EQ(FileIn(dir, "USER.SAV").size(), 681u);
    const std::string& sent = SentBytes(s);
    // The line break follows the bell directly, so the answer y is not echoed. USER.STS is made
    // first, then USER.SAV.
    const std::string offer =
        "\r\nUser File does not exist.  Create a new one?  [y/N] \a"
        "\r\nCreating User File...Done.\r\nCreating User Save File...Done.\r\n";
    EXPECT_NE(sent.find(offer), std::string::npos) << sent;
    // The search starts at the position of the offer, so the question about a character must come
    // after the files were made, within the same call.
    EXPECT_NE(sent.find("Create new character", sent.find(offer)), std::string::npos) << sent;
}

TEST(LogonTime, MinutesCarryOverUnlessReset) {
    struct Case {
        int16_t time_reset;
        int used_minutes;  // of the call before the rule is applied
        int expected_left;
        int16_t expected_minutes_left;
    };
    const Case cases[] = {
        {0, 0, 12, 12},  // the character's 12 minutes, whatever the BBS granted
        {0, 5, 12, 12},  // minutes already used do not count against them
        {1, 0, 60, 60},  // reset: the BBS's limit, and the record takes it
        {-1, 5, 55, 55},
    };
    for (const Case& c : cases) {
        ScreenSession s;
        s.game.door.minutes_allowed = 60;
        // Moving the start back stands in for time spent in the call: with 60 minutes allowed and
        // 5 used, 55 are left.
        s.game.door.link.start_time -= std::chrono::minutes(c.used_minutes);
        s.game.character.minutes_left = 12;
        s.game.character.time_reset = c.time_reset;
        // In the second case 5 minutes are gone and 12 must still remain, so the limit has to
        // become 5 + 12 = 17 minutes from the start of the call. A time_reset other than 0, also a
        // negative one, keeps the limit of 60.
        ApplyLogonTime(s.game);
        EXPECT_EQ(DoorMinutesLeft(s.game.door), c.expected_left) << c.time_reset;
        EXPECT_EQ(s.game.character.minutes_left, c.expected_minutes_left) << c.time_reset;
        // The request for a reset is used up by one logon; left set, it would grant the full time
        // again at the next.
        EXPECT_EQ(s.game.character.time_reset, 0);
    }
}

TEST(EndSession, StoresTheMinutesLeftNeverBelowZero) {
    for (int allowed : {42, 0, -5}) {
        TempCwd dir({{"USER.STS",
                      PlayerFileBytes({TestCharacter("A", "One"), TestCharacter("B", "Two")})}});
        ScreenSession s;
        SetUpGame(s.game, 2, "B");
        s.game.current_slot = 2;
        s.game.character = TestCharacter("B", "Two", 77);
        // A stale value that none of the cases expects, so a record stored without the update
        // would show.
        s.game.character.minutes_left = 99;
        s.game.door.minutes_allowed = static_cast<int16_t>(allowed);
        ASSERT_TRUE(RunOperation(s, [](Game& g) { EndSession(g); }));
        const int16_t expected = static_cast<int16_t>(allowed < 0 ? 0 : allowed);
        EXPECT_EQ(s.game.character.minutes_left, expected);
        const std::string slot = SlotBytes(FileIn(dir, "USER.STS"), 2);
        EXPECT_EQ(slot, RecordBytes(s.game.character));
        ASSERT_EQ(slot.size(), 227u);
        // The minutes are the two bytes at 223 and 224, low byte first: 42 is stored as 42 and 0.
        // For -5 both bytes are 0.
        EXPECT_EQ(static_cast<uint8_t>(slot[223]), static_cast<uint8_t>(expected));
        EXPECT_EQ(slot[224], '\0');
    }
}

// Known neighbours for slot 2. Comparing a whole file with Bytes shows at once whether slot 1 or
// slot 3 changed along with it.
struct SaveFile {
    CharacterRecord one = TestCharacter("Alice", "First", 1);
    CharacterRecord three = TestCharacter("Carol", "Third", 3);
    std::string Bytes(const CharacterRecord& two) const {
        return PlayerFileBytes({one, two, three});
    }
};

TEST(LoadSavedGame, LoadsOnlyTheSameCallersCopy) {
    struct Case {
        std::string current;
        std::string saved;
        bool loads;
    };
    // The whole name, in the rule that finds the caller's slot.
    const Case cases[] = {
        {"John Doe", "John Doe", true},
        {"JOHN DOE", "John Doe", true},
        {"Alice", "Alice Smith", false},  // another caller's save, with its gold
        {"John Doe", "John Doe Jr", false},
        {"John Doe", "John", false},
        {"John Doe", "UNUSED", false},  // never saved since the files were made
        {"J\x99RG", "j\x94rg", false},
        {std::string(51, 'J'), std::string(51, 'J'), true},  // fields without a NUL
        {"JJJJ", std::string(51, 'J'), false},
    };
    for (const Case& c : cases) {
        // The name is set byte by byte below because the 51-character cases must fill the field
        // and leave no room for a NUL. Shorter names keep the zeros from the fill after them.
        CharacterRecord saved = TestCharacter("", "Saved Hero", 5000, 3, 777);
        saved.caller_name.fill('\0');
        for (size_t i = 0; i < c.saved.size() && i < saved.caller_name.size(); ++i) {
            saved.caller_name[i] = c.saved[i];
        }
        saved.hit_points = 4;
        saved.map_x = 33;
        saved.dungeon = 2;
        SaveFile file;
        TempCwd dir({{"USER.SAV", file.Bytes(saved)}});
        ScreenSession s;
        SetUpGame(s.game, 3, c.current);
        s.game.current_slot = 2;
        // The record in play carries the same name as the door, as it does after a search. Its
        // other values differ from the saved ones, so the comparison can tell which of the two is
        // in play.
        CharacterRecord current = TestCharacter("", "Current Hero", 10);
        current.caller_name.fill('\0');
        for (size_t i = 0; i < c.current.size() && i < current.caller_name.size(); ++i) {
            current.caller_name[i] = c.current[i];
        }
        s.game.character = current;
        ASSERT_TRUE(RunOperation(s, [](Game& g) { LoadSavedGame(g); }));
        // The record is taken whole or not at all: hit points, position and dungeon come with the
        // saved copy, and a refusal leaves no field of the current character changed.
        EXPECT_EQ(RecordBytes(s.game.character), RecordBytes(c.loads ? saved : current))
            << c.current << " / " << c.saved;
        // A copy that belongs to someone else is passed over without a message.
        EXPECT_EQ(SentBytes(s), "");
        EXPECT_EQ(FileIn(dir, "USER.SAV"), file.Bytes(saved));
        EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.STS")));
    }
}

TEST(LoadSavedGame, FileErrorsAreReportedAndLoadNothing) {
    struct Case {
        bool file_exists;
        std::string message;
    };
    // The cases come in pairs: each failure runs twice, once for the error number and once for the
    // line that names the file.
    const Case cases[] = {
        {false, "Error #2"},
        {false, "ERROR: Unable to open USER.SAV."},
        {true, "Error #100"},
        {true, "ERROR: Reading USER.SAV."},
    };
    for (const Case& c : cases) {
        TempCwd dir;
        if (c.file_exists) {  // one slot only: slot 2 lies past its end
            // The file is 227 bytes long, which is just where slot 2 would begin, so it opens but
            // the read finds nothing.
            WriteFile(JoinPath(dir.dir.path, "USER.SAV"),
                      RecordBytes(TestCharacter("John Doe", "Other")));
        }
        ScreenSession s;
        SetUpGame(s.game, 3, "John Doe");
        s.game.current_slot = 2;
        s.game.character = TestCharacter("John Doe", "Current");
        const std::string before = RecordBytes(s.game.character);
        // The error waits for a key before the operation returns.
        SendKeys(s, " ");
        ASSERT_TRUE(RunOperation(s, [](Game& g) { LoadSavedGame(g); }));
        const VtScreen& screen = Render(s);
        EXPECT_TRUE(VtContains(screen, c.message)) << VtDump(screen);
        // A failed read must not leave half a record in the character the caller goes on playing
        // with.
        EXPECT_EQ(RecordBytes(s.game.character), before);
    }
}

TEST(SaveGame, WritesItsSlotOfTheSaveFileOnly) {
    SaveFile file;
    const CharacterRecord old_two = TestCharacter("Bob", "Old Save", 2);
    // USER.STS starts with the same old record in slot 2, so a save that went to the wrong file
    // would show.
    const std::string players = PlayerFileBytes({file.one, old_two, file.three});
    TempCwd dir({{"USER.SAV", file.Bytes(old_two)}, {"USER.STS", players}});
    ScreenSession s;
    SetUpGame(s.game, 3, "Bob");
    s.game.current_slot = 2;
    s.game.character = TestCharacter("Bob", "New Save", 222, 2, 50);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { SaveGame(g); }));
    EXPECT_EQ(FileIn(dir, "USER.SAV"), file.Bytes(s.game.character));
    EXPECT_EQ(FileIn(dir, "USER.STS"), players);
    EXPECT_EQ(SentBytes(s), "");

    // No slot: nothing is written.
    s.game.current_slot = 0;
    // A different name makes a stray write visible, since slot 2 would no longer hold "New Save".
    s.game.character = TestCharacter("Bob", "Not Saved");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { SaveGame(g); }));
    EXPECT_EQ(SlotBytes(FileIn(dir, "USER.SAV"), 2),
              RecordBytes(TestCharacter("Bob", "New Save", 222, 2, 50)));
}

TEST(SaveGame, SlotBeyondAShortSaveFileIsNotWritten) {
    // Slot 2 would begin at byte 227, the end of this file. A write there would make the file
    // grow, so the save has to stop when it sets the position.
    const std::string one_slot = RecordBytes(TestCharacter("Alice", "First"));
    TempCwd dir({{"USER.SAV", one_slot}});
    ScreenSession s;
    SetUpGame(s.game, 3, "Bob");
    s.game.current_slot = 2;
    s.game.character = TestCharacter("Bob", "Second");
    SendKeys(s, " ");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { SaveGame(g); }));
    const VtScreen& screen = Render(s);
    EXPECT_TRUE(VtContains(screen, "ERROR: Setting position in USER.SAV.")) << VtDump(screen);
    EXPECT_EQ(FileIn(dir, "USER.SAV"), one_slot);
}

}  // namespace
