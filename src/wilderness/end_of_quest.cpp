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
    const bool stored = AddHallOfFameEntry(game);
    if (game.retired) return;  // its slot and files are no longer its own
    if (!stored) {
        // The line is the only record of the win: without it the character
        // is kept as it was, and finishes again when it comes back here.
        DoorClearScreen(game.door);
        DoorWrite(game.door, "||||");
        WriteShaded(game.door, kQuestNotStored, game.scenario.primary_color);
        DoorWrite(game.door, "||");
        WriteShaded(game.door, kCharacterKept, game.scenario.primary_color);
        DoorWrite(game.door, "||||");
        PressAnyKey(game.door, false, game.scenario.primary_color);
        return;
    }
    EraseCharacter(game);
    game.retired = true;
}
