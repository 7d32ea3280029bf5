// The weapon shop and the armory: lists of equipment codes, the detail
// screen of a piece, buying and selling.
#include <algorithm>
#include <string>
#include <vector>

#include "combat/equipment.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town_rules.h"

namespace {

constexpr int kShopBaseRow = 5;
constexpr int kArmorClassColumn = 35;
constexpr int kSellingSpread = 25;  // the offer is 50 % to 74 % of the price

// How many rows of a table carry a type code: a list line writes the label
// once for each of them.
template <typename Row, size_t N>
int RowsWithCode(const std::array<Row, N>& rows, int count, int16_t type_code) {
    // The count is held within the array so that the end of the search cannot pass it: a count of
    // 12 for 10 rows becomes 10, and a negative one becomes 0.
    count = std::clamp(count, 0, static_cast<int>(N));
    return static_cast<int>(
        std::count_if(rows.begin(), rows.begin() + count,
                      [type_code](const Row& r) { return r.code == type_code; }));
}

// What tells the two shops apart.
struct EquipmentShop {
    // Refers to the shop's description instead of copying it; its key and file word select the
    // files to read.
    const EstablishmentKind& kind;
    const char* sell_label;
    // Selects the record field, the rule table and the refresh function throughout this code, so
    // one set of functions serves both shops.
    bool is_weapon;
};

constexpr EquipmentShop kWeapons{kWeaponShop, "Sell Weapon", true};
constexpr EquipmentShop kArmors{kArmory, "Sell Armor", false};

// Writes one line of the list. The label appears once for each table row with the type code, so a
// code found in two rows is written twice and one found in none not at all. Weapons end there;
// armor adds its class in a fixed column.
void DrawShopEntry(Game& game, const EquipmentShop& shop, int16_t code, int row) {
    const RuleTables& rules = game.rules;
    const int16_t type_code = SplitEquipmentCode(code).type_code;
    const int primary = game.scenario.primary_color;
    if (shop.is_weapon) {
        const std::string label = WeaponLabel(rules, code);
        for (int n = RowsWithCode(rules.weapon_types, rules.weapon_type_count, type_code); n > 0;
             --n) {
            WriteShaded(game.door, label, primary);
        }
        return;
    }
    const std::string label = ArmorLabel(rules, code);
    for (int n = RowsWithCode(rules.armor_types, rules.armor_type_count, type_code); n > 0; --n) {
        WriteShaded(game.door, label, primary);
    }
    const ArmorType* type = FindArmorType(rules, type_code);
    if (type == nullptr) return;
    // The bonus held in the equipment code is added to the class of the type: class 4 with bonus 2
    // shows "(AC: 6)".
    const int armor_class = type->armor_class + SplitEquipmentCode(code).bonus;
    DoorGotoXY(game.door, kArmorClassColumn, row);
    WriteShaded(game.door, "(AC: " + std::to_string(armor_class) + ")", primary);
}

// "X": the offer for the carried piece, taken on yes.
void OfferToBuy(Game& game, const EquipmentShop& shop) {
    CharacterRecord& character = game.character;
    // Refers to the field of the record itself, so that the sale below is handed the carried piece
    // and not a copy.
    int16_t& equipment = shop.is_weapon ? character.weapon : character.armor;
    // A code of zero or less means that nothing is carried, so there is no offer and no random
    // number is drawn.
    if (equipment <= 0) return;
    const int32_t price = shop.is_weapon ? game.current_weapon.price : game.current_armor.price;
    // Worked out once and kept, so that the sum named in the question is the sum paid.
    const int32_t offer = SellingOffer(price, RandomInt(game, kSellingSpread));
    const int primary = game.scenario.primary_color;
    DoorWrite(game.door, "||||");
    WriteShaded(game.door, "I will give you ", primary);
    WriteShaded(game.door, std::to_string(offer) + " gold pieces.  Accept", primary);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    SellEquipment(character.gold, equipment, offer);
    // The price above comes from the game's current weapon or armor, which is held apart from the
    // code in the record. Without the refresh it would go on describing the piece just sold.
    if (shop.is_weapon) {
        RefreshCurrentWeapon(game);
    } else {
        RefreshCurrentArmor(game);
    }
}

// The visit common to both shops. The file is read completely and closed before anything is drawn,
// and a failure there ends the visit. The lambdas refer to the local `shop_file`, which must
// outlive the list.
void VisitEquipmentShop(Game& game, const EquipmentShop& shop, char town_digit, bool ended) {
    EquipmentShopFile shop_file;
    if (!ReadEquipmentShopFile(game, shop.is_weapon, town_digit, shop_file)) return;
    const EstablishmentHeader& header = shop_file.header;
    const std::vector<int16_t>& codes = shop_file.codes;

    auto draw_header = [&game, &header] {
        DrawEstablishmentHeader(game, header.name, header.proprietor);
    };
    ShowEstablishmentDescription(
        game, EstablishmentFileName(game, shop.kind.key, town_digit, ".DSC"), draw_header);

    EstablishmentList list;
    list.base_row = kShopBaseRow;
    list.count = static_cast<int>(codes.size());
    list.draw_header = draw_header;
    list.draw_entry = [&game, &shop, &codes](int index, int row) {
        // Entries count from 1, so the first one is codes[0].
        DrawShopEntry(game, shop, codes[static_cast<size_t>(index - 1)], row);
    };
    // Adds the selling line to the list; the key itself is acted on in the handler below, so the
    // letter must be the same in both places.
    list.extras.push_back({'X', shop.sell_label});
    RunEstablishmentList(game, ended, list, [&game, &shop, &codes](uint8_t key) {
        // Zero means that the key chose no entry. The test also keeps the index below from going
        // under 0.
        if (const int entry = ChosenEntry(key, static_cast<int>(codes.size())); entry != 0) {
            const int16_t code = codes[static_cast<size_t>(entry - 1)];
            if (shop.is_weapon) {
                BuyWeapon(game, code);
            } else {
                BuyArmor(game, code);
            }
        }
        if (key == 'X') OfferToBuy(game, shop);
    });
}

// The end of a detail screen: the question, then the purchase or the refusal.
void AskAndBuy(Game& game, int question_row, const char* question, int16_t& equipment, int16_t code,
               int32_t price, void (*refresh)(Game&)) {
    // Shared by both detail screens. `equipment` is the character's own field and `refresh` must
    // belong to the same kind of piece, or the current data of the other kind would be updated.
    // The refresh runs only after a completed purchase.
    DoorGotoXY(game.door, 2, question_row);
    WriteShaded(game.door, question, game.scenario.primary_color);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    const Purchase result = BuyEquipment(game.character.gold, equipment, code, price);
    if (result == Purchase::kBought) {
        refresh(game);
        return;
    }
    // The refusal goes two rows below the question: row 10 for a weapon, row 9 for armor.
    DoorGotoXY(game.door, 2, question_row + 2);
    ShowShopMessage(game, PriceRefusal(result));
}

}  // namespace

// Reads the header and then the codes of one shop; `weapons` chooses the file, the check on each
// code and the wording for a bad one. False means that the file could not be opened or closed.
bool ReadEquipmentShopFile(Game& game, bool weapons, char town_digit, EquipmentShopFile& shop) {
    const EquipmentShop& kind = weapons ? kWeapons : kArmors;
    EstablishmentFile file;
    const std::string name = EstablishmentFileName(game, kind.kind.key, town_digit, ".TXT");
    if (!OpenEstablishmentFile(game, name, kind.kind.file_word, file)) return false;
    shop.header = ReadEstablishmentHeader(game, file);
    // Emptied first, so that an unreadable list leaves no codes from an earlier use of `shop`.
    shop.codes.clear();
    if (shop.header.list_readable) {
        const RuleTables& rules = game.rules;
        shop.codes = ReadEstablishmentCodes(
            game, file, kMaxListEntries,
            [&rules, weapons](int16_t c) {
                // Lets through only codes the rule tables know as sold, so the list drawing and
                // the detail screens can look them up.
                return weapons ? IsSoldWeapon(rules, c) : IsSoldArmor(rules, c);
            },
            weapons ? "a weapon code of WEAPON.STS" : "an armour code of ARMOR.STS");
    }
    return CloseEstablishmentFile(game, file);
}

void VisitWeaponShop(Game& game, char town_digit, bool ended) {
    VisitEquipmentShop(game, kWeapons, town_digit, ended);
}

void VisitArmory(Game& game, char town_digit, bool ended) {
    VisitEquipmentShop(game, kArmors, town_digit, ended);
}

// Shows the weapon and offers it. Only the type part of the code finds the table row, while the
// label and the purchase use the whole code, bonus included. The cost shown is the very price
// handed on for the purchase.
void BuyWeapon(Game& game, int16_t code) {
    DoorClearScreen(game.door);
    const WeaponType* type = FindWeaponType(game.rules, SplitEquipmentCode(code).type_code);
    if (type == nullptr) return;  // lists hold only codes of the table
    WriteDetailRow(game, 2, 3, "Weapon:", 6, WeaponLabel(game.rules, code));
    WriteDetailRow(game, 2, 4, "Base Damage:", 1, std::to_string(type->base_damage));
    WriteDetailRow(game, 2, 5, "Hit Dice:", 4, std::to_string(type->hit_dice));
    WriteDetailRow(game, 2, 6, "Cost:", 8, std::to_string(type->price));
    // The question stands on row 8, below the four detail rows; another detail row would have to
    // move it.
    AskAndBuy(game, 8, "Buy this weapon", game.character.weapon, code, type->price,
              RefreshCurrentWeapon);
}

// Works as BuyWeapon does, with the armor table, the armor field and the armor refresh. It has one
// detail row fewer, so its question stands on row 7.
void BuyArmor(Game& game, int16_t code) {
    DoorClearScreen(game.door);
    const ArmorType* type = FindArmorType(game.rules, SplitEquipmentCode(code).type_code);
    // The screen is already cleared here, so an unknown type returns with it blank and nothing
    // bought.
    if (type == nullptr) return;
    WriteDetailRow(game, 2, 3, "Armor:", 7, ArmorLabel(game.rules, code));
    WriteDetailRow(game, 2, 4, "Armor Class:", 1, std::to_string(type->armor_class));
    WriteDetailRow(game, 2, 5, "Cost:", 8, std::to_string(type->price));
    AskAndBuy(game, 7, "Buy this armor", game.character.armor, code, type->price,
              RefreshCurrentArmor);
}
