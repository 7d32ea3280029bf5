// The end of the quest: the closing screen, the hall of fame and the
// retirement of the character.
#pragma once

#include <cstdint>

struct Game;

inline constexpr uint8_t kEndOfQuestCode = ':';
// Told when the hall of fame could not take the character's line.
inline constexpr const char* kQuestNotStored =
    "Your victory could not be entered in the Hall of Fame.";
inline constexpr const char* kCharacterKept =
    "Your character is kept as it was: return here to finish the quest again.";

// Shows END.ANS and waits for a key, adds the character to the hall of fame
// and frees its slot, deleting its explored maps. Only a stored line retires
// the character: when the hall of fame cannot take it (a full disk), the
// caller is told and the character stays as it was, able to finish again. The character stays in
// memory for the rest of the call, retired: its record is not written to the
// player files again, since the freed slot may already hold another
// caller's character. Reaching the end again in the same call adds another
// hall-of-fame line and frees nothing more.
void EndOfQuest(Game& game);
