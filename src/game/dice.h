// Random whole numbers for the rules of fights and encounters: the game's
// generator in play, a fixed script in tests.
#pragma once

#include <cstdint>
#include <functional>

struct Game;

struct Dice {
    // A whole number 0 .. n - 1 (0 when n < 1).
    std::function<int(int)> below;
};

// Draws from the game's generator.
Dice GameDice(Game& game);

// One die: 1 .. sides.
int RollDie(Dice& dice, int sides);
// The sum of `count` dice of `sides` sides; 0 when count < 1.
int32_t RollDice(Dice& dice, int count, int sides);
