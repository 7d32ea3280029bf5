// Program entry: the start-up sequence and the welcome screens.
#pragma once

#include <string_view>

struct Game;

// Runs the whole call and ends the program.
[[noreturn]] int StartUp(int argc, char** argv);
void ParseCommandLine(Game& game, int argc, char** argv);
// "PLAYERS" in any case: the parameter that starts the player administration.
bool IsPlayersParameter(std::string_view parameter);
void ShowWelcomeScreens(Game& game);
