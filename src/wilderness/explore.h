// The wilderness loop: walking the map, the step events and the commands.
#pragma once

#include <cstdint>
#include <functional>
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
    kMove,            // the character goes to the target
    kRefuse,          // "Non-Traversable Terrain."
    kRuin,            // onto a ruin: VisitRuin decides
    kGuardian,        // onto a relic guardian: PassRelicGuardian decides
    kRuinChecks,      // a diagonal past ruins: the three checks decide
    kGuardianChecks,  // a diagonal past relic guardians: the same checks
};

struct MovePlan {
    MoveOutcome outcome = MoveOutcome::kRefuse;
    int x = 0;
    int y = 0;
};

inline bool IsRelicCode(uint8_t code) {
    return code >= 'A' && code <= 'M';
}
inline bool IsGuardianCode(uint8_t code) {
    return code >= 'a' && code <= 'm';
}

// Decides a move by (dx, dy) from (x, y): orthogonal when one of them is 0,
// diagonal otherwise. A diagonal never squeezes between two blocked cells.
MovePlan PlanMove(const TerrainWorld& world, const std::string& traversable, int x, int y, int dx,
                  int dy);

// The three checks of a diagonal move past ruins or guardians: the cells at
// (0, dy), (dx, 0) and (dx, dy), in this order, each from the position
// reached by the checks before it. `pass` is asked about every checked cell
// whose mask code `is_kind` accepts; true moves (x, y) by the check's offset.
void RunDiagonalChecks(const TerrainWorld& world, int& x, int& y, int dx, int dy,
                       bool (*is_kind)(uint8_t), const std::function<bool(uint8_t code)>& pass);

// Adds one step's ailment damage; whole points are taken from the hit points
// and the fraction is carried in the record.
void ApplyAilmentDamage(Game& game);

// Draws the character glyph at its cell in bright white.
void DrawCharacter(Game& game);

// Writes the prompt (in full, or only moves the cursor after it) and returns the key read.
uint8_t WildernessPrompt(Game& game, bool full);

// Runs until `quit` is set or the call must end.
void ExploreWilderness(Game& game, bool& quit);
