// A terrain of a scenario drawn in the terminal, with its marks and a legend.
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
