// USER.STS and USER.SAV: blank records, creation, and the write-back of the
// current character.
#pragma once

#include <cstdint>
#include <string_view>

#include "character/character_record.h"

struct DosFile;
struct Game;

CharacterRecord BlankCharacter(const Game& game);
// True when the slot is free for creation: caller_name begins with "UNUSED", case ignored.
bool IsEmptySlot(const CharacterRecord& record);
// True when the listings count the slot as used: "UNUSED" compared exactly.
bool IsListedSlot(const CharacterRecord& record);

// Creates USER.STS and USER.SAV with max_users blank slots each, under
// temporary names renamed into place: a kill or a full disk leaves no broken
// file. Every failure ends the program.
void CreatePlayerFiles(Game& game);
// At start-up, with USER.STS there: a player file with fewer slots than
// max_users or a torn last slot, or a missing USER.SAV, is reported on the
// local screen. On the local console the SysOp is offered the repair (blank
// slots added, or USER.SAV created) and without a yes the program ends; a
// remote call goes on.
void CheckPlayerFiles(Game& game);
void WriteCharacter(Game& game);

// Reads the next record of an open player file into `record` (unchanged on
// failure); the DOS result code.
uint16_t ReadCharacterRecord(DosFile& file, CharacterRecord& record);
// Writes the current record into slot `current_slot` of the player file
// `file_name` ("USER.STS" or "USER.SAV"), reporting each failing step. Does
// nothing for a slot outside 1 .. max_users, and never writes past the
// file's own slots.
void WritePlayerSlot(Game& game, std::string_view file_name);
