// The weapon shop, the armory, the alchemy shop and the transportation
// shop: their lists, detail screens, purchases and refusals, and bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "combat/equipment.h"
#include "config/failing_files.h"
#include "town/establishments.h"
#include "town_helpers.h"

namespace {

using Inventory = std::array<int16_t, 10>;

// Name, proprietor, then one piece per line. The last digit of a code is the enchantment and the
// digits before it are the type: 43 is type 4 with +3, a +3 Spear, and 250 is type 25 with none.
// The empty line ends the list, so the last 40 must not appear.
const std::string kWeaponShop =
    Lines({"The Bladewright", "Corran Vell", "10", "43", "250", "0", "30", "-40", "abc", "", "40"});
const std::string kArmory = Lines({"The Ironmonger", "Brannoc", "40", "53", "220"});

// Checks a list row: the bracket in column 3 is bright and the key letter in column 4 has colour
// 4. It compares the complete row, so it does not suit rows with a second column, such as those of
// the armory.
void ExpectEntry(const VtScreen& screen, int row, const std::string& text) {
    EXPECT_EQ(VtRowText(screen, row), "  " + text) << "row " << row << "\n" << VtDump(screen);
    EXPECT_TRUE(VtCellAt(screen, 3, row).bright);
    EXPECT_EQ(VtCellAt(screen, 4, row).fg, 4);
}

// The two header rows stand in the same place on the description screen and on the list screen, so
// this serves both.
void ExpectShopHeader(const VtScreen& screen, const std::string& name,
                      const std::string& proprietor) {
    EXPECT_EQ(VtRowText(screen, 2), "Name:       " + name) << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 3), "Proprietor: " + proprietor);
}

// A list of `n` lines of `code`.
std::vector<std::string_view> Repeated(size_t n, std::string_view code) {
    // The list holds views and no copies of the text, so `code` must outlive it. The callers pass
    // literals, which do.
    return std::vector<std::string_view>(n, code);
}

std::string ShopFile(std::string_view name, std::string_view proprietor,
                     const std::vector<std::string_view>& entries) {
    // Writes the two header lines and then one line per entry, each ended by CR and LF.
    std::string text = Lines({name, proprietor});
    for (std::string_view entry : entries)
        text += std::string(entry) + "\r\n";
    return text;
}

// ---- Weapon shop ----

TEST(WeaponShop, ListsPiecesWithTheirEnchantmentsAndDropsUnknownCodes) {
    // Unknown codes are skipped without ending the list or using a letter. The list starts on row
    // 6; after the last piece come an empty row, the sell entry, Quit, another empty row and the
    // prompt. Three pieces thus put X on row 10 and the prompt on row 13.
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectShopHeader(screen, "The Bladewright", "Corran Vell");
    EXPECT_EQ(VtRowText(screen, 4), "");
    EXPECT_EQ(VtRowText(screen, 5), "");
    // 0, 30 (no such type), -40 and "abc" are dropped; the line after the
    // empty one is not read.
    ExpectEntry(screen, 6, "[A] Dagger");
    ExpectEntry(screen, 7, "[B] +3 Spear");
    ExpectEntry(screen, 8, "[C] Vorpal Blade");
    EXPECT_EQ(VtRowText(screen, 9), "");
    ExpectEntry(screen, 10, "[X] Sell Weapon");
    ExpectEntry(screen, 11, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 13), "  Choice:");
    // The prompt text ends in column 9 and one blank follows, so the cursor waits in column 11.
    EXPECT_EQ(VtCursor(screen), (VtPos{11, 13}));
}

// The description comes from a .DSC file beside the .TXT file and gets a screen of its own before
// the list. It ends at the first empty line, as the absence of "No." shows.
TEST(WeaponShop, TheDescriptionComesFirst) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop},
                   {"TERRAIN1/WSHOP1.DSC", Lines({"Sparks fly from the forge.", "", "No."})}});
    // The leading blank answers the key wait of the description screen. Without a .DSC file that
    // screen is left out and the first key would already go to the list.
    ASSERT_TRUE(t.Run(" q", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    VtScreen description;
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, description);
    ExpectShopHeader(description, "The Bladewright", "Corran Vell");
    EXPECT_EQ(VtRowText(description, 5), "Sparks fly from the forge.") << dump;
    EXPECT_EQ(VtRowText(description, 6), "") << dump;
    EXPECT_EQ(VtRowText(description, 8), " Press any key to continue...") << dump;
    EXPECT_FALSE(VtContains(description, "No.")) << dump;
}

// Calls the purchase directly, so no shop file is needed. A no changes neither gold nor weapon;
// weapon 0 is the value for carrying none.
TEST(WeaponShop, DetailScreen) {
    TownSession t;
    ASSERT_TRUE(t.Run("n", [](Game& g) { BuyWeapon(g, 43); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), " Weapon:      +3 Spear") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4), " Base Damage: 4");
    EXPECT_EQ(VtRowText(screen, 5), " Hit Dice:    2");
    EXPECT_EQ(VtRowText(screen, 6), " Cost:        100");
    EXPECT_EQ(VtRowText(screen, 8), " Buy this weapon? (Y/[N]) No");
    EXPECT_EQ(t.character().weapon, 0);
    EXPECT_EQ(t.character().gold, 1000);
}

// One purchase, shared by the weapon and the armour tests. Both arrange a price of 100, and each
// turns `bought` into the piece it expects the character to hold.
struct EquipmentCase {
    const char* what;
    int32_t gold;
    const char* keys;
    bool bought;
    int32_t gold_after;
};

// The refused purchase has a second key for the wait after its message; the other cases end
// without one. Enter means no here, while at the inn it means yes.
const EquipmentCase kEquipmentCases[] = {
    {"exact gold", 100, "y", true, 0},
    {"one short", 99, "y ", false, 99},
    {"answered no", 1000, "n", false, 1000},
    {"Enter takes the default no", 1000, "\r", false, 1000},
};

TEST(WeaponShop, PurchasesAndRefusals) {
    for (const EquipmentCase& c : kEquipmentCases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        t.character().gold = c.gold;
        t.character().weapon = 250;
        // The game keeps the details of the carried weapon apart from the character's code. After
        // setting the code by hand they must be brought up to date, or the checks below for an
        // unchanged weapon would compare old details.
        RefreshCurrentWeapon(t.game());
        ASSERT_TRUE(t.Run(c.keys, [](Game& g) { BuyWeapon(g, 43); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        // Buying replaces the carried piece without paying for it: the gold falls by the full 100
        // even though a Vorpal Blade worth 9000 is given up.
        EXPECT_EQ(t.character().weapon, c.bought ? 43 : 250) << "the old piece is simply gone";
        EXPECT_EQ(t.game().current_weapon.bonus, c.bought ? 3 : 0);
        EXPECT_EQ(t.game().current_weapon.price, c.bought ? 100 : 9000);
        const VtScreen& screen = Render(t.session);
        // Tells lack of gold apart from an answer of no. Only the case with 99 gold is a refusal,
        // and only there may the message and its key wait appear.
        const bool refused = !c.bought && c.gold < 100;
        EXPECT_EQ(VtRowText(screen, 10), refused ? " Sorry, not enough money." : "")
            << VtDump(screen);
        EXPECT_EQ(VtContains(screen, "Press any key"), refused);
    }
}

// A Spear at -30000 (a scenario's mistake): buying it would pay the buyer,
// and three rounds of buying and selling made 36,700 gold of 1,000. It is
// not for sale, and one carried fetches nothing.
TEST(WeaponShop, ANegativePriceIsNotForSale) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop}});
    // The index is the row in the table and not the type number in the code: row 1 is the Spear,
    // whose codes are 40 to 49. The price belongs to the type, so it holds for the +3 Spear bought
    // below and the plain one sold later.
    t.game().rules.weapon_types[1].price = -30000;
    for (int round = 0; round < 3; ++round) {
        // The y is accepted as an answer, but the price is refused, and the blank ends the wait
        // after the message. Repeating it shows that no round moves any gold.
        ASSERT_TRUE(t.Run("y ", [](Game& g) { BuyWeapon(g, 43); }));
        EXPECT_EQ(VtRowText(Render(t.session), 10), " Sorry, that is not for sale.")
            << VtDump(Render(t.session));
    }
    EXPECT_EQ(t.character().gold, 1000);
    EXPECT_EQ(t.character().weapon, 0);

    // Puts a plain Spear in hand without a purchase, since the shop will not sell one at this
    // price.
    t.character().weapon = 40;
    RefreshCurrentWeapon(t.game());
    // x asks for an offer, n declines it and q leaves. The offer must be 0 and not a negative
    // amount.
    ASSERT_TRUE(t.Run("xnq", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    EXPECT_NE(PlainText(SentBytes(t.session)).find("I will give you 0 gold pieces."),
              std::string::npos);
    EXPECT_EQ(t.character().gold, 1000);
    EXPECT_EQ(t.character().weapon, 40);
}

// The offer is drawn at random from 50 to 74 per cent of the type's price, so a price of 100 gives
// 50 to 74 gold. The +3 adds nothing to it.
TEST(WeaponShop, SellingOfferAndTheSale) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop}});
    t.character().weapon = 43;  // a +3 Spear sells for what a plain one does
    RefreshCurrentWeapon(t.game());
    // x and y sell the weapon. The second x finds nothing to sell and is passed over, so q still
    // leaves the shop.
    ASSERT_TRUE(t.Run("xyxq", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    // The gold gained is the offer, as the session starts with 1000. It is compared below with the
    // number in the question, which proves that the amount shown is the amount paid.
    const int32_t offer = t.character().gold - 1000;
    EXPECT_GE(offer, 50);
    EXPECT_LE(offer, 74);
    EXPECT_EQ(t.character().weapon, 0);
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "I will give you"), 1) << "X is ignored with nothing to sell";

    VtScreen question;
    // The list is drawn after the first clear and again after the sale, so the question with its
    // answer stands just before the second clear, two rows below the prompt.
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, question);
    EXPECT_EQ(VtRowText(question, 15),
              "I will give you " + std::to_string(offer) + " gold pieces.  Accept? (Y/[N]) Yes")
        << dump;
}

TEST(WeaponShop, AnOfferDeclinedChangesNothing) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop}});
    t.character().weapon = 10;
    RefreshCurrentWeapon(t.game());
    ASSERT_TRUE(t.Run("xnq", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    EXPECT_EQ(t.character().weapon, 10);
    EXPECT_EQ(t.character().gold, 1000);
}

// Half to three quarters of 1 gold is a fraction, and in whole gold the offer can come out as 0 or
// 1. Twenty rounds of buying and selling run through the rounding.
TEST(WeaponShop, OffersForAPriceOfOneAreZeroOrOne) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", kWeaponShop}});
    t.game().rules.weapon_types[0].price = 1;  // the Dagger
    std::string keys;
    // Each round must end with no weapon carried, or the next sale would offer for the wrong
    // piece. Four keys do it: a and y buy the Dagger, x and y sell it.
    for (int i = 0; i < 20; ++i)
        keys +=
            "ay"
            "xy";  // buy for 1, sell again
    keys += "q";
    ASSERT_TRUE(t.Run(keys, [](Game& g) { VisitWeaponShop(g, '1', false); }));
    // Twenty purchases at 1 gold leave 980, and anything above that came back through sales. At
    // most 1 gold returns per round, so trading back and forth cannot make a profit.
    const int32_t returned = t.character().gold - (1000 - 20);
    EXPECT_GE(returned, 0);
    EXPECT_LE(returned, 20);
    EXPECT_EQ(t.character().weapon, 0);
    const std::string text = PlainText(SentBytes(t.session));
    // The two counts add up to the twenty sales, so no offer had another amount. The word after
    // the number keeps an offer such as 10 from being counted as 1.
    EXPECT_EQ(CountOf(text, "I will give you 0 gold") + CountOf(text, "I will give you 1 gold"),
              20);
}

// The full list takes rows 6 to 21, the sell entry row 23, Quit row 24 and the prompt row 25. The
// empty row above the prompt is dropped, so the header does not scroll off.
TEST(WeaponShop, SixteenEntriesAtMostAndTheScreenStaysPut) {
    TownSession t({{"TERRAIN1/WSHOP1.TXT", ShopFile("Big", "Bo", Repeated(40, "43"))}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectShopHeader(screen, "Big", "Bo");
    ExpectEntry(screen, 6, "[A] +3 Spear");
    ExpectEntry(screen, 21, "[P] +3 Spear");
    EXPECT_EQ(VtRowText(screen, 22), "");
    ExpectEntry(screen, 23, "[X] Sell Weapon");
    ExpectEntry(screen, 24, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 25), "  Choice:");
    // The sixteenth entry is P. A seventeenth would claim the letter Q, which belongs to Quit.
    EXPECT_EQ(t.character().gold, 1000) << "Q quits, it buys no 17th entry";
}

// ---- Armory ----

TEST(Armory, ListShowsTheArmourClassWithTheBonus) {
    // Adds the enchantment to the armour class: Chain Mail has 4, so code 53 shows 4 + 3 = 7.
    // Leather and Dragon Scale have no bonus and show their own 2 and 9.
    TownSession t({{"TERRAIN1/ASHOP1.TXT", kArmory}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitArmory(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectShopHeader(screen, "The Ironmonger", "Brannoc");
    EXPECT_EQ(VtText(screen, 3, 6, 11), "[A] Leather");
    // The class stands in a column of its own, so each row is read in two pieces instead of as a
    // whole.
    EXPECT_EQ(VtText(screen, 35, 6, 8), "(AC: 2) ");
    EXPECT_EQ(VtText(screen, 3, 7, 17), "[B] +3 Chain Mail");
    EXPECT_EQ(VtText(screen, 35, 7, 8), "(AC: 7) ");
    EXPECT_EQ(VtText(screen, 3, 8, 16), "[C] Dragon Scale");
    EXPECT_EQ(VtText(screen, 35, 8, 8), "(AC: 9) ");
    ExpectEntry(screen, 10, "[X] Sell Armor");
    ExpectEntry(screen, 11, "[Q] Quit");
}

// Here the class is the plain 4, unlike the 7 in the list, and the game's current armour also
// keeps 4. Whoever uses that value has to take the bonus from elsewhere.
TEST(Armory, DetailScreenShowsThePlainArmourClass) {
    TownSession t;
    ASSERT_TRUE(t.Run("y", [](Game& g) { BuyArmor(g, 53); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), " Armor:       +3 Chain Mail") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4), " Armor Class: 4");
    EXPECT_EQ(VtRowText(screen, 5), " Cost:        300");
    EXPECT_EQ(VtRowText(screen, 7), " Buy this armor? (Y/[N]) Yes");
    EXPECT_EQ(t.character().armor, 53);
    EXPECT_EQ(t.character().gold, 700);
    // BuyArmor brings the current armour up to date itself; no refresh is called in this test.
    EXPECT_EQ(t.game().current_armor.armor_class, 4);
}

TEST(Armory, PurchasesAndRefusals) {
    for (const EquipmentCase& c : kEquipmentCases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        // Sets the price that the shared cases assume. It applies to code 42 as well, a +2
        // Leather, because the price is that of the type.
        t.game().rules.armor_types[0].price = 100;  // Leather
        t.character().gold = c.gold;
        ASSERT_TRUE(t.Run(c.keys, [](Game& g) { BuyArmor(g, 42); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        EXPECT_EQ(t.character().armor, c.bought ? 42 : 0);
        const bool refused = !c.bought && c.gold < 100;
        // The message stands one row higher than in the weapon shop, as the armour screen has one
        // detail row fewer.
        EXPECT_EQ(VtRowText(Render(t.session), 9), refused ? " Sorry, not enough money." : "");
    }
}

// Chain Mail costs 300, so 50 to 74 per cent gives an offer of 150 to 222, and 1000 gold grows to
// between 1150 and 1222. The +2 in code 52 does not raise it.
TEST(Armory, SellingTheArmour) {
    TownSession t({{"TERRAIN1/ASHOP1.TXT", kArmory}});
    t.character().armor = 52;
    RefreshCurrentArmor(t.game());
    ASSERT_TRUE(t.Run("xyq", [](Game& g) { VisitArmory(g, '1', false); }));
    EXPECT_EQ(t.character().armor, 0);
    EXPECT_GE(t.character().gold, 1150);
    EXPECT_LE(t.character().gold, 1222);
}

// ---- Bad shop files ----

TEST(EquipmentShops, BadFilesNeverFailTheShop) {
    struct Case {
        const char* what;
        std::string file;
        const char* name_row;
        const char* first_entry;  // row 6, or nullptr when the list is empty
    };
    const std::string long_name(70, 'L');
    // Codes may be written in hexadecimal after a dollar sign: $2B is 2 * 16 + 11 = 43. Numbers
    // too big for 16 bits wrap: 65579 - 65536 = 43. Both therefore list a +3 Spear, while "3 0" is
    // not a number and is dropped.
    const Case cases[] = {
        {"an empty file", "", "Name:", nullptr},
        {"the name only", Lines({"Forge"}), "Name:       Forge", nullptr},
        {"no entries", Lines({"Forge", "Ann"}), "Name:       Forge", nullptr},
        {"non-numbers and unknown codes only", Lines({"Forge", "Ann", "ten", "3 0", "99", "-1"}),
         "Name:       Forge", nullptr},
        {"a hexadecimal code", Lines({"Forge", "Ann", "$2B"}), "Name:       Forge",
         "  [A] +3 Spear"},
        {"a 16-bit wrap-around: 65579 is 43", Lines({"Forge", "Ann", "65579"}), "Name:       Forge",
         "  [A] +3 Spear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t({{"TERRAIN1/WSHOP1.TXT", c.file}});
        // One key string serves all files. With an entry, a opens it and n declines; with an empty
        // list both keys are passed over. In either case q then leaves.
        ASSERT_TRUE(t.Run("anq", [](Game& g) { VisitWeaponShop(g, '1', false); }));
        const VtScreen& screen = Render(t.session);
        EXPECT_EQ(VtRowText(screen, 2), c.name_row) << VtDump(screen);
        // An entry on row 6 pushes the sell and Quit rows down by one. With no entry they stand on
        // rows 7 and 8.
        const int quit_row = c.first_entry != nullptr ? 9 : 8;
        if (c.first_entry != nullptr) {
            EXPECT_EQ(VtRowText(screen, 6), c.first_entry);
        }
        EXPECT_EQ(VtRowText(screen, quit_row - 1), "  [X] Sell Weapon") << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, quit_row), "  [Q] Quit");
        EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "ERROR"), 0);
    }
    {
        // Name and proprietor are each cut from 70 to 50 characters. The header check compares
        // whole rows, so a 51st letter would fail it.
        SCOPED_TRACE("over-long names are cut to 50");
        TownSession t({{"TERRAIN1/ASHOP1.TXT", Lines({long_name, long_name, "40"})}});
        ASSERT_TRUE(t.Run("q", [](Game& g) { VisitArmory(g, '1', false); }));
        ExpectShopHeader(Render(t.session), std::string(50, 'L'), std::string(50, 'L'));
    }
}

// A read error is not the same as a short file: each failed header line is reported and waits for
// a key, hence the two blanks. The shop still opens with its sell and Quit entries.
TEST(EquipmentShops, ReadFailuresAreReported) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TownSession t;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/WSHOP1.TXT"), 0);
    // The name and the proprietor fail; the list is not read.
    ASSERT_TRUE(t.Run("  q", [](Game& g) { VisitWeaponShop(g, '1', false); }));
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "ERROR: Reading Weapon Shop File."), 2) << text;
    const VtScreen& screen = Render(t.session);
    // Row 7 is where the sell entry stands when the list has no pieces.
    EXPECT_EQ(VtRowText(screen, 7), "  [X] Sell Weapon") << VtDump(screen);
}

// Here the file exists but cannot be opened. That gives one error with a key wait and no menu, so
// the single blank ends the visit, while a missing file is passed over in silence.
TEST(EquipmentShops, AnOpenFailureIsReportedAndTheShopIsLeft) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    TownSession t;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/ASHOP1.TXT"), 0);
    ASSERT_TRUE(t.Run(" ", [](Game& g) { VisitArmory(g, '1', false); }));
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "ERROR: Opening Armory File."), 1) << text;
    EXPECT_EQ(CountOf(text, "Choice"), 0);
}

// The description is optional, so failing to open it is not reported. Its screen still appears
// with the header alone and waits for a key, and the list follows.
TEST(EquipmentShops, ADescriptionThatCannotBeOpenedShowsOnlyTheHeader) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    TownSession t({{"TERRAIN1/ASHOP1.TXT", kArmory}});
    t.session.game.door.link.compact = false;  // texts in full, as drawn: the bytes are read
    // No mkdir is needed here: the session has already made the directory for its own armory file.
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/ASHOP1.DSC"), 0);
    ASSERT_TRUE(t.Run(" q", [](Game& g) { VisitArmory(g, '1', false); }));
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "ERROR"), 0) << text;
    EXPECT_EQ(CountOf(text, "Press any key"), 1);
    EXPECT_EQ(CountOf(text, "Choice"), 1);
}

// Only shop number 2 has a file, and both visits ask for number 1. Neither may send a byte or wait
// for a key, so no keys are scripted.
TEST(EquipmentShops, AMissingFileReturnsAtOnce) {
    TownSession t({{"TERRAIN1/WSHOP2.TXT", kWeaponShop}});
    ASSERT_TRUE(t.Run("", [](Game& g) {
        VisitWeaponShop(g, '1', false);
        VisitArmory(g, '1', false);
    }));
    EXPECT_EQ(SentBytes(t.session), "");
}

// ---- Alchemy shop ----

TEST(AlchemyShop, TheHealingUnitComesFirst) {
    {
        // The file names no medicine at all, yet the shop has its Healing Potion as entry A. There
        // is no sell entry here, so Quit follows directly after the empty row.
        TownSession t({{"TERRAIN1/ALCHEMY1.TXT", Lines({"Herbwife", "Old Meg"})}});
        ASSERT_TRUE(t.Run("q", [](Game& g) { VisitAlchemyShop(g, '1', false); }));
        const VtScreen& screen = Render(t.session);
        ExpectShopHeader(screen, "Herbwife", "Old Meg");
        ExpectEntry(screen, 6, "[A] Healing Potion");
        EXPECT_EQ(VtRowText(screen, 7), "");
        ExpectEntry(screen, 8, "[Q] Quit");
        EXPECT_EQ(VtRowText(screen, 10), "  Choice:");
    }
    {
        // 9 and 0 name no row: dropped.
        TownSession t(
            {{"TERRAIN1/ALCHEMY1.TXT", Lines({"Herbwife", "Old Meg", "2", "9", "0", "1"})}});
        ASSERT_TRUE(t.Run("q", [](Game& g) { VisitAlchemyShop(g, '1', false); }));
        // Medicines from the file start at B. Of 2, 9, 0 and 1 only the first and the last name an
        // ailment row, and they become B and C in file order.
        const VtScreen& screen = Render(t.session);
        ExpectEntry(screen, 6, "[A] Healing Potion");
        ExpectEntry(screen, 7, "[B] Herb");
        ExpectEntry(screen, 8, "[C] Antidote");
        ExpectEntry(screen, 10, "[Q] Quit");
    }
    {
        // Fifteen medicines after the healing unit make sixteen entries.
        TownSession t(
            {{"TERRAIN1/ALCHEMY1.TXT", ShopFile("Herbwife", "Old Meg", Repeated(40, "3"))}});
        ASSERT_TRUE(t.Run("q", [](Game& g) { VisitAlchemyShop(g, '1', false); }));
        const VtScreen& screen = Render(t.session);
        ExpectEntry(screen, 21, "[P] Holy Water");
        EXPECT_EQ(VtRowText(screen, 22), "");
        ExpectEntry(screen, 23, "[Q] Quit");
    }
}

// The potion is asked about under the list and has no detail screen. It costs 100 and is stored as
// 255 in the first free slot, where 0 marks a free one. Gold is checked before room, so 99 gold
// and a full pack give the message about money.
TEST(AlchemyShop, BuyingTheHealingUnit) {
    struct Case {
        const char* what;
        int32_t gold;
        Inventory before;
        const char* message;
        int32_t gold_after;
        Inventory after;
    };
    // Ten slots without a 0, so nothing fits, whatever the other values are.
    const Inventory full{1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    const Case cases[] = {
        {"exact gold", 100, {3, 0, 0}, "Thank you.", 0, {3, 255, 0}},
        {"99 gold", 99, {}, "Sorry, not enough money.", 99, {}},
        {"99 gold and full", 99, full, "Sorry, not enough money.", 99, full},
        {"full", 1000, full, "Sorry, not enough room.", 1000, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t({{"TERRAIN1/ALCHEMY1.TXT", Lines({"Herbwife", "Old Meg"})}});
        t.character().gold = c.gold;
        t.character().inventory = c.before;
        // a and y buy. Each outcome, including the purchase, prints a message and waits, which
        // takes the blank, and q leaves the list.
        ASSERT_TRUE(t.Run("ay q", [](Game& g) { VisitAlchemyShop(g, '1', false); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        EXPECT_EQ(t.character().inventory, c.after);
        VtScreen answer;
        std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, answer);
        EXPECT_EQ(VtRowText(answer, 12), "  Buy Healing Potion for 100 Gold Pieces? (Y/[N]) Yes")
            << dump;
        EXPECT_EQ(VtRowText(answer, 14), std::string("  ") + c.message) << dump;
    }
}

// The argument is the ailment row that the medicine cures: row 2 gives Herb against Plague for 20
// gold.
TEST(AlchemyShop, MedicineDetailScreen) {
    TownSession t;
    ASSERT_TRUE(t.Run("n", [](Game& g) { BuyMedicine(g, 2); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), " Medicine: Herb") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4), " Cures:    Plague");
    EXPECT_EQ(VtRowText(screen, 5), " Cost:     20");
    EXPECT_EQ(VtRowText(screen, 7), " Buy this medicine? (Y/[N]) No");
}

// A medicine is stored as its ailment code, so Herb puts a 2 in the inventory. Unlike the Healing
// Potion, a purchase prints no message, and the refusal for lack of room is worded differently.
TEST(AlchemyShop, BuyingAMedicine) {
    struct Case {
        const char* what;
        int32_t gold;
        Inventory before;
        const char* message;  // row 9
        int32_t gold_after;
        Inventory after;
    };
    Inventory full{};
    full.fill(255);
    // Index 2 is the third slot. It is the one free place between used ones, so a purchase must
    // search for a 0 instead of adding at the end.
    Inventory gap = full;
    gap[2] = 0;
    Inventory gap_filled = full;
    gap_filled[2] = 2;
    const Case cases[] = {
        {"exact gold", 20, {}, "", 0, {2}},
        {"one short", 19, {}, " Sorry, not enough money.", 19, {}},
        {"full", 1000, full, " Sorry, no room left.", 1000, full},
        {"slot 3 free again is filled first", 1000, gap, "", 980, gap_filled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        t.character().gold = c.gold;
        t.character().inventory = c.before;
        // The blank is for the key wait after a refusal. A purchase ends without a wait and leaves
        // it unread.
        ASSERT_TRUE(t.Run("y ", [](Game& g) { BuyMedicine(g, 2); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        EXPECT_EQ(t.character().inventory, c.after);
        EXPECT_EQ(VtRowText(Render(t.session), 9), c.message);
    }
}

TEST(AlchemyShop, ChoosingAMedicineOpensItsDetailScreen) {
    TownSession t({{"TERRAIN1/ALCHEMY1.TXT", Lines({"Herbwife", "Old Meg", "3", "1"})}});
    ASSERT_TRUE(t.Run("cyq", [](Game& g) { VisitAlchemyShop(g, '1', false); }));
    // The Healing Potion is A, so the codes 3 and 1 become B and C. C stores 1, which is the
    // ailment code and not the place in the list.
    EXPECT_EQ(t.character().inventory[0], 1);  // entry C is ailment row 1's cure
    EXPECT_EQ(t.character().gold, 990);
}

// ---- Transportation shop ----

const std::string kStables =
    Lines({"Wayfinders' Yard", "Tam", "B", "Kit of rope and irons", "Z", " B", "0"});

TEST(TransportShop, ListsTheTransportsOfTheTerrain) {
    // Only the first character of a line counts, so the line that begins "Kit of rope" sells the
    // Climbing Kit, code K. A line that starts with a blank names nothing, because a blank marks
    // an empty slot, and '0' is the code for Feet.
    TownSession t({{"TERRAIN1/TSHOP1.TXT", kStables}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitTransportShop(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectShopHeader(screen, "Wayfinders' Yard", "Tam");
    ExpectEntry(screen, 6, "[A] Boat");
    ExpectEntry(screen, 7, "[B] Climbing Kit");  // the first character is the code
    // "Z" (no such type) and " B" (a blank, the empty slot) were dropped.
    ExpectEntry(screen, 8, "[C] Feet");
    ExpectEntry(screen, 10, "[Q] Quit");
}

// Two types share the code B. The list joins their names without a space, and the purchase takes
// the price of the later one: 1000 - 800 = 200.
TEST(TransportShop, EveryTypeOfACodeIsNamedAndTheLastIsSold) {
    TownSession t({{"TERRAIN1/TSHOP1.TXT", Lines({"Yard", "Tam", "B"})}});
    t.game().world.transport_types[3] = TransportType{'B', "Barge", "~", 800};
    // The new type goes into the fourth row, so the count has to be raised along with it.
    t.game().world.transport_type_count = 4;
    ASSERT_TRUE(t.Run("ay q", [](Game& g) { VisitTransportShop(g, '1', false); }));
    VtScreen list;
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, list);
    ExpectEntry(list, 6, "[A] BoatBarge");
    EXPECT_EQ(t.character().gold, 200);
    // Slot 0 holds '0', the Feet each character here starts with, so the first purchase goes into
    // slot 1.
    EXPECT_EQ(t.character().transports[1], 'B');
}

// The cap counts lines and not different transports: the same code forty times still gives sixteen
// entries, A to P.
TEST(TransportShop, SixteenTransportsAtMost) {
    TownSession t({{"TERRAIN1/TSHOP1.TXT", ShopFile("Yard", "Tam", Repeated(40, "K"))}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitTransportShop(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectEntry(screen, 21, "[P] Climbing Kit");
    EXPECT_EQ(VtRowText(screen, 22), "");
    ExpectEntry(screen, 23, "[Q] Quit");
}

// A transport is bought by its code letter, here K, and not by a number as in the other shops.
TEST(TransportShop, DetailScreen) {
    TownSession t;
    ASSERT_TRUE(t.Run("n", [](Game& g) { BuyTransport(g, 'K'); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), " Transportation: Climbing Kit") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4), " Cost:           900");
    EXPECT_EQ(VtRowText(screen, 6), " Buy this transportation? (Y/[N]) No");
}

// The slots are ten characters: '0' for Feet, a letter for a transport and a blank for a free
// slot. Buying K for 900 writes it into the first blank, and with no blank left the gold is not
// touched.
TEST(TransportShop, BuyingATransport) {
    struct Case {
        const char* what;
        int32_t gold;
        const char* before;
        const char* message;  // row 8
        int32_t gold_after;
        const char* after;
    };
    const Case cases[] = {
        {"exact gold", 900, "0         ", "", 0, "0K        "},
        {"one short", 899, "0         ", " Sorry, not enough money.", 899, "0         "},
        {"all ten slots taken", 5000, "0BBBBBBBBB", " Sorry, no room left.", 5000, "0BBBBBBBBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        t.character().gold = c.gold;
        // Copies exactly ten characters and no terminating zero, so each `before` string must be
        // ten long.
        std::string_view(c.before).copy(t.character().transports.data(), 10);
        ASSERT_TRUE(t.Run("y ", [](Game& g) { BuyTransport(g, 'K'); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        // The length is given because the slots have no terminating zero.
        EXPECT_EQ(std::string(t.character().transports.data(), 10), c.after);
        EXPECT_EQ(VtRowText(Render(t.session), 8), c.message);
    }
}

// The name and the proprietor both fail, which gives two errors per shop. With no list read, the
// transportation shop has nothing to sell, while the alchemy shop still has the potion that does
// not come from the file.
TEST(TransportShop, AFailedProprietorLineLeavesNothingForSale) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TownSession t;
    t.session.game.door.link.compact = false;  // every box in full: the bytes are counted
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/TSHOP1.TXT"), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/ALCHEMY1.TXT"), 0);
    // Each visit uses three keys: two blanks for its errors and q for its menu.
    ASSERT_TRUE(t.Run("  q  q", [](Game& g) {
        VisitTransportShop(g, '1', false);
        VisitAlchemyShop(g, '1', false);
    }));
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "ERROR: Reading Transportation Shop File."), 2) << text;
    EXPECT_EQ(CountOf(text, "ERROR: Reading Alchemy File."), 2) << text;
    const VtScreen& screen = Render(t.session);
    ExpectEntry(screen, 6, "[A] Healing Potion");  // the alchemy shop's fixed entry only
    ExpectEntry(screen, 8, "[Q] Quit");
}

}  // namespace
