// A careful player of the demo, scripted: it plays the real program on pipes
// (the build whose pauses are counted, not waited out) and reads every
// screen through libvterm. It buys draughts and the best gear it can afford,
// drinks a draught when its hit points run low, flees a fight it is losing
// without one, goes back to town to restock, takes the treasure of the
// barrow, saves before stairs, and follows the quest: the Dawn Tongue, the
// Ember Tongue, the Tide Tongue, the Bell-Rope, then the belfry and Maudrin.
// It saves after restocking and before stairs; after a death (a new call)
// it loads its last save, or resurrects while it has none.
//
// Play time: the program's pauses as counted, plus a person's time for each
// key (kStepSeconds for a step on the map, kKeySeconds for any other key,
// kReadSeconds for a key that ends a text the player has to read).
#pragma once

#include <string>

inline constexpr double kStepSeconds = 0.5;
inline constexpr double kKeySeconds = 1.5;
inline constexpr double kReadSeconds = 3.0;

struct CarefulGoal {
    // 0: the whole quest; otherwise stop once this many relics are carried.
    int relics = 0;
    // Give up when the play time passes this many minutes.
    double give_up_minutes = 240;
};

struct CarefulRun {
    int seed = 0;
    bool finished = false;  // the goal was reached
    std::string failure;    // why not, with the last screen
    int deaths = 0;
    std::string death_places;  // W: the wilderness, B1 to B3: the barrow's levels
    int calls = 0;
    int fights = 0;
    int fled = 0;
    int relics = 0;
    int level = 0;
    long keys = 0;
    int draughts_bought = 0;
    int draughts_drunk = 0;
    long most_gold = 0;
    double pause_minutes = 0;  // the program's own pauses
    double play_minutes = 0;   // pauses and the person's keys
};

// Plays the demo of `scenario_dir` in a fresh game directory with `seed`.
CarefulRun PlayCarefully(const std::string& scenario_dir, int seed, const CarefulGoal& goal);
