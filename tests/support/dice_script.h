// A dice source that plays back a script, for the rules of fights and
// encounters: each draw names the range it expects, so a test also checks
// the order of the rolls.
//
//   DiceScript script({Die(20, 12), Die(4, 3)});
//   CharacterBlow blow = CharacterAttack(fight, script.dice);
//   EXPECT_TRUE(script.Finished());
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "game/dice.h"

struct Draw {
    int n = 0;      // the draw expected: below(n)
    int value = 0;  // what it gives, 0 .. n - 1
};

// A die of `sides` showing `face` (1 .. sides).
inline Draw Die(int sides, int face) {
    return {sides, face - 1};
}
// A draw from 0 to n - 1 giving `value`.
inline Draw Below(int n, int value) {
    return {n, value};
}

struct DiceScript {
    explicit DiceScript(std::initializer_list<Draw> draws = {}) : script(draws) {
        dice.below = [this](int n) { return Next(n); };
    }
    DiceScript(const DiceScript&) = delete;
    DiceScript& operator=(const DiceScript&) = delete;

    void Add(Draw draw) { script.push_back(draw); }
    void Add(int count, Draw draw) {
        for (int i = 0; i < count; ++i)
            script.push_back(draw);
    }
    bool Finished() const { return script.empty(); }

    int Next(int n) {
        ++drawn;
        if (script.empty()) {
            ADD_FAILURE() << "draw " << drawn << " below(" << n << ") after the end of the script";
            return 0;
        }
        Draw d = script.front();
        script.pop_front();
        EXPECT_EQ(d.n, n) << "draw " << drawn << " has another range than the script says";
        EXPECT_TRUE(d.value >= 0 && d.value < n) << "draw " << drawn;
        return d.value;
    }

    std::deque<Draw> script;
    int drawn = 0;
    Dice dice;
};

// Always the highest value of the range.
inline Dice HighestDice() {
    return Dice{[](int n) { return n > 0 ? n - 1 : 0; }};
}
