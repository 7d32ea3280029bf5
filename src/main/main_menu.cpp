/*
 * Draws the main menu and carries out the chosen entries until the caller leaves. RunMainMenu
 * takes a key from MainMenu, acts on it and decides whether the next pass draws the whole menu or
 * only the prompt; game.menu_redraw carries that decision from one pass to the next. The viewing
 * entries end with a key wait and ask for a redraw, while loading, saving and unknown keys leave
 * the menu standing.
 */
#include "main/main_menu.h"

#include <string>
#include <string_view>

#include "character/creation.h"
#include "character/load_save.h"
#include "character/profile.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "main/character_menus.h"
#include "main/play_game.h"
#include "scores/scores.h"

namespace {

// One line of the menu. The row must be one on which MainMenu draws a box: 4 to 13 or 15 to 18.
struct MenuEntry {
    int row;
    char key;
    const char* label;
};

// Serves the drawing alone. What a key does is decided by the switch in RunMainMenu, so a new
// entry needs a line here, a case there and a box on its row.
constexpr MenuEntry kMenu[] = {
    {4, 'A', "View History"},
    {5, 'B', "View Story Line"},
    {6, 'C', "View Documentation"},
    {7, 'D', "View Credits"},
    {8, 'E', "View High Scores"},
    {9, 'F', "View Hall of Fame"},
    {10, 'G', "List Players"},
    {11, 'H', "View Character Profile"},
    {12, 'I', "Change Character Name"},
    {13, 'J', "Create New Character"},
    {15, 'L', "Load Game"},
    {16, 'S', "Save Game"},
    {17, 'P', "Play Game"},
    {18, 'Q', "Quit Game"},
};

// The hall of fame grows with every finished quest: it stops after each
// screenful, whose last two rows take the "More" question.
constexpr int kHallOfFamePage = 22;

void ShowTextScreen(Game& game, const char* file) {
    DoorClearScreen(game.door);
    DoorShowFile(game.door, file, 20);
    PressAnyKey(game.door, false, game.scenario.primary_color);
}

// "Loading..." and "Saving...": the menu stays, the prompt row is cleared.
void ShowDoneAndClearPrompt(Game& game, std::string_view result = "Done.") {
    // The pause keeps the result readable before its row is wiped.
    DoorWrite(game.door, result);
    DoorSleep(game.door, 500);
    DoorGotoXY(game.door, 1, 20);
    DoorClearToEol(game.door);
}

}  // namespace

void ShowCreditsScreen(Game& game) {
    DoorShowFile(game.door, "CREDITS.ANS", 99);
    DoorGotoXY(game.door, 58, 2);
    DoorSetColor(game.door, 0, 1, 7, 1);
    DoorWrite(game.door, kEngineVersion);
    DoorGotoXY(game.door, 1, 21);
    PressAnyKey(game.door, false, game.scenario.primary_color);
}

char MainMenu(Game& game, bool redraw) {
    DoorSession& door = game.door;
    int primary = game.scenario.primary_color;
    if (redraw) {
        DoorSetColor(door, 0, 1, 7, 0);
        DoorClearScreen(door);
        DoorGotoXY(door, 39, 1);
        WriteShaded(game.door, "Main", primary);
        DoorSetColor(door, 0, 0, game.scenario.secondary_color, 0);
        // The || pairs are line breaks. From row 1 the first leads to row 2, where 38 blanks put
        // the rule at columns 39 to 42, below the four letters of Main; the last two lead to row
        // 4, the first box.
        DoorWrite(door, "||" + std::string(38, ' ') + std::string(4, '\xC4') + "||||");
        std::string boxes;
        for (int row = 4; row <= 12; ++row)
            boxes += "  [ ]||";
        // Row 13 ends with two breaks, which leaves row 14 empty and starts the next group on row
        // 15.
        boxes += "  [ ]||||";
        for (int row = 15; row <= 18; ++row)
            boxes += "  [ ]||";
        DoorWrite(door, boxes);
        DoorSetColor(door, 0, 1, 7, 0);
        // The boxes put their brackets at columns 3 and 5, so the key goes between them at column
        // 4.
        for (const MenuEntry& entry : kMenu) {
            DoorGotoXY(door, 4, entry.row);
            DoorWriteChar(door, static_cast<uint8_t>(entry.key));
            DoorGotoXY(door, 7, entry.row);
            WriteShaded(game.door, entry.label, primary);
        }
    }
    DoorGotoXY(door, 3, 20);
    WriteShaded(game.door, "Choice: ", primary);
    char key = static_cast<char>(DoorReadKey(door));
    return key == 'q' ? 'Q' : key;
}

void RunMainMenu(Game& game) {
    DoorSession& door = game.door;
    for (;;) {
        char key = MainMenu(game, game.menu_redraw);
        // MainMenu folds only q; the other letters are folded here, so the cases need upper case
        // alone.
        if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
        // Cleared before the action and only raised after it, so a redraw that a called function
        // asks for through the same flag is kept.
        game.menu_redraw = false;
        bool acted = true;
        switch (key) {
            case 'A':
                DoorWrite(door, "View History");
                ShowTextScreen(game, "HISTORY.TXT");
                break;
            case 'B':
                DoorWrite(door, "View Story Line");
                ShowTextScreen(game, "SCENARIO.TXT");
                break;
            case 'C':
                DoorWrite(door, "View Rules");
                ShowTextScreen(game, "RULES.TXT");
                break;
            case 'D':
                DoorWrite(door, "View Credits");
                ShowCreditsScreen(game);
                break;
            case 'E':
                DoorWrite(door, "View High Scores");
                WriteScoreFile(game);
                DoorShowFile(door, game.config.score_file, 99);
                PressAnyKey(game.door, false, game.scenario.primary_color);
                break;
            case 'F':
                DoorWrite(door, "View Hall of Fame");
                DoorShowFile(door, game.config.hall_of_fame_file, kHallOfFamePage);
                PressAnyKey(game.door, false, game.scenario.primary_color);
                break;
            case 'G':
                DoorWrite(door, "List Users");
                ShowUserList(game);
                PressAnyKey(game.door, false, game.scenario.primary_color);
                break;
            case 'H':
                DoorWrite(door, "Character Profile");
                ShowProfile(game, true);
                PressAnyKey(game.door, true, game.scenario.primary_color);
                break;
            case 'I':
                RenameCharacter(game);
                break;
            case 'J':
                WriteShaded(game.door, "Create New Character", game.scenario.primary_color);
                // The question is already on the screen, hence the empty prompt. A no skips the
                // replacement but still redraws the menu, because acted stays true.
                if (DoorAskYesNo(door, "", 'N')) ReplaceCharacter(game);
                break;
            case 'P':
                DoorWrite(door, "Play Game");
                PlayGame(game);
                break;
            case 'L':
                DoorWrite(door, "Loading...");
                // "Done." only when a saved copy of the caller's was loaded.
                ShowDoneAndClearPrompt(game, LoadSavedGame(game) ? "Done." : "No saved game.");
                acted = false;
                break;
            case 'S':
                DoorWrite(door, "Saving...");
                SaveGame(game);
                ShowDoneAndClearPrompt(game);
                acted = false;
                break;
            case 'Q':
                DoorWrite(door, "Quit Game||");
                // The break below leaves only the switch; the test at the end of the loop ends the
                // menu.
                acted = false;
                break;
            default:
                acted = false;
                break;
        }
        if (acted) game.menu_redraw = true;
        // Tested after the action, so the menu appears at least once even for a character without
        // hit points. One that loses its last hit points during an entry does not come back to the
        // menu.
        if (key == 'Q' || DoorMustExit(door) || game.character.hit_points <= 0) break;
    }
}
