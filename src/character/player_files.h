// USER.STS and USER.SAV: blank records, creation, and the write-back of the
// current character.
#pragma once

#include <cstdint>

#include "character/character_record.h"

struct Game;

CharacterRecord BlankCharacter(const Game& game);
// True when the slot is free for creation: caller_name begins with "UNUSED", case ignored.
bool IsEmptySlot(const CharacterRecord& record);
// True when the listings count the slot as used: "UNUSED" compared exactly.
bool IsListedSlot(const CharacterRecord& record);

void CreatePlayerFiles(Game& game);
void WriteCharacter(Game& game);
