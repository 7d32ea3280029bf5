// The establishments of a town. Each takes the town digit and the current
// value of the wilderness loop's quit flag, returns silently when its file
// is missing in this town, and returns to the town menu.
#pragma once

#include <cstdint>
#include <string>

struct Game;

// Weapon shop and armory.
void VisitWeaponShop(Game& game, char town_digit, bool ended);
void VisitArmory(Game& game, char town_digit, bool ended);
void BuyWeapon(Game& game, int16_t code);
void BuyArmor(Game& game, int16_t code);

// Alchemy shop and transportation shop.
void VisitAlchemyShop(Game& game, char town_digit, bool ended);
void BuyMedicine(Game& game, int16_t ailment_number);
void VisitTransportShop(Game& game, char town_digit, bool ended);
void BuyTransport(Game& game, uint8_t code);

// Inn and temple.
void VisitInn(Game& game, char town_digit, bool ended);
void VisitTemple(Game& game, char town_digit, bool ended);
void PerformHealing(Game& game, int16_t ailment_number);

// The house, only while WHORES is on.
struct WhoreEntry {
    std::string name;         // at most 25
    std::string description;  // at most 70
    int32_t cost = 0;
    int16_t rating = 0;
    char gender = 0;  // "F" is shown as Female, anything else as Male
    int16_t age = 0;
};
void VisitWhoreHouse(Game& game, char town_digit, bool ended);
void HireWhore(Game& game, const WhoreEntry& entry);
