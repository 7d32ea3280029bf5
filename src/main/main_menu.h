// The main menu.
#pragma once

struct Game;

inline constexpr const char* kEngineVersion = "0.8";

// Draws the menu when `redraw` is set, always writes the prompt, returns the
// key read with 'q' given back as 'Q'.
char MainMenu(Game& game, bool redraw);
void RunMainMenu(Game& game);
// The credits screen with the engine's version drawn over it, and the key wait.
void ShowCreditsScreen(Game& game);
