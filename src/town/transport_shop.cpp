// The transportation shop: the transport types of the terrain, into the
// ten transport slots.
#include <string>
#include <vector>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town_rules.h"
#include "wilderness/terrain.h"

namespace {

constexpr int kShopBaseRow = 5;

int TransportTypeCount(const TerrainWorld& world) {
    return world.transport_type_count < kMaxTransportTypes ? world.transport_type_count
                                                           : kMaxTransportTypes;
}

// The last type carrying the code counts for the purchase.
const TransportType* FindTransportType(const TerrainWorld& world, uint8_t code) {
    // Searching from the end makes the last match win: if types 2 and 5 share a code, the name and
    // price BuyTransport shows are those of type 5.
    for (int i = TransportTypeCount(world) - 1; i >= 0; --i) {
        if (world.transport_types[i].code == code) return &world.transport_types[i];
    }
    return nullptr;
}

}  // namespace

// False when the file cannot be opened, with `shop` left as it was; otherwise the result of the
// close is returned, even after a complete read.
bool ReadTransportShopFile(Game& game, char town_digit, TransportShopFile& shop) {
    EstablishmentFile file;
    const std::string name = EstablishmentFileName(game, kTransportShop.key, town_digit, ".TXT");
    if (!OpenEstablishmentFile(game, name, kTransportShop.file_word, file)) return false;
    shop.header = ReadEstablishmentHeader(game, file);
    // A list that cannot be read leaves the shop with no codes rather than those of an earlier
    // read.
    shop.codes.clear();
    if (shop.header.list_readable) {
        const TerrainWorld& world = game.world;
        // The first character of a line is the code, whatever follows it.
        const std::string entries =
            "a transport code of " + TerrainFileName(game, TerrainFile::kTransportTypes);
        shop.codes = ReadEstablishmentList<uint8_t>(
            game, file, kMaxListEntries,
            [&world](const std::string& line, uint8_t& code) {
                code = static_cast<uint8_t>(line[0]);
                return IsSoldTransport(world, code);
            },
            entries);
    }
    return CloseEstablishmentFile(game, file);
}

// Reads the file once and works from that copy: the description and the list share one header
// drawer, and a chosen entry goes to BuyTransport. The lambdas refer to `shop`, so it has to
// outlive RunEstablishmentList.
void VisitTransportShop(Game& game, char town_digit, bool ended) {
    TransportShopFile shop;
    if (!ReadTransportShopFile(game, town_digit, shop)) return;
    const EstablishmentHeader& header = shop.header;
    const std::vector<uint8_t>& codes = shop.codes;

    auto draw_header = [&game, &header] {
        DrawEstablishmentHeader(game, header.name, header.proprietor);
    };
    ShowEstablishmentDescription(
        game, EstablishmentFileName(game, kTransportShop.key, town_digit, ".DSC"), draw_header);

    EstablishmentList list;
    list.base_row = kShopBaseRow;
    list.count = static_cast<int>(codes.size());
    list.draw_header = draw_header;
    list.draw_entry = [&game, &codes](int index, int) {
        // Every type carrying the code is named, one after another.
        const uint8_t code = codes[static_cast<size_t>(index - 1)];
        for (int i = 0; i < TransportTypeCount(game.world); ++i) {
            const TransportType& type = game.world.transport_types[i];
            if (type.code == code) WriteShaded(game.door, type.name, game.scenario.primary_color);
        }
    };
    RunEstablishmentList(game, ended, list, [&game, &codes](uint8_t key) {
        // ChosenEntry gives 0 for a key that picks no entry; entry 1 is codes[0].
        if (const int entry = ChosenEntry(key, static_cast<int>(codes.size())); entry != 0) {
            BuyTransport(game, codes[static_cast<size_t>(entry - 1)]);
        }
    });
}

// Shows one type and asks before anything is taken. The new code counts for travel once the town
// is left, when the wilderness builds its set of passable terrain again.
void BuyTransport(Game& game, uint8_t code) {
    DoorClearScreen(game.door);
    const TransportType* type = FindTransportType(game.world, code);
    if (type == nullptr) return;  // lists hold only codes of the table
    WriteDetailRow(game, 2, 3, "Transportation:", 1, type->name);
    WriteDetailRow(game, 2, 4, "Cost:", 11, std::to_string(type->price));
    DoorGotoXY(game.door, 2, 6);
    WriteShaded(game.door, "Buy this transportation", game.scenario.primary_color);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    // No test is made for a code already carried, so buying it again fills another slot.
    const Purchase result = BuyTransportCode(game.character, code, type->price);
    if (result == Purchase::kBought) return;
    DoorGotoXY(game.door, 2, 8);
    // PriceRefusal knows the two price cases alone, so a lack of room needs its own text; passed
    // to it, kNoRoom would read as too little money.
    ShowShopMessage(game,
                    result == Purchase::kNoRoom ? "Sorry, no room left." : PriceRefusal(result));
}
