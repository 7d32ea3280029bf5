// Program entry: the start-up sequence, the welcome screens and the menus.
#pragma once

struct Game;

// Runs the whole call; returns the exit code.
int StartUp(int argc, char** argv);
void ParseCommandLine(Game& game, int argc, char** argv);
void ShowWelcomeScreens(Game& game);
char MainMenu(Game& game, bool redraw);
void RunMainMenu(Game& game);
