// Finding the caller's character, the save file, and the end of the call.
#pragma once

struct Game;

void FindCharacter(Game& game);
// Log-on time rule, applied after FindCharacter found or created a slot.
void ApplyLogonTime(Game& game);
// True when the slot's saved copy was the caller's and is now the character.
bool LoadSavedGame(Game& game);
void SaveGame(Game& game);
void EndSession(Game& game);
