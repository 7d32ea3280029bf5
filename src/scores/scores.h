// High scores, hall of fame and the player list.
#pragma once

struct Game;

void WriteScoreFile(Game& game);
void CreateHallOfFameFile(Game& game);
// True once the line is stored: written whole and the file closed.
bool AddHallOfFameEntry(Game& game);
void ShowUserList(Game& game);
