// Creating a character: the slot search and reservation, the dialogue, a
// hang-up in the middle, many nodes at once; and erasing a character.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "character/creation.h"
#include "character/player_files.h"
#include "character/profile.h"
#include "character/rules_fixture.h"
#include "door/door.h"
#include "platform/dos_file.h"
#include "support/screen_session.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

CharacterRecord Owned(const Game& game, const std::string& caller) {
    CharacterRecord record = BlankCharacter(game);
    SetFieldText(record.caller_name, caller);
    SetFieldText(record.character_name, caller + "'s hero");
    record.gold = 77;
    record.hit_points = record.max_hit_points = 10;
    return record;
}

std::string Encode(const std::vector<CharacterRecord>& slots) {
    std::string bytes;
    for (const CharacterRecord& record : slots) {
        const CharacterBytes encoded = EncodeCharacter(record);
        bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    return bytes;
}

std::string RecordBytes(const CharacterRecord& record) {
    return Encode({record});
}

std::vector<CharacterRecord> ReadSlots(const std::string& path) {
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.size() % kCharacterRecordSize, 0u);
    std::vector<CharacterRecord> slots;
    for (size_t at = 0; at + kCharacterRecordSize <= bytes.size(); at += kCharacterRecordSize) {
        CharacterBytes record{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kCharacterRecordSize,
                    record.begin());
        slots.push_back(DecodeCharacter(record));
    }
    return slots;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string SlotBytes(const std::string& file, int slot) {
    return file.substr(static_cast<size_t>(slot - 1) * kCharacterRecordSize, kCharacterRecordSize);
}

void SetUpGame(Game& game, int slots) {
    FillTestRules(game);
    game.config.max_users = static_cast<int16_t>(slots);
}

// Runs the creation dialogue with `keys` typed, in the current directory,
// on a player file of one empty slot.
// The byte checks below look for the moves and colours as the dialogue's
// operations ask for them, so the kit sends each in full.
bool CreateInTheOnlySlot(ScreenSession& session, std::string_view keys) {
    session.game.door.link.compact = false;
    SetUpGame(session.game, 1);
    WriteFile("USER.STS", Encode({BlankCharacter(session.game)}));
    SendKeys(session, keys);
    return RunOperation(session, CreateCharacter);
}

// The fields a finished new character must have, whoever made it.
void ExpectNewCharacter(const CharacterRecord& c, const Game& game, const std::string& caller) {
    EXPECT_EQ(FieldText(c.caller_name), caller);
    EXPECT_EQ(c.gold, 1000);
    EXPECT_EQ(c.experience, 0);
    EXPECT_EQ(c.level, 0);
    EXPECT_GE(c.max_hit_points, 6);
    EXPECT_LE(c.max_hit_points, 12);
    EXPECT_EQ(c.hit_points, c.max_hit_points);
    for (const int16_t stat : {c.strength, c.dexterity, c.constitution}) {
        EXPECT_GE(stat, 1);
        EXPECT_LE(stat, 20);
    }
    EXPECT_GE(c.disarm_trap, 1);
    EXPECT_LE(c.disarm_trap, 100);
    EXPECT_EQ(c.terrain, 1);
    EXPECT_EQ(c.map_x, game.scenario.start_x);
    EXPECT_EQ(c.map_y, game.scenario.start_y);
    EXPECT_EQ(std::string(c.transports.data(), c.transports.size()), "0         ");
    EXPECT_EQ(std::string(c.relics_found.data(), 13), std::string(13, ' '));
    EXPECT_EQ(std::string(c.relics_delivered.data(), 13), std::string(13, ' '));
    EXPECT_EQ(c.ailment, 0);
    EXPECT_EQ(c.armor, 0);
    EXPECT_EQ(c.weapon, 0);
    EXPECT_EQ(c.dungeon, 0);
    EXPECT_EQ(c.town, 0);
    EXPECT_EQ(c.time_reset, 0);
}

TEST(CreateCharacterTest, DialogueBuildsTheCharacterInTheFirstEmptySlot) {
    TempCwd cwd;
    ScreenSession session;
    Game& game = session.game;
    game.door.link.compact = false;  // moves in full, as the byte checks expect
    SetUpGame(game, 4);
    const std::string before = Encode(
        {Owned(game, "Someone"), BlankCharacter(game), BlankCharacter(game), Owned(game, "Other")});
    WriteFile("USER.STS", before);

    SendKeys(session,
             "ABCDEFGHIJKLMNOPQRSTUVWXY\rY"  // 25 characters typed, 20 taken
             "xfY"                           // only M or F is taken
             "7\r"                           // outside the table: asked again
             "abc\r"                         // not a number: asked again
             "2\rY"                          // Neutral
             "NY"                            // roll again, then accept
             "Y");
    ASSERT_TRUE(RunOperation(session, CreateCharacter));
    EXPECT_EQ(game.current_slot, 2);

    const std::string& sent = SentBytes(session);
    EXPECT_NE(sent.find("Searching for empty character slot..Found.\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[3;40H  1] Good\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[5;40H  3] Evil\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[7;40H\x1b[KPlease choose an alignment: "), std::string::npos);
    EXPECT_EQ(Count(sent, "Are these statistics acceptable"), 2u);
    EXPECT_EQ(Count(sent, "Please choose an alignment: "), 3u);

    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtText(screen, 17, 4, 21), "ABCDEFGHIJKLMNOPQRST ") << VtDump(screen);
    EXPECT_EQ(VtText(screen, 17, 5, 7), "Female ");
    EXPECT_EQ(VtText(screen, 17, 6, 8), "Neutral ");
    EXPECT_EQ(VtText(screen, 17, 7, 10), "0 / Loser ");
    EXPECT_EQ(VtText(screen, 17, 10, 5), "1000 ");
    EXPECT_EQ(VtText(screen, 40, 3, 30), std::string(30, ' '));  // list taken away

    const std::string after = ReadFile("USER.STS");
    ASSERT_EQ(after.size(), before.size());
    for (const int slot : {1, 3, 4})
        EXPECT_EQ(SlotBytes(after, slot), SlotBytes(before, slot));
    const CharacterRecord c = ReadSlots("USER.STS")[1];
    ExpectNewCharacter(c, game, "Test Caller");
    EXPECT_EQ(FieldText(c.character_name), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(c.gender, 'F');
    EXPECT_EQ(c.alignment, 2);
    EXPECT_EQ(VtText(screen, 17, 9, 6), std::to_string(c.hit_points) + "/" +
                                            std::to_string(c.max_hit_points) +
                                            (c.max_hit_points >= 10 ? " " : "  "));
    EXPECT_EQ(VtText(screen, 17, 11, 3).substr(0, std::to_string(c.strength).size()),
              std::to_string(c.strength));

    // A stored 'N' (a blank slot's gender) reads as female.
    game.character.gender = 'N';
    ASSERT_TRUE(RunOperation(session, [](Game& g) { ShowProfile(g, false); }));
    EXPECT_EQ(VtText(Render(session), 17, 5, 7), "Female ");
}

// Answers that would make a broken character are refused with a note saying
// what is expected, and the question is asked again without a "Correct?".
TEST(CreateCharacterTest, UnusableAnswersAreRefusedWithANote) {
    TempCwd cwd;
    ScreenSession session;
    ASSERT_TRUE(CreateInTheOnlySlot(session,
                                    "\r"              // empty name
                                    "    \r"          // blanks only
                                    "  Ann Lee  \rY"  // blanks at both ends dropped
                                    "x\r?"            // not a gender
                                    "mY"
                                    "\r"   // no alignment
                                    "0\r"  // none with that number
                                    "3\rY"
                                    "Y"
                                    "Y"));
    const CharacterRecord c = ReadSlots("USER.STS")[0];
    ExpectNewCharacter(c, session.game, "Test Caller");
    EXPECT_EQ(FieldText(c.character_name), "Ann Lee");
    EXPECT_EQ(c.gender, 'M');
    EXPECT_EQ(c.alignment, 3);

    const std::string& sent = SentBytes(session);
    EXPECT_EQ(Count(sent, std::string(kBlankNameMessage)), 2u);
    EXPECT_EQ(Count(sent, "Please input your character's name. "), 3u);
    EXPECT_EQ(Count(sent, "Please press M for Male or F for Female."), 1u);  // once, kept up
    EXPECT_EQ(Count(sent, "\x1b[8;40HPlease type a number from 1 to 3."), 2u);
    EXPECT_EQ(Count(sent, "Please choose an alignment: "), 3u);
    // One "Correct?" each for name, gender and alignment: refused answers get none.
    EXPECT_EQ(Count(sent, "Correct?"), 3u);

    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtText(screen, 17, 4, 8), "Ann Lee ") << VtDump(screen);
    EXPECT_EQ(VtText(screen, 17, 5, 5), "Male ");
    EXPECT_EQ(VtRowText(screen, 21), "");  // the notes are taken away
    EXPECT_EQ(VtText(screen, 40, 8, 34), std::string(34, ' '));
}

// Each new try at the alignment starts with the prompt row cleared, so the
// last "..., Correct?" question does not stay on screen.
TEST(CreateCharacterTest, AlignmentAskedAgainClearsThePromptRow) {
    TempCwd cwd;
    ScreenSession session;
    ASSERT_TRUE(CreateInTheOnlySlot(session,
                                    "Ann\rY"
                                    "fY"
                                    "1\rN"  // Good, but not confirmed
                                    "3\rY"
                                    "Y"
                                    "Y"));
    EXPECT_EQ(ReadSlots("USER.STS")[0].alignment, 3);

    const std::string& sent = SentBytes(session);
    const std::string prompt = "Please choose an alignment: ";
    const size_t first = sent.find(prompt);
    ASSERT_NE(first, std::string::npos);
    const size_t second = sent.find(prompt, first + 1);
    ASSERT_NE(second, std::string::npos);
    const size_t question = sent.rfind("Good, Correct? (Y/[N]) ", second);
    ASSERT_NE(question, std::string::npos);
    ASSERT_GT(question, first);
    const size_t cleared = sent.find("\x1b[20;1H\x1b[K", question);
    EXPECT_LT(cleared, second) << "row 20 kept the last question";
}

TEST(CreateCharacterTest, RejectedCharacterStartsTheDialogueAgain) {
    TempCwd cwd;
    ScreenSession session;
    ASSERT_TRUE(CreateInTheOnlySlot(session,
                                    "Ann\rY"
                                    "fY"
                                    "1\rY"
                                    "Y"
                                    "N"  // not acceptable: again
                                    "Bea\rY"
                                    "mY"
                                    "3\rY"
                                    "Y"
                                    "Y"));
    const CharacterRecord c = ReadSlots("USER.STS")[0];
    ExpectNewCharacter(c, session.game, "Test Caller");
    EXPECT_EQ(FieldText(c.character_name), "Bea");
    EXPECT_EQ(c.gender, 'M');
    EXPECT_EQ(c.alignment, 3);
}

// With every slot owned the caller gets the message and a key wait, and
// keeps no character: no record the search read stays in memory.
TEST(CreateCharacterTest, NoEmptySlot) {
    TempCwd cwd;
    ScreenSession session;
    Game& game = session.game;
    SetUpGame(game, 3);
    const std::string before = Encode({Owned(game, "A"), Owned(game, "UNUSE"), Owned(game, "C")});
    WriteFile("USER.STS", before);
    game.current_slot = 5;
    SendKeys(session, " ");
    ASSERT_TRUE(RunOperation(session, CreateCharacter));
    EXPECT_EQ(game.current_slot, 0);
    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtRowText(screen, 1), "Searching for empty character slot...Not Found.")
        << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "");
    EXPECT_EQ(VtRowText(screen, 3), "Sorry.  No empty slots.  Please try again at a later date.");
    EXPECT_EQ(VtRowText(screen, 6), "Press any key to continue...");
    EXPECT_EQ(RecordBytes(game.character), RecordBytes(BlankCharacter(game)));
    EXPECT_EQ(ReadFile("USER.STS"), before);
}

// The slot search's dots are bounded as the caller search's are: a board of
// 4,000 slots whose only free slot is the last shows 50.
TEST(CreateCharacterTest, SlotSearchDotsAreBounded) {
    for (const auto& [slots, dots] : {std::pair{20, size_t{20}}, std::pair{4000, size_t{50}}}) {
        SCOPED_TRACE(slots);
        TempCwd cwd;
        ScreenSession session;
        Game& game = session.game;
        SetUpGame(game, slots);
        std::vector<CharacterRecord> records(static_cast<size_t>(slots), Owned(game, "Someone"));
        records.back() = BlankCharacter(game);
        WriteFile("USER.STS", Encode(records));
        HangUp(session);
        ASSERT_TRUE(RunOperation(session, CreateCharacter));
        const std::string text = PlainText(SentBytes(session));
        EXPECT_NE(
            text.find("Searching for empty character slot" + std::string(dots, '.') + "Found."),
            std::string::npos)
            << text;
    }
}

// Only "UNUSED" exactly as stored marks an empty slot: a caller whose BBS
// name begins with "Unused" keeps his slot.
TEST(CreateCharacterTest, EmptySlotMarkIsExactAndIgnoresWhatFollows) {
    TempCwd cwd;
    ScreenSession session;
    Game& game = session.game;
    SetUpGame(game, 4);
    WriteFile("USER.STS", Encode({Owned(game, "A"), Owned(game, "Unused Joe"),
                                  Owned(game, "unused"), Owned(game, "UNUSEDXYZ")}));
    SendKeys(session, "Hero\rYMY1\rYYY");
    ASSERT_TRUE(RunOperation(session, CreateCharacter));
    EXPECT_EQ(game.current_slot, 4);
    const std::string& sent = SentBytes(session);
    EXPECT_NE(sent.find("Searching for empty character slot....Found."), std::string::npos) << sent;
    EXPECT_EQ(ReadSlots("USER.STS")[1].caller_name, Owned(game, "Unused Joe").caller_name);
    EXPECT_EQ(ReadSlots("USER.STS")[2].caller_name, Owned(game, "unused").caller_name);
}

// The call ends before the caller accepts the character: nothing is
// created, and the reserved slot goes back byte for byte as it was (here an
// erased character's leftovers), the other slots untouched. An acceptance
// typed before the hang-up still counts.
TEST(CreateCharacterTest, HangUpBeforeAcceptingCreatesNothing) {
    struct Case {
        const char* keys;
        bool created;
    } cases[] = {
        {"", false},
        {"Her", false},
        {"Hero\rN", false},
        {"Hero\rYM", false},
        {"Hero\rYMY1\rYN", false},   // statistics rolled again
        {"Hero\rYMY1\rYY", false},   // at "Is this character acceptable?"
        {"Hero\rYMY1\rYYN", false},  // not acceptable: the dialogue starts again
        {"Hero\rYMY1\rYYY", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys);
        TempCwd cwd;
        ScreenSession session;
        Game& game = session.game;
        SetUpGame(game, 3);
        CharacterRecord erased = Owned(game, "Gone");
        SetFieldText(erased.caller_name, "UNUSED");
        const std::string before = Encode({Owned(game, "Someone"), erased, BlankCharacter(game)});
        WriteFile("USER.STS", before);
        SendKeys(session, test.keys);
        HangUp(session);
        ASSERT_TRUE(RunOperation(session, CreateCharacter));

        const std::string after = ReadFile("USER.STS");
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(SlotBytes(after, 1), SlotBytes(before, 1));
        EXPECT_EQ(SlotBytes(after, 3), SlotBytes(before, 3));
        if (!test.created) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(game.current_slot, 0);
            EXPECT_EQ(RecordBytes(game.character), RecordBytes(BlankCharacter(game)));
            continue;
        }
        EXPECT_EQ(game.current_slot, 2);
        const CharacterRecord c = ReadSlots("USER.STS")[1];
        ExpectNewCharacter(c, game, "Test Caller");
        EXPECT_EQ(FieldText(c.character_name), "Hero");
        EXPECT_EQ(RecordBytes(c), RecordBytes(game.character));
    }
}

// A creation killed after its reservation leaves the caller's name over the
// blank record. The caller's next creation takes that slot up again (not
// the lower empty one), and a hang-up frees it; a slot that does not hold
// the caller's reservation is left alone.
TEST(CreateCharacterTest, UnfinishedCreationIsTakenUpAgain) {
    struct Case {
        int slot;  // given to CreateCharacterAgain
        const char* keys;
        int expected_slot;
        bool freed;  // slot 2 is empty afterwards
    } cases[] = {
        {2, "Hero\rYMY1\rYYY", 2, false},
        {2, "", 0, true},
        {3, "Hero\rYMY1\rYYY", 1, false},  // someone's character: the first empty slot
        {1, "Hero\rYMY1\rYYY", 1, false},  // already empty
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.slot);
        TempCwd cwd;
        ScreenSession session;
        Game& game = session.game;
        SetUpGame(game, 3);
        const std::string before = Encode(
            {BlankCharacter(game), ReservationRecord(game, "TEST CALLER"), Owned(game, "Someone")});
        WriteFile("USER.STS", before);
        SendKeys(session, test.keys);
        HangUp(session);
        const int slot = test.slot;
        ASSERT_TRUE(RunOperation(session, [slot](Game& g) { CreateCharacterAgain(g, slot); }));
        EXPECT_EQ(game.current_slot, test.expected_slot);
        const std::string after = ReadFile("USER.STS");
        EXPECT_EQ(SlotBytes(after, 3), SlotBytes(before, 3));
        if (test.freed) {
            EXPECT_EQ(SlotBytes(after, 2), RecordBytes(BlankCharacter(game)));
        } else if (test.expected_slot == 2) {
            EXPECT_EQ(SlotBytes(after, 1), SlotBytes(before, 1));
            ExpectNewCharacter(ReadSlots("USER.STS")[1], game, "Test Caller");
        } else {
            EXPECT_EQ(SlotBytes(after, 2), SlotBytes(before, 2));
            ExpectNewCharacter(ReadSlots("USER.STS")[0], game, "Test Caller");
        }
    }
}

// A USER.STS shorter than the configured slots ends the search with a read
// error. The error box waits for the caller's key with the file already
// closed, so other nodes can open it meanwhile.
TEST(CreateCharacterTest, ReadErrorIsShownAfterTheFileIsClosed) {
    TempCwd cwd;
    ScreenSession session;
    Game& game = session.game;
    SetUpGame(game, 3);
    const std::string before = Encode({Owned(game, "A"), Owned(game, "B")});
    WriteFile("USER.STS", before);

    uint16_t probe = 0xFFFF;
    std::thread prober([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(session.mutex);
                if (session.pending.find("Press any key") != std::string::npos) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DosFile other;
        probe = DosTryOpen(other, "USER.STS", DosShare::kReadWriteDenyWrite);
        if (probe == kDosOk) DosClose(other);
        SendKeys(session, "  ");  // the error box, then the no-slot message
    });
    const bool returned = RunOperation(session, CreateCharacter);
    prober.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(probe, kDosOk) << "USER.STS was still held while the error box waited";
    EXPECT_EQ(game.current_slot, 0);
    const VtScreen& screen = Render(session);
    EXPECT_EQ(VtRowText(screen, 1), "Error #100") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "ERROR: Reading USER.STS.");
    EXPECT_TRUE(VtContains(screen, "Sorry.  No empty slots.  Please try again at a later date."));
    EXPECT_EQ(ReadFile("USER.STS"), before);
}

// A caller who stops reading while the slot search sends its progress dots
// (more than the door keeps before it must send): the node blocks on its
// output only once USER.STS is closed, so other nodes write meanwhile.
TEST(CreateCharacterTest, CallerWhoStopsReadingDoesNotHoldThePlayerFile) {
    TempCwd cwd;
    constexpr int kSlots = 30000;
    Game setup;
    SetUpGame(setup, kSlots);
    std::vector<CharacterRecord> records(kSlots, Owned(setup, "Owner"));
    records.back() = BlankCharacter(setup);
    const std::string before = Encode(records);
    WriteFile("USER.STS", before);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    auto game = std::make_unique<Game>();
    SetUpGame(*game, kSlots);
    DoorInit(game->door);
    game->door.user_name = "Stalled Caller";
    game->door.minutes_allowed = 60;
    DoorAttach(game->door, pair[0], pair[0]);
    game->door.ansi = true;
    game->door.link.local_fd = -1;
    game->door.link.idle_limit_ms = 5000;  // a stalled line is given up after this
    std::thread node([&] { CreateCharacter(*game); });

    // The caller reads nothing: wait until the node's output stops coming.
    int queued = -1;
    for (int still = 0; still < 15;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int now = 0;
        ioctl(pair[1], FIONREAD, &now);
        still = now > 0 && now == queued ? still + 1 : 0;
        queued = now;
    }
    DosFile other;
    const uint16_t probe = DosTryOpen(other, "USER.STS", DosShare::kReadWriteDenyWrite);
    if (probe == kDosOk) DosClose(other);
    EXPECT_EQ(probe, kDosOk) << "USER.STS was held while the node waited for its caller";

    close(pair[1]);  // the caller hangs up: nothing is created
    node.join();
    close(pair[0]);
    EXPECT_EQ(game->current_slot, 0);
    EXPECT_TRUE(ReadFile("USER.STS") == before);  // 6.8 MB: no diff printed
}

TEST(CreateCharacterTest, MissingPlayerFileIsReported) {
    TempCwd cwd;
    ScreenSession session;
    SetUpGame(session.game, 3);
    SendKeys(session, " ");
    ASSERT_TRUE(RunOperation(session, CreateCharacter));
    EXPECT_EQ(session.game.current_slot, 0);
    const VtScreen& screen = Render(session);
    EXPECT_TRUE(VtContains(screen, "Error #2")) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "ERROR: ERROR: Unable to open USER.STS."));
    EXPECT_FALSE(PathExists("USER.STS"));
}

TEST(EraseCharacterTest, FreesTheSlotAndDeletesItsMapFiles) {
    TempCwd cwd({
        {"TERRAIN1/USER/U3.2L1", "x"},
        {"TERRAIN1/USER/u3.1l4", "x"},
        {"TERRAIN1/USER/U31.2L1", "x"},
        {"TERRAIN1/USER/U13.1L1", "x"},
        {"TERRAIN1/USER/U3", "x"},
        {"terrain4/user/U3.5L2", "x"},
        {"terrain4/user/U2.5L2", "x"},
        {"TERRAIN12/USER/U3.1L1", "x"},
    });
    ScreenSession session;
    Game& game = session.game;
    SetUpGame(game, 3);
    const std::string before = Encode({Owned(game, "A"), Owned(game, "B"), Owned(game, "C")});
    WriteFile("USER.STS", before);
    game.character = ReadSlots("USER.STS")[2];
    game.current_slot = 3;
    int local[2];
    ASSERT_EQ(pipe(local), 0);
    game.door.link.local_fd = local[1];

    ASSERT_TRUE(RunOperation(session, EraseCharacter));
    close(local[1]);
    std::string echo;
    char buffer[4096];
    for (ssize_t n; (n = read(local[0], buffer, sizeof buffer)) > 0;)
        echo.append(buffer, n);
    close(local[0]);

    EXPECT_EQ(game.current_slot, 3);
    const std::string after = ReadFile("USER.STS");
    EXPECT_EQ(after.substr(0, 2 * kCharacterRecordSize),
              before.substr(0, 2 * kCharacterRecordSize));
    CharacterRecord expected = Owned(game, "C");
    SetFieldText(expected.caller_name, "UNUSED");
    EXPECT_EQ(ReadSlots("USER.STS")[2].caller_name, expected.caller_name);
    EXPECT_EQ(EncodeCharacter(ReadSlots("USER.STS")[2]), EncodeCharacter(expected));

    EXPECT_FALSE(PathExists("TERRAIN1/USER/U3.2L1"));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/u3.1l4"));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U3"));
    EXPECT_FALSE(PathExists("terrain4/user/U3.5L2"));
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U31.2L1"));
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U13.1L1"));
    EXPECT_TRUE(PathExists("terrain4/user/U2.5L2"));
    EXPECT_TRUE(PathExists("TERRAIN12/USER/U3.1L1"));  // only terrains 0 to 9

    EXPECT_EQ(echo.substr(0, 4), "\r\n\r\n");
    EXPECT_NE(echo.find("Found directory TERRAIN1\r\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("Found directory TERRAIN4\r\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("Found directory TERRAIN2"), std::string::npos) << echo;
    EXPECT_NE(echo.find("  Successfully killed TERRAIN1\\USER\\U3.2L1\r\n"), std::string::npos)
        << echo;
    EXPECT_NE(echo.find("  Successfully killed TERRAIN4\\USER\\U3.5L2\r\n"), std::string::npos)
        << echo;
    EXPECT_EQ(echo.find("U31"), std::string::npos);
    // Nothing reaches the caller.
    EXPECT_EQ(SentBytes(session).find("Found directory"), std::string::npos);
}

// Many rolls with one seed: every value of each range comes up, none outside
// it, and the hit points, as a sum of two draws, come up 9 far more often
// than 6 or 12.
TEST(RollStatisticsTest, EveryValueOfEachRangeAndNothingElse) {
    Game game;
    game.rng.seed(1);
    game.fixed_seed = true;
    constexpr int kRolls = 5000;
    std::map<int, int> hit_points;
    std::set<int> strength, dexterity, constitution, disarm;
    for (int i = 0; i < kRolls; ++i) {
        RollStatistics(game);
        const CharacterRecord& c = game.character;
        ASSERT_EQ(c.hit_points, c.max_hit_points);
        ++hit_points[c.max_hit_points];
        strength.insert(c.strength);
        dexterity.insert(c.dexterity);
        constitution.insert(c.constitution);
        disarm.insert(c.disarm_trap);
    }
    auto range = [](int low, int high) {
        std::set<int> values;
        for (int v = low; v <= high; ++v)
            values.insert(v);
        return values;
    };
    std::set<int> hit_point_values;
    for (const auto& [value, count] : hit_points)
        hit_point_values.insert(value);
    EXPECT_EQ(hit_point_values, range(6, 12));
    EXPECT_GT(hit_points[9], 3 * hit_points[6]);
    EXPECT_GT(hit_points[9], 3 * hit_points[12]);
    EXPECT_EQ(strength, range(1, 20));
    EXPECT_EQ(dexterity, range(1, 20));
    EXPECT_EQ(constitution, range(1, 20));
    EXPECT_EQ(disarm, range(1, 100));
}

// Many nodes create characters at once on one USER.STS. Each child process
// gets its own caller connection with the whole dialogue typed ahead.
struct Node {
    pid_t pid = -1;
    int fd = -1;  // the caller's end
    std::string output;
    int slot = -1;
};

void RunNode(int index, int slots, int door_fd, int start_fd) {
    signal(SIGPIPE, SIG_IGN);
    Game game;
    SetUpGame(game, slots);
    DoorInit(game.door);
    game.door.user_name = "Caller " + std::to_string(index);
    game.door.minutes_allowed = 60;
    DoorAttach(game.door, door_fd, door_fd);
    game.door.ansi = true;
    game.door.link.local_fd = -1;
    game.rng.seed(static_cast<uint32_t>(index));
    game.fixed_seed = true;
    char byte;
    while (read(start_fd, &byte, 1) < 0 && errno == EINTR) {
    }
    CreateCharacter(game);
    DoorFlush(game.door);
    _exit(game.current_slot);
}

std::vector<Node> RunNodes(int count, int slots) {
    int start[2];
    EXPECT_EQ(pipe(start), 0);
    std::vector<Node> nodes(static_cast<size_t>(count));
    std::vector<int> door_fds;
    for (int i = 0; i < count; ++i) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        nodes[i].fd = pair[1];
        door_fds.push_back(pair[0]);
        const std::string keys = "Name " + std::to_string(i) + "\rYMY1\rYYY";
        EXPECT_EQ(write(pair[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    for (int i = 0; i < count; ++i) {
        nodes[i].pid = fork();
        if (nodes[i].pid == 0) {
            close(start[1]);
            for (int j = 0; j < count; ++j) {
                close(nodes[j].fd);
                if (j != i) close(door_fds[j]);
            }
            RunNode(i, slots, door_fds[i], start[0]);
        }
        EXPECT_GT(nodes[i].pid, 0);
    }
    for (int fd : door_fds)
        close(fd);
    close(start[0]);
    close(start[1]);  // all nodes start together

    // Drain every caller's screen until every node has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int running = count;
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (const Node& node : nodes) {
            if (node.fd >= 0) fds.push_back({node.fd, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 50);
        for (Node& node : nodes) {
            if (node.fd < 0) continue;
            char buffer[4096];
            const ssize_t n = recv(node.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) node.output.append(buffer, static_cast<size_t>(n));
        }
        for (Node& node : nodes) {
            if (node.slot >= 0 || node.pid <= 0) continue;
            int status = 0;
            if (waitpid(node.pid, &status, WNOHANG) == node.pid) {
                node.slot = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                --running;
            }
        }
    }
    for (Node& node : nodes) {
        if (node.slot < 0 && node.pid > 0) {
            ADD_FAILURE() << "node " << node.pid << " did not finish";
            kill(node.pid, SIGKILL);
            waitpid(node.pid, nullptr, 0);
        }
        for (;;) {
            char buffer[4096];
            const ssize_t n = recv(node.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            node.output.append(buffer, static_cast<size_t>(n));
        }
        close(node.fd);
    }
    return nodes;
}

struct ConcurrencyCase {
    int processes;
    int slots;
    std::vector<int> owned;  // slots taken before the nodes start
};

TEST(CreateCharacterTest, NodesCreatingAtOnceGetDifferentSlots) {
    const ConcurrencyCase cases[] = {
        {16, 20, {3, 9}}, {16, 20, {1, 2, 4, 5, 6, 8, 10, 11, 12, 13, 15, 16, 18, 19}},  // six free
    };
    for (const ConcurrencyCase& test : cases) {
        TempCwd cwd;
        Game game;
        SetUpGame(game, test.slots);
        std::vector<CharacterRecord> records(static_cast<size_t>(test.slots), BlankCharacter(game));
        for (const int slot : test.owned)
            records[slot - 1] = Owned(game, "Owner " + std::to_string(slot));
        const std::string before = Encode(records);
        WriteFile("USER.STS", before);

        const std::vector<Node> nodes = RunNodes(test.processes, test.slots);

        const int free_slots = test.slots - static_cast<int>(test.owned.size());
        const int expected_winners = std::min(free_slots, test.processes);
        std::vector<int> owner(static_cast<size_t>(test.slots) + 1, -1);
        int winners = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int slot = nodes[i].slot;
            ASSERT_GE(slot, 0);
            ASSERT_LE(slot, test.slots) << "node " << i << " ended abnormally";
            if (slot == 0) {
                EXPECT_NE(nodes[i].output.find(
                              "Sorry.  No empty slots.  Please try again at a later date."),
                          std::string::npos)
                    << nodes[i].output;
                continue;
            }
            ++winners;
            EXPECT_EQ(owner[slot], -1) << "slot " << slot << " given twice";
            owner[slot] = static_cast<int>(i);
        }
        EXPECT_EQ(winners, expected_winners);

        const std::string after = ReadFile("USER.STS");
        ASSERT_EQ(after.size(), before.size());
        const std::vector<CharacterRecord> slots = ReadSlots("USER.STS");
        for (int slot = 1; slot <= test.slots; ++slot) {
            if (owner[slot] < 0) {
                EXPECT_EQ(SlotBytes(after, slot), SlotBytes(before, slot)) << "slot " << slot;
                continue;
            }
            const CharacterRecord& c = slots[slot - 1];
            ExpectNewCharacter(c, game, "Caller " + std::to_string(owner[slot]));
            EXPECT_EQ(FieldText(c.character_name), "Name " + std::to_string(owner[slot]));
            EXPECT_EQ(c.gender, 'M');
            EXPECT_EQ(c.alignment, 1);
        }
        // Winners take the lowest free slots.
        int taken = 0;
        for (int slot = 1; slot <= test.slots && taken < expected_winners; ++slot) {
            if (std::find(test.owned.begin(), test.owned.end(), slot) != test.owned.end()) continue;
            EXPECT_GE(owner[slot], 0) << "free slot " << slot << " skipped";
            ++taken;
        }
    }
}

}  // namespace
