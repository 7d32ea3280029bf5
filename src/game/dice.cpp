/*
 * Builds dice throws on one replaceable number source; the source GameDice makes refers to the
 * Game, which must outlive it.
 */
#include "game/dice.h"

#include "game/game.h"

Dice GameDice(Game& game) {
    return Dice{[&game](int n) { return RandomInt(game, n); }};
}

int RollDie(Dice& dice, int sides) {
    return dice.below(sides) + 1;
}

int32_t RollDice(Dice& dice, int count, int sides) {
    int32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += RollDie(dice, sides);
    return sum;
}
