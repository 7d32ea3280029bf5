// The rules of the towns' trade, apart from the screens: prices against
// gold, free slots, selling offers, the inn's night, the temple's healing,
// the house's outcome and the lists the establishments accept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "character/character_record.h"

struct RuleTables;
struct TerrainWorld;

// A list offers at most 16 entries: the letters A to P. Entry 17 would take
// Q (quit) and entry 24 X (sell), and the rows would leave the screen.
inline constexpr int kMaxListEntries = 16;
inline constexpr int16_t kHealingUnitItem = 255;
inline constexpr int32_t kHealingUnitPrice = 100;
inline constexpr size_t kMaxPlaceName = 50;  // town, mayor, establishment, proprietor

// ---- Gold ----

// The purchase is allowed when the price is at most the gold.
inline bool CanAfford(int32_t gold, int32_t price) {
    return price <= gold;
}
// A negative price or cost (a scenario's mistake) is not for sale: buying
// it would give gold instead of taking it.
inline bool IsForSale(int32_t price) {
    return price >= 0;
}
// Gold after paying or receiving an amount; it stops at the ends of the
// 32-bit range instead of wrapping around.
int32_t GoldAfterPaying(int32_t gold, int32_t price);
int32_t GoldAfterReceiving(int32_t gold, int32_t amount);

// ---- Purchases ----

enum class Purchase : uint8_t {
    kBought,
    kNotEnoughMoney,
    kNoRoom,
    kNotForSale,  // a negative price
};

// What a shop says when a purchase is refused for its price.
inline constexpr const char* kNotEnoughMoneyMessage = "Sorry, not enough money.";
inline constexpr const char* kNotForSaleMessage = "Sorry, that is not for sale.";
// The message for kNotForSale or kNotEnoughMoney.
inline const char* PriceRefusal(Purchase result) {
    return result == Purchase::kNotForSale ? kNotForSaleMessage : kNotEnoughMoneyMessage;
}

// Takes `price` from `gold` when it is for sale and affordable; `gold` is
// unchanged otherwise.
Purchase Pay(int32_t& gold, int32_t price);

// Slot index (0-based) of the first empty inventory slot (0) or transport
// slot (a blank); -1 when all ten are taken.
int FirstFreeInventorySlot(const CharacterRecord& character);
int FirstFreeTransportSlot(const CharacterRecord& character);

// Every purchase checks the price (for sale, then affordable) before room.
// A weapon or armour: the new code replaces the old piece, which is lost.
Purchase BuyEquipment(int32_t& gold, int16_t& equipment, int16_t code, int32_t price);
// An item into the first free inventory slot; money is checked before room.
Purchase BuyInventoryItem(CharacterRecord& character, int16_t item, int32_t price);
// A transport code into the first free transport slot; money before room.
Purchase BuyTransportCode(CharacterRecord& character, uint8_t code, int32_t price);

// ---- Selling ----

// What a shop offers for a piece whose type costs `price`: (50 + r) % of it,
// r from 0 to 24, rounded to the nearest whole number (halves to even); 0
// for a negative price.
int32_t SellingOffer(int32_t price, int r);
// Takes the offer for the carried piece; false (nothing changes) when
// nothing is carried (a code of 0 or less).
bool SellEquipment(int32_t& gold, int16_t& equipment, int32_t offer);

// ---- Inn, temple, house ----

// Pays for a night: kBought when the gold sufficed; the room then holds the
// inn's quality (0 books nothing for the next town).
Purchase BookNight(CharacterRecord& character, int16_t cost, int16_t quality);
// Pays for a healing of ailment row `ailment`: kBought when the gold
// sufficed. The ailment ends only if it is the character's; the price is
// taken anyway.
Purchase PerformCure(CharacterRecord& character, int16_t ailment, int32_t price);

// Uniform whole number from 0 to n - 1, as RandomInt gives it.
using RandomDraw = std::function<int(int n)>;

// The message of a rating's band; "" outside 1 to 100.
const char* HireMessage(int16_t rating);
// The sickness a hire brings: 0 when none. The chance is (100 - rating) %;
// then up to 25 draws of an ailment row look for one of kind 2 (sickness).
// None found within the draws: nothing is caught.
int16_t DrawSickness(const RuleTables& rules, int16_t rating, const RandomDraw& random);

// ---- Lists ----

// Which list entries an establishment keeps: only codes that name a row of
// their table (so every entry has a detail screen).
bool IsSoldWeapon(const RuleTables& rules, int16_t code);
bool IsSoldArmor(const RuleTables& rules, int16_t code);
bool IsAilmentRow(const RuleTables& rules, int16_t ailment);
// A blank is an empty transport slot, so it is never sold.
bool IsSoldTransport(const TerrainWorld& world, uint8_t code);
