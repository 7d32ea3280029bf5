// A full disk: under a file-size limit (RLIMIT_FSIZE) and on a small tmpfs
// that is full (ENOSPC, which takes a write in part), every write that needs
// room fails with an error box naming the file, nothing already stored is
// lost or cut off, and the writes work again once there is room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "character/load_save.h"
#include "character/player_files.h"
#include "door/door.h"
#include "dungeon/dungeon_level.h"
#include "game/game.h"
#include "reliability_util.h"
#include "scores/scores.h"
#include "support/forked_node.h"
#include "support/kill_loop.h"

namespace {

constexpr const char* kHallError = "ERROR: Writing Hall of Fame File.";
constexpr const char* kScoreError = "ERROR: Writing Score File.";
constexpr const char* kExploredError = "Error writing user dungeon mask file.";
constexpr const char* kExploredMap = "TERRAIN1/USER/U1.1L1";

// The explored map of 19 rows with every cell `value`.
std::string ExploredText(uint8_t value) {
    DungeonLevel level;
    level.dungeon_line_count = 19;
    level.explored = FilledGrid(value);
    return ExploredMapText(level);
}

// Slot 1's explored map of dungeon 1, level 1, in the directory `dir`.
void PutExploredMap(const std::string& dir, uint8_t value) {
    mkdir(JoinPath(dir, "TERRAIN1").c_str(), 0755);
    mkdir(JoinPath(dir, "TERRAIN1/USER").c_str(), 0755);
    WriteFile(JoinPath(dir, kExploredMap), ExploredText(value));
}

// The game writes slot 1's explored map with every cell `value`.
void WriteExplored(Game& game, uint8_t value) {
    const CharacterRecord record = game.character;
    game.terrain_directory = "TERRAIN1\\";
    game.character.dungeon = 1;
    game.character.dungeon_level = 1;
    game.dungeon.dungeon_line_count = 19;
    game.dungeon.explored = FilledGrid(value);
    WriteExploredMap(game);
    game.character = record;
}

// The hidden files of TERRAIN1/USER but the directory's own keeper.
std::vector<std::string> HiddenMaps(const std::string& dir) {
    std::vector<std::string> names = HiddenNames(JoinPath(dir, "TERRAIN1/USER"));
    std::erase(names, ".keep");
    return names;
}

// A game directory with four characters, a hall of fame of `hall_size`
// bytes (its heading and whole lines) and a score file.
struct StoredGame {
    explicit StoredGame(const std::string& dir, size_t hall_size = 0) : path(dir) {
        for (int slot = 1; slot <= 4; ++slot)
            records.push_back(
                CharacterVersion(slot == 1 ? "Jane Doe" : "Caller " + std::to_string(slot),
                                 "Hero " + std::to_string(slot), slot));
        WriteFile(JoinPath(path, "USER.STS"), PlayerFileBytes(records));
        WriteFile(JoinPath(path, "USER.SAV"), PlayerFileBytes(records));
        std::string hall = "HALL OF FAME\r\n";
        for (int n = 0; hall.size() + 30 <= hall_size || (hall_size == 0 && n < 2); ++n) {
            hall += "Earlier Hero ";
            hall += std::to_string(1000 + n);
            hall += "       9\r\n";
        }
        while (hall_size != 0 && hall.size() < hall_size)
            hall.insert(hall.end() - 2, '-');
        WriteFile(JoinPath(path, "HALL.ANS"), hall);
        WriteFile(JoinPath(path, "SCORES.ANS"), "SCORES FROM YESTERDAY\r\n");
        hall_bytes = ReadFile(JoinPath(path, "HALL.ANS"));
        score_bytes = ReadFile(JoinPath(path, "SCORES.ANS"));
    }
    std::string path;
    std::vector<CharacterRecord> records;
    std::string hall_bytes;
    std::string score_bytes;
};

// The caller's slot 1 in a new version: gold and experience changed.
void PlayOn(Game& game) {
    game.current_slot = 1;
    game.character = CharacterVersion("Jane Doe", "Hero 1", 4);
}

TEST(FullDisk, FileSizeLimitFailsWritesThatNeedRoomAndKeepsTheFiles) {
    TestGameDir g(4);
    StoredGame stored(g.path);
    PutExploredMap(g.path, kSeen);
    ForkedNode node;
    ASSERT_TRUE(StartNode(node, "Jane Doe", [&](Game& game) {
        if (chdir(g.path.c_str()) != 0) return std::string("no game directory");
        LoadSettings(game);
        PlayOn(game);
        const rlim_t limit = stored.hall_bytes.size() + 10;
        rlimit fsize{limit, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &fsize);
        AddHallOfFameEntry(game);
        WriteScoreFile(game);
        WriteExplored(game, kVisited);
        // Room again: the record goes where it belongs.
        fsize.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &fsize);
        WriteCharacter(game);
        SaveGame(game);
        return std::string("done");
    }));
    SendNodeKeys(node, "    ");
    ASSERT_EQ(FinishNode(node, 10000), "done") << "exit " << node.exit_code << node.output;
    EXPECT_NE(node.output.find(kHallError), std::string::npos);
    EXPECT_NE(node.output.find(kScoreError), std::string::npos);
    EXPECT_NE(node.output.find(kExploredError), std::string::npos);
    EXPECT_NE(node.output.find("Error #101"), std::string::npos);
    EXPECT_EQ(ReadFile(JoinPath(g.path, "HALL.ANS")), stored.hall_bytes);
    EXPECT_EQ(ReadFile(JoinPath(g.path, "SCORES.ANS")), stored.score_bytes);
    EXPECT_EQ(ReadFile(JoinPath(g.path, kExploredMap)), ExploredText(kSeen));
    EXPECT_EQ(HiddenNames(g.path), std::vector<std::string>{}) << "no temporary file is left";
    EXPECT_EQ(HiddenMaps(g.path), std::vector<std::string>{});
    const std::string users = ReadFile(JoinPath(g.path, "USER.STS"));
    EXPECT_EQ(SlotOf(users, 1), RecordBytes(CharacterVersion("Jane Doe", "Hero 1", 4)));
    EXPECT_EQ(users.substr(kCharacterRecordSize),
              PlayerFileBytes(stored.records).substr(kCharacterRecordSize));
    EXPECT_EQ(SlotOf(ReadFile(JoinPath(g.path, "USER.SAV")), 1), SlotOf(users, 1));
}

TEST(FullDisk, FileSizeLimitStopsTheCreationOfThePlayerFilesLeavingNone) {
    TestGameDir g(300);
    ForkedNode node;
    ASSERT_TRUE(StartNode(node, "Jane Doe", [&](Game& game) {
        if (chdir(g.path.c_str()) != 0) return std::string("no game directory");
        LoadSettings(game);
        game.door.link.local_fd = game.door.link.out_fd;  // the SysOp's messages to the test
        const rlimit fsize{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &fsize);
        CreatePlayerFiles(game);  // a set-up error ends the program
        return std::string("created");
    }));
    // No key is typed: the set-up error waits for none on a node without a
    // console, and a key sent after the node has gone would fail the test.
    EXPECT_EQ(FinishNode(node, 10000), "");
    EXPECT_EQ(node.exit_code, kDosWriteError);
    EXPECT_NE(node.output.find("Trouble writing USER.STS"), std::string::npos) << node.output;
    EXPECT_FALSE(PathExists(JoinPath(g.path, "USER.STS")));
    EXPECT_FALSE(PathExists(JoinPath(g.path, "USER.SAV")));
    EXPECT_EQ(HiddenNames(g.path), std::vector<std::string>{});
}

// Runs `body` in a child process of its own mount namespace with a tmpfs of
// `size` mounted on a fresh directory (its argument); returns what the body
// returned, or "skip: ..." when no tmpfs can be mounted here.
std::string InSmallTmpfs(const std::string& size, std::string (*body)(const std::string&)) {
    char parent[] = "/tmp/wf-tmpfs-XXXXXX";
    if (mkdtemp(parent) == nullptr) return "skip: mkdtemp";
    const std::string mount_point = std::string(parent) + "/disk";
    mkdir(mount_point.c_str(), 0755);
    int report[2];
    if (pipe(report) != 0) return "skip: pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string result;
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("wf-tmpfs", mount_point.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            result = std::string("skip: no tmpfs can be mounted (") + std::strerror(errno) + ")";
        } else {
            result = body(mount_point);
        }
        [[maybe_unused]] ssize_t n = write(report[1], result.data(), result.size());
        _exit(0);
    }
    close(report[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    rmdir(mount_point.c_str());
    rmdir(parent);
    return result;
}

// Fills the file system of `dir` to the last byte.
void FillUp(const std::string& dir) {
    const int fd = open(JoinPath(dir, "FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(65536, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

std::string FullTmpfsBody(const std::string& disk) {
    std::string problems;
    const auto expect = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    };
    CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e"), disk);
    SetConfigValue(disk, "USERS", "4");
    // The hall of fame ends 20 bytes before a page: an entry would need a
    // second page that the full tmpfs does not have, and gets the 20 bytes.
    StoredGame stored(disk, 2 * 4096 - 20);
    PutExploredMap(disk, kSeen);
    const std::string out = disk + "/../screen";
    FillUp(disk);
    if (chdir(disk.c_str()) != 0) return "cannot enter the tmpfs";
    Game game;
    ConnectNodeGame(game, "Jane Doe", "        ");
    const int screen = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    game.door.link.out_fd = screen;
    LoadSettings(game);
    PlayOn(game);

    AddHallOfFameEntry(game);
    WriteScoreFile(game);
    WriteCharacter(game);
    SaveGame(game);
    WriteExplored(game, kVisited);
    DoorFlush(game.door);
    const std::string shown = ReadFile(out);
    expect(shown.find(kExploredError) != std::string::npos ||
               shown.find("Unable to open user dungeon mask file.") != std::string::npos,
           "no error box for the explored map");
    expect(ReadFile(JoinPath(disk, kExploredMap)) == ExploredText(kSeen),
           "the explored map changed");
    expect(HiddenMaps(disk).empty(), "a temporary explored map was left");
    expect(shown.find(kHallError) != std::string::npos, "no error box for the hall of fame");
    expect(shown.find(kScoreError) != std::string::npos, "no error box for the score file");
    expect(ReadFile(JoinPath(disk, "HALL.ANS")) == stored.hall_bytes,
           "HALL.ANS changed (" + std::to_string(ReadFile(JoinPath(disk, "HALL.ANS")).size()) +
               " bytes, was " + std::to_string(stored.hall_bytes.size()) + ")");
    expect(ReadFile(JoinPath(disk, "SCORES.ANS")) == stored.score_bytes, "SCORES.ANS changed");
    expect(HiddenNames(disk).empty(), "a temporary file was left");
    const std::string version = RecordBytes(CharacterVersion("Jane Doe", "Hero 1", 4));
    expect(SlotOf(ReadFile(JoinPath(disk, "USER.STS")), 1) == version,
           "the record was not written in place");
    expect(SlotOf(ReadFile(JoinPath(disk, "USER.SAV")), 1) == version,
           "the save was not written in place");

    // Room again: the same writes succeed.
    std::remove(JoinPath(disk, "FILLER").c_str());
    AddHallOfFameEntry(game);
    WriteScoreFile(game);
    const std::string hall = ReadFile(JoinPath(disk, "HALL.ANS"));
    expect(hall.size() > stored.hall_bytes.size() &&
               hall.compare(0, stored.hall_bytes.size(), stored.hall_bytes) == 0 &&
               hall.find("Hero 1") != std::string::npos && hall.ends_with("\r\n"),
           "the hall of fame entry is not there whole");
    expect(ReadFile(JoinPath(disk, "SCORES.ANS")).find("Hero 1") != std::string::npos,
           "no new score file");
    WriteExplored(game, kVisited);
    expect(ReadFile(JoinPath(disk, kExploredMap)) == ExploredText(kVisited), "no new explored map");
    DisconnectNodeGame(game);
    return problems;
}

TEST(FullDisk, FullTmpfsKeepsWhatIsStoredAndCutsNothingOff) {
    const std::string result = InSmallTmpfs("256k", FullTmpfsBody);
    if (result.rfind("skip:", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

}  // namespace
