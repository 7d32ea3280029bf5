// The SysOp's administration of the player file (`wayfarer PLAYERS`):
// creating the missing player files, listing the slots, one slot in full,
// freeing a slot with its explored maps, renaming a slot's caller. Each step takes the locks the
// game takes, so it is safe while nodes play: a slot whose caller is in a call (their byte of
// USER.LCK is held) is never changed, and no other slot is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"

struct Game;

struct PlayerSlot {
    int slot = 0;  // from 1
    CharacterRecord record{};
    bool in_call = false;   // the caller's lock is held: a call (or a creation) runs
    bool has_save = false;  // USER.SAV's slot holds a copy of this caller's
    CharacterRecord save{};
};

// Every slot of USER.STS (up to USERS), read as the game reads them. False
// with `error` set when the file cannot be opened or read.
bool ReadPlayerSlots(Game& game, std::vector<PlayerSlot>& slots, std::string& error);

// The table of the used slots: slot, caller, character, level, experience,
// last position and state (alive, dead, creation not finished, in a call),
// and a line saying how many slots are free.
std::string FormatPlayerList(const Game& game, const std::vector<PlayerSlot>& slots);
// Every field of one slot, with the names the rule tables give them.
std::string FormatPlayerSlot(const Game& game, const PlayerSlot& slot);

// What a change did: its report, or why nothing changed.
struct AdminResult {
    bool done = false;
    std::string message;
};

// Frees slot `slot` as the game's erasure does: "UNUSED" in its caller name
// (the rest of the record stays) and its explored maps deleted. Refused for
// an empty slot, a caller in a call, and, when `expected_caller` is not
// empty, a slot that is not that caller's.
AdminResult FreePlayerSlot(Game& game, int slot, std::string_view expected_caller);

// Gives slot `slot` the caller name `new_name`, in USER.STS and in the
// slot's saved copy in USER.SAV when that is the caller's. The saved copy is
// written first and USER.STS last: a renaming cut off between the two (a
// kill, a failed write) leaves the slot under the old name, and the same
// renaming again finishes it. Refused for an
// empty slot, a caller (old or new) in a call, a name the game would not
// take from a drop file (empty, over 50 characters, control characters,
// beginning with "UNUSED") and a name that owns another slot.
AdminResult RenameCaller(Game& game, int slot, std::string_view new_name);

// Creates the player files a game directory lacks, with USERS blank slots:
// both when USER.STS is missing (as the first local start offers), USER.SAV
// alone when only it is missing; nothing when both are there.
AdminResult CreateMissingPlayerFiles(Game& game);

// `wayfarer PLAYERS [CREATE | SHOW n | FREE n [caller] | RENAME n name]`: what to
// print on standard output (`out`) and standard error (`err`), and the exit
// code (0, 1 when something failed or was refused, 2 for a wrong command).
int RunPlayerCommand(Game& game, const std::vector<std::string>& args, std::string& out,
                     std::string& err);
