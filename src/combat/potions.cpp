/*
 * Shows the carried items as a numbered list, reads a number and uses up the chosen item. The
 * inventory may have empty slots between items, so ListItems numbers only the filled ones and
 * SlotOfItem turns the number back into a slot by the same count. A healing unit is used at once,
 * while a cure is described and confirmed first.
 */
#include "combat/potions.h"

#include <string>

#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"

namespace {

constexpr int kInventorySlots = 10;

// An item code that names no ailment row has no name and cures nothing.
const AilmentEntry* CureAilment(const Game& game, int16_t item) {
    return TableRow(game.rules.ailments, game.rules.ailment_count, item);
}

// The healing unit's code is tested first because its name comes from the scenario and not from
// the ailment table.
std::string ItemName(const Game& game, int16_t item) {
    if (item == kHealingUnit) return game.scenario.healing_unit_name;
    const AilmentEntry* ailment = CureAilment(game, item);
    return ailment != nullptr ? ailment->remedy_name : std::string();
}

// Lists the carried items in two columns of five; returns how many there are.
int ListItems(Game& game) {
    const int secondary = game.scenario.secondary_color;
    int row = 5;
    int count = 0;
    for (int16_t item : game.character.inventory) {
        if (item == 0) continue;
        ++count;
        // Items 1 to 5 take rows 5 to 9 on the left; after the fifth the row returns to 5, and
        // items 6 to 10 go to column 42.
        const int column = count <= 5 ? 2 : 42;
        DoorGotoXY(game.door, column, row);
        DoorWrite(game.door, "[  ]");
        DoorSetColor(game.door, 0, 0, secondary, 0);
        // Steps back into the two blanks between the brackets, so that the number gets its own
        // colour.
        DoorGotoXY(game.door, column + 1, row);
        // "01" to "10"
        const char number[] = {static_cast<char>('0' + count / 10),
                               static_cast<char>('0' + count % 10), '\0'};
        DoorWrite(game.door, number);
        DoorGotoXY(game.door, column + 5, row);
        WriteShaded(game.door, ItemName(game, item), game.scenario.primary_color);
        row = count == 5 ? 5 : row + 1;
    }
    return count;
}

// Slot index (0-based) of the n-th carried item.
int SlotOfItem(const Game& game, int n) {
    int seen = 0;
    for (int slot = 0; slot < kInventorySlots; ++slot) {
        // The count rises only for filled slots. If only slots 1 and 3 are filled, item 2 is slot
        // 3.
        if (game.character.inventory[slot] != 0 && ++seen == n) return slot;
    }
    return -1;
}

void UseHealingUnit(Game& game, int slot) {
    CharacterRecord& character = game.character;
    // At level 4 a draw of 6 gives 5 * 7 = 35 points. A character with 20 of 40 then ends at 40,
    // not 55.
    int gain = (character.level + 1) * (RandomInt(game, 10) + 1);
    int hit_points = character.hit_points + gain;
    if (hit_points > character.max_hit_points) hit_points = character.max_hit_points;
    if (hit_points < INT16_MIN) hit_points = INT16_MIN;
    if (hit_points > INT16_MAX) hit_points = INT16_MAX;
    character.hit_points = static_cast<int16_t>(hit_points);
    character.inventory[slot] = 0;
}

void UseCure(Game& game, int slot) {
    const int primary = game.scenario.primary_color;
    CharacterRecord& character = game.character;
    const int16_t item = character.inventory[slot];
    const AilmentEntry* ailment = CureAilment(game, item);
    DoorWrite(game.door, "||||");
    WriteShaded(game.door, ailment != nullptr ? ailment->remedy_name : std::string(), primary);
    WriteShaded(game.door, " for ", primary);
    WriteShaded(game.door, ailment != nullptr ? ailment->name : std::string(), primary);
    DoorWrite(game.door, "||");
    WriteShaded(game.door, "Use this now", primary);
    // Refusing leaves before anything is changed, so the cure stays in its slot.
    if (!DoorAskYesNo(game.door, "", 'Y')) return;
    // An item carries the code of the ailment it cures, so only a matching one clears it. The item
    // is used up either way once confirmed.
    if (ailment != nullptr && character.ailment == item) character.ailment = 0;
    character.inventory[slot] = 0;
}

}  // namespace

void UsePotion(Game& game) {
    const int primary = game.scenario.primary_color;
    DoorClearScreen(game.door);
    DoorGotoXY(game.door, 2, 3);
    WriteShaded(game.door, "Inventory", primary);
    DoorSetColor(game.door, 0, 0, game.scenario.secondary_color, 0);
    DoorWrite(game.door, ": ");
    DoorSetColor(game.door, 0, 1, 7, 0);

    const int count = ListItems(game);
    DoorGotoXY(game.door, 2, 12);
    if (count == 0) {
        WriteShaded(game.door, "You aren't carrying any potions.", primary);
        PressAnyKey(game.door, true, game.scenario.primary_color);
        return;
    }
    WriteShaded(game.door, "Use which potion? ", primary);
    const int32_t n = WholeNumber(DoorReadLine(game.door, 2, false, false));
    // With three items, 0 or 4 leaves the screen with nothing used.
    if (n < 1 || n > count) return;
    const int slot = SlotOfItem(game, n);
    // A negative slot must not reach the inventory, where it would index before the first entry.
    if (slot < 0) return;
    if (game.character.inventory[slot] == kHealingUnit) {
        UseHealingUnit(game, slot);
    } else {
        UseCure(game, slot);
    }
}
