// The death screen, shown by the exploration loops when the character dies.
#pragma once

struct Game;

void ShowDeathScreen(Game& game);
