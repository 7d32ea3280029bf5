/*
 * Shows the death picture, then waits for a key at row 20.
 */
#include "combat/death.h"

#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"

void ShowDeathScreen(Game& game) {
    DoorShowFile(game.door, "DEATH.ANS", 99);
    DoorGotoXY(game.door, 1, 20);
    PressAnyKey(game.door, false, game.scenario.primary_color);
}
