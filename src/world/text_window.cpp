/*
 * Pages a text file through the lower part of the screen, waiting for a key after each full page
 * and after a shorter last one.
 */
#include "world/text_window.h"

#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"

void ShowTextWindow(Game& game, std::string_view name) {
    DoorSession& door = game.door;
    ClearLowerScreen(door, kLowerWindowRow);
    int counter = 1;
    DoorGotoXY(door, 1, kLowerWindowRow);
    // The window has been cleared by now, so a missing file leaves it blank.
    if (!FileExists(name)) return;

    DosFile file;
    if (DosOpen(file, name, DosShare::kReadDenyNone) != kDosOk) return;
    bool empty = false;
    while (!empty) {
        uint16_t code = kDosOk;
        std::string line = ReadTextLine(file, code);
        game.last_io_result = code;
        empty = line.empty();
        DoorWrite(door, line + "||");
        if (++counter == kTextWindowPageLines + 1) {
            // Nothing is locked: the file is open read-only and shared.
            PressAnyKey(door, false, game.scenario.primary_color);
            ClearLowerScreen(door, kLowerWindowRow);
            counter = 1;
            DoorGotoXY(door, 1, kLowerWindowRow);
        }
    }
    DosClose(file);
    // A counter of 1 means the last page was full and its key wait is done, so a text of exactly
    // nine lines asks for one key.
    if (counter > 1 && counter < kTextWindowPageLines + 1) {
        PressAnyKey(door, false, game.scenario.primary_color);
    }
}
