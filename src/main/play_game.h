// Play Game: the wilderness or the dungeon loop until the caller quits.
#pragma once

struct Game;

void PlayGame(Game& game);
