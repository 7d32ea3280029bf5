/*
 * Checks the town's money rules by direct calls, with no screen or typed keys. The purchase, inn
 * and temple tables start each case from a fresh Shopper(), set its gold, make one deal and
 * compare the Purchase result, the gold and the slot or field concerned, so a refusal is seen to
 * change nothing. Rules that depend on chance take their draw as an argument, which lets
 * ScriptedDraws feed them fixed numbers and record what was asked for. Label, lookup and sickness
 * tests read the small tables of FillTownRules, so a changed code or row count there changes the
 * expectations here.
 */
#include "town/town_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "config/rule_tables.h"
#include "town_helpers.h"

namespace {

// Both ends of the gold field's range, used to show that sums stop there instead of wrapping
// around.
constexpr int32_t kMaxGold = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinGold = std::numeric_limits<int32_t>::min();

using Inventory = std::array<int16_t, 10>;

// ---- Gold against prices ----

TEST(TownGold, PricesAgainstGoldAndTheEndsOfTheRange) {
    struct Case {
        const char* what;
        int32_t gold, price;
        bool affordable;
        int32_t after;
    };
    // The last two rows need care with 32-bit arithmetic. kMaxGold - 1 plus 5 lies 4 above the
    // range and is cut to kMaxGold. kMinGold + 1 less kMinGold is 1, yet -kMinGold does not fit in
    // int32_t, so the price cannot simply be negated and added.
    const Case cases[] = {
        {"exact gold leaves 0", 100, 100, true, 0},
        {"one short", 99, 100, false, 99},
        {"free", 0, 0, true, 0},
        {"a negative price pays the buyer", 10, -5, true, 15},
        {"a negative price stops at the largest gold", kMaxGold - 1, -5, true, kMaxGold},
        {"the lowest price against a debtor", kMinGold + 1, kMinGold, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanAfford(c.gold, c.price), c.affordable);
        // The price is taken off only after CanAfford agrees; in a row that is not affordable, the
        // after column is not compared.
        if (c.affordable) {
            EXPECT_EQ(GoldAfterPaying(c.gold, c.price), c.after);
        }
    }
    // 57 on top of kMaxGold - 10 would end 47 above the range, so the sum is capped.
    EXPECT_EQ(GoldAfterReceiving(kMaxGold - 10, 57), kMaxGold);
    EXPECT_EQ(GoldAfterReceiving(kMaxGold, kMaxGold), kMaxGold);
    // The lower end holds as well: kMinGold + 3 less 10 would be 7 below the range.
    EXPECT_EQ(GoldAfterReceiving(kMinGold + 3, -10), kMinGold);
    EXPECT_EQ(GoldAfterReceiving(5, 57), 62);
}

// ---- Purchases into the record ----

TEST(TownPurchases, InventoryItemsTakeTheFirstFreeSlot) {
    struct Case {
        const char* what;
        int32_t gold;
        Inventory before;
        Purchase result;
        int32_t gold_after;
        Inventory after;
    };
    // Slot value 0 means free and any other value here means taken, 255 included.
    const Inventory full{255, 1, 2, 3, 255, 255, 1, 1, 2, 2};
    Inventory full_but_3 = full;
    // Index 2 is slot 3 as the player counts them. It is the only free slot, so the bought item
    // must land there and leave its neighbours alone.
    full_but_3[2] = 0;
    Inventory filled_3 = full;
    filled_3[2] = 2;
    // An empty list is ten zeros, and {2} is item 2 in slot 1 with nine free slots after it. The
    // row with 19 gold and a full inventory meets both refusals at once, which fixes the order:
    // money is tested before room.
    const Case cases[] = {
        {"exact gold", 20, {}, Purchase::kBought, 0, {2}},
        {"one short", 19, {}, Purchase::kNotEnoughMoney, 19, {}},
        {"one short with a full inventory: money first", 19, full, Purchase::kNotEnoughMoney, 19,
         full},
        {"full inventory", 1000, full, Purchase::kNoRoom, 1000, full},
        {"a gap in slot 3 is filled first", 1000, full_but_3, Purchase::kBought, 980, filled_3},
        {"from slot 1", 1000, {0, 0, 255}, Purchase::kBought, 980, {2, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterRecord character = Shopper();
        character.gold = c.gold;
        character.inventory = c.before;
        // Item 2 at price 20 in every row, so 1000 gold becomes 980 on success.
        EXPECT_EQ(BuyInventoryItem(character, 2, 20), c.result);
        EXPECT_EQ(character.gold, c.gold_after);
        EXPECT_EQ(character.inventory, c.after);
    }
}

TEST(TownPurchases, TransportsTakeTheFirstBlankSlot) {
    struct Case {
        const char* what;
        int32_t gold;
        const char* before;  // ten slots
        Purchase result;
        int32_t gold_after;
        const char* after;
    };
    // Each string is the whole transports field, one character per slot, with a blank for a free
    // one. Owning a boat does not stop a second purchase: "0B" becomes "0BB" and 500 is paid
    // again.
    const Case cases[] = {
        {"exact gold", 500, "0         ", Purchase::kBought, 0, "0B        "},
        {"one short", 499, "0         ", Purchase::kNotEnoughMoney, 499, "0         "},
        {"ten slots taken", 5000, "0KKKKKKKKK", Purchase::kNoRoom, 5000, "0KKKKKKKKK"},
        {"a blank in the middle first", 5000, "0KK KKKKK ", Purchase::kBought, 4500, "0KKBKKKKK "},
        {"the same transport again takes another slot", 1000, "0B        ", Purchase::kBought, 500,
         "0BB       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterRecord character = Shopper();
        character.gold = c.gold;
        // copy writes the ten characters and no terminator, so a row's string must be exactly ten
        // long; a shorter one would leave Shopper()'s own values in the last slots.
        std::string_view(c.before).copy(character.transports.data(), 10);
        EXPECT_EQ(BuyTransportCode(character, 'B', 500), c.result);
        EXPECT_EQ(character.gold, c.gold_after);
        EXPECT_EQ(std::string(character.transports.data(), 10), c.after);
    }
}

// A negative price (WEAPON.STS -30000, an inn's -32768) would pay the buyer:
// it is not for sale, and nothing changes, whatever the gold and the room.
TEST(TownPurchases, NegativePricesAreNotForSale) {
    for (const int32_t price : {-1, -30000, -32768}) {
        SCOPED_TRACE(price);
        CharacterRecord character = Shopper();
        character.gold = 1000;
        // Kept whole so that the inventory and transports can be compared after the refusals.
        const CharacterRecord before = character;
        EXPECT_EQ(BuyInventoryItem(character, 2, price), Purchase::kNotForSale);
        EXPECT_EQ(BuyTransportCode(character, 'B', price), Purchase::kNotForSale);
        int16_t weapon = 43;
        EXPECT_EQ(BuyEquipment(character.gold, weapon, 10, price), Purchase::kNotForSale);
        EXPECT_EQ(weapon, 43);
        EXPECT_EQ(Pay(character.gold, price), Purchase::kNotForSale);
        EXPECT_EQ(character.gold, 1000);
        EXPECT_EQ(character.inventory, before.inventory);
        EXPECT_EQ(character.transports, before.transports);
        // Selling such a piece back fetches nothing either.
        EXPECT_EQ(SellingOffer(price, 24), 0);
    }
    // CanAfford accepts a negative price, so the test for one has to come before the payment;
    // otherwise this purchase would succeed and leave 5 gold. Zero is the lowest price that still
    // sells.
    CharacterRecord broke = Shopper();
    broke.gold = 0;
    EXPECT_EQ(BuyInventoryItem(broke, 2, -5), Purchase::kNotForSale) << "the price first";
    EXPECT_EQ(BuyInventoryItem(broke, 2, 0), Purchase::kBought) << "price 0 is free";
}

// BuyEquipment changes the caller's gold and equipment code in place. Here 100 gold pays for code
// 43, and the old 250 is overwritten with nothing credited for it. The second call is one gold
// short and must leave both values as they were.
TEST(TownPurchases, EquipmentReplacesTheOldPieceWithoutPayment) {
    int32_t gold = 100;
    int16_t weapon = 250;
    EXPECT_EQ(BuyEquipment(gold, weapon, 43, 100), Purchase::kBought);
    EXPECT_EQ(gold, 0);
    EXPECT_EQ(weapon, 43);
    EXPECT_EQ(BuyEquipment(gold, weapon, 10, 1), Purchase::kNotEnoughMoney);
    EXPECT_EQ(gold, 0);
    EXPECT_EQ(weapon, 43);
}

// ---- Selling ----

TEST(TownSelling, OffersLieBetweenHalfAndThreeQuartersOfThePrice) {
    // A set drops duplicates, so 25 entries prove that each r from 0 to 24 gives its own offer. At
    // price 100 the offer is 50 + r, hence 50 to 74.
    std::set<int32_t> offers;
    for (int r = 0; r < 25; ++r)
        offers.insert(SellingOffer(100, r));
    EXPECT_EQ(*offers.begin(), 50);
    EXPECT_EQ(*offers.rbegin(), 74);
    EXPECT_EQ(offers.size(), 25u);

    struct Case {
        int32_t price;
        int r;
        int32_t offer;
    };
    // The offer is price times (50 + r) percent, rounded to the nearest whole number, with exact
    // halves going to the even neighbour: 5 at r 0 is 2.5 and gives 2, while 7 at r 0 is 3.5 and
    // gives 4. For the largest price, the product with 74 needs more than 32 bits before the
    // division by 100.
    const Case cases[] = {
        {1, 0, 0},                                    // 0.5 rounds to the even 0
        {1, 24, 1},                                   // 0.74
        {5, 0, 2},                                    // 2.5 to the even 2
        {7, 0, 4},                                    // 3.5 to the even 4
        {3, 5, 2},                                    // 1.65
        {0, 10, 0},                                   //
        {-100, 0, 0},                                 // not for sale: nothing is paid for it
        {-30000, 24, 0}, {kMaxGold, 24, 1589137899},  // no overflow on the way
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SellingOffer(c.price, c.r), c.offer) << c.price << " " << c.r;
    }
}

TEST(TownSelling, OnlyACarriedPieceIsSold) {
    struct Case {
        int16_t code;
        bool sold;
    };
    for (const Case& c : {Case{43, true}, Case{250, true}, Case{0, false}, Case{-7, false}}) {
        // Five below the cap, so an offer of 57 must stop at kMaxGold.
        int32_t gold = kMaxGold - 5;
        int16_t weapon = c.code;
        EXPECT_EQ(SellEquipment(gold, weapon, 57), c.sold) << c.code;
        // A sale empties the slot to 0. Codes of 0 or less count as nothing carried, and a refused
        // sale keeps even the odd code -7.
        EXPECT_EQ(weapon, c.sold ? 0 : c.code);
        EXPECT_EQ(gold, c.sold ? kMaxGold : kMaxGold - 5) << "gold never wraps around";
    }
}

// ---- Inn and temple ----

TEST(TownInn, BookingANight) {
    struct Case {
        const char* what;
        int32_t gold;
        int16_t cost, quality;
        Purchase booked;
        int32_t gold_after;
        int16_t room;
    };
    // The quality is what ends up in inn_room. Payment does not depend on it: at quality 0 the 25
    // gold still goes, 100 to 75, and the room stays 0.
    const Case cases[] = {
        {"exact gold", 25, 25, 3, Purchase::kBought, 0, 3},
        {"one short", 24, 25, 3, Purchase::kNotEnoughMoney, 24, 0},
        {"quality 0 is paid for and books nothing", 100, 25, 0, Purchase::kBought, 75, 0},
        {"a free night", 0, 0, 2, Purchase::kBought, 0, 2},
        {"a negative cost is no night for sale", 1000, -32768, 2, Purchase::kNotForSale, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterRecord character = Shopper();
        character.gold = c.gold;
        EXPECT_EQ(BookNight(character, c.cost, c.quality), c.booked);
        EXPECT_EQ(character.gold, c.gold_after);
        EXPECT_EQ(character.inn_room, c.room);
    }
}

TEST(TownTemple, AHealingCuresOnlyTheAilmentItNames) {
    struct Case {
        const char* what;
        int32_t gold;
        int16_t ailment, healed;
        int32_t price;
        Purchase paid;
        int32_t gold_after;
        int16_t ailment_after;
    };
    // Payment and cure are separate steps: the price is taken whenever it can be paid, and the
    // ailment is cleared only if it equals healed. With ailment 2 and a healing for 3, gold drops
    // from 100 to 70 and ailment 2 remains.
    const Case cases[] = {
        {"cured", 30, 3, 3, 30, Purchase::kBought, 0, 0},
        {"another ailment: paid, not cured", 100, 2, 3, 30, Purchase::kBought, 70, 2},
        {"healthy: paid all the same", 100, 0, 3, 30, Purchase::kBought, 70, 0},
        {"one short", 29, 3, 3, 30, Purchase::kNotEnoughMoney, 29, 3},
        {"a negative price: no healing for sale", 100, 3, 3, -30, Purchase::kNotForSale, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterRecord character = Shopper();
        character.gold = c.gold;
        character.ailment = c.ailment;
        EXPECT_EQ(PerformCure(character, c.healed, c.price), c.paid);
        EXPECT_EQ(character.gold, c.gold_after);
        EXPECT_EQ(character.ailment, c.ailment_after);
    }
}

// ---- The house ----

TEST(TownHouse, MessagesByRatingBand) {
    struct Case {
        int16_t rating;
        std::string_view begins;
    };
    // Both edges of each band of twenty are tried, from 1 to 100. Ratings outside that range give
    // no message.
    const Case cases[] = {
        {0, ""},
        {1, "You somehow"},
        {20, "You somehow"},
        {21, "You have unsat"},
        {40, "You have u"},
        {41, "You have a fun"},
        {60, "You have a"},
        {61, "This whore"},
        {80, "This whore"},
        {81, "You experience"},
        {100, "You exp"},
        {101, ""},
        {-5, ""},
    };
    for (const Case& c : cases) {
        const std::string_view message = HireMessage(c.rating);
        EXPECT_EQ(message.substr(0, c.begins.size()), c.begins) << c.rating;
        // An empty prefix matches any text, so the rows without a message need this second check.
        EXPECT_EQ(message.empty(), c.begins.empty()) << c.rating;
    }
}

// Draws that replay a script of numbers (each taken modulo n) and count the calls.
struct ScriptedDraws {
    // Every function returned by Draw() shares this object's position and record through a
    // captured pointer, so the object must outlive them and stay where it is.
    explicit ScriptedDraws(std::vector<int> numbers = {}) : script(std::move(numbers)) {}
    std::vector<int> script;
    size_t next = 0;
    // The n of each call in order, including calls made after the script has run out.
    std::vector<int> ranges;
    RandomDraw Draw() {
        return [this](int n) {
            ranges.push_back(n);
            // Past the end of the script each draw is 0.
            const int value = next < script.size() ? script[next++] : 0;
            // A range below 1 yields 0, which also avoids a modulo by zero.
            return n < 1 ? 0 : value % n;
        };
    }
};

TEST(TownHouse, SicknessChanceFollowsTheRating) {
    Game game;
    FillTownRules(game);  // row 2 is the one sickness (kind 2)
    struct Case {
        const char* what;
        int16_t rating;
        int roll;  // 0..99: the draw r is roll + 1
        int16_t caught;
    };
    // Sickness strikes when the rating is below r. Roll 40 makes r 41, so rating 40 catches it and
    // rating 41 does not.
    const Case cases[] = {
        {"rating 100 never, even on the lowest roll", 100, 0, 0},
        {"rating 0 always, even on the highest roll", 0, 99, 2},
        {"rating below the draw", 40, 40, 2},
        {"rating equal to the draw", 41, 40, 0},
        {"a negative rating always", -3, 99, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second number picks the row: 1 modulo 3 is 1, and rows count from 1, so it is row 2.
        ScriptedDraws draws({c.roll, 1});  // then row 2 at the first draw
        EXPECT_EQ(DrawSickness(game.rules, c.rating, draws.Draw()), c.caught);
        EXPECT_EQ(draws.ranges.front(), 100);
        // A visitor who stays healthy need not cause a second draw, so ranges[1] is read only when
        // something was caught.
        if (c.caught != 0) {
            EXPECT_EQ(draws.ranges[1], 3);  // rows 1 to ailment_count
        }
    }
}

TEST(TownHouse, TwentyFiveDrawsAtMost) {
    Game game;
    FillTownRules(game);
    {
        // 24 draws of row 1 (a poison), then row 2 on the 25th.
        ScriptedDraws draws;
        // Roll 0 makes r 1, above rating 0, so the search for a row begins.
        draws.script.push_back(0);
        draws.script.insert(draws.script.end(), 24, 0);
        draws.script.push_back(1);
        EXPECT_EQ(DrawSickness(game.rules, 0, draws.Draw()), 2);
        // One roll for the chance plus 25 draws of a row.
        EXPECT_EQ(draws.ranges.size(), 26u);
    }
    {
        // The 26th draw would have found it: nothing is caught.
        ScriptedDraws draws;
        draws.script.push_back(0);
        // 2 modulo 3 picks row 3, which is no sickness either, so all 25 tries are used up and the
        // final 1 is left unread.
        draws.script.insert(draws.script.end(), 25, 2);
        draws.script.push_back(1);
        EXPECT_EQ(DrawSickness(game.rules, 0, draws.Draw()), 0);
        EXPECT_EQ(draws.ranges.size(), 26u);
    }
    {
        // No table at all: nothing, and no row outside the table is read.
        Game empty;
        ScriptedDraws draws({0});
        EXPECT_EQ(DrawSickness(empty.rules, 0, draws.Draw()), 0);
    }
}

// ---- Labels and the entries a list keeps ----

TEST(TownLists, LabelsAndAcceptedCodes) {
    Game game;
    FillTownRules(game);
    const RuleTables& rules = game.rules;
    // Below 200 a code is a row's base code plus its enchantment: 43 is the Spear's 40 plus 3.
    // From 200 up the code must match a row exactly, so 253 has no label although 250 exists.
    EXPECT_EQ(WeaponLabel(rules, 43), "+3 Spear");
    EXPECT_EQ(WeaponLabel(rules, 40), "Spear");
    EXPECT_EQ(WeaponLabel(rules, 250), "Vorpal Blade");  // 200 and above: never enchanted
    EXPECT_EQ(WeaponLabel(rules, 253), "");
    EXPECT_EQ(ArmorLabel(rules, 53), "+3 Chain Mail");
    EXPECT_EQ(ArmorLabel(rules, 220), "Dragon Scale");

    struct Case {
        int16_t code;
        bool weapon, armor;
    };
    // Weapons and armour are looked up in separate tables, so one code can be valid in both: 43 is
    // Spear +3 and also Leather +3. 19 is Dagger +9 and 59 is Chain Mail +9, each with no base
    // code in the other table. 30 has no row in either.
    const Case cases[] = {
        {43, true, true},    {19, true, false},  {59, false, true},
        {250, true, false},  {220, false, true}, {0, false, false},
        {-40, false, false}, {30, false, false}, {251, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSoldWeapon(rules, c.code), c.weapon) << c.code;
        EXPECT_EQ(IsSoldArmor(rules, c.code), c.armor) << c.code;
    }
    for (int16_t k : {1, 2, 3})
        EXPECT_TRUE(IsAilmentRow(rules, k)) << k;
    // The table has three rows counted from 1, so 0 and 4 are the nearest values outside it.
    for (int16_t k : {0, -1, 4, 20, 255})
        EXPECT_FALSE(IsAilmentRow(rules, k)) << k;
    EXPECT_TRUE(IsSoldTransport(game.world, 'B'));
    EXPECT_FALSE(IsSoldTransport(game.world, 'Z'));
    // The blank gets a real row within the count, so the refusal below comes from the code itself
    // and not from a failed lookup.
    game.world.transport_types[3] = TransportType{' ', "Nothing", "^", 1};
    game.world.transport_type_count = 4;
    EXPECT_FALSE(IsSoldTransport(game.world, ' ')) << "a blank is an empty slot";

    // Numbers count from 1 while the array counts from 0, so 2 reads alignments[1].
    EXPECT_EQ(AlignmentName(rules, 2), "Neutral");
    for (int16_t n : {0, -1, 4, 21, 32767}) {
        EXPECT_EQ(AlignmentName(rules, n), "") << n;
        EXPECT_EQ(AilmentName(rules, n), "") << n;
    }
}

}  // namespace
