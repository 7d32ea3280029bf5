// Kill loops: a node of the game, forked from the test process, repeats one
// write of the shared files without end and is killed (SIGKILL, as a power
// cut or kill -9 would end it) at a random moment; after every kill the test
// checks the game directory. A second node may write beside it meanwhile
// and is never killed: it must never be held up by the node that died.
//
//   KillLoop loop;
//   loop.write = [](Game& g, long i) { g.character = Version(i); WriteCharacter(g); };
//   loop.check = [&] { return SlotIsOneOf(dir, 3, versions); };  // "" when whole
//   const KillLoopResult r = RunKillLoop(dir, loop);
//   EXPECT_EQ(r.failure, "");
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"

struct KillLoop {
    std::string user_name = "Killed Node";
    // What the killed node's caller types: repeated to fill the caller's
    // side, which is then closed (a call needing more keys ends).
    std::string keys;
    // In the node, once, before its first write (the game directory is the
    // current directory; the caller is connected).
    std::function<void(Game&)> start;
    // In the node: write number `i` (counted from a random start).
    std::function<void(Game&, long i)> write;
    // The writing node beside it, never killed (empty: none), and its start.
    std::function<void(Game&, long i)> neighbour;
    std::function<void(Game&)> neighbour_start;
    std::string neighbour_name = "Neighbour Node";
    // In the test before each kill round (empty: nothing).
    std::function<void()> before_round;
    // In the test after each kill: "" when every file is whole and nothing
    // else changed, otherwise what is wrong.
    std::function<std::string()> check;
    // Names (the last component) of the files written: a kill that finds
    // the node holding one of them open for writing is counted.
    std::vector<std::string> written;
    int kills = 300;
    // A kill comes 0 to this many microseconds after the node's first write began.
    int max_delay_us = 4000;
    uint32_t seed = 1;
};

struct KillLoopResult {
    int kills = 0;
    int inside_write = 0;  // kills that came while a write was under way
    int file_open = 0;     // kills that found a written file (or its temporary) open
    long writes = 0;       // writes the killed nodes finished
    long neighbour_writes = 0;
    std::string failure;  // the first failed check ("" when none)
};

// Runs the loop in game directory `dir` (absolute). The neighbour is stopped
// at the end; a neighbour that cannot stop within 5 s is a failure.
KillLoopResult RunKillLoop(const std::string& dir, const KillLoop& loop);

// A game as a forked node has it: `user_name` calling remotely with ANSI, 60
// minutes, fixed random seed 1, no local screen; its caller types `keys`
// and then hangs up, and what it is sent goes nowhere.
void ConnectNodeGame(Game& game, std::string_view user_name, std::string_view keys);
// Closes what ConnectNodeGame opened (for games in the test process itself).
void DisconnectNodeGame(Game& game);
