// What the crash, full-disk, soak and hang-up tests share: a game directory
// made from the e2e fixture, characters in many versions, the bytes of a
// player file's slots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"

struct Game;

// A copy of tests/fixtures/e2e with `users` slots in GAME.CFG.
struct TestGameDir {
    explicit TestGameDir(int users = 8);
    TempDir dir;
    std::string path;
};

// GAME.CFG, SCENARIO.CTL and the rule tables of the current directory.
void LoadSettings(Game& game);

// A living character of `caller` at the fixture's start; `version` changes
// nearly every field (names, gold, experience, statistics, position,
// minutes), so that two versions differ all over the record.
CharacterRecord CharacterVersion(std::string_view caller, std::string_view name, long version);
// An empty slot, as the game writes one.
CharacterRecord EmptySlot();

std::string RecordBytes(const CharacterRecord& record);
// The records one after another, as a player file holds them.
std::string PlayerFileBytes(const std::vector<CharacterRecord>& records);
// The bytes of a shared file read under the writers' lock, as a node's
// writes take it: never a record that a writer beside the test is halfway
// through.
std::string ReadFileLocked(const std::string& path);
// Slot `slot` (from 1) of a player file's bytes; "" past its end.
std::string SlotOf(std::string_view file, int slot);

// The next call of `user_name` with the built program on pipes: the welcome
// screens, the main menu, Q; "" when it ended in order, else what went wrong.
std::string NextCallWorks(const std::string& dir, const std::string& user_name);
