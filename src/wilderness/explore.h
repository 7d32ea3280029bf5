// The wilderness loop: walking the map, the step events and the commands.
#pragma once

#include <cstdint>
#include <string>

#include "wilderness/terrain.h"

struct Game;

inline constexpr uint8_t kCharacterGlyph = 234;
inline constexpr size_t kMaxTraversableSet = 255;

// The map characters the character's transports may enter, in transport
// table order and, within a type, slot order.
std::string BuildTraversableSet(const Game& game);

// A cell of the loaded map whose character is in the set.
bool IsEnterable(const TerrainWorld& world, const std::string& traversable, int x, int y);

enum class MoveOutcome : uint8_t {
    kMove,    // the character goes to the target
    kRefuse,  // "Non-Traversable Terrain."
};

struct MovePlan {
    MoveOutcome outcome = MoveOutcome::kRefuse;
    int x = 0;
    int y = 0;
};

// Decides a move by (dx, dy) from (x, y): orthogonal when one of them is 0,
// diagonal otherwise. A diagonal never squeezes between two blocked cells.
MovePlan PlanMove(const TerrainWorld& world, const std::string& traversable, int x, int y, int dx,
                  int dy);

// Adds one step's ailment damage; whole points are taken from the hit points
// and the fraction is carried in the record.
void ApplyAilmentDamage(Game& game);

// Draws the character glyph at its cell in bright white.
void DrawCharacter(Game& game);

// Writes the prompt (in full, or only moves the cursor after it) and returns the key read.
uint8_t WildernessPrompt(Game& game, bool full);

// Runs until `quit` is set or the call must end.
void ExploreWilderness(Game& game, bool& quit);
