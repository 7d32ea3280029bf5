// The dead-character menu, resurrection and renaming.
#pragma once

struct Game;

void DeadCharacterMenu(Game& game);
void ResurrectCharacter(Game& game);
void RenameCharacter(Game& game);
