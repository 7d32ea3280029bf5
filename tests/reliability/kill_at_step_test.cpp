// A kill at one chosen step of a change made of two writes: the node is held
// at that step (its next open waits on a lock the test holds, as another
// node's would, or its local screen is a full pipe) and killed there with
// SIGKILL. What the kill leaves
// must cost nothing: the next creation or the same command again puts it
// right.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "character/creation.h"
#include "character/load_save.h"
#include "character/player_admin.h"
#include "character/player_files.h"
#include "game/game.h"
#include "reliability_util.h"
#include "support/forked_node.h"
#include "support/kill_loop.h"

namespace {

// Waits up to five seconds for `done`.
bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

CharacterRecord RecordOf(const std::string& slot_bytes) {
    CharacterBytes bytes{};
    std::copy_n(slot_bytes.begin(), std::min(slot_bytes.size(), bytes.size()), bytes.begin());
    return DecodeCharacter(bytes);
}

std::string CallerOf(const std::string& file, int slot) {
    return FieldText(RecordOf(SlotOf(file, slot)).caller_name);
}

// A whole-file lock on `path` held as another node's open holds it (F_WRLCK
// as a writer's, F_RDLCK as a reader's), by a process of its own: a node
// forked by the test meanwhile shares none of its descriptors, so the lock
// goes exactly when Release() ends that process.
struct HeldLock {
    HeldLock(const std::string& path, short type) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            const char got = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? '1' : '0';
            if (write(ready[1], &got, 1) != 1) _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char got = '0';
        held = pid > 0 && read(ready[0], &got, 1) == 1 && got == '1';
        close(ready[0]);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
    bool held = false;
};

// True when process `pid` has a file named `leaf` open.
bool HasOpen(pid_t pid, const std::string& leaf) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    if (fds == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(fds)) {
        char target[4096];
        const std::string link = dir + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<size_t>(n));
        if (path.size() >= leaf.size() + 1 && path.ends_with("/" + leaf)) found = true;
    }
    closedir(fds);
    return found;
}

// The node's local screen becomes a pipe that is full and never read: its
// next local echo blocks there.
void BlockTheLocalScreen(Game& game) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) _exit(3);
    const std::string chunk(4096, 'x');
    while (write(fds[1], chunk.data(), chunk.size()) > 0) {
    }
    while (write(fds[1], "x", 1) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    game.door.link.local_fd = fds[1];
}

// What slot 1's caller has after L in the main menu, when its character was
// `character`: the saved copy if it is the caller's, else `character`.
CharacterRecord LoadedBy(const std::string& dir, const CharacterRecord& character) {
    ScopedChdir cwd(dir);
    Game game;
    ConnectNodeGame(game, FieldText(character.caller_name), "");
    LoadSettings(game);
    game.current_slot = 1;
    game.character = character;
    const bool loaded = LoadSavedGame(game);
    EXPECT_EQ(loaded, RecordBytes(game.character) != RecordBytes(character));
    DisconnectNodeGame(game);
    return game.character;
}

constexpr const char* kOldMaps[] = {"TERRAIN1/USER/U1.1L1", "TERRAIN1/USER/U1.1L2"};
constexpr const char* kOtherMap = "TERRAIN1/USER/U2.1L1";

// The erasure writes UNUSED and then deletes the slot's explored maps; a kill
// between the two leaves the old hero's maps. The next character created in
// the slot never starts with them: the creation deletes them before it writes
// the character's record.
TEST(KillAtStep, ErasureCutOffBeforeItsMapsLeavesNoMapsForTheNextCharacter) {
    TestGameDir g(4);
    const CharacterRecord hero = CharacterVersion("Jane Doe", "Old Hero", 1);
    const std::string initial =
        PlayerFileBytes({hero, CharacterVersion("Sam Roe", "Sam", 2), EmptySlot(), EmptySlot()});
    WriteFile(JoinPath(g.path, "USER.STS"), initial);
    WriteFile(JoinPath(g.path, "USER.SAV"), initial);
    for (const char* map : kOldMaps)
        WriteFile(JoinPath(g.path, map), "the old hero's map");
    WriteFile(JoinPath(g.path, kOtherMap), "sam's map");
    const std::string users = JoinPath(g.path, "USER.STS");

    ForkedNode eraser;
    ASSERT_TRUE(StartNode(eraser, "Jane Doe", [&](Game& game) {
        if (chdir(g.path.c_str()) != 0) return std::string("no game directory");
        LoadSettings(game);
        game.current_slot = 1;
        game.character = hero;
        BlockTheLocalScreen(game);  // the maps' echo comes before their deletion
        EraseCharacter(game);
        return std::string("erased");
    }));
    ASSERT_TRUE(WaitUntil([&] { return CallerOf(ReadFileLocked(users), 1) == "UNUSED"; }));
    KillNode(eraser);
    EXPECT_EQ(FinishNode(eraser, 5000), "");
    for (const char* map : kOldMaps)
        ASSERT_TRUE(PathExists(JoinPath(g.path, map))) << "the kill came after the maps";

    // Bob's creation takes slot 1. While it waits for its last key, the test
    // holds USER.STS as a writing node would: the creation gets as far as
    // deleting the maps and then waits to write the record.
    ForkedNode creator;
    ASSERT_TRUE(StartNode(creator, "Bob Poe", [&](Game& game) {
        if (chdir(g.path.c_str()) != 0) return std::string("no game directory");
        LoadSettings(game);
        FindCharacter(game);
        return std::to_string(game.current_slot);
    }));
    SendNodeKeys(creator, "YKit\rYMY1\rYY");
    ASSERT_TRUE(WaitForNodeOutput(creator, "Is this character acceptable", 5000));
    const std::string reserved = ReadFileLocked(users);
    ASSERT_TRUE(IsUnfinishedCreation(RecordOf(SlotOf(reserved, 1))));
    {
        HeldLock writer(users, F_WRLCK);
        ASSERT_TRUE(writer.held);
        SendNodeKeys(creator, "Y");
        EXPECT_TRUE(WaitUntil([&] {
            return !PathExists(JoinPath(g.path, kOldMaps[0])) &&
                   !PathExists(JoinPath(g.path, kOldMaps[1]));
        })) << "the old maps are still there";
        EXPECT_EQ(ReadFile(users), reserved) << "the record was written before the maps went";
    }
    EXPECT_EQ(FinishNode(creator, 5000), "1");
    const std::string after = ReadFile(users);
    const CharacterRecord kit = RecordOf(SlotOf(after, 1));
    EXPECT_EQ(FieldText(kit.caller_name), "Bob Poe");
    EXPECT_EQ(FieldText(kit.character_name), "Kit");
    EXPECT_EQ(SlotOf(after, 2), SlotOf(initial, 2));
    EXPECT_EQ(ReadFile(JoinPath(g.path, kOtherMap)), "sam's map");
}

// RENAME writes the saved copy and then the slot. Killed between the two,
// the slot is still the old name's (so is the caller's character), and the
// same RENAME again finishes the change, the saved copy included.
TEST(KillAtStep, RenameCutOffBetweenItsFilesIsFinishedByTheSameRenameAgain) {
    TestGameDir g(4);
    const CharacterRecord grimnar = CharacterVersion("Bob Smith", "Grimnar", 1);
    const CharacterRecord sam = CharacterVersion("Sam Roe", "Sam", 2);
    const std::string initial = PlayerFileBytes({grimnar, sam, EmptySlot(), EmptySlot()});
    CharacterRecord saved = grimnar;
    saved.gold = 77;
    const std::string saves = PlayerFileBytes({saved, sam, EmptySlot(), EmptySlot()});
    const std::string users = JoinPath(g.path, "USER.STS");
    const std::string save_file = JoinPath(g.path, "USER.SAV");
    WriteFile(users, initial);
    WriteFile(save_file, saves);

    const auto rename = [&](Game& game) {
        if (chdir(g.path.c_str()) != 0) return std::string("no game directory");
        LoadSettings(game);
        return RenameCaller(game, 1, "Robert Smith").message;
    };
    {
        // Another node writes USER.SAV: the renaming scans USER.STS and waits
        // at the saved copy with the file open. Then the other node holds
        // USER.STS instead: the saved copy is written, the slot waits.
        HeldLock saving(save_file, F_WRLCK);
        ASSERT_TRUE(saving.held);
        ForkedNode admin;
        ASSERT_TRUE(StartNode(admin, "Sysop", rename));
        ASSERT_TRUE(WaitUntil([&] { return HasOpen(admin.pid, "USER.SAV"); }));
        HeldLock writing(users, F_WRLCK);
        ASSERT_TRUE(writing.held) << "the scan of USER.STS is not over";
        saving.Release();
        ASSERT_TRUE(WaitUntil([&] { return CallerOf(ReadFile(save_file), 1) == "Robert Smith"; }));
        KillNode(admin);
        EXPECT_EQ(FinishNode(admin, 5000), "");
    }
    EXPECT_EQ(ReadFile(users), initial) << "the slot is written last";
    CharacterRecord renamed_copy = saved;
    SetFieldText(renamed_copy.caller_name, "Robert Smith");
    EXPECT_EQ(SlotOf(ReadFile(save_file), 1), RecordBytes(renamed_copy));
    EXPECT_EQ(ReadFile(save_file).substr(kCharacterRecordSize), saves.substr(kCharacterRecordSize));

    // Bob Smith, still the slot's caller, loads nothing.
    EXPECT_EQ(RecordBytes(LoadedBy(g.path, grimnar)), RecordBytes(grimnar));

    ForkedNode again;
    ASSERT_TRUE(StartNode(again, "Sysop", rename));
    EXPECT_EQ(FinishNode(again, 5000), "Slot 1 (" + FieldText(grimnar.character_name) +
                                           ") is Robert Smith's now, was Bob Smith's; its saved "
                                           "copy too.");
    CharacterRecord renamed = grimnar;
    SetFieldText(renamed.caller_name, "Robert Smith");
    EXPECT_EQ(ReadFile(users), RecordBytes(renamed) + initial.substr(kCharacterRecordSize));
    EXPECT_EQ(SlotOf(ReadFile(save_file), 1), RecordBytes(renamed_copy));
    EXPECT_EQ(RecordBytes(LoadedBy(g.path, renamed)), RecordBytes(renamed_copy));
    EXPECT_EQ(NextCallWorks(g.path, "Robert Smith"), "");
}

}  // namespace
