#include "wilderness/end_of_quest.h"

#include "character/creation.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "scores/scores.h"

void EndOfQuest(Game& game) {
    DoorShowFile(game.door, "END.ANS", 99);
    DoorGotoXY(game.door, 1, 22);
    PressAnyKey(game.door, false, game.scenario.primary_color);
    AddHallOfFameEntry(game);
    if (game.retired) return;  // its slot and files are no longer its own
    EraseCharacter(game);
    game.retired = true;
}
