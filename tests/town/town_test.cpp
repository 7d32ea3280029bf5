// The town: its file, the header and description, the menu and its keys.
#include "town/town.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/config.h"
#include "config/failing_files.h"
#include "town_helpers.h"

namespace {

// The five header lines have a fixed order: name, population, elevation, mayor, alignment. The
// description follows and ends at the first empty line, so the last line must stay off the screen.
// The elevation differs from the -35 of Tollhaven().
const std::string kTownFile =
    Lines({"Tollhaven", "1200", "350", "Hamon Brisk", "2", "Where the old road meets the moor.",
           "Smoke rises from forty chimneys.", "", "Never shown."});

// A header handed straight to TownMenu() tests the menu without a town file. Alignment is a
// number: 2 is drawn as Neutral, and the file cases further down show 1 as Good and 3 as Evil.
TownInfo Tollhaven() {
    return TownInfo{"Tollhaven", 1200, -35, "Hamon Brisk", 2};
}

// Every establishment file of town 1 (their contents do not matter to the menu).
const FileList kAllSeven = {
    {"TERRAIN1/ASHOP1.TXT", "x\r\n"},  {"TERRAIN1/ALCHEMY1.TXT", "x\r\n"},
    {"TERRAIN1/INN1.TXT", "x\r\n"},    {"TERRAIN1/TEMPLE1.TXT", "x\r\n"},
    {"TERRAIN1/TSHOP1.TXT", "x\r\n"},  {"TERRAIN1/WSHOP1.TXT", "x\r\n"},
    {"TERRAIN1/WHORES1.TXT", "x\r\n"},
};

// VtCellAt() takes the column first, counted from 1. Two blanks precede the text, so in "[Q] Quit"
// the bracket is in column 3 and the key letter in column 4.
void ExpectMenuLine(const VtScreen& screen, int row, const std::string& text) {
    EXPECT_EQ(VtRowText(screen, row), "  " + text) << "row " << row << "\n" << VtDump(screen);
    const VtCell bracket = VtCellAt(screen, 3, row);
    EXPECT_TRUE(bracket.bright) << row;
    EXPECT_EQ(bracket.fg, 7) << row;
    const VtCell letter = VtCellAt(screen, 4, row);
    EXPECT_EQ(letter.fg, 4) << row;  // the secondary colour
    EXPECT_FALSE(letter.bright) << row;
}

void ExpectHeader(const VtScreen& screen) {
    EXPECT_EQ(VtRowText(screen, 1), "") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "Name:       Tollhaven");
    EXPECT_EQ(VtRowText(screen, 3), "Population: 1200");
    EXPECT_EQ(VtRowText(screen, 4), "Elevation:  -35");
    EXPECT_EQ(VtRowText(screen, 5), "Mayor:      Hamon Brisk");
    EXPECT_EQ(VtRowText(screen, 6), "Alignment:  Neutral");
    EXPECT_EQ(VtCellAt(screen, 5, 2).fg, 4);  // the ":" in the secondary colour
}

// TownMenu() takes the town as the character '1', not the number 1, and hands back the key in
// upper case, so "q" yields 'Q'. A result of 0 means that the menu did not finish.
uint8_t RunMenu(TownSession& t, std::string_view keys) {
    uint8_t key = 0;
    EXPECT_TRUE(t.Run(keys, [&key](Game& g) { key = TownMenu(g, '1', Tollhaven()); }));
    return key;
}

// ---- The menu ----

TEST(TownMenu, WithoutEstablishmentsViewAndQuitOnly) {
    TownSession t;
    EXPECT_EQ(RunMenu(t, "q"), 'Q');
    const VtScreen& screen = Render(t.session);
    ExpectHeader(screen);
    // The rows follow from the number n of establishments shown: their lines start at row 9, View
    // is at row 10 + n, Quit at 11 + n and the prompt at 13 + n. With n = 0 that gives 10, 11 and
    // 13, and the rows above stay blank.
    for (int row = 7; row <= 9; ++row)
        EXPECT_EQ(VtRowText(screen, row), "") << row;
    ExpectMenuLine(screen, 10, "[V] View Character");
    ExpectMenuLine(screen, 11, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 12), "");
    EXPECT_EQ(VtRowText(screen, 13), "  Choice:");
    EXPECT_EQ(VtCursor(screen), (VtPos{11, 13}));
}

TEST(TownMenu, AllSevenWithTheHouseOn) {
    TownSession t(kAllSeven);
    t.game().config.whores_enabled = true;
    EXPECT_EQ(RunMenu(t, "m"), 'M');
    const VtScreen& screen = Render(t.session);
    ExpectHeader(screen);
    const char* lines[] = {"[A] Armoury", "[C] Herbalist", "[I] Inn",    "[M] Shrine",
                           "[T] Stables", "[W] Smithy",    "[H] Parlour"};
    for (int i = 0; i < 7; ++i)
        ExpectMenuLine(screen, 9 + i, lines[i]);
    EXPECT_EQ(VtRowText(screen, 16), "");
    ExpectMenuLine(screen, 17, "[V] View Character");
    ExpectMenuLine(screen, 18, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 20), "  Choice:");
}

TEST(TownMenu, TheHouseIsMissingWhileTheSettingIsOff) {
    TownSession t(kAllSeven);
    EXPECT_FALSE(t.game().config.whores_enabled);  // off by default
    RunMenu(t, "q");
    const VtScreen& screen = Render(t.session);
    // Six lines fill rows 9 to 14 and the rest moves up by one row, so the hidden Parlour leaves
    // no gap: View is at 10 + 6 = 16.
    ExpectMenuLine(screen, 14, "[W] Smithy");
    EXPECT_EQ(VtRowText(screen, 15), "");
    ExpectMenuLine(screen, 16, "[V] View Character");
    ExpectMenuLine(screen, 17, "[Q] Quit");
    EXPECT_EQ(VtRowText(screen, 19), "  Choice:");
    EXPECT_FALSE(VtContains(screen, "Parlour"));
}

TEST(TownMenu, TheSettingWhoresYesTurnsTheHouseOn) {
    for (const char* line : {"WHORES YES", "Whores yes please", "WHORES no"}) {
        SCOPED_TRACE(line);
        TownSession t(kAllSeven);
        t.Add("GAME.CFG", Lines({"USERS 4", line}));
        // The first Run() parses the file into g.config and RunMenu() then draws from that same
        // game state, so the order matters. Key and value match without regard to case, and words
        // after the yes are ignored.
        ASSERT_TRUE(
            t.Run("", [](Game& g) { ReadGameConfig(g.door, g.config_file_name, g.config); }));
        RunMenu(t, "q");
        const bool on = std::string_view(line).find("no") == std::string_view::npos;
        EXPECT_EQ(VtContains(Render(t.session), "[H] Parlour"), on);
    }
}

TEST(TownMenu, EstablishmentsOfOtherTownsAndDescriptionsOnlyDoNotCount) {
    TownSession t({{"TERRAIN1/WSHOP2.TXT", "x\r\n"},
                   {"TERRAIN1/ASHOP1.DSC", "x\r\n"},
                   {"TERRAIN1/tshop1.txt", "x\r\n"}});  // names match without regard to case
    // One file of the three counts: WSHOP2 belongs to town 2, and ASHOP1.DSC is a description, not
    // the establishment's own file. With n = 1 the Stables take row 9 and View moves to 10 + 1 =
    // 11.
    RunMenu(t, "q");
    const VtScreen& screen = Render(t.session);
    ExpectMenuLine(screen, 9, "[T] Stables");
    ExpectMenuLine(screen, 11, "[V] View Character");
    EXPECT_FALSE(VtContains(screen, "Smithy"));
    EXPECT_FALSE(VtContains(screen, "Armoury"));
}

// ---- Entering ----

TEST(EnterTown, ShowsTheHeaderAndDescriptionOnceThenTheMenu) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}});
    t.session.game.door.link.compact = false;  // every menu in full: the bytes are counted
    int16_t town_during_visit = 0;
    bool quit = false;
    // The space answers the key wait under the description, "x" is no menu key and has the menu
    // drawn again, and "q" leaves.
    ASSERT_TRUE(t.Run(" xq", [&](Game& g) {
        EnterTown(g, 1, quit);
        town_during_visit = g.character.town;
    }));
    EXPECT_EQ(t.character().town, 0);  // left the normal way
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "Where the old road"), 1);
    EXPECT_EQ(CountOf(PlainText(sent), "Never shown."), 0);
    EXPECT_EQ(CountOf(PlainText(sent), "View Character"), 2);  // the menu again after "x"

    VtScreen description;
    std::string dump = ScreenBeforeClear(sent, 3, description);
    EXPECT_EQ(VtRowText(description, 2), "Name:       Tollhaven") << dump;
    EXPECT_EQ(VtRowText(description, 4), "Elevation:  350") << dump;
    EXPECT_EQ(VtRowText(description, 8), "Where the old road meets the moor.") << dump;
    EXPECT_EQ(VtRowText(description, 9), "Smoke rises from forty chimneys.") << dump;
    EXPECT_EQ(VtRowText(description, 10), "");
    EXPECT_EQ(VtRowText(description, 12), " Press any key to continue...") << dump;
}

TEST(EnterTown, ACallCutOffInsideKeepsTheTownForTheNextPlayGame) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}, {"TERRAIN1/WSHOP1.TXT", "x\r\n"}});
    SendKeys(t.session, " W");  // into the weapon shop, then the carrier drops
    HangUp(t.session);
    bool quit = false;
    // A dropped carrier still ends the operation in order, so true is expected. A normal exit
    // clears the town; here it has to stay 1, because a later start resumes the visit from that
    // number.
    ASSERT_TRUE(RunOperation(t.session, [&](Game& g) { EnterTown(g, 1, quit); }));
    EXPECT_EQ(t.character().town, 1);
    EXPECT_FALSE(quit);
}

TEST(EnterTown, AMissingTownFileKeepsTheTownForTheNextStart) {
    TownSession t({{"TERRAIN1/TOWN2.TXT", kTownFile}});
    t.character().town = 1;
    bool quit = false;
    // The error box takes the one key. The visit ends before the menu, yet the town stays 1,
    // unlike with a file that exists but cannot be opened (AnOpenFailureEndsTheVisit).
    ASSERT_TRUE(t.Run(" ", [&](Game& g) { EnterTown(g, 1, quit); }));
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 1), "Error #0") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "ERROR: Opening Town File.");
    EXPECT_EQ(t.character().town, 1);
    EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "Choice"), 0);
}

TEST(EnterTown, ATownNumberOutsideOneToNineNamesNoTown) {
    // TOWN?.TXT would match TOWN1.TXT as a wildcard: such numbers (only in a
    // damaged record) give the error box and leave the town.
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}});
    t.session.game.door.link.compact = false;  // every box in full: the bytes are counted
    // Forming the digit by adding the number to '0' would give '?' for 15 (48 + 15 = 63) and ':'
    // for 10. The town is cleared here, although a missing file keeps it, since no later start
    // could use such a number.
    for (int16_t n : {0, 10, 15, -1, 32767}) {
        t.character().town = n;
        bool quit = false;
        ASSERT_TRUE(t.Run(" ", [&](Game& g) { EnterTown(g, n, quit); }));
        EXPECT_EQ(t.character().town, 0) << n;
    }
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "ERROR: Opening Town File."), 5);
    EXPECT_EQ(CountOf(PlainText(sent), "Tollhaven"), 0);
}

TEST(EnterTown, BadTownFilesNeverFailTheVisit) {
    // The entries of rows are the header as drawn on screen rows 2 to 6, without trailing blanks.
    // A null entry makes the loop skip that row; the names cut to 50 are compared after it.
    struct Case {
        const char* what;
        std::string file;
        const char* rows[5];
    };
    const std::string long_name(60, 'N');
    // A number line that is missing or not wholly a number reads as 0, so "12 feet" is 0 and not
    // 12, while "$10" is hexadecimal and gives 16. An alignment that is missing, not a number or
    // outside the table leaves its field blank.
    const Case cases[] = {
        {"only a name",
         Lines({"Hamlet"}),
         {"Name:       Hamlet", "Population: 0", "Elevation:  0", "Mayor:", "Alignment:"}},
        {"an empty file", "", {"Name:", "Population: 0", "Elevation:  0", "Mayor:", "Alignment:"}},
        {"non-numbers",
         Lines({"Hamlet", "many", "12 feet", "Ann", "good"}),
         {"Name:       Hamlet", "Population: 0", "Elevation:  0", "Mayor:      Ann", "Alignment:"}},
        {"alignment outside the table",
         Lines({"Hamlet", "$10", "-7", "Ann", "9"}),
         {"Name:       Hamlet", "Population: 16", "Elevation:  -7", "Mayor:      Ann",
          "Alignment:"}},
        {"over-long names are cut to 50",
         Lines({long_name, "1", "2", long_name, "1"}),
         {nullptr, "Population: 1", "Elevation:  2", nullptr, "Alignment:  Good"}},
        {"lines ending with LF only",
         "Hamlet\n7\n8\nAnn\n3\nA lone LF.\n",
         {"Name:       Hamlet", "Population: 7", "Elevation:  8", "Mayor:      Ann",
          "Alignment:  Evil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TownSession t({{"TERRAIN1/Town1.txt", c.file}});
        bool quit = false;
        ASSERT_TRUE(t.Run(" q", [&](Game& g) { EnterTown(g, 1, quit); }));
        const VtScreen& screen = Render(t.session);
        for (int i = 0; i < 5; ++i) {
            if (c.rows[i] != nullptr) {
                EXPECT_EQ(VtRowText(screen, 2 + i), c.rows[i]);
            }
        }
        if (c.rows[0] == nullptr) {
            EXPECT_EQ(VtRowText(screen, 2), "Name:       " + std::string(50, 'N'));
            EXPECT_EQ(VtRowText(screen, 5), "Mayor:      " + std::string(50, 'N'));
        }
        EXPECT_EQ(VtRowText(screen, 13), "  Choice:") << VtDump(screen);
        EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "ERROR"), 0);
        EXPECT_EQ(t.character().town, 0);
    }
}

TEST(EnterTown, ReadFailuresAreReportedAndTheMenuFollows) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TownSession t;
    t.session.game.door.link.compact = false;  // every box in full: the bytes are counted
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    // Opening /proc/self/mem works, but reading from its start fails because nothing is normally
    // mapped at address 0. That separates a read failure from an open failure; where it does not
    // hold, the test is skipped.
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/TOWN1.TXT"), 0);
    bool quit = false;
    // Five header lines and the description: six boxes, then the key wait and the menu.
    ASSERT_TRUE(t.Run(std::string(7, ' ') + "q", [&](Game& g) { EnterTown(g, 1, quit); }));
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "ERROR: Reading Town File."), 6) << sent;
    EXPECT_EQ(CountOf(PlainText(sent), "Error #"), 6);
    EXPECT_EQ(VtRowText(Render(t.session), 13), "  Choice:");
    EXPECT_EQ(t.character().town, 0);
}

TEST(EnterTown, AnOpenFailureEndsTheVisit) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    TownSession t;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/TOWN1.TXT"), 0);
    bool quit = false;
    ASSERT_TRUE(t.Run(" ", [&](Game& g) { EnterTown(g, 1, quit); }));
    const std::string& sent = SentBytes(t.session);
    // The one box must carry an error number other than 0, which is what a missing file gives.
    // Unlike there, the town is cleared, so the next start does not try it again.
    EXPECT_EQ(CountOf(PlainText(sent), "ERROR: Opening Town File."), 1) << sent;
    EXPECT_EQ(CountOf(PlainText(sent), "Error #0"), 0);
    EXPECT_EQ(CountOf(PlainText(sent), "Choice"), 0);
    EXPECT_EQ(t.character().town, 0);
}

TEST(EnterTown, AnEstablishmentWithoutAFileRedrawsTheMenu) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}});
    t.session.game.door.link.compact = false;  // every menu in full: the bytes are counted
    t.game().config.whores_enabled = true;
    bool quit = false;
    // Eight keys stand between the space and the q. Seven name establishments without files and Z
    // names nothing; each draws the menu once more, so 1 + 8 = 9 menus.
    ASSERT_TRUE(t.Run(" AWCMTIHZq", [&](Game& g) { EnterTown(g, 1, quit); }));
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "View Character"), 9);
    EXPECT_EQ(CountOf(PlainText(sent), "Proprietor"), 0);
    EXPECT_EQ(CountOf(PlainText(sent), "ERROR"), 0);
}

TEST(EnterTown, TheHouseKeyDoesNothingWhileTheSettingIsOff) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile},
                   {"TERRAIN1/WHORES1.TXT", Lines({"The Red Door", "Madam Rue"})}});
    t.session.game.door.link.compact = false;  // every menu in full: the bytes are counted
    bool quit = false;
    // The Parlour's file exists, so the setting alone must stop the key: "h" just draws the menu a
    // second time. Leaving the line out of the menu would not be enough.
    ASSERT_TRUE(t.Run(" hq", [&](Game& g) { EnterTown(g, 1, quit); }));
    EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "The Red Door"), 0);
    EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "Choice"), 2);
}

TEST(EnterTown, ViewShowsTheProfileThenTheMenu) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}});
    bool quit = false;
    ASSERT_TRUE(t.Run(" v q", [&](Game& g) { EnterTown(g, 1, quit); }));
    VtScreen profile;
    std::string dump = ScreenBeforeClear(SentBytes(t.session), 5, profile);
    EXPECT_TRUE(VtContains(profile, "Character Profile")) << dump;
    EXPECT_TRUE(VtContains(profile, "Aldo")) << dump;
    EXPECT_TRUE(VtContains(profile, "Inventory")) << dump;
    EXPECT_TRUE(VtContains(profile, "Press any key to continue...")) << dump;
    EXPECT_EQ(VtRowText(Render(t.session), 13), "  Choice:");
}

// ---- After a booked night ----

const std::string kInnFile =
    Lines({"The Lamplit Rest", "Widow Ames", "3", "25", "A warm room under the eaves.", ""});

TEST(EnterTown, ABookedNightOpensTheInnAtOnce) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}, {"TERRAIN1/INN1.TXT", kInnFile}});
    // A room other than 0 marks a night booked earlier. EnterTown() then skips the town's
    // description, goes to the inn first and clears the booking. The two q keys leave the inn and
    // then the town.
    t.character().inn_room = 2;
    bool quit = false;
    ASSERT_TRUE(t.Run(" qq", [&](Game& g) { EnterTown(g, 1, quit); }));
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "Where the old road"), 0) << "no town description";
    const std::string text = PlainText(sent);
    // find() gives npos, the largest value, for absent text, so the comparison also fails if the
    // inn's text was not sent.
    EXPECT_LT(text.find("A warm room"), text.find("View Character")) << "the inn comes first";
    EXPECT_EQ(t.character().inn_room, 0);
    const VtScreen& screen = Render(t.session);
    EXPECT_EQ(VtRowText(screen, 9), "  [I] Inn") << "then the town menu\n" << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 14), "  Choice:");
}

TEST(EnterTown, ABookedNightInATownWithoutAnInnIsForgotten) {
    TownSession t({{"TERRAIN1/TOWN1.TXT", kTownFile}});
    t.character().inn_room = 2;
    bool quit = false;
    // No space is needed: a pending booking skips the description and its key wait even when there
    // is no inn to go to. The booking is cleared all the same, so the second visit below starts
    // normally.
    ASSERT_TRUE(t.Run("q", [&](Game& g) { EnterTown(g, 1, quit); }));
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(CountOf(PlainText(sent), "Where the old road"), 0);
    EXPECT_EQ(CountOf(PlainText(sent), "View Character"), 1);
    EXPECT_EQ(t.character().inn_room, 0);

    // The next entry shows the header and the description again.
    ASSERT_TRUE(t.Run(" q", [&](Game& g) { EnterTown(g, 1, quit); }));
    EXPECT_EQ(CountOf(PlainText(SentBytes(t.session)), "Where the old road"), 1);
}

// ---- Description files ----

TEST(ShowDescriptionFile, UpToTheFirstEmptyLineAndNothingWhenItCannotBeOpened) {
    TownSession t({{"TERRAIN1/ASHOP1.DSC", Lines({"Iron and", "leather.", "", "Hidden."})}});
    // Paths use a backslash and still reach the TERRAIN1 directory. The text goes out as plain
    // lines without colour or key wait, so the bytes can be compared exactly, and a missing file
    // adds nothing.
    ASSERT_TRUE(t.Run("", [](Game& g) {
        ShowDescriptionFile(g, "TERRAIN1\\ASHOP1.DSC");
        ShowDescriptionFile(g, "TERRAIN1\\MISSING.DSC");
    }));
    const std::string& sent = SentBytes(t.session);
    EXPECT_EQ(sent, "Iron and\r\nleather.\r\n");
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/ASHOP2.DSC"), 0);
    ASSERT_TRUE(t.Run("", [](Game& g) { ShowDescriptionFile(g, "TERRAIN1\\ASHOP2.DSC"); }));
    EXPECT_EQ(SentBytes(t.session), "Iron and\r\nleather.\r\n") << "nothing, and no error box";
}

}  // namespace
