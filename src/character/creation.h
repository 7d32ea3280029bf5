// Creating and erasing a character.
#pragma once

struct Game;

void CreateCharacter(Game& game);
void EraseCharacter(Game& game);
