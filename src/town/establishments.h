// The establishments of a town. Each takes the town digit and the current
// value of the wilderness loop's quit flag, returns silently when its file
// is missing in this town, and returns to the town menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "town/establishment.h"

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

// ---- The establishments' files, read as their visits read them ----
// Each reader returns false when the file is missing (silently) or could
// not be opened or closed (after the error box): the visit then ends.

struct EquipmentShopFile {
    EstablishmentHeader header;
    std::vector<int16_t> codes;  // only codes whose type the table has
};
// The weapon shop's file (`weapons`) or the armory's.
bool ReadEquipmentShopFile(Game& game, bool weapons, char town_digit, EquipmentShopFile& shop);

struct AlchemyShopFile {
    EstablishmentHeader header;
    std::vector<int16_t> items;  // the healing unit first, then rows of the ailment table
};
bool ReadAlchemyShopFile(Game& game, char town_digit, AlchemyShopFile& shop);

struct TransportShopFile {
    EstablishmentHeader header;
    std::vector<uint8_t> codes;  // only codes of the terrain's transport table
};
bool ReadTransportShopFile(Game& game, char town_digit, TransportShopFile& shop);

struct TempleFile {
    std::string name;
    std::string priest;
    bool priestess = false;  // the gender line begins with "F"
    int16_t alignment = 0;
    std::vector<int16_t> healings;  // rows of the ailment table
};
bool ReadTempleFile(Game& game, char town_digit, TempleFile& temple);

struct HouseFile {
    EstablishmentHeader header;
    std::vector<WhoreEntry> persons;
};
// Read whatever WHORES says: only the visit asks for it.
bool ReadHouseFile(Game& game, char town_digit, HouseFile& house);

// The inn shows its description while its file is open: its readers come
// in two parts, the four header lines and then the description.
struct InnHeader {
    EstablishmentHeader header;
    int16_t quality = 0;
    int16_t cost = 0;
};
InnHeader ReadInnHeader(Game& game, EstablishmentFile& file);
// "Inn" + digit + ".TXT", the name the inn opens.
std::string InnFileName(const Game& game, char town_digit);
