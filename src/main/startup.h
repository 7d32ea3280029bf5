// Program entry: the start-up sequence and the welcome screens.
#pragma once

struct Game;

// Runs the whole call and ends the program.
[[noreturn]] int StartUp(int argc, char** argv);
void ParseCommandLine(Game& game, int argc, char** argv);
void ShowWelcomeScreens(Game& game);
