/*
 * Keeps a caller with a dead character in a menu until the character has hit points again or the
 * call must end, and changes a character's name on request. Resurrection alters the record in
 * memory, and the menu's loop test then reads the hit points it set. Renaming edits the same
 * record but ends by writing it through WriteCharacter.
 */
#include "main/character_menus.h"

#include <cstdint>
#include <string>

#include "character/character_record.h"
#include "character/creation.h"
#include "character/load_save.h"
#include "character/player_files.h"
#include "character/profile.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"

namespace {

// 90 % of `value`, rounded to the nearest whole number, halves to the even
// neighbour; exact for every 32-bit value.
int64_t NinetyPercent(int64_t value) {
    // Working in tenths avoids floating point. 15 gives 135: whole 13, rest 5, and 13 is odd, so
    // the result is 14. 5 gives 45: whole 4, rest 5, and 4 is even, so it stays 4.
    const int64_t tenths = value * 9;
    int64_t whole = tenths / 10;
    // Division truncates toward zero, so a negative value needs one less to keep the rest in 0 ..
    // 9: -45 gives -4, then -5 with rest 5, which rounds back to the even -4.
    if (tenths % 10 < 0) --whole;              // floor
    const int64_t rest = tenths - whole * 10;  // 0 .. 9
    if (rest > 5 || (rest == 5 && (whole & 1) != 0)) ++whole;
    return whole;
}

// The result is never farther from zero than the field was, so the cast back to T loses nothing.
// Values 1 to 4 round back to themselves, so a small positive attribute never drops to 0.
template <typename T>
void ReduceByTenth(T& field) {
    field = static_cast<T>(NinetyPercent(field));
}

}  // namespace

void DeadCharacterMenu(Game& game) {
    DoorSession& door = game.door;
    const int primary = game.scenario.primary_color;
    // The hit points decide, not the key: a choice that leaves them at 0 or below, or an unknown
    // key, draws the menu again.
    while (game.character.hit_points <= 0 && !DoorMustExit(door)) {
        DoorClearScreen(door);
        DoorWrite(door, "||||");
        WriteShaded(game.door, "Your character is dead.  You can", primary);
        WriteShaded(game.door, " resurrect this character,", primary);
        DoorWrite(door, "||");
        WriteShaded(game.door, "create a new character, or load", primary);
        WriteShaded(game.door, " a saved character.  Resurrection", primary);
        DoorWrite(door, "||");
        WriteShaded(game.door, "will reduce your character's", primary);
        WriteShaded(game.door, " attributes by approximately 10%.", primary);
        DoorWrite(door, "||||");

        DoorWrite(door, "[ ] ");
        WriteShaded(game.door, "Create new character.", primary);
        DoorWrite(door, "||[ ] ");
        WriteShaded(game.door, "Load previously saved character.", primary);
        DoorWrite(door, "||[ ] ");
        WriteShaded(game.door, "Resurrect character.", primary);

        DoorSetColor(door, 0, 0, game.scenario.secondary_color, 0);
        // The letters go into the blanks between the brackets, column 2 of rows 7 to 9, where the
        // text above placed its three choices. Changing the line breaks in that text moves the
        // boxes away from these rows.
        DoorGotoXY(door, 2, 7);
        DoorWrite(door, "C");
        DoorGotoXY(door, 2, 8);
        DoorWrite(door, "L");
        DoorGotoXY(door, 2, 9);
        DoorWrite(door, "R");
        DoorGotoXY(door, 1, 11);
        WriteShaded(game.door, "Choice: ", primary);

        uint8_t key = DoorReadKey(door);
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
        switch (key) {
            case 'R':
                DoorWrite(door, "Resurrecting Character");
                ResurrectCharacter(game);
                ShowProfile(game, true);
                PressAnyKey(game.door, true, game.scenario.primary_color);
                break;
            case 'C':
                DoorWrite(door, "Create New Character");
                ReplaceCharacter(game);
                break;
            case 'L':
                DoorWrite(door, "Load Old Character");
                LoadSavedGame(game);
                break;
            default:
                break;
        }
    }
}

void ResurrectCharacter(Game& game) {
    CharacterRecord& c = game.character;
    ReduceByTenth(c.max_hit_points);
    ReduceByTenth(c.gold);
    ReduceByTenth(c.strength);
    ReduceByTenth(c.dexterity);
    ReduceByTenth(c.constitution);
    ReduceByTenth(c.experience);
    ReduceByTenth(c.disarm_trap);
    // Taken after the maximum was reduced, so the character starts at the new maximum and not
    // above it.
    c.hit_points = c.max_hit_points;
    c.ailment = 0;
    // The damage carried is cleared along with the ailment, so none of it is left for the
    // resurrected character.
    c.ailment_damage = Real48{};
}

void RenameCharacter(Game& game) {
    DoorSession& door = game.door;
    ShowProfile(game, false);
    bool hint = false;
    for (;;) {
        DoorGotoXY(door, 1, 21);
        DoorWrite(door, "Please input your character's name. ");
        DoorGotoXY(door, 17, 4);
        DoorClearToEol(door);
        DoorGotoXY(door, 17, 4);
        const std::string line = DoorReadLine(door, kMaxCharacterName, false, false);
        // A line cut off by the end of the call was not typed: the last name stays.
        if (DoorMustExit(door)) break;
        const std::string name = CharacterNameFromLine(line);
        if (name.empty()) {
            DoorGotoXY(door, 1, 22);
            DoorWrite(door, kBlankNameMessage);
            hint = true;
            continue;
        }
        if (hint) {
            DoorGotoXY(door, 1, 22);
            DoorClearToEol(door);
            hint = false;
        }
        // The echo kept the blanks that were dropped: clear it before showing the name.
        DoorGotoXY(door, 17, 4);
        DoorClearToEol(door);
        // The name goes into the record before the caller confirms it. Answering no asks again
        // with this name still stored, and it is the one kept if the call ends during the next
        // input.
        SetFieldText(game.character.character_name, name);
        WriteShaded(game.door, name, game.scenario.primary_color);
        DoorGotoXY(door, 1, 21);
        DoorClearToEol(door);
        DoorWrite(door, name + ", ");
        if (DoorAskYesNo(door, "Correct", 'N') || DoorMustExit(door)) break;
    }
    // Both ways out of the loop come here, so the record is written even when the call is ending.
    WriteCharacter(game);
}
