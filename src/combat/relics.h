// Relics "A" to "M": finding them, their guardians and the relic monsters.
#pragma once

struct Game;

// Gives relic `letter` (upper case "A" to "M") to the character: its text,
// the found flag and, when the relic has one, its weapon.
void FindRelic(Game& game, char letter);
// The guardian of relic `code` ("a" to "m" from the wilderness mask, "A" to
// "M" from a ruin). True when the character may pass; `redraw` asks the
// caller to redraw the whole map because the lower window was used.
bool PassRelicGuardian(Game& game, char code, bool& redraw);
// Fights the relic monster of `letter`; true when it was beaten.
bool FightRelicMonster(Game& game, char letter);
