// The profile screen and advancement in rank.
#pragma once

#include <cstdint>

struct Game;

void ShowProfile(Game& game, bool with_inventory);
void CheckAdvancement(Game& game, int16_t message_row);
