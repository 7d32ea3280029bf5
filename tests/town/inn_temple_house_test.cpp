// The inn, the temple and the house.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/failing_files.h"
#include "town/establishments.h"
#include "town_helpers.h"

namespace {

// Line by line this holds the name, the proprietor, the quality, the cost and then the
// description. The description ends at the first empty line, so "Not shown." is there to prove
// that reading stops. Quality 3 doubles as the room number a booking leaves in inn_room.
const std::string kInn = Lines({"The Lamplit Rest", "Widow Ames", "3", "25",
                                "A warm room under the eaves.", "", "Not shown."});

// Checks one menu row of the form "[S] Stay for Night". Two blanks come first, so the bracket
// stands in column 3 and must be bright, and the key letter stands in column 4 and must have
// colour 4. The whole row is compared, so stray text after the entry fails too.
void ExpectBox(const VtScreen& screen, int row, const std::string& text) {
    EXPECT_EQ(VtRowText(screen, row), "  " + text) << "row " << row << "\n" << VtDump(screen);
    EXPECT_TRUE(VtCellAt(screen, 3, row).bright);
    EXPECT_EQ(VtCellAt(screen, 4, row).fg, 4);
}

// ---- Inn ----

TEST(Inn, DescriptionThenTheMenu) {
    // The blank in " q" ends the key wait under the description and q leaves the menu. The room is
    // set to 5 beforehand because a visit clears it on entry, even when nothing is booked.
    TownSession t({{"TERRAIN1/INN1.TXT", kInn}});
    t.character().inn_room = 5;
    ASSERT_TRUE(t.Run(" q", [](Game& g) { VisitInn(g, '1', false); }));
    EXPECT_EQ(t.character().inn_room, 0);
    VtScreen description;
    // The description screen opens with the first clear and the menu with the second, so the state
    // just before clear number 2 is the finished description.
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, description);
    EXPECT_EQ(VtRowText(description, 2), "Name:       The Lamplit Rest") << dump;
    EXPECT_EQ(VtRowText(description, 3), "Proprietor: Widow Ames");
    EXPECT_EQ(VtRowText(description, 5), "A warm room under the eaves.");
    EXPECT_EQ(VtRowText(description, 6), "");
    EXPECT_FALSE(VtContains(description, "Not shown."));

    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 2), "Name:       The Lamplit Rest") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 3), "Proprietor: Widow Ames");
    EXPECT_EQ(VtRowText(screen, 4), "Quality:    3");
    EXPECT_EQ(VtRowText(screen, 5), "Cost:       25");
    ExpectBox(screen, 7, "[S] Stay for Night");
    ExpectBox(screen, 9, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 11), "  Choice:");
}

// Runs the whole path from the description through the question to the booking. The key strings
// differ in length because a message waits for a key, a plain "no" does not, and a visit that did
// not book goes back to the menu and needs a q.
TEST(Inn, BookingANight) {
    struct Case {
        const char* what;
        std::string file;
        int32_t gold;
        const char* keys;
        int32_t gold_after;
        // The value expected in inn_room: the inn's quality after a booking, 0 otherwise.
        int16_t room;
        const char* message;  // row 16, or nullptr for none
        int menus;            // inn menus drawn
    };
    // Quality 0 at a cost of 10, with no description lines. The gold is taken, but the room stored
    // is the quality, 0, which is also the value for no room.
    const std::string free_inn = Lines({"Barn", "Farmer", "0", "10"});
    const Case cases[] = {
        {"exact gold", kInn, 25, " sy ", 0, 3, "Enjoy your stay.", 1},
        {"Enter takes the default yes", kInn, 100, " s\r ", 75, 3, "Enjoy your stay.", 1},
        {"one short", kInn, 24, " sy q", 24, 0, "Sorry, not enough money.", 2},
        {"answered no: no key wait", kInn, 100, " snq", 100, 0, nullptr, 2},
        {"quality 0 is paid and books nothing", free_inn, 10, " sy ", 0, 0, "Enjoy your stay.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t({{"TERRAIN1/INN1.TXT", c.file}});
        t.session.game.door.link.compact = false;  // every menu in full: the bytes are counted
        t.character().gold = c.gold;
        // With " sy q" and 24 gold, the blank leaves the description, s asks, y accepts, the next
        // blank ends the wait under the refusal, and q leaves the menu that was drawn again.
        ASSERT_TRUE(t.Run(c.keys, [](Game& g) { VisitInn(g, '1', false); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        EXPECT_EQ(t.character().inn_room, c.room);
        const std::string text = PlainText(SentBytes(t.session));
        EXPECT_EQ(CountOf(text, "Stay for Night"), c.menus);
        // One key wait belongs to the description screen, which waits even when the file has no
        // description, and a second one follows a message. An answer of no gives no message, so
        // the count stays at 1.
        EXPECT_EQ(CountOf(text, "Press any key"), c.message != nullptr ? 2 : 1);
        // The menu with the answer: the last screen after a booking, else
        // the one before the menu is drawn again.
        VtScreen answer;
        std::string dump;
        // A booking ends the visit with no further clear, so feeding all the bytes leaves the
        // answered menu on the screen. Otherwise the clears are description, menu, menu again, and
        // the answer stands just before the third.
        if (c.menus == 1) {
            VtFeed(answer, SentBytes(t.session));
            dump = VtDump(answer);
        } else {
            dump = ScreenBeforeClear(SentBytes(t.session), 3, answer);
        }
        // The 26 characters stop before the closing bracket and the echoed answer, so the same
        // text fits the cases answered yes and the one answered no.
        EXPECT_EQ(VtRowText(answer, 13).substr(0, 26), "Stay for the night? ([Y]/N") << dump;
        EXPECT_EQ(VtRowText(answer, 16), c.message != nullptr ? c.message : "") << dump;
    }
}

// The door goes dead while the question is open. The key read then gives no real key, and that
// must not be taken for Enter, which would accept the default and pay 25 gold.
TEST(Inn, AHangUpAtTheQuestionBooksNothing) {
    // The question's default is yes: a call cut off there must not pay.
    TownSession t({{"TERRAIN1/INN1.TXT", kInn}});
    // The keys are queued before the line is cut, so the visit still gets past the description and
    // opens the question. The steps are written out here because the hang-up has to come between
    // sending the keys and running the visit.
    SendKeys(t.session, " s");
    HangUp(t.session);
    // True means that the visit came back by itself after the hang-up. RunOperation gives false
    // when it has to cut off an operation that still waits for keys.
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { VisitInn(g, '1', false); }));
    EXPECT_EQ(t.character().gold, 1000);
    EXPECT_EQ(t.character().inn_room, 0);
}

// No inn file exists, so the visit sends no byte and needs no key, yet the old room must be gone.
// Clearing it therefore cannot depend on the file being found.
TEST(Inn, TheRoomIsClearedEvenWithoutAnInn) {
    TownSession t;
    t.character().inn_room = 4;
    ASSERT_TRUE(t.Run("", [](Game& g) { VisitInn(g, '1', false); }));
    EXPECT_EQ(t.character().inn_room, 0);
    EXPECT_EQ(SentBytes(t.session), "");
}

// The link to /proc/self/mem can be opened, but reading it fails, which gives a read error rather
// than a missing file. The test is skipped where such reads do not fail.
TEST(Inn, ReadFailuresAreReportedAndTheMenuFollows) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TownSession t;
    t.session.game.door.link.compact = false;  // every box in full: the bytes are counted
    // The session comes first and the relative paths are made afterwards, so the link lands where
    // the visit looks for its files. No files were given to the session, so the directory has to
    // be made by hand.
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/INN1.TXT"), 0);
    // Four lines and the description fail, then the key wait and the menu.
    ASSERT_TRUE(t.Run(std::string(6, ' ') + "q", [](Game& g) { VisitInn(g, '1', false); }));
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "ERROR: Reading Inn File."), 4) << text;
    // The description is reported with a different text from the four lines before it, so the two
    // counts are kept apart.
    EXPECT_EQ(CountOf(text, "ERROR: Reading Town File."), 1);
    // A quality line that cannot be read counts as 0, and the menu is still drawn.
    EXPECT_EQ(VtRowText(Render(t.session), 4), "Quality:    0");
}

// ---- Temple ----

std::string TempleFile(std::string_view gender, std::initializer_list<std::string_view> healings) {
    // Builds the four header lines, which are name, priest, gender and alignment, followed by one
    // ailment code per line. Alignment "1" is the one shown as Good.
    std::string text = Lines({"Chapel of the Quiet Bell", "Maren", gender, "1"});
    for (std::string_view k : healings)
        text += std::string(k) + "\r\n";
    return text;
}

// Only a capital F at the start of the line makes a Priestess: "Female" does, "f" does not. An
// empty gender line means Priest and still uses up its line, so the alignment below it is read
// correctly.
TEST(Temple, PriestessOrPriestByTheGenderLine) {
    struct Case {
        const char* gender;
        const char* name_row;
        const char* priest_row;
    };
    const Case cases[] = {
        {"F", "Name:       Chapel of the Quiet Bell", "Priestess:  Maren"},
        {"Female", "Name:       Chapel of the Quiet Bell", "Priestess:  Maren"},
        {"f", "Name:       Chapel of the Quiet Bell", "Priest:     Maren"},
        {"M", "Name:       Chapel of the Quiet Bell", "Priest:     Maren"},
        {"", "Name:       Chapel of the Quiet Bell", "Priest:     Maren"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gender);
        TownSession t({{"TERRAIN1/TEMPLE1.TXT", TempleFile(c.gender, {"3", "7", "0", "1"})}});
        // A single q is enough: without a .DSC file there is no description screen and so no key
        // wait before the list.
        ASSERT_TRUE(t.Run("q", [](Game& g) { VisitTemple(g, '1', false); }));
        const VtScreen& screen = Render(t.session);
        EXPECT_EQ(VtRowText(screen, 2), c.name_row) << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, 3), c.priest_row);
        EXPECT_EQ(VtRowText(screen, 4), "Alignment:  Good") << "an empty gender line keeps it";
        // 7 and 0 name no ailment row.
        ExpectBox(screen, 7, "[A] Holy Water of Hex");
        ExpectBox(screen, 8, "[B] Antidote of Snake Venom");
        ExpectBox(screen, 10, "[Q] Quit");
        EXPECT_EQ(VtRowText(screen, 12), "  Choice:");
    }
}

// Forty codes are cut to sixteen, A to P, which leaves Q free for Quit. The entries fill rows 7 to
// 22, Quit takes row 24 and the prompt row 25, without the empty row that shorter lists have
// between them. One more row would scroll the header away.
TEST(Temple, SixteenHealingsAtMost) {
    std::string file = Lines({"Shrine", "Ash", "F", "1"});
    for (int i = 0; i < 40; ++i)
        file += "2\r\n";
    TownSession t({{"TERRAIN1/TEMPLE1.TXT", file}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitTemple(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    ExpectBox(screen, 22, "[P] Herb of Plague");
    EXPECT_EQ(VtRowText(screen, 23), "");
    ExpectBox(screen, 24, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 25), "  Choice:");
    EXPECT_EQ(VtRowText(screen, 3), "Priestess:  Ash") << "nothing scrolled";
}

// Alignment 99 has no row in the table, so the label is printed with nothing after it. The healing
// "1" keeps the list from being empty, so there is a menu for the q to leave.
TEST(Temple, AnAlignmentOutsideTheTableShowsNoName) {
    TownSession t({{"TERRAIN1/TEMPLE1.TXT", Lines({"Shrine", "Ash", "M", "99", "1"})}});
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitTemple(g, '1', false); }));
    EXPECT_EQ(VtRowText(Render(t.session), 4), "Alignment:");
}

// Codes 9 and 0 are both dropped, which leaves no healing. The visit then ends after the
// description: the one blank answers its key wait, and no prompt may appear.
TEST(Temple, AnEmptyListShowsOnlyTheDescription) {
    TownSession t({{"TERRAIN1/TEMPLE1.TXT", TempleFile("F", {"9", "0"})},
                   {"TERRAIN1/TEMPLE1.DSC", Lines({"Candles burn before the bell."})}});
    ASSERT_TRUE(t.Run(" ", [](Game& g) { VisitTemple(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), "Priestess:  Maren") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 6), "Candles burn before the bell.");
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "Choice"), 0);
}

// Calls the detail screen directly, with no temple file. Code 3 is the ailment Hex, cured by Holy
// Water for 30 gold, and the question has no as its default.
TEST(Temple, HealingDetailScreen) {
    TownSession t;
    ASSERT_TRUE(t.Run("n", [](Game& g) { PerformHealing(g, 3); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 3), " Healing: Holy Water") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 4), " Cures:   Hex");
    EXPECT_EQ(VtRowText(screen, 5), " Cost:    30");
    EXPECT_EQ(VtRowText(screen, 7), " Perform this healing? (Y/[N]) No");
}

// Healing 3 costs 30. Payment does not depend on being ill: with ailment 2, or none, the 30 gold
// is still taken and the ailment stays as it was. Only the refusal for lack of gold needs a second
// key.
TEST(Temple, Healings) {
    struct Case {
        const char* what;
        int32_t gold;
        int16_t ailment;
        const char* keys;
        int32_t gold_after;
        int16_t ailment_after;
        const char* message;  // row 9
    };
    const Case cases[] = {
        {"cured with exact gold", 30, 3, "y", 0, 0, ""},
        {"an ailment the character does not have", 100, 2, "y", 70, 2, ""},
        {"healthy", 100, 0, "y", 70, 0, ""},
        {"one short", 29, 3, "y ", 29, 3, " Sorry, not enough money."},
        {"answered no", 100, 3, "n", 100, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        t.character().gold = c.gold;
        t.character().ailment = c.ailment;
        ASSERT_TRUE(t.Run(c.keys, [](Game& g) { PerformHealing(g, 3); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        EXPECT_EQ(t.character().ailment, c.ailment_after);
        EXPECT_EQ(VtRowText(Render(t.session), 9), c.message);
    }
}

TEST(Temple, ChoosingAHealingFromTheList) {
    TownSession t({{"TERRAIN1/TEMPLE1.TXT", TempleFile("F", {"3", "1"})}});
    t.character().ailment = 1;
    // B is the second line of the list, code 1, so the code and not the position in the list
    // reaches the healing. It costs 10, which leaves 990, and the list returns without a key wait.
    ASSERT_TRUE(t.Run("byq", [](Game& g) { VisitTemple(g, '1', false); }));
    EXPECT_EQ(t.character().ailment, 0);
    EXPECT_EQ(t.character().gold, 990);
}

// ---- House ----

// Name, description, cost, rating, gender and age: the six lines of a person.
const std::string kHouse = Lines({"The Velvet Lantern", "Madam Orla"}) +
                           Lines({"Rosa", "A dancer from the coast.", "50", "90", "F", "30"}) +
                           Lines({"Nobody", "Not listed: age 0.", "10", "10", "M", "0"}) +
                           Lines({"Tamsin", "Sings sea shanties.", "20", "0", "female", "25"}) +
                           Lines({"Bram", "A quiet fisherman.", "5", "100", "M", "41"}) +
                           Lines({""}) +
                           Lines({"Hidden", "After the empty line.", "1", "1", "F", "20"});

// Three rules decide what is listed: age 0 leaves a person out without using a letter, an empty
// name line ends the list, and the setting must be on. Tamsin therefore becomes B although she is
// third in the file.
TEST(House, ListsItsPersons) {
    TownSession t({{"TERRAIN1/WHORES1.TXT", kHouse}});
    t.game().config.whores_enabled = true;
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitWhoreHouse(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 2), "Name:       The Velvet Lantern") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 3), "Proprietor: Madam Orla");
    struct Row {
        int row;
        const char* name;
        const char* age;
        const char* gender;
        const char* rating;
    };
    const Row rows[] = {
        {6, "[A] Name: Rosa", "Age: 30", "Gender: Female", "Rating: 90"},
        {7, "[B] Name: Tamsin", "Age: 25", "Gender: Male", "Rating: 0"},  // only "F" is Female
        {8, "[C] Name: Bram", "Age: 41", "Gender: Male", "Rating: 100"},
    };
    // Each field is read at its fixed column and only for the length of the expected text, so
    // blanks or text after it are not compared.
    for (const Row& r : rows) {
        const std::string name = r.name;
        EXPECT_EQ(VtText(screen, 3, r.row, static_cast<int>(name.size())), name);
        EXPECT_EQ(VtText(screen, 40, r.row, 7), r.age);
        EXPECT_EQ(VtText(screen, 50, r.row, static_cast<int>(std::string(r.gender).size())),
                  r.gender);
        EXPECT_EQ(VtText(screen, 67, r.row, static_cast<int>(std::string(r.rating).size())),
                  r.rating);
    }
    ExpectBox(screen, 10, "[Q] Quit");
    EXPECT_FALSE(VtContains(screen, "Nobody"));
    EXPECT_FALSE(VtContains(screen, "Hidden"));
}

// Sixteen entries from row 6 end on row 21 with the letter P. Row 22 stays empty and Quit follows
// on row 23.
TEST(House, SixteenPersonsAtMost) {
    std::string file = Lines({"House", "Orla"});
    for (int i = 0; i < 40; ++i)
        file += Lines({"Rosa", "Dances.", "5", "50", "F", "30"});
    TownSession t({{"TERRAIN1/WHORES1.TXT", file}});
    t.game().config.whores_enabled = true;
    ASSERT_TRUE(t.Run("q", [](Game& g) { VisitWhoreHouse(g, '1', false); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtText(screen, 3, 21, 14), "[P] Name: Rosa") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 22), "");
    ExpectBox(screen, 23, "[Q] Quit");
}

// The file is there but the setting keeps the session's default, off. The visit must return
// without sending a byte or reading a key.
TEST(House, NothingWhileTheSettingIsOff) {
    TownSession t({{"TERRAIN1/WHORES1.TXT", kHouse}});
    ASSERT_TRUE(t.Run("", [](Game& g) { VisitWhoreHouse(g, '1', false); }));
    EXPECT_EQ(SentBytes(t.session), "");
}

// An entry as HireWhore takes it, so that detail and hire tests need no file. Rating, gender and
// cost are the parts that change the outcome; the name, description and age are fixed.
WhoreEntry Person(int16_t rating, char gender, int32_t cost = 50) {
    return WhoreEntry{"Rosa", "A dancer from the coast.", cost, rating, gender, 30};
}

// HireWhore does not look at the setting that guards the visit: it is left off here and the screen
// still appears.
TEST(House, HireDetailScreen) {
    TownSession t;
    ASSERT_TRUE(t.Run("n", [](Game& g) { HireWhore(g, Person(90, 'F')); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 2), "  Name:   Rosa") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 3), "  Desc:   A dancer from the coast.");
    EXPECT_EQ(VtRowText(screen, 4), "  Cost:   50");
    EXPECT_EQ(VtRowText(screen, 5), "  Rating: 90");
    EXPECT_EQ(VtRowText(screen, 6), "  Age:    30");
    EXPECT_EQ(VtRowText(screen, 7), "  Gender: Female");
    EXPECT_EQ(VtRowText(screen, 9), "  Hire this whore? (Y/[N]) No");
    EXPECT_FALSE(VtContains(screen, "Press any key")) << "no key wait after no";
    EXPECT_EQ(t.character().gold, 1000);
}

// Hiring takes 50 gold and may make the character sick, depending on the rating. Ratings 100 and 0
// give certain outcomes and are checked in full, while rating 50 leaves it to chance and checks
// only what is fixed.
TEST(House, Hires) {
    struct Case {
        const char* what;
        WhoreEntry person;
        int32_t gold;
        int32_t gold_after;
        // -1 means that the ailment is not checked.
        int16_t ailment_after;
        // nullptr leaves a row unchecked, while "" demands that the row is empty.
        const char* rows[4];  // rows 12 to 15
    };
    // The case table keeps a pointer into this string, so the string has to be built before the
    // table and live as long.
    static const std::string kMediocre = "  You have a fun time with this mediocre whore.";
    const Case cases[] = {
        {"rating 100 never makes sick",
         Person(100, 'F'),
         50,
         0,
         0,
         {"  You experience the most errotic night of your life.", "", nullptr, nullptr}},
        {"rating 0 always does",
         Person(0, 'F'),
         1000,
         950,
         2,
         {"", "", "  You have contracted Plague from this whore.", ""}},
        {"the character's own gender",
         Person(50, 'M'),
         1000,
         950,
         -1,
         {"  Sick!", kMediocre.c_str(), nullptr, nullptr}},
        {"one gold short: nothing changes",
         Person(0, 'F'),
         49,
         49,
         0,
         {"  Sorry, not enough money.", "", nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t;
        t.character().gold = c.gold;
        // The same two keys serve every case, because a hire and a refusal both end with a key
        // wait.
        ASSERT_TRUE(t.Run("y ", [&c](Game& g) { HireWhore(g, c.person); }));
        EXPECT_EQ(t.character().gold, c.gold_after);
        if (c.ailment_after >= 0) {
            EXPECT_EQ(t.character().ailment, c.ailment_after);
        }
        const VtScreen& screen = Render(t.session);
        for (int i = 0; i < 4; ++i) {
            if (c.rows[i] != nullptr) {
                EXPECT_EQ(VtRowText(screen, 12 + i), c.rows[i]) << VtDump(screen);
            }
        }
        EXPECT_TRUE(VtContains(screen, "Press any key to continue..."));
    }
}

// Rating 0 makes sick for certain when the table holds a sickness, so here only the table can
// prevent it. The character starts with ailment 3 to show that the old ailment is neither replaced
// nor cleared.
TEST(House, NoSicknessInTheTableMeansNothingIsCaught) {
    TownSession t;
    for (int i = 0; i < 3; ++i)
        t.game().rules.ailments[i].code = 1;  // poisons only
    t.character().ailment = 3;
    ASSERT_TRUE(t.Run("y ", [](Game& g) { HireWhore(g, Person(0, 'F')); }));
    EXPECT_EQ(t.character().ailment, 3);
    const std::string text = PlainText(SentBytes(t.session));
    EXPECT_EQ(CountOf(text, "contracted"), 0) << text;
}

// Text where a number belongs reads as 0, so "lots" and "x" become cost 0 and rating 0. The empty
// gender line gives Male and does not end the list, since only an empty name does that.
TEST(House, BadFiles) {
    const std::string long_name(40, 'N');
    const std::string long_description(90, 'D');
    TownSession t({{"TERRAIN1/WHORES1.TXT", Lines({"House", "Orla", long_name, long_description,
                                                   "lots", "x", "", "9", "Cut", "short"})}});
    t.game().config.whores_enabled = true;
    // a opens the first entry and n declines. No key wait follows a no, so the blank reaches the
    // list, which passes over it, and q leaves.
    ASSERT_TRUE(t.Run("an q", [](Game& g) { VisitWhoreHouse(g, '1', false); }));
    VtScreen list;
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 2, list);
    // The label takes 10 cells and the name is cut to 25, which makes the 35 compared here. They
    // end in column 37, clear of the age in column 40.
    EXPECT_EQ(VtText(list, 3, 6, 35), "[A] Name: " + std::string(25, 'N')) << dump;
    EXPECT_EQ(VtText(list, 40, 6, 6), "Age: 9");
    EXPECT_EQ(VtText(list, 67, 6, 9), "Rating: 0");
    // The second entry ends with the file: its age reads as 0, so it is not listed.
    ExpectBox(list, 8, "[Q] Quit");
    VtScreen detail;
    dump = ScreenBeforeClear(SentBytes(t.session), 3, detail);
    // Ten cells of label and 70 of description fill the 80 columns exactly, so a longer cut would
    // run onto the cost row.
    EXPECT_EQ(VtRowText(detail, 3), "  Desc:   " + std::string(70, 'D')) << dump;
    EXPECT_EQ(VtRowText(detail, 4), "  Cost:   0");
    EXPECT_EQ(VtRowText(detail, 7), "  Gender: Male");
}

}  // namespace
