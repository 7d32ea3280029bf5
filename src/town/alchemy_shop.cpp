// The alchemy shop: the healing unit and the cures of the ailment table,
// into the ten inventory slots.
#include <string>
#include <vector>

#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town_rules.h"

namespace {

constexpr int kShopBaseRow = 5;

// "A": the fixed healing unit, bought straight from the list screen.
void BuyHealingUnit(Game& game) {
    const int primary = game.scenario.primary_color;
    // "||" is a line break in door output, so the question starts two lines further down, indented
    // by two blanks.
    DoorWrite(game.door, "||||  ");
    WriteShaded(game.door, "Buy ", primary);
    WriteShaded(game.door, game.scenario.healing_unit_name, primary);
    // The price is literal text here, while the charge below is kHealingUnitPrice; a change of
    // price has to touch both.
    WriteShaded(game.door, " for 100 Gold Pieces", primary);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    DoorWrite(game.door, "||  ");
    const Purchase result = BuyInventoryItem(game.character, kHealingUnitItem, kHealingUnitPrice);
    switch (result) {
        case Purchase::kBought:
            ShowShopMessage(game, "Thank you.");
            break;
        case Purchase::kNotEnoughMoney:
        // Both refusals concern the price, so PriceRefusal words them; lack of room has its own
        // text.
        case Purchase::kNotForSale:
            ShowShopMessage(game, PriceRefusal(result));
            break;
        case Purchase::kNoRoom:
            ShowShopMessage(game, "Sorry, not enough room.");
            break;
    }
}

}  // namespace

// Fills `shop` from the town's file. False means that the file could not be opened or closed, and
// the visit then ends before anything is drawn.
bool ReadAlchemyShopFile(Game& game, char town_digit, AlchemyShopFile& shop) {
    EstablishmentFile file;
    const std::string name = EstablishmentFileName(game, kAlchemyShop.key, town_digit, ".TXT");
    if (!OpenEstablishmentFile(game, name, kAlchemyShop.file_word, file)) return false;
    shop.header = ReadEstablishmentHeader(game, file);
    // Entry 1 is the healing unit; the file's medicines follow it.
    shop.items.assign(1, kHealingUnitItem);
    // Without a readable list the shop still sells the healing unit, because that entry is already
    // in place.
    if (shop.header.list_readable) {
        const RuleTables& rules = game.rules;
        // One entry fewer than the limit is read, since the healing unit takes the first place.
        // The check accepts only numbers that are rows of the ailment table, which BuyMedicine
        // relies on.
        const std::vector<int16_t> medicines = ReadEstablishmentCodes(
            game, file, kMaxListEntries - 1, [&rules](int16_t k) { return IsAilmentRow(rules, k); },
            "a row number of AILMENT.STS");
        shop.items.insert(shop.items.end(), medicines.begin(), medicines.end());
    }
    return CloseEstablishmentFile(game, file);
}

// Reads the file, shows the description, then runs the list. The lambdas hold references into the
// local `shop`, so it has to stay alive and unchanged until the list returns.
void VisitAlchemyShop(Game& game, char town_digit, bool ended) {
    AlchemyShopFile shop;
    if (!ReadAlchemyShopFile(game, town_digit, shop)) return;
    const EstablishmentHeader& header = shop.header;
    const std::vector<int16_t>& items = shop.items;

    auto draw_header = [&game, &header] {
        DrawEstablishmentHeader(game, header.name, header.proprietor);
    };
    ShowEstablishmentDescription(
        game, EstablishmentFileName(game, kAlchemyShop.key, town_digit, ".DSC"), draw_header);

    EstablishmentList list;
    list.base_row = kShopBaseRow;
    list.count = static_cast<int>(items.size());
    list.draw_header = draw_header;
    list.draw_entry = [&game, &items](int index, int) {
        // List entries count from 1 and the vector from 0: entry 3 is items[2], the second
        // medicine.
        const int16_t item = items[static_cast<size_t>(index - 1)];
        const AilmentEntry* ailment = TableRow(game.rules.ailments, game.rules.ailment_count, item);
        // Entry 1 is decided by its position, before the ailment lookup counts. A number without a
        // row gives an empty label instead of a null access.
        const std::string label = index == 1           ? game.scenario.healing_unit_name
                                  : ailment != nullptr ? ailment->remedy_name
                                                       : std::string();
        WriteShaded(game.door, label, game.scenario.primary_color);
    };
    RunEstablishmentList(game, ended, list, [&game, &items](uint8_t key) {
        if (key == 'A') {
            BuyHealingUnit(game);
            return;
        }
        // Entry 1 is excluded because the healing unit is not sold through the detail screen; it
        // was handled above under 'A'.
        if (const int entry = ChosenEntry(key, static_cast<int>(items.size())); entry >= 2) {
            BuyMedicine(game, items[static_cast<size_t>(entry - 1)]);
        }
    });
}

// Shows the medicine on a cleared screen, with details on rows 3 to 5, the question on row 7 and a
// refusal on row 9. The ailment's row number also serves as the item number put into the
// inventory.
void BuyMedicine(Game& game, int16_t ailment_number) {
    DoorClearScreen(game.door);
    const AilmentEntry* ailment =
        TableRow(game.rules.ailments, game.rules.ailment_count, ailment_number);
    if (ailment == nullptr) return;  // lists hold only rows of the table
    WriteDetailRow(game, 2, 3, "Medicine:", 1, ailment->remedy_name);
    WriteDetailRow(game, 2, 4, "Cures:", 4, ailment->name);
    WriteDetailRow(game, 2, 5, "Cost:", 5, std::to_string(ailment->cure_cost));
    DoorGotoXY(game.door, 2, 7);
    WriteShaded(game.door, "Buy this medicine", game.scenario.primary_color);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    const Purchase result = BuyInventoryItem(game.character, ailment_number, ailment->cure_cost);
    // A completed purchase returns without a message; only refusals are shown.
    if (result == Purchase::kBought) return;
    DoorGotoXY(game.door, 2, 9);
    ShowShopMessage(game,
                    result == Purchase::kNoRoom ? "Sorry, no room left." : PriceRefusal(result));
}
