// Relics "A" to "M": finding them, their guardians and the relic monsters.
#pragma once

#include <cstdint>
#include <functional>

struct DosFile;
struct Game;
struct MonsterRecord;

inline constexpr int kRelicCount = 13;

// Gives relic `letter` (upper case "A" to "M") to the character: its text,
// the found flag and, when the relic has one, its weapon.
void FindRelic(Game& game, char letter);
// The guardian of relic `code` ("a" to "m" from the wilderness mask, "A" to
// "M" from a ruin). True when the character may pass; `redraw` asks the
// caller to redraw the whole map because the lower window was used.
// `draw_map` draws the map again after a refused fight that used the whole
// screen, before the caller draws the character.
bool PassRelicGuardian(Game& game, char code, bool& redraw, const std::function<void()>& draw_map);
// Fights the relic monster of `letter`; true when it was beaten.
bool FightRelicMonster(Game& game, char letter);

// The place of a relic letter in `relics_found` and `relics_delivered`
// (0 for "A"), in either case: "c" and "C" are relic C. -1 for any other
// character, which names no relic.
int RelicIndex(char code);

// Reads the sixteen lines of a relic monster file into `monster`: name,
// level, hit points, hit dice, armour class, attacks, damage dice,
// experience and its range, picture, and the six attack lines. Texts are cut
// to their fields, and a line that is no number gives 0. Reading stops at the
// first failed read, whose code is returned (0 when every line was read);
// the fields not reached keep their values.
uint16_t ReadRelicMonster(DosFile& file, MonsterRecord& monster);
