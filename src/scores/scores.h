// High scores, hall of fame and the player list.
#pragma once

struct Game;

void WriteScoreFile(Game& game);
void CreateHallOfFameFile(Game& game);
void AddHallOfFameEntry(Game& game);
void ShowUserList(Game& game);
