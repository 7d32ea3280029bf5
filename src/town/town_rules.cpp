/*
 * Applies trades to the gold and character record it is handed and reports the outcome, leaving
 * questions and screens to its callers. Payments go through Pay, which tests the price and then
 * the gold before it writes; the purchases that need a slot look for one before paying, so a
 * refused purchase changes nothing. Gold sums are made in 64 bits and clamped. Chance comes in
 * through the caller's draw function, and the list filters look codes up in the loaded tables.
 */
#include "town/town_rules.h"

#include <cmath>
#include <limits>

#include "config/rule_tables.h"
#include "wilderness/terrain.h"

namespace {

constexpr int kSicknessDraws = 25;
// Compared with the `code` field of an ailment row; what DrawSickness returns is the row number.
constexpr int16_t kSicknessKind = 2;

// The sum must already be made in 64 bits when it comes here: 2147483647 + 100 then arrives whole
// and stops at 2147483647.
int32_t Clamp32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t GoldAfterPaying(int32_t gold, int32_t price) {
    return Clamp32(static_cast<int64_t>(gold) - price);
}

int32_t GoldAfterReceiving(int32_t gold, int32_t amount) {
    return Clamp32(static_cast<int64_t>(gold) + amount);
}

int FirstFreeInventorySlot(const CharacterRecord& character) {
    for (size_t slot = 0; slot < character.inventory.size(); ++slot) {
        if (character.inventory[slot] == 0) return static_cast<int>(slot);
    }
    return -1;
}

int FirstFreeTransportSlot(const CharacterRecord& character) {
    for (size_t slot = 0; slot < character.transports.size(); ++slot) {
        if (character.transports[slot] == ' ') return static_cast<int>(slot);
    }
    return -1;
}

Purchase Pay(int32_t& gold, int32_t price) {
    if (!IsForSale(price)) return Purchase::kNotForSale;
    if (!CanAfford(gold, price)) return Purchase::kNotEnoughMoney;
    gold = GoldAfterPaying(gold, price);
    return Purchase::kBought;
}

Purchase BuyEquipment(int32_t& gold, int16_t& equipment, int16_t code, int32_t price) {
    const Purchase paid = Pay(gold, price);
    if (paid == Purchase::kBought) equipment = code;
    return paid;
}

Purchase BuyInventoryItem(CharacterRecord& character, int16_t item, int32_t price) {
    if (!IsForSale(price)) return Purchase::kNotForSale;
    if (!CanAfford(character.gold, price)) return Purchase::kNotEnoughMoney;
    const int slot = FirstFreeInventorySlot(character);
    if (slot < 0) return Purchase::kNoRoom;
    // Pay repeats the two tests passed above on unchanged gold, so it succeeds and its result
    // needs no check.
    Pay(character.gold, price);
    character.inventory[slot] = item;
    return Purchase::kBought;
}

Purchase BuyTransportCode(CharacterRecord& character, uint8_t code, int32_t price) {
    if (!IsForSale(price)) return Purchase::kNotForSale;
    if (!CanAfford(character.gold, price)) return Purchase::kNotEnoughMoney;
    const int slot = FirstFreeTransportSlot(character);
    if (slot < 0) return Purchase::kNoRoom;
    Pay(character.gold, price);
    character.transports[slot] = static_cast<char>(code);
    return Purchase::kBought;
}

// The 50.0 moves the product into floating point, where a large price cannot overflow 32 bits.
// With r = 0 a price of 25 gives 12.5 and an offer of 12, while 35 gives 17.5 and 18.
int32_t SellingOffer(int32_t price, int r) {
    if (!IsForSale(price)) return 0;
    // Nearest whole number, halves to the even neighbour.
    return Clamp32(static_cast<int64_t>(std::nearbyint(price * (50.0 + r) / 100.0)));
}

bool SellEquipment(int32_t& gold, int16_t& equipment, int32_t offer) {
    if (equipment <= 0) return false;
    gold = GoldAfterReceiving(gold, offer);
    // Without this the same piece could be sold again.
    equipment = 0;
    return true;
}

Purchase BookNight(CharacterRecord& character, int16_t cost, int16_t quality) {
    const Purchase paid = Pay(character.gold, cost);
    if (paid == Purchase::kBought) character.inn_room = quality;
    return paid;
}

Purchase PerformCure(CharacterRecord& character, int16_t ailment, int32_t price) {
    const Purchase paid = Pay(character.gold, price);
    if (paid == Purchase::kBought && character.ailment == ailment) character.ailment = 0;
    return paid;
}

const char* HireMessage(int16_t rating) {
    if (rating < 1 || rating > 100) return "";
    if (rating <= 20) return "You somehow manage to have sex with this disgusting pig.";
    if (rating <= 40) return "You have unsatisfying sex with this dirty whore.";
    if (rating <= 60) return "You have a fun time with this mediocre whore.";
    if (rating <= 80) return "This whore keeps you well satisfied all night.";
    return "You experience the most errotic night of your life.";
}

int16_t DrawSickness(const RuleTables& rules, int16_t rating, const RandomDraw& random) {
    const int r = random(100) + 1;
    // r runs from 1 to 100, so a rating of 70 goes on for r from 71 to 100, 30 cases in 100, and a
    // rating of 100 for none.
    if (!(rating < r)) return 0;
    // The limit ends the search even when the table has no row of this kind.
    for (int draw = 0; draw < kSicknessDraws; ++draw) {
        const int row = random(rules.ailment_count) + 1;
        const AilmentEntry* ailment = TableRow(rules.ailments, rules.ailment_count, row);
        if (ailment != nullptr && ailment->code == kSicknessKind) return static_cast<int16_t>(row);
    }
    return 0;
}

// The type part of the code alone is looked up; 0 or less means no piece and is refused first.
bool IsSoldWeapon(const RuleTables& rules, int16_t code) {
    return code > 0 && FindWeaponType(rules, SplitEquipmentCode(code).type_code) != nullptr;
}

bool IsSoldArmor(const RuleTables& rules, int16_t code) {
    return code > 0 && FindArmorType(rules, SplitEquipmentCode(code).type_code) != nullptr;
}

bool IsAilmentRow(const RuleTables& rules, int16_t ailment) {
    return TableRow(rules.ailments, rules.ailment_count, ailment) != nullptr;
}

bool IsSoldTransport(const TerrainWorld& world, uint8_t code) {
    if (code == ' ') return false;
    // A count above the table's size is cut, so the loop stays inside the array.
    const int count = world.transport_type_count < kMaxTransportTypes ? world.transport_type_count
                                                                      : kMaxTransportTypes;
    for (int i = 0; i < count; ++i) {
        if (world.transport_types[i].code == code) return true;
    }
    return false;
}
