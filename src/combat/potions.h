// The inventory screen: using one healing unit or cure.
#pragma once

struct Game;

inline constexpr int kHealingUnit = 255;

// Clears the screen, lists the carried items and lets the caller use one.
// The caller redraws its own screen afterwards.
void UsePotion(Game& game);
