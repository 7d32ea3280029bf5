// The end of the quest: the closing screen, the hall of fame and the
// retirement of the character.
#pragma once

#include <cstdint>

struct Game;

inline constexpr uint8_t kEndOfQuestCode = ':';

// Shows END.ANS and waits for a key, adds the character to the hall of fame
// and frees its slot, deleting its explored maps. The character stays in
// memory for the rest of the call, retired: its record is not written to the
// player files again, since the freed slot may already hold another
// caller's character. Reaching the end again in the same call adds another
// hall-of-fame line and frees nothing more.
void EndOfQuest(Game& game);
