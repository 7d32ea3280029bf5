#include "character/player_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "character/player_file_helpers.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

std::string Zeros(size_t n) {
    return std::string(n, '\0');
}

// The blank record for a scenario starting at (12, 7), field by field.
std::string BlankRecordAt12And7() {
    std::string b;
    b += "UNUSED" + Zeros(45);        // 0: caller_name
    b += "UNUSED" + Zeros(35);        // 51: character_name
    b += "N";                         // 92: gender
    b += Zeros(8);                    // 93: gold, experience
    b += Zeros(18);                   // 101: level .. ailment
    b += Zeros(6);                    // 119: ailment_damage
    b += Zeros(4);                    // 125: armor, weapon
    b += Zeros(20);                   // 129: inventory
    b += Zeros(20);                   // 149: reserved
    b += "0         ";                // 169: transports
    b += std::string("\x01\x00", 2);  // 179: terrain 1
    b += std::string("\x0C\x00", 2);  // 181: map_x 12
    b += std::string("\x07\x00", 2);  // 183: map_y 7
    b += Zeros(12);                   // 185: dungeon .. inn_room
    b += "             ";             // 197: relics_found
    b += "             ";             // 210: relics_delivered
    b += Zeros(4);                    // 223: minutes_left, time_reset
    EXPECT_EQ(b.size(), 227u);
    return b;
}

void SetUpGame(Game& game, int max_users) {
    game.config.max_users = static_cast<int16_t>(max_users);
    game.scenario.start_x = 12;
    game.scenario.start_y = 7;
}

TEST(PlayerFiles, BlankRecordBytes) {
    Game game;
    SetUpGame(game, 3);
    EXPECT_EQ(RecordBytes(BlankCharacter(game)), BlankRecordAt12And7());
}

// A slot is empty only under "UNUSED" exactly as the file stores it; a user
// name that the mark could be taken for, in any case, is refused instead.
TEST(PlayerFiles, EmptySlotsAndNamesLikeTheMark) {
    struct Case {
        std::string_view caller;
        bool empty;    // free for creation; the listings skip it
        bool refused;  // no caller of that name can own a slot
    };
    const Case cases[] = {
        {"UNUSED", true, true},     {"UNUSEDXYZ", true, true},   {"unused", false, true},
        {"UnUsed", false, true},    {"Unused Joe", false, true}, {"unused by me", false, true},
        {"UNUSE", false, false},    {"", false, false},          {" UNUSED", false, false},
        {"John Doe", false, false}, {"UNUSE\xC4", false, false}, {"\xDCNUSED", false, false},
        {"UNUSED\xC4", true, true},
    };
    for (const Case& c : cases) {
        const CharacterRecord r = TestCharacter(c.caller, "X");
        EXPECT_EQ(IsEmptySlot(r), c.empty) << "'" << c.caller << "'";
        EXPECT_EQ(IsListedSlot(r), !c.empty) << "'" << c.caller << "'";
        EXPECT_EQ(HasUnusedPrefix(c.caller), c.refused) << "'" << c.caller << "'";
    }
}

// A reservation that was never finished is the blank record under a
// caller's name; anything a finished creation sets makes it a character.
TEST(PlayerFiles, UnfinishedCreationIsTheReservationOnly) {
    Game game;
    SetUpGame(game, 3);
    const CharacterRecord reserved = ReservationRecord(game, "Jane Doe");
    EXPECT_EQ(FieldText(reserved.caller_name), "Jane Doe");
    CharacterRecord blank_under_name = BlankCharacter(game);
    SetFieldText(blank_under_name.caller_name, "Jane Doe");
    EXPECT_EQ(RecordBytes(reserved), RecordBytes(blank_under_name));
    EXPECT_TRUE(IsUnfinishedCreation(reserved));

    auto changed = [&](auto change) {
        CharacterRecord r = reserved;
        change(r);
        return IsUnfinishedCreation(r);
    };
    EXPECT_TRUE(changed([](CharacterRecord& r) { r.minutes_left = 60; }));
    EXPECT_FALSE(changed([](CharacterRecord& r) { SetFieldText(r.caller_name, "UNUSED"); }));
    EXPECT_FALSE(changed([](CharacterRecord& r) { r.max_hit_points = 6; }));
    EXPECT_FALSE(changed([](CharacterRecord& r) { r.hit_points = 6; }));
    EXPECT_FALSE(changed([](CharacterRecord& r) { SetFieldText(r.character_name, "Ayla"); }));
    EXPECT_FALSE(changed([](CharacterRecord& r) { r.gender = 'F'; }));
    EXPECT_FALSE(IsUnfinishedCreation(TestCharacter("Jane Doe", "UNUSED")));
}

// The lock byte of a caller: the same for every spelling that finds the
// same slot, inside the 63 bits a file offset can hold.
TEST(PlayerFiles, CallerLockOffsetFollowsTheNameRule) {
    const int64_t jane = CallerLockOffset("Jane Doe");
    for (std::string_view same : {"JANE DOE", "jane doe", "jAnE dOe"}) {
        EXPECT_EQ(CallerLockOffset(same), jane) << same;
        EXPECT_TRUE(SameCallerName(same, "Jane Doe")) << same;
    }
    for (std::string_view other : {"Jane Doe ", "Jane", "Jane Doe Jr", "J\x99RG", "Jo Doe"}) {
        EXPECT_NE(CallerLockOffset(other), jane) << other;
        EXPECT_FALSE(SameCallerName(other, "Jane Doe")) << other;
    }
    EXPECT_NE(CallerLockOffset("J\x99RG"), CallerLockOffset("j\x94rg"));  // A to Z only
    EXPECT_FALSE(SameCallerName("J\x99RG", "j\x94rg"));
    for (std::string_view name : {"", "a", "Jane Doe", "UNUSED", "\xFF\xFF\xFF\xFF"})
        EXPECT_GE(CallerLockOffset(name), 0) << name;
}

TEST(PlayerFiles, CreateWritesBlankSlotsAndShowsProgressLocallyOnly) {
    TempCwd dir({{"USER.SAV", std::string(1000, 'x')}});  // an old file is replaced
    ScreenSession s;
    SetUpGame(s.game, 3);
    s.game.character = TestCharacter("Someone", "Old");
    int local[2];
    ASSERT_EQ(pipe2(local, O_CLOEXEC | O_NONBLOCK), 0);
    s.game.door.link.local_fd = local[1];

    ASSERT_TRUE(RunOperation(s, [](Game& g) { CreatePlayerFiles(g); }));

    const std::string blank = BlankRecordAt12And7();
    EXPECT_EQ(ReadFile(JoinPath(dir.dir.path, "USER.STS")), blank + blank + blank);
    EXPECT_EQ(ReadFile(JoinPath(dir.dir.path, "USER.SAV")), blank + blank + blank);
    EXPECT_EQ(RecordBytes(s.game.character), blank);
    EXPECT_EQ(s.game.last_io_result, 0);

    char text[256] = {};
    const ssize_t n = read(local[0], text, sizeof text);
    EXPECT_EQ(std::string(text, n > 0 ? n : 0),
              "Creating User File...Done.\r\nCreating User Save File...Done.\r\n");
    EXPECT_EQ(SentBytes(s), "");  // the caller sees none of it
    close(local[0]);
    close(local[1]);
}

struct SlotFile {
    CharacterRecord one = TestCharacter("Alice", "First", 100);
    CharacterRecord two = TestCharacter("Bob", "Second", 200);
    CharacterRecord three = TestCharacter("Carol", "Third", 300);
    std::string Bytes() const { return PlayerFileBytes({one, two, three}); }
};

TEST(WriteCharacter, WritesOnlyItsOwnSlot) {
    SlotFile slots;
    TempCwd dir({{"USER.STS", slots.Bytes()}});
    ScreenSession s;
    SetUpGame(s.game, 3);
    s.game.current_slot = 2;
    s.game.character = TestCharacter("Bob", "Renamed", 999, 4, 1234);

    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));

    const std::string file = ReadFile(JoinPath(dir.dir.path, "USER.STS"));
    ASSERT_EQ(file.size(), 681u);
    EXPECT_EQ(SlotBytes(file, 1), RecordBytes(slots.one));
    EXPECT_EQ(SlotBytes(file, 2), RecordBytes(s.game.character));
    EXPECT_EQ(SlotBytes(file, 3), RecordBytes(slots.three));
    EXPECT_EQ(SentBytes(s), "");
}

TEST(WriteCharacter, SlotOutsideTheFileTouchesNothing) {
    for (int slot : {0, -1, 4}) {
        SlotFile slots;
        TempCwd dir({{"USER.STS", slots.Bytes()}});
        ScreenSession s;
        SetUpGame(s.game, 3);
        s.game.current_slot = static_cast<int16_t>(slot);
        s.game.character = TestCharacter("Bob", "Renamed");
        ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));
        EXPECT_EQ(ReadFile(JoinPath(dir.dir.path, "USER.STS")), slots.Bytes()) << slot;
        EXPECT_EQ(SentBytes(s), "") << slot;
    }
    // Without a player file, slot 0 does not even try to open one.
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 3);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));
    EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.STS")));
    EXPECT_EQ(SentBytes(s), "");
}

TEST(WriteCharacter, MissingFileIsReportedAndNotCreated) {
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 3);
    s.game.current_slot = 1;
    SendKeys(s, " ");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));
    const VtScreen& screen = Render(s);
    EXPECT_TRUE(VtContains(screen, "Error #2")) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "ERROR: Unable to open USER.STS.")) << VtDump(screen);
    EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "USER.STS")));
}

// After USERS was raised, the file holds fewer slots than max_users: a slot
// beyond its end is reported, and the file is neither extended nor changed.
TEST(WriteCharacter, SlotBeyondAShortFileIsNotWritten) {
    SlotFile slots;
    const std::string two_slots = PlayerFileBytes({slots.one, slots.two});
    const std::string two_and_a_half = two_slots + std::string(100, 'z');
    for (const std::string& original : {two_slots, two_and_a_half}) {
        TempCwd dir({{"USER.STS", original}});
        ScreenSession s;
        SetUpGame(s.game, 5);
        s.game.current_slot = 3;
        s.game.character = TestCharacter("Carol", "Third");
        SendKeys(s, " ");
        ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));
        const VtScreen& screen = Render(s);
        EXPECT_TRUE(VtContains(screen, "Error #100")) << VtDump(screen);
        EXPECT_TRUE(VtContains(screen, "ERROR: Setting position in USER.STS.")) << VtDump(screen);
        EXPECT_EQ(ReadFile(JoinPath(dir.dir.path, "USER.STS")), original);
    }
}

// A failing step of a slot write shows its error box, which waits for the
// caller's key, only once the file is closed: meanwhile another node can
// open it for writing.
TEST(WriteCharacter, ErrorBoxWaitsWithTheFileClosed) {
    for (const char* name : {"USER.STS", "USER.SAV"}) {
        SCOPED_TRACE(name);
        SlotFile slots;
        const std::string two_slots = PlayerFileBytes({slots.one, slots.two});
        TempCwd dir({{name, two_slots}});
        ScreenSession s;
        SetUpGame(s.game, 3);
        s.game.current_slot = 3;
        s.game.character = TestCharacter("Carol", "Third");

        uint16_t probe = 0xFFFF;
        std::thread prober([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    if (s.pending.find("Press any key") != std::string::npos) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            DosFile other;
            probe = DosTryOpen(other, name, DosShare::kReadWriteDenyWrite);
            if (probe == kDosOk) DosClose(other);
            SendKeys(s, " ");
        });
        const std::string file_name = name;
        const bool returned =
            RunOperation(s, [&file_name](Game& g) { WritePlayerSlot(g, file_name); });
        prober.join();
        ASSERT_TRUE(returned);
        EXPECT_EQ(probe, kDosOk) << "the file was held while the error box waited";
        EXPECT_TRUE(VtContains(Render(s), "ERROR: Setting position in " + file_name + "."));
        EXPECT_EQ(ReadFile(JoinPath(dir.dir.path, name)), two_slots);
    }
}

// A forked node; killed if still running when the test ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int Wait() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
};

bool WaitReadable(int fd, int timeout_ms) {
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, timeout_ms) == 1;
}

// Another node holding `name` open for writing for `hold_ms` from the moment
// the constructor returns.
struct Holder {
    Holder(const char* name, int hold_ms) {
        int ready[2];
        if (pipe(ready) != 0) return;
        child.pid = fork();
        if (child.pid == 0) {
            DosFile file;
            if (DosOpen(file, name, DosShare::kReadWriteDenyWrite) != kDosOk) _exit(1);
            if (write(ready[1], "x", 1) != 1) _exit(1);
            usleep(static_cast<useconds_t>(hold_ms) * 1000);
            DosClose(file);
            _exit(0);
        }
        close(ready[1]);
        EXPECT_TRUE(WaitReadable(ready[0], 5000));
        close(ready[0]);
    }
    void Stop() {
        if (child.pid > 0) kill(child.pid, SIGTERM);
        child.Wait();
    }
    Child child;
};

TEST(WriteCharacter, WaitsForAnotherWriterWithoutAnErrorBox) {
    SlotFile slots;
    TempCwd dir({{"USER.STS", slots.Bytes()}});
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Child holder;
    holder.pid = fork();
    if (holder.pid == 0) {
        DosFile file;
        if (DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite) != kDosOk) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        usleep(300 * 1000);
        DosClose(file);
        _exit(0);
    }
    close(ready[1]);
    ASSERT_TRUE(WaitReadable(ready[0], 5000));
    close(ready[0]);

    ScreenSession s;
    SetUpGame(s.game, 3);
    s.game.current_slot = 3;
    s.game.character = TestCharacter("Carol", "Waited");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteCharacter(g); }));
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_EQ(SentBytes(s), "");
    EXPECT_EQ(SlotBytes(ReadFile(JoinPath(dir.dir.path, "USER.STS")), 3),
              RecordBytes(s.game.character));
    EXPECT_EQ(holder.Wait(), 0);
}

// One node writes its slot again and again while another scans every slot,
// one record per read or a block of many: each record the scan reads is
// whole, the old bytes or the new ones.
void ScanWhileAnotherNodeWrites(int kSlots, int kSlot, bool blocks) {
    std::vector<CharacterRecord> records;
    for (int i = 1; i <= kSlots; ++i) {
        records.push_back(TestCharacter("Caller " + std::to_string(i), "Name", i));
    }
    CharacterRecord old_record = records[kSlot - 1];
    old_record.caller_name.fill('o');
    old_record.character_name.fill('o');
    old_record.reserved.fill(0x11);
    CharacterRecord new_record = old_record;
    new_record.caller_name.fill('n');
    new_record.character_name.fill('n');
    new_record.gold = -1;
    new_record.reserved.fill(0xEE);
    new_record.relics_delivered.fill('N');
    new_record.minutes_left = -1;  // time_reset is the daily reset's: a write-back keeps it
    records[kSlot - 1] = old_record;
    TempCwd dir({{"USER.STS", PlayerFileBytes(records)}});

    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    Child writer;
    writer.pid = fork();
    if (writer.pid == 0) {
        close(stop[1]);
        Game game;
        game.config.max_users = kSlots;
        game.current_slot = kSlot;
        for (int round = 0; !WaitReadable(stop[0], 0); ++round) {
            game.character = round % 2 == 0 ? new_record : old_record;
            WriteCharacter(game);
            if (game.last_io_result != kDosOk) _exit(1);
            // A node saves now and then, never back to back: a writer that
            // locked again at once would keep the scanning reader out.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        _exit(0);
    }
    close(stop[0]);

    const std::string old_bytes = RecordBytes(old_record);
    const std::string new_bytes = RecordBytes(new_record);
    int torn = 0;
    int seen_new = 0;
    // Scan for at least 700 ms, and on until the writer has been seen to get
    // in between two scans: on a loaded machine its retries can miss the
    // gaps for a while. Five seconds at the most.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = start + std::chrono::milliseconds(700);
    const auto deadline = start + std::chrono::seconds(5);
    int scans = 0;
    while (std::chrono::steady_clock::now() < deadline &&
           (std::chrono::steady_clock::now() < enough || seen_new == 0)) {
        ++scans;
        DosFile file;
        ASSERT_EQ(DosOpen(file, "USER.STS", DosShare::kReadDenyNone), kDosOk);
        std::vector<CharacterRecord> block;
        for (int slot = 1; slot <= kSlots; ++slot) {
            CharacterRecord read_back{};
            if (!blocks) {
                ASSERT_EQ(ReadCharacterRecord(file, read_back), kDosOk);
            } else {
                const size_t in_block = static_cast<size_t>(slot - 1) % kSlotsPerRead;
                if (in_block == 0) {
                    const size_t count =
                        std::min<size_t>(kSlotsPerRead, static_cast<size_t>(kSlots - slot + 1));
                    ASSERT_EQ(ReadCharacterRecords(file, count, block), kDosOk);
                    ASSERT_EQ(block.size(), count);
                }
                read_back = block[in_block];
            }
            const std::string bytes = RecordBytes(read_back);
            if (slot == kSlot) {
                if (bytes == new_bytes) ++seen_new;
                if (bytes != old_bytes && bytes != new_bytes) ++torn;
            } else {
                ASSERT_EQ(bytes, RecordBytes(records[slot - 1])) << "slot " << slot;
            }
        }
        DosClose(file);
    }
    close(stop[1]);
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(torn, 0) << "of " << scans << " scans";
    EXPECT_GT(seen_new, 0) << "the writer never got in";
    EXPECT_GT(scans, 10);
}

TEST(WriteCharacter, ScanWhileAnotherNodeWritesSeesWholeRecords) {
    // Slot 19 is bytes 4086 to 4312: across the first 4096-byte page.
    ScanWhileAnotherNodeWrites(40, 19, false);
}

TEST(WriteCharacter, BlockScanWhileAnotherNodeWritesSeesWholeRecords) {
    // The last slot of the first block of many, and one across a page
    // inside it; the second block is short.
    const int slots = static_cast<int>(kSlotsPerRead) + 20;
    ScanWhileAnotherNodeWrites(slots, static_cast<int>(kSlotsPerRead), true);
    ScanWhileAnotherNodeWrites(slots, 19, true);
}

// A block of records is read under one shared lock: while another node
// holds the file for writing the read waits (the caller's output goes out
// first), and it does not wait past a second for a writer that keeps it.
TEST(ReadCharacterRecords, ABlockWaitsForAWriterAtMostASecond) {
    std::vector<CharacterRecord> records;
    for (int i = 1; i <= 30; ++i)
        records.push_back(TestCharacter("Caller " + std::to_string(i), "Name", i));
    TempCwd dir({{"USER.STS", PlayerFileBytes(records)}});
    for (const int hold_ms : {300, 3000}) {
        SCOPED_TRACE(hold_ms);
        Holder holder("USER.STS", hold_ms);
        DosFile file;
        ASSERT_EQ(DosOpen(file, "USER.STS", DosShare::kReadDenyNone), kDosOk);
        int told = 0;
        std::vector<CharacterRecord> block;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(ReadCharacterRecords(file, 30, block, [&told] { ++told; }), kDosOk);
        const auto waited = std::chrono::steady_clock::now() - start;
        DosClose(file);
        EXPECT_EQ(told, 1);
        ASSERT_EQ(block.size(), 30u);
        EXPECT_EQ(RecordBytes(block[29]), RecordBytes(records[29]));
        EXPECT_GE(waited, std::chrono::milliseconds(hold_ms == 300 ? 250 : 950));
        EXPECT_LT(waited, std::chrono::milliseconds(hold_ms == 300 ? 1000 : 1600));
        holder.Stop();
    }
}

}  // namespace
