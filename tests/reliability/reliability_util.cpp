/*
 * Builds game directories and character records for the reliability tests, and checks that a
 * directory is still playable. Records start as the game's own blank slot, get fields derived from
 * a version number and are encoded to bytes, so tests can compare slots byte for byte. Player
 * files are plain runs of such records, which is what lets a slot be cut out by offset. The last
 * function plays a short call through the real program and reports the first step that failed.
 */
#include "reliability_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "character/player_files.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "game/game.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

// The header declares dir before path, so the temporary directory exists by the time its path is
// copied here.
TestGameDir::TestGameDir(int users) : path(dir.path) {
    CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e"), path);
    SetConfigValue(path, "USERS", std::to_string(users));
}

void LoadSettings(Game& game) {
    ReadGameConfig(game.door, game.config_file_name, game.config);
    ReadScenarioControl(game.door, game.scenario);
    LoadRuleTables(game.door, game.rules);
}

CharacterRecord EmptySlot() {
    Game game;
    game.scenario.start_x = 3;
    game.scenario.start_y = 3;
    return BlankCharacter(game);
}

CharacterRecord CharacterVersion(std::string_view caller, std::string_view name, long version) {
    // Versions repeat every five: 7 gives v = 2, so "Sam" becomes "Sam++" with gender F and gold
    // 2223222, and 12 gives the same record. A version must not be negative, as v is also the
    // number of plus signs.
    const int v = static_cast<int>(version % 5);
    CharacterRecord r = EmptySlot();
    SetFieldText(r.caller_name, caller);
    SetFieldText(r.character_name, std::string(name) + (v == 0 ? "" : std::string(v, '+')));
    r.gender = v % 2 == 0 ? 'F' : 'M';
    r.gold = 1000 + v * 1111111;
    r.experience = v * 70707;
    r.level = static_cast<int16_t>(v);
    r.max_hit_points = static_cast<int16_t>(10 + v);
    r.hit_points = static_cast<int16_t>(10 + v);
    r.strength = static_cast<int16_t>(12 + v);
    r.dexterity = static_cast<int16_t>(13 - v);
    r.constitution = static_cast<int16_t>(14 + v);
    r.disarm_trap = static_cast<int16_t>(40 + v);
    r.alignment = 1;
    r.inventory.fill(static_cast<int16_t>(v == 0 ? 0 : 255));
    r.map_x = static_cast<int16_t>(3 + v % 2);
    r.minutes_left = static_cast<int16_t>(45 - v);
    return r;
}

std::string RecordBytes(const CharacterRecord& record) {
    const CharacterBytes bytes = EncodeCharacter(record);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string PlayerFileBytes(const std::vector<CharacterRecord>& records) {
    std::string bytes;
    for (const CharacterRecord& r : records)
        bytes += RecordBytes(r);
    return bytes;
}

std::string SlotOf(std::string_view file, int slot) {
    // Slots count from 1, so slot 2 starts one record in; a record cut short at the end yields "".
    const size_t at = static_cast<size_t>(slot - 1) * kCharacterRecordSize;
    if (at + kCharacterRecordSize > file.size()) return "";
    return std::string(file.substr(at, kCharacterRecordSize));
}

std::string ReadFileLocked(const std::string& path) {
    // A write lock needs a descriptor open for writing, though nothing is written.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "";
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A signal can interrupt the wait, so only EINTR tries again.
    while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    // Closing the only descriptor also drops the lock.
    close(fd);
    return bytes;
}

std::string NextCallWorks(const std::string& dir, const std::string& user_name) {
    WriteDorinfo(dir, {.user_name = user_name});
    SpawnOptions options;
    options.directory = dir;
    Process p;
    if (!Spawn(p, options)) return "the program did not start";
    constexpr int kTimeout = 10000;
    const auto screen = [&] {
        std::string text(1, '\n');
        text += VtDump(p.screen);
        text += StderrText(p);
        return text;
    };
    // Both screens end with the same prompt, so the credits text is awaited between them.
    if (!WaitForText(p, "Press any key to continue...", kTimeout) || !Send(p, " ") ||
        !WaitForText(p, "CREDITS-SCREEN", kTimeout) ||
        !WaitForText(p, "Press any key to continue...", kTimeout) || !Send(p, " ")) {
        return "no welcome screens" + screen();
    }
    if (!WaitForScreen(
            p,
            [](const VtScreen& s) {
                return VtContains(s, "Choice:") || VtContains(s, "Create new character") ||
                       VtContains(s, "Error #");
            },
            kTimeout)) {
        return "no main menu" + screen();
    }
    if (VtContains(p.screen, "Error #")) return "an error box" + screen();
    // A caller without a character is offered creation and declines with N.
    if (!Send(p, VtContains(p.screen, "Create new character") ? "N" : "Q")) return "no keys taken";
    const int code = WaitForExit(p, kTimeout);
    if (code != 0) return "exit code " + std::to_string(code) + screen();
    return "";
}
