// A terrain or a dungeon level of a scenario drawn in the terminal, with
// its marks and a legend.
#pragma once

#include <string>
#include <vector>

#include "scenario_check.h"

// Draws the map of terrain `terrain` of the scenario in `directory` on the
// terminal `out_fd` in UTF-8 and colour, as the game draws it: each cell
// with its terrain type's glyph and colour. The cells the mask marks (towns,
// dungeons, ruins, relics, their guardians, the end of the quest) show their
// mark instead, and the start of a new character its glyph; a legend of
// terrain types, transports and marks follows the map. What the loading
// reported goes to `problems`. Returns false when there is no map to draw.
bool ShowTerrain(const std::string& directory, int terrain, int out_fd,
                 std::vector<ScenarioProblem>& problems);

// Draws level `level` of dungeon `dungeon` (of terrain 1, where every
// character plays) whole, explored or not: each cell with its feature's
// glyph and colour, relic cells with the letter of the level mask, level
// 1's entry with the character's glyph; a legend of the features with their
// kinds, the level's traps and the marks follows. Returns false when the
// level has no map.
bool ShowDungeon(const std::string& directory, int dungeon, int level, int out_fd,
                 std::vector<ScenarioProblem>& problems);
