// Every write of the shared files against kill -9 at any moment: a node
// repeats the write without end and is killed hundreds of times while a
// second node writes beside it. After every kill no other slot has changed,
// no record is half old and half new, no listing is cut off, and at the end
// the next call works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "character/creation.h"
#include "character/load_save.h"
#include "character/player_admin.h"
#include "character/player_files.h"
#include "character/time_reset.h"
#include "dungeon/dungeon_level.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "reliability_util.h"
#include "scores/scores.h"
#include "support/kill_loop.h"

namespace {

// Slots count from 1 in the player files while the record vectors count from 0, so slot 3 is
// records[2]. Expected text further down spells out slot numbers too ("Hero 3", "U3.1L2",
// "U6.1L2", and slots 1, 2, 5 and 8 in some checks), so changing one of these constants means
// changing those as well.
constexpr int kSlots = 8;
constexpr int kKilledSlot = 3;
constexpr int kNeighbourSlot = 6;
// The checks accept versions 0 to 4, yet WriteVersion hands its write number to CharacterVersion
// unreduced. CharacterVersion therefore has to turn a number of any size into one of the first
// five records.
constexpr int kVersions = 5;

void Report(const char* what, const KillLoopResult& r) {
    std::cout << "[ kill loop ] " << what << ": " << r.kills << " kills, " << r.file_open
              << " with the file open for writing, " << r.writes << " writes done, "
              << r.neighbour_writes << " by the neighbour\n";
    ::testing::Test::RecordProperty("kills", r.kills);
    ::testing::Test::RecordProperty("kills_with_the_file_open", r.file_open);
}

// Every slot whole: a slot listed in `allowed` holds one of its records,
// every other slot its bytes of `initial`; the file keeps its size.
std::string CheckSlots(const std::string& file, const std::string& initial,
                       const std::map<int, std::set<std::string>>& allowed) {
    // An empty return value means the file passed; otherwise the text names the first thing wrong.
    // The size is compared first, so the slot comparison below works on two files of equal length.
    if (file.size() != initial.size()) {
        return "the file has " + std::to_string(file.size()) + " bytes, not " +
               std::to_string(initial.size());
    }
    for (int slot = 1; slot <= static_cast<int>(initial.size() / kCharacterRecordSize); ++slot) {
        const std::string bytes = SlotOf(file, slot);
        const auto versions = allowed.find(slot);
        if (versions == allowed.end()) {
            // A slot that is not listed in `allowed` has no writer, so a single differing byte is
            // a failure.
            if (bytes != SlotOf(initial, slot)) return "slot " + std::to_string(slot) + " changed";
        } else if (versions->second.count(bytes) == 0 && bytes != SlotOf(initial, slot)) {
            // The starting bytes also pass for a listed slot, because a kill can come before its
            // writer has finished a first write.
            return "slot " + std::to_string(slot) + " is no whole version of its record";
        }
    }
    return "";
}

// The record held by a slot's bytes (a short slot reads as zeros).
CharacterRecord RecordOf(std::string_view slot) {
    CharacterBytes bytes{};
    std::copy_n(slot.begin(), std::min(slot.size(), bytes.size()), bytes.begin());
    return DecodeCharacter(bytes);
}

// `caller` and `name` must equal what the writing node puts in the record: WriteVersion takes the
// caller from game.door.user_name and the character name from the slot. With another spelling
// here, every record written would be reported as torn.
std::set<std::string> VersionsOf(std::string_view caller, std::string_view name) {
    std::set<std::string> versions;
    for (long v = 0; v < kVersions; ++v)
        versions.insert(RecordBytes(CharacterVersion(caller, name, v)));
    return versions;
}

// Eight characters of eight callers; the killed node owns slot 3, the
// neighbour slot 6.
std::vector<CharacterRecord> EightCharacters() {
    // All eight start in version 0, with slot n at index n - 1. The caller and hero names of slots
    // 3 and 6 match those used by WriteVersion, so the starting record is itself one of the
    // versions the checks accept.
    std::vector<CharacterRecord> records;
    for (int slot = 1; slot <= kSlots; ++slot) {
        std::string caller = "Caller " + std::to_string(slot);
        if (slot == kKilledSlot) caller = "Killed Node";
        if (slot == kNeighbourSlot) caller = "Neighbour Node";
        records.push_back(CharacterVersion(caller, "Hero " + std::to_string(slot), 0));
    }
    return records;
}

// The node's own slot, written in version `i` to `file_name`.
void WriteVersion(Game& game, std::string_view file_name, int slot, long i) {
    // The slot and the character are set anew before each write, so no write depends on what an
    // earlier one left in `game`. Any slot other than kKilledSlot gets the name "Hero 6", so this
    // serves just the two writers.
    game.current_slot = static_cast<int16_t>(slot);
    game.character =
        CharacterVersion(game.door.user_name, slot == kKilledSlot ? "Hero 3" : "Hero 6", i);
    WritePlayerSlot(game, file_name);
}

// `shown` has to be taken after the test has laid out its files and before the loop starts, since
// the comparison is for exactly the same list of names.
void CheckNoVisibleLeftovers(const std::string& dir, const std::vector<std::string>& shown) {
    EXPECT_EQ(ShownNames(dir), shown);
}

TEST(KillLoops, RecordWritesChangeNoOtherSlotAndLeaveNoHalfRecord) {
    for (const char* file : {"USER.STS", "USER.SAV"}) {
        SCOPED_TRACE(file);
        TestGameDir g(kSlots);
        const std::string initial = PlayerFileBytes(EightCharacters());
        WriteFile(JoinPath(g.path, "USER.STS"), initial);
        WriteFile(JoinPath(g.path, "USER.SAV"), initial);
        const std::vector<std::string> shown = ShownNames(g.path);
        // The writers capture this string by value. The check captures by reference, which works
        // because the loop is run inside the same scope as the variables it uses.
        const std::string name = file;

        KillLoop loop;
        loop.seed = 3;
        loop.written = {name};
        loop.start = LoadSettings;
        loop.write = [name](Game& game, long i) { WriteVersion(game, name, kKilledSlot, i); };
        loop.neighbour_start = LoadSettings;
        loop.neighbour = [name](Game& game, long i) {
            WriteVersion(game, name, kNeighbourSlot, i);
            usleep(300);
        };
        const std::map<int, std::set<std::string>> allowed = {
            {kKilledSlot, VersionsOf("Killed Node", "Hero 3")},
            {kNeighbourSlot, VersionsOf("Neighbour Node", "Hero 6")}};
        loop.check = [&] {
            // The record files are overwritten in place while the neighbour goes on writing slot
            // 6, so they are read under the lock. A plain read could meet the neighbour halfway
            // through a record and report damage that no kill caused.
            return CheckSlots(ReadFileLocked(JoinPath(g.path, name)), initial, allowed);
        };
        const KillLoopResult r = RunKillLoop(g.path, loop);
        Report(file, r);
        EXPECT_EQ(r.failure, "");
        EXPECT_EQ(r.kills, loop.kills);
        // This guards against a test that passes without testing anything: if hardly any kill
        // found the file open, whole records would prove nothing. At 200 kills, for example, at
        // least 20 must have hit an open file.
        EXPECT_GE(r.file_open, loop.kills / 10) << "the kills missed the writes";
        // A lock that outlived its killed owner would stop the neighbour, and its count of writes
        // would stay low.
        EXPECT_GT(r.neighbour_writes, 100) << "the neighbour was held up";
        CheckNoVisibleLeftovers(g.path, shown);
        EXPECT_EQ(NextCallWorks(g.path, "Killed Node"), "");
        EXPECT_EQ(CheckSlots(ReadFile(JoinPath(g.path, name)), initial, allowed), "")
            << "the next call wrote its record whole";
    }
}

// What WriteScoreFile writes for USER.STS holding `records`, made in a
// directory of its own.
std::string ScoreFileFor(const std::vector<CharacterRecord>& records) {
    // The expected listing comes from the game's own WriteScoreFile, run without any kill, so the
    // test need not know the layout. `cwd` is declared after `g` and is therefore undone first,
    // which takes the process out of the directory before `g` ends.
    TestGameDir g(kSlots);
    WriteFile(JoinPath(g.path, "USER.STS"), PlayerFileBytes(records));
    ScopedChdir cwd(g.path);
    Game game;
    ConnectNodeGame(game, "Lister", "");
    LoadSettings(game);
    WriteScoreFile(game);
    DisconnectNodeGame(game);
    return ReadFile(JoinPath(g.path, "SCORES.ANS"));
}

TEST(KillLoops, ScoreFileIsAlwaysAWholeListing) {
    TestGameDir g(kSlots);
    std::vector<CharacterRecord> records = EightCharacters();
    WriteFile(JoinPath(g.path, "USER.STS"), PlayerFileBytes(records));
    // The listings of every version the killed node's record goes through.
    std::set<std::string> listings;
    for (long v = 0; v < kVersions; ++v) {
        // The other seven records stay in version 0, so each listing differs from the next through
        // slot 3 alone.
        records[kKilledSlot - 1] = CharacterVersion("Killed Node", "Hero 3", v);
        listings.insert(ScoreFileFor(records));
    }
    // `records` now holds version 4 in slot 3, so the first listing is made from a fresh set that
    // matches the USER.STS written above.
    const std::string first = ScoreFileFor(EightCharacters());
    WriteFile(JoinPath(g.path, "SCORES.ANS"), first);
    const std::vector<std::string> shown = ShownNames(g.path);

    KillLoop loop;
    loop.seed = 5;
    loop.written = {"SCORES.ANS"};
    loop.kills = 200;
    loop.max_delay_us = 20000;
    loop.start = LoadSettings;
    // A kill between the two calls leaves a listing older than the record, and that is allowed:
    // the check asks whether SCORES.ANS is one of the whole listings, not whether it is the
    // latest.
    loop.write = [](Game& game, long i) {
        WriteVersion(game, "USER.STS", kKilledSlot, i);
        WriteScoreFile(game);
    };
    std::set<std::string> seen;
    loop.check = [&]() -> std::string {
        const std::string listing = ReadFile(JoinPath(g.path, "SCORES.ANS"));
        if (listing != first && listings.count(listing) == 0) {
            return "SCORES.ANS is no whole listing (" + std::to_string(listing.size()) + " bytes)";
        }
        seen.insert(listing);
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("SCORES.ANS", r);
    EXPECT_EQ(r.failure, "");
    EXPECT_GE(r.file_open, loop.kills / 10);
    // If the node never got as far as replacing the listing, the check would pass on the first one
    // each time. Three different listings show that replacements did take place between kills.
    EXPECT_GE(seen.size(), 3u) << "the listing hardly ever changed";
    // The temporary files of killed nodes are hidden from find-first.
    CheckNoVisibleLeftovers(g.path, shown);
    EXPECT_EQ(NextCallWorks(g.path, "Killed Node"), "");
}

// The lines AddHallOfFameEntry appends for characters named `names`.
std::set<std::string> HallOfFameLines(const std::vector<std::string>& names) {
    std::set<std::string> lines;
    TestGameDir g(kSlots);
    ScopedChdir cwd(g.path);
    Game game;
    ConnectNodeGame(game, "Lister", "");
    LoadSettings(game);
    for (const std::string& name : names) {
        // Emptying the file before each entry makes what is read back exactly the bytes of that
        // one entry, without a heading or earlier lines.
        WriteFile(JoinPath(g.path, "HALL.ANS"), "");
        // Version 2 must be the same as in the writers of the test below. The caller here is
        // "Lister" while the nodes write under their own names, so the lines match only as long as
        // an entry does not depend on the caller.
        game.character = CharacterVersion("Lister", name, 2);
        AddHallOfFameEntry(game);
        lines.insert(ReadFile(JoinPath(g.path, "HALL.ANS")));
    }
    DisconnectNodeGame(game);
    return lines;
}

std::string HallName(const char* who, long i) {
    // The last digit keeps the set of possible lines finite while the write number grows without
    // end: write 23 of "Victor" gives "Victor 3", the same name as write 3.
    return std::string(who) + " " + std::to_string(i % 10);
}

TEST(KillLoops, HallOfFameOnlyEverGainsWholeLines) {
    TestGameDir g(kSlots);
    std::vector<std::string> names;
    // Ten numbers for each of the two writers, to agree with the remainder in HallName, give 20
    // names that cover whatever the loop can append.
    for (long i = 0; i < 10; ++i) {
        names.push_back(HallName("Victor", i));
        names.push_back(HallName("Guest", i));
    }
    const std::set<std::string> lines = HallOfFameLines(names);
    std::string heading;
    {
        // The heading is made before the loop by a game of its own, disconnected and out of the
        // directory again by the end of this block. The loop then starts with a file that holds
        // the heading and no entries.
        ScopedChdir cwd(g.path);
        Game game;
        ConnectNodeGame(game, "Lister", "");
        LoadSettings(game);
        CreateHallOfFameFile(game);
        DisconnectNodeGame(game);
        heading = ReadFile(JoinPath(g.path, "HALL.ANS"));
    }
    // The check starts reading entries right after the heading, so without a heading there is
    // nothing to measure from and the test stops here.
    ASSERT_FALSE(heading.empty());

    const auto append = [](const char* who) {
        // `who` is a pointer captured by value. It outlives the call of `append` because it points
        // to a string literal.
        return [who](Game& game, long i) {
            game.character = CharacterVersion(game.door.user_name, HallName(who, i), 2);
            AddHallOfFameEntry(game);
        };
    };
    KillLoop loop;
    loop.seed = 7;
    loop.written = {"HALL.ANS"};
    loop.start = LoadSettings;
    loop.write = append("Victor");
    loop.neighbour_start = LoadSettings;
    loop.neighbour = [&](Game& game, long i) {
        append("Guest")(game, i);
        usleep(2000);
    };
    std::string before = heading;
    loop.check = [&]() -> std::string {
        const std::string hall = ReadFile(JoinPath(g.path, "HALL.ANS"));
        // The hall may only grow, so what the last check saw must still be its beginning. A file
        // that has become shorter fails as well, since compare then sets fewer bytes against the
        // whole of `before`.
        if (hall.compare(0, before.size(), before) != 0) return "HALL.ANS lost what it held";
        for (size_t at = heading.size(); at < hall.size();) {
            const size_t end = hall.find("\r\n", at);
            if (end == std::string::npos) return "HALL.ANS ends in a cut-off line";
            // The line is looked up with its closing CR LF. An entry that begins at 100 and has
            // its CR at 140 is 42 bytes long, and the next begins at 142. Two entries run together
            // or one with a piece missing match nothing in `lines`.
            if (lines.count(hall.substr(at, end + 2 - at)) == 0) return "a line is no whole entry";
            at = end + 2;
        }
        // Only a hall that passed becomes the new measure, so from here on these entries must
        // survive each later kill too.
        before = hall;
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("HALL.ANS", r);
    EXPECT_EQ(r.failure, "");
    EXPECT_GE(r.file_open, loop.kills / 10);
    EXPECT_GT(r.neighbour_writes, 50);
}

// Version `v` of an explored map of 19 rows: every cell unseen, seen or
// visited by a pattern that moves with the version.
TerrainGrid ExploredVersion(long v) {
    TerrainGrid grid = FilledGrid(kUnseen);
    for (int y = 0; y < kMaxMapLines; ++y) {
        // The pattern repeats after three versions. For v = 1, x = 2, y = 1 the sum is 1 + 2 + 2 =
        // 5, and 5 % 3 = 2 gives the cell '2'; version 4 gives the same cell. Versions 0 to 4 are
        // thus three different maps, with 3 equal to 0 and 4 equal to 1.
        for (int x = 0; x < kMaxMapLineLength; ++x)
            grid[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                static_cast<uint8_t>('0' + (v + x + 2 * y) % 3);
    }
    return grid;
}

// ExploredText and WriteExploredVersion must both use this row count, or the expected text would
// differ from the file the game writes.
constexpr int kExploredRows = 19;

std::string ExploredText(long v) {
    DungeonLevel level;
    level.dungeon_line_count = kExploredRows;
    level.explored = ExploredVersion(v);
    return ExploredMapText(level);
}

// The node's explored map of dungeon 1, level 2, in version `i`.
void WriteExploredVersion(Game& game, int slot, long i) {
    // The directory, slot, dungeon and level together decide which file is written: slot 3 with
    // dungeon 1 and level 2 is TERRAIN1/USER/U3.1L2. The neighbour differs in its slot alone and
    // so writes U6.1L2 in the same directory.
    game.terrain_directory = "TERRAIN1\\";
    game.current_slot = static_cast<int16_t>(slot);
    game.character.dungeon = 1;
    game.character.dungeon_level = 2;
    game.dungeon.dungeon_line_count = kExploredRows;
    game.dungeon.explored = ExploredVersion(i % kVersions);
    WriteExploredMap(game);
}

TEST(KillLoops, ExploredMapsAreAlwaysOneWholeMapAndNoOtherChanges) {
    TestGameDir g(kSlots);
    WriteFile(JoinPath(g.path, "USER.STS"), PlayerFileBytes(EightCharacters()));
    WriteFile(JoinPath(g.path, "USER.SAV"), PlayerFileBytes(EightCharacters()));
    const std::string user = JoinPath(g.path, "TERRAIN1/USER");
    mkdir(JoinPath(g.path, "TERRAIN1").c_str(), 0755);
    mkdir(user.c_str(), 0755);
    // Another character's maps, and the killed node's map of another level.
    const std::map<std::string, std::string> others = {
        {"U1.1L2", ExploredText(7)}, {"U3.1L1", ExploredText(8)}, {"U6.1L3", ExploredText(9)}};
    for (const auto& [name, bytes] : others)
        WriteFile(JoinPath(user, name), bytes);
    std::set<std::string> versions;
    for (long v = 0; v < kVersions; ++v)
        versions.insert(ExploredText(v));

    KillLoop loop;
    loop.seed = 19;
    loop.written = {"U3.1L2"};
    loop.max_delay_us = 6000;
    loop.start = LoadSettings;
    loop.write = [](Game& game, long i) { WriteExploredVersion(game, kKilledSlot, i); };
    loop.neighbour_start = LoadSettings;
    loop.neighbour = [](Game& game, long i) {
        WriteExploredVersion(game, kNeighbourSlot, i);
        usleep(500);
    };
    std::set<std::string> seen;
    loop.check = [&]() -> std::string {
        for (const char* name : {"U3.1L2", "U6.1L2"}) {
            const std::string path = JoinPath(user, name);
            if (!PathExists(path)) continue;  // not yet written
            const std::string map = ReadFile(path);
            if (versions.count(map) == 0)
                return std::string(name) + " is no whole map (" + std::to_string(map.size()) +
                       " bytes)";
            // The character after the U is the slot, so this counts the killed node's maps and
            // leaves out the neighbour's, which would change even if the killed node never
            // finished a write.
            if (name[1] == '3') seen.insert(map);
        }
        for (const auto& [name, bytes] : others) {
            // These maps share a slot or a level with the ones being written, so a file name built
            // from the wrong slot or level would show up here or as a stray file below.
            if (ReadFile(JoinPath(user, name)) != bytes) return name + " changed";
        }
        // Find-first sees the maps alone: what a killed writer left is hidden.
        std::vector<std::string> shown = ShownNames(user);
        for (const std::string& name : shown) {
            if (others.count(name) == 0 && name != "U3.1L2" && name != "U6.1L2")
                return "a stray file " + name;
        }
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("explored maps", r);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.kills, loop.kills);
    EXPECT_GE(r.file_open, loop.kills / 10) << "the kills missed the writes";
    // The five versions hold just three different maps, so all three must have been found after
    // some kill.
    EXPECT_GE(seen.size(), 3u) << "the map hardly ever changed";
    EXPECT_GT(r.neighbour_writes, 100) << "the neighbour was held up";
    EXPECT_EQ(NextCallWorks(g.path, "Killed Node"), "");
}

// The record with its time_reset flag cleared.
std::string WithoutFlag(std::string record) {
    // The flag is the two bytes at offsets 225 and 226. A string that is not exactly one record
    // long is returned as it is, which keeps the indexing in range.
    if (record.size() == kCharacterRecordSize) record[225] = record[226] = '\0';
    return record;
}

TEST(KillLoops, DailyTimeResetChangesOnlyTheFlagsOfUsedSlots) {
    TestGameDir g(kSlots);
    std::vector<CharacterRecord> records = EightCharacters();
    // Slots 2 and 8 are the unused ones; the `used` test in the check names the same two numbers.
    records[1] = EmptySlot();
    records[7] = EmptySlot();
    const std::string initial = PlayerFileBytes(records);
    WriteFile(JoinPath(g.path, "USER.STS"), initial);
    const std::set<std::string> neighbour = VersionsOf("Neighbour Node", "Hero 6");

    KillLoop loop;
    loop.seed = 11;
    loop.written = {"USER.STS"};
    loop.start = LoadSettings;
    loop.write = [](Game& game, long) { ResetCallerTimes(game); };
    loop.neighbour_start = LoadSettings;
    loop.neighbour = [](Game& game, long i) {
        WriteVersion(game, "USER.STS", kNeighbourSlot, i);
        usleep(300);
    };
    // Every round starts with the flags cleared, under the writers' lock.
    loop.before_round = [&] {
        // Once a reset has run to its end the flags are all set, and later resets would have
        // nothing left to change. Clearing them gives each kill a fresh chance to fall between two
        // slots.
        ScopedChdir cwd(g.path);
        DosFile file;
        // A failed ASSERT leaves this lambda, not the test, and it compiles here because the
        // lambda returns nothing. Opening with writes denied keeps the neighbour's record and
        // these two-byte writes from mixing.
        ASSERT_EQ(DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite), kDosOk);
        static constexpr uint8_t kZero[2] = {0, 0};
        for (int slot = 0; slot < kSlots; ++slot) {
            ASSERT_EQ(DosSeek(file, slot * kCharacterRecordSize + 225), kDosOk);
            ASSERT_EQ(DosWrite(file, kZero, 2), kDosOk);
        }
        DosClose(file);
    };
    int flagged = 0;
    loop.check = [&]() -> std::string {
        const std::string file = ReadFileLocked(JoinPath(g.path, "USER.STS"));
        if (file.size() != initial.size()) return "USER.STS changed its size";
        for (int slot = 1; slot <= kSlots; ++slot) {
            const std::string bytes = SlotOf(file, slot);
            const std::string flag = bytes.substr(225, 2);
            const bool used = slot != 2 && slot != 8;
            // The strings are built with an explicit length because a plain literal would end at
            // its first zero byte. A used slot may hold 0 or 1, since a kill can stop the reset
            // anywhere and the neighbour writes over its own flag; an unused slot must stay at 0.
            if (flag != std::string("\0\0", 2) && !(used && flag == std::string("\1\0", 2)))
                return "slot " + std::to_string(slot) + " has a flag it should not";
            if (flag[0] == 1) ++flagged;
            const std::string rest = WithoutFlag(bytes);
            // The flag is cleared on the bytes read but not on the neighbour's versions, so
            // CharacterVersion has to leave the flag at zero for them to match. The other slots
            // are held to their starting record.
            if (slot == kNeighbourSlot
                    ? neighbour.count(rest) == 0 && rest != WithoutFlag(SlotOf(initial, slot))
                    : rest != WithoutFlag(SlotOf(initial, slot))) {
                return "slot " + std::to_string(slot) + " changed beyond its flag";
            }
        }
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("daily time reset", r);
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(flagged, 0);
    EXPECT_GT(r.neighbour_writes, 100);
}

// The keys of one creation: yes to a new character, the name, a man, the
// first alignment, the statistics and the character accepted.
constexpr const char* kCreationKeys = "YKit\rYMY1\rYYY";

// The record `record` with `caller` in its caller name, all else as it was.
std::string WithCaller(const std::string& record, const std::string& caller) {
    // The record is decoded and encoded again, so this equals the game's own result only if that
    // round trip keeps the bytes outside the caller name.
    CharacterRecord r = RecordOf(record);
    SetFieldText(r.caller_name, caller);
    return RecordBytes(r);
}

// The SysOp renames the killed slot's caller back and forth and now and
// then frees the slot, while a node writes its own slot beside it.
TEST(KillLoops, PlayerAdministrationRenamesAndFreesOnlyItsSlotAndWhole) {
    TestGameDir g(kSlots);
    const std::string initial = PlayerFileBytes(EightCharacters());
    WriteFile(JoinPath(g.path, "USER.STS"), initial);
    WriteFile(JoinPath(g.path, "USER.SAV"), initial);
    const std::string user = JoinPath(g.path, "TERRAIN1/USER");
    mkdir(JoinPath(g.path, "TERRAIN1").c_str(), 0755);
    mkdir(user.c_str(), 0755);
    const std::string own_map = JoinPath(user, "U3.1L1");
    const std::string other_map = JoinPath(user, "U6.1L1");
    WriteFile(own_map, ExploredText(1));
    WriteFile(other_map, ExploredText(2));

    const std::string original = SlotOf(initial, kKilledSlot);
    const std::set<std::string> named = {original, WithCaller(original, "Renamed Node")};
    // Freeing keeps the bytes after the name, as the game's erasure does.
    std::set<std::string> stored = named;
    // A slot can be freed under either of its two names, and bytes of the longer name may remain
    // behind "UNUSED", so both freed forms are accepted.
    for (const std::string& record : named)
        stored.insert(WithCaller(record, "UNUSED"));
    const std::set<std::string> neighbour = VersionsOf("Neighbour Node", "Hero 6");

    KillLoop loop;
    loop.seed = 23;
    loop.max_delay_us = 1000;
    loop.written = {"USER.STS", "USER.SAV"};
    loop.start = LoadSettings;
    loop.write = [](Game& game, long i) {
        // Writes 7, 15, 23 and so on free the slot. The others first try the new name, and when
        // that is not done they rename back, which makes the caller name alternate.
        if (i % 8 == 7) {
            FreePlayerSlot(game, kKilledSlot, "");
        } else if (!RenameCaller(game, kKilledSlot, "Renamed Node").done) {
            RenameCaller(game, kKilledSlot, "Killed Node");
        }
    };
    loop.neighbour_start = LoadSettings;
    loop.neighbour = [](Game& game, long i) {
        WriteVersion(game, "USER.STS", kNeighbourSlot, i);
        usleep(300);
    };
    // A freed slot gets its character and map back for the next round.
    int freed = 0;
    loop.before_round = [&] {
        const std::string slot = SlotOf(ReadFileLocked(JoinPath(g.path, "USER.STS")), kKilledSlot);
        // The slot returns under its original name, whichever name it had when it was freed.
        // Counting here lets the test show at the end that some kills did come after a freeing.
        if (FieldText(RecordOf(slot).caller_name) == "UNUSED") {
            ++freed;
            ScopedChdir cwd(g.path);
            DosFile file;
            ASSERT_EQ(DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite), kDosOk);
            ASSERT_EQ(DosSeek(file, (kKilledSlot - 1) * kCharacterRecordSize), kDosOk);
            ASSERT_EQ(DosWrite(file, original.data(), kCharacterRecordSize), kDosOk);
            DosClose(file);
        }
        // The map is looked at apart from the slot, because a kill can fall between the two and
        // leave one changed without the other.
        if (!PathExists(own_map)) WriteFile(own_map, ExploredText(1));
    };
    loop.check = [&]() -> std::string {
        for (const char* name : {"USER.STS", "USER.SAV"}) {
            const std::string file = ReadFileLocked(JoinPath(g.path, name));
            if (file.size() != initial.size()) return std::string(name) + " changed its size";
            const bool sts = std::string(name) == "USER.STS";
            for (int slot = 1; slot <= kSlots; ++slot) {
                const std::string bytes = SlotOf(file, slot);
                const bool whole =
                    slot == kKilledSlot ? (sts ? stored : named).count(bytes) != 0
                    : slot == kNeighbourSlot && sts
                        ? neighbour.count(bytes) != 0 || bytes == SlotOf(initial, slot)
                        : bytes == SlotOf(initial, slot);
                if (!whole)
                    return std::string(name) + " slot " + std::to_string(slot) + " is wrong";
            }
        }
        // A missing map is a finished removal; a map that exists must be complete.
        if (PathExists(own_map) && ReadFile(own_map) != ExploredText(1)) return "U3.1L1 is cut";
        if (ReadFile(other_map) != ExploredText(2)) return "another slot's map changed";
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("player administration", r);
    EXPECT_EQ(r.failure, "");
    // Most of a change is the lock on USER.LCK and the scan; the files are
    // open for a small part of it.
    EXPECT_GE(r.file_open, loop.kills / 20) << "the kills missed the writes";
    EXPECT_GT(freed, 0);
    EXPECT_GT(r.neighbour_writes, 100) << "the neighbour was held up";
    // The last kill may have left either name or a freed slot, and no before_round follows to
    // restore it. The next call is therefore made by whoever owns the slot now, or by the original
    // caller if it is free.
    const std::string caller = FieldText(
        RecordOf(SlotOf(ReadFile(JoinPath(g.path, "USER.STS")), kKilledSlot)).caller_name);
    EXPECT_EQ(NextCallWorks(g.path, caller == "UNUSED" ? "Killed Node" : caller), "");
}

TEST(KillLoops, CreationAndErasureLeaveSlotsWholeAndOnePerCaller) {
    TestGameDir g(kSlots);
    std::vector<CharacterRecord> records(kSlots, EmptySlot());
    // Slots 1 and 5 belong to other callers and must never change; the check names these same
    // numbers. The remaining six are free for the creation.
    records[0] = CharacterVersion("Caller 1", "Hero 1", 1);
    records[4] = CharacterVersion("Caller 5", "Hero 5", 2);
    const std::string initial = PlayerFileBytes(records);
    WriteFile(JoinPath(g.path, "USER.STS"), initial);
    WriteFile(JoinPath(g.path, "USER.SAV"), initial);
    // The reservation is compared byte for byte, so it is built by the game's own function. No
    // settings are loaded for this game, which is why the start position is filled in by hand.
    const std::string reservation = [] {
        Game game;
        game.scenario.start_x = 3;
        game.scenario.start_y = 3;
        return RecordBytes(ReservationRecord(game, "Killed Node"));
    }();

    KillLoop loop;
    loop.seed = 13;
    loop.written = {"USER.STS"};
    loop.max_delay_us = 60000;
    loop.keys = kCreationKeys;
    loop.start = LoadSettings;
    // The real path of a call: the search, then a creation when nothing was
    // found (or only an unfinished one); the character is erased a moment
    // later, so that the next write creates one again.
    loop.write = [](Game& game, long) {
        FindCharacter(game);
        // Slot 0 means that the call ended without a character, so there is nothing to erase.
        if (game.current_slot == 0) return;
        // The pause keeps the finished character in the file for a while, so that some kills find
        // it there.
        usleep(3000);
        EraseCharacter(game);
    };
    std::map<std::string, int> seen;
    loop.check = [&]() -> std::string {
        const std::string file = ReadFile(JoinPath(g.path, "USER.STS"));
        if (file.size() != initial.size()) return "USER.STS changed its size";
        int owned = 0;
        for (int slot = 1; slot <= kSlots; ++slot) {
            const std::string bytes = SlotOf(file, slot);
            // An unused slot that no creation has touched still has its starting bytes. An erased
            // one differs from it, as it keeps the rolled character behind the name "UNUSED".
            if (bytes == SlotOf(initial, slot)) continue;
            if (slot == 1 || slot == 5) return "another caller's slot changed";
            const CharacterRecord r = RecordOf(bytes);
            const std::string caller = FieldText(r.caller_name);
            // The statistics are rolled, so the bytes cannot be compared with a known record. The
            // fields are tested against the typed keys (Kit, a man, alignment 1) and the ranges of
            // the rolls instead; a record written in part would miss some of them.
            const bool rolled = FieldText(r.character_name) == "Kit" && r.gender == 'M' &&
                                r.max_hit_points >= 6 && r.max_hit_points <= 12 &&
                                r.hit_points == r.max_hit_points && r.alignment == 1 &&
                                r.strength >= 1 && r.strength <= 20;
            if (bytes == reservation) {
                ++seen["reserved"];
                ++owned;
            } else if (caller == "Killed Node" && rolled) {
                ++seen["created"];
                ++owned;
            } else if (caller == "UNUSED" && rolled) {
                ++seen["erased"];
            } else {
                return "slot " + std::to_string(slot) + " holds no whole record";
            }
        }
        // A reservation left by a killed creation has to be taken up again by the next call. If it
        // were overlooked, the caller would get a second slot and the count would reach 2.
        if (owned > 1) return "the caller owns " + std::to_string(owned) + " slots";
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("creation and erasure", r);
    std::cout << "[ kill loop ] seen after kills: " << seen["reserved"] << " reserved, "
              << seen["created"] << " created, " << seen["erased"] << " erased\n";
    EXPECT_EQ(r.failure, "");
    // The dialogue runs on keys already typed: in the optimised build the
    // reservation stands for a few hundred microseconds of each round.
    EXPECT_GT(seen["reserved"], 0);
    EXPECT_GT(seen["created"], 10);
    EXPECT_GT(seen["erased"], 10);
    EXPECT_EQ(NextCallWorks(g.path, "Killed Node"), "");
}

TEST(KillLoops, PlayerFileCreationLeavesWholeFilesOrNone) {
    constexpr int kUsers = 300;
    TestGameDir g(kUsers);
    const std::string users = JoinPath(g.path, "USER.STS");
    const std::string saves = JoinPath(g.path, "USER.SAV");
    std::string blank_file;
    for (int slot = 0; slot < kUsers; ++slot)
        blank_file += RecordBytes(EmptySlot());

    KillLoop loop;
    loop.seed = 17;
    loop.written = {"USER.STS", "USER.SAV"};
    loop.kills = 200;
    loop.max_delay_us = 40000;
    loop.start = LoadSettings;
    // Every other round starts without player files; the node creates them
    // again and again, each time in place of the ones before.
    int round = 0;
    loop.before_round = [&] {
        // Rounds 0, 2, 4 and so on test creation from nothing; the odd ones start with whatever
        // the last kill left and test the replacement of existing files.
        if (round++ % 2 != 0) return;
        std::remove(users.c_str());
        std::remove(saves.c_str());
    };
    loop.write = [](Game& game, long) { CreatePlayerFiles(game); };
    int whole = 0;
    loop.check = [&]() -> std::string {
        if (PathExists(saves) && ReadFile(saves) != blank_file) return "USER.SAV is not whole";
        // USER.SAV alone, or neither file, is an allowed state after a kill, but USER.STS without
        // USER.SAV is not. CreatePlayerFiles must therefore put USER.SAV in place before USER.STS.
        if (!PathExists(users)) return "";
        if (ReadFile(users) != blank_file) return "USER.STS is not whole";
        if (!PathExists(saves)) return "USER.STS without USER.SAV";
        ++whole;
        return "";
    };
    const KillLoopResult r = RunKillLoop(g.path, loop);
    Report("player file creation", r);
    EXPECT_EQ(r.failure, "");
    // Both ends are needed: more than ten rounds must end with the two files complete, and at
    // least one must be cut short before that, or the kills would not have touched the creation at
    // all.
    EXPECT_GT(whole, 10);
    EXPECT_LT(whole, r.kills) << "every kill came after the creation";
}

}  // namespace
