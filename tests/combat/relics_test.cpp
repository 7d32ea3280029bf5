/*
 * Runs the relic operations on small files written to a temporary directory and checks the
 * character record, the redraw flag and the bytes sent to the caller. A Relics object holds that
 * directory and a screen session. A test puts files under TERRAIN1, queues its keys in advance,
 * runs one operation and then looks at the results. The key strings follow the waits an operation
 * is expected to make. Sent bytes pile up over a session, so tests with several operations call
 * Forget to judge the last one alone.
 */
#include "combat/relics.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/failing_files.h"
#include "platform/dos_file.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "wilderness/terrain.h"
#include "world/monsters.h"

namespace {

constexpr std::string_view kKeyWait = "Press any key to continue...";

// Resumes one character past each hit, so overlapping matches count too: "aaa" holds "aa" twice.
// Comparing the count with 1 catches a text shown twice as well as one left out.
int CountOf(std::string_view text, std::string_view part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The texts of the error boxes shown, in order.
std::vector<std::string> Errors(std::string_view sent) {
    std::vector<std::string> messages;
    for (size_t at = sent.find("ERROR: "); at != std::string_view::npos;
         at = sent.find("ERROR: ", at + 1)) {
        const size_t start = at + 7;
        // A message ends at its carriage return or at the escape of the next control sequence.
        // With neither present, end is npos and substr takes the rest of the text.
        const size_t end = sent.find_first_of("\r\x1b", start);
        messages.emplace_back(sent.substr(start, end - start));
    }
    return messages;
}

// The last line gets its CR LF too, so an empty string in the list becomes an empty line in the
// file.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// A harmless relic monster of 30 hit points: the character's hits of 15
// points each take two rounds, and it never strikes back.
std::string Gatekeeper() {
    // The order is that of ReadRelicMonster: name, level, hit point base, hit dice, armor class,
    // attacks, damage dice, experience base and range, picture, then six attack lines. Two tests
    // search this text and replace part of it, so changed numbers here must be matched there.
    return Lines({"Gatekeeper", "1", "30", "0", "1", "0", "1", "100", "0", "",
                  "It swings its lantern.", "The light burns.", "", "", "", ""});
}

// A character carrying a weapon of 15 damage and no dice, who always hits,
// in the terrain directory TERRAIN1.
struct Relics {
    Relics() {
        Game& g = session.game;
        // The game's path ends in a DOS backslash while Put writes with a slash; both have to
        // reach the same directory.
        g.terrain_directory = "TERRAIN1\\";
        g.scenario.primary_color = 2;
        g.scenario.healing_unit_name = "Salve";
        CharacterRecord& c = g.character;
        c.level = 0;
        c.dexterity = 15;
        c.hit_points = 20;
        c.max_hit_points = 20;
        // A blank means not found or not delivered, and the relic's own letter means that it is.
        // The tests compare with blanks, so zero bytes would not do.
        c.relics_found.fill(' ');
        c.relics_delivered.fill(' ');
        g.current_weapon = CurrentWeapon{0, 15, 0, 0};
        g.current_armor = CurrentArmor{1, 0};
        for (auto& column : g.rules.to_hit)
            column.fill(-100);  // every attack hits
        // A weapon number is its type's number plus the bonus: 83 in the tests is the glaive at 80
        // with bonus 3, base damage 6 and 5 hit dice.
        g.rules.weapon_types[0] = WeaponType{40, "Spear", 3, 3, 300, 0, 0};
        g.rules.weapon_types[1] = WeaponType{80, "Glaive", 6, 5, 1600, 0, 0};
        g.rules.weapon_type_count = 2;
    }
    void Put(std::string_view name, std::string_view bytes) {
        WriteFile(JoinPath(cwd.dir.path, "TERRAIN1/" + std::string(name)), bytes);
    }
    [[nodiscard]] bool Run(std::string_view keys, const std::function<void(Game&)>& operation) {
        SendKeys(session, keys);
        return RunOperation(session, operation, 5000);
    }
    // The members are not reset before the call, so a false redraw after an earlier true one shows
    // that PassRelicGuardian itself cleared it.
    bool Guardian(char code, std::string_view keys) {
        EXPECT_TRUE(Run(keys, [&](Game& g) {
            passed = PassRelicGuardian(g, code, redraw, [&] { DrawTerrainMap(g, true); });
        }));
        return passed;
    }
    CharacterRecord& character() { return session.game.character; }
    std::string Sent() { return SentBytes(session).substr(seen); }
    void Forget() { seen = SentBytes(session).size(); }

    // Declared before the session, so the directory is there first and, as members are destroyed
    // in reverse order, goes away last.
    TempCwd cwd;
    ScreenSession session;
    bool passed = false;
    bool redraw = false;
    size_t seen = 0;
};

// ---- Letters ----

TEST(RelicIndex, BothCasesNameTheSameRelic) {
    struct Case {
        char code;
        int index;
    };
    // The other characters probe the edges of the valid ranges: '@' and '`' come just before 'A'
    // and 'a', 'N' and 'n' just after 'M' and 'm'.
    const Case cases[] = {{'A', 0},  {'a', 0},  {'C', 2},  {'c', 2},  {'M', 12},
                          {'m', 12}, {'N', -1}, {'n', -1}, {'@', -1}, {'`', -1},
                          {' ', -1}, {'1', -1}, {'\0', -1}};
    for (const Case& c : cases)
        EXPECT_EQ(RelicIndex(c.code), c.index) << c.code;
}

// ---- The relic monster file ----

struct MonsterFile {
    // Hands out the status through result and returns the record whatever it is. The open is
    // checked with EXPECT because ASSERT needs a function that returns void.
    MonsterRecord Read(std::string_view bytes, uint16_t& result) {
        WriteFile(JoinPath(cwd.dir.path, "IRMON.A"), bytes);
        DosFile file;
        EXPECT_EQ(DosOpen(file, "IRMON.A", DosShare::kReadDenyNone), kDosOk);
        MonsterRecord m;
        result = ReadRelicMonster(file, m);
        DosClose(file);
        return m;
    }
    TempCwd cwd;
};

TEST(ReadRelicMonster, SixteenLinesFillTheRecord) {
    MonsterFile f;
    uint16_t result = 1;
    const MonsterRecord m =
        f.Read(Lines({"Drowned Warden", "4", "14", "2", "5", "2", "3", "150", "$32", "WIGHT.ANS",
                      "p1a", "p1b", "p2a", "p2b", "p3a", "p3b", "ignored"}),
               result);
    EXPECT_EQ(result, kDosOk);
    EXPECT_EQ(FieldText(m.name), "Drowned Warden");
    EXPECT_EQ(m.level, 4);
    EXPECT_EQ(m.hit_points_base, 14);
    EXPECT_EQ(m.hit_dice, 2);
    EXPECT_EQ(m.armor_class, 5);
    EXPECT_EQ(m.attacks, 2);
    EXPECT_EQ(m.damage_dice, 3);
    EXPECT_EQ(m.experience_base, 150);
    // The dollar sign marks hexadecimal: $32 is 3 * 16 + 2 = 50.
    EXPECT_EQ(m.experience_range, 50);
    EXPECT_EQ(FieldText(m.picture_file), "WIGHT.ANS");
    const char* lines[] = {"p1a", "p1b", "p2a", "p2b", "p3a", "p3b"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FieldText(m.attack_lines[i]), lines[i]) << i;
    EXPECT_EQ(m.description_line, 0);
    EXPECT_EQ(m.description_line_count, 0);
    EXPECT_EQ(FieldText(m.terrain_chars), "");
}

// None of these files counts as a failure: the result is kDosOk, and a value that is missing or
// does not convert becomes zero or empty.
TEST(ReadRelicMonster, BadFilesGiveWhatWasRead) {
    MonsterFile f;
    uint16_t result = 1;
    {
        SCOPED_TRACE("short: the end of the file reads as empty lines");
        MonsterRecord m = f.Read("Shade\r\n7\r\n12", result);
        EXPECT_EQ(result, kDosOk);
        EXPECT_EQ(FieldText(m.name), "Shade");
        EXPECT_EQ(m.level, 7);
        EXPECT_EQ(m.hit_points_base, 12);
        EXPECT_EQ(m.hit_dice, 0);
        EXPECT_EQ(m.experience_base, 0);
        EXPECT_EQ(FieldText(m.attack_lines[5]), "");
    }
    {
        SCOPED_TRACE("not numbers");
        MonsterRecord m =
            f.Read(Lines({"Imp", "three", "12x", " -4", "+5", "$FF", "1e3", "99999999999", "7.5"}),
                   result);
        EXPECT_EQ(result, kDosOk);
        // A number must convert as a whole line, so 12x and 7.5 give 0 and not their leading
        // digits. A leading blank, a sign and hexadecimal are accepted. 99999999999 does not fit
        // 32 bits and gives 0 instead of a wrapped value.
        EXPECT_EQ(m.level, 0);
        EXPECT_EQ(m.hit_points_base, 0);
        EXPECT_EQ(m.hit_dice, -4);
        EXPECT_EQ(m.armor_class, 5);
        EXPECT_EQ(m.attacks, 255);
        EXPECT_EQ(m.damage_dice, 0);
        EXPECT_EQ(m.experience_base, 0);
        EXPECT_EQ(m.experience_range, 0);
    }
    {
        SCOPED_TRACE("over-long lines are cut to their fields");
        const std::string long_line(300, 'x');
        MonsterRecord m = f.Read(Lines({long_line, "1", "1", "1", "1", "1", "1", "1", "1",
                                        long_line, long_line, "", "", "", "", long_line}),
                                 result);
        EXPECT_EQ(result, kDosOk);
        EXPECT_EQ(FieldText(m.name), std::string(40, 'x'));
        EXPECT_EQ(FieldText(m.picture_file), std::string(40, 'x'));
        EXPECT_EQ(FieldText(m.attack_lines[0]), std::string(80, 'x'));
        EXPECT_EQ(FieldText(m.attack_lines[5]), std::string(80, 'x'));
        // Level 1 shows that the 260 characters cut from the name were dropped and not read as the
        // next line.
        EXPECT_EQ(m.level, 1);
    }
}

// ---- Finding a relic ----

TEST(FindRelic, ShowsItsTextAndMarksItFound) {
    Relics r;
    // The empty third line ends the text, so the line after it must never be sent.
    r.Put("I.C", Lines({"The Ember Tongue", "It glows like a coal.", "", "not shown"}));
    ASSERT_TRUE(r.Run(" ", [](Game& g) { FindRelic(g, 'C'); }));
    EXPECT_EQ(r.character().relics_found[2], 'C');
    EXPECT_EQ(std::string(r.character().relics_found.data(), 13), "  C          ");
    const VtScreen& screen = Render(r.session);
    EXPECT_EQ(VtRowText(screen, 13), "The Ember Tongue") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 14), "It glows like a coal.");
    EXPECT_EQ(VtRowText(screen, 18), std::string(kKeyWait));
    EXPECT_EQ(CountOf(r.Sent(), "not shown"), 0);
}

TEST(FindRelic, WithoutFilesOnlyTheFlagChanges) {
    Relics r;
    r.character().weapon = 43;
    ASSERT_TRUE(r.Run("", [](Game& g) { FindRelic(g, 'M'); }));
    EXPECT_EQ(r.character().relics_found[12], 'M');
    EXPECT_EQ(r.character().weapon, 43);
    EXPECT_EQ(r.Sent(), "") << "no text window, no key wait";
}

// A lower-case letter is stored as its capital. Letters past M have no place in the array and must
// leave it unchanged.
TEST(FindRelic, LowerCaseLettersAndLettersPastMAreHandled) {
    Relics r;
    ASSERT_TRUE(r.Run("", [](Game& g) {
        FindRelic(g, 'b');
        FindRelic(g, 'N');
        FindRelic(g, 'z');
    }));
    EXPECT_EQ(std::string(r.character().relics_found.data(), 13), " B           ");
}

// The flag set by the first find must not keep the second from handing over the weapon again.
// There is no I.B text, so no key is queued.
TEST(FindRelic, TheWeaponIsGivenEachTimeTheRelicIsFound) {
    Relics r;
    r.Put("IW.B", "83\r\n");
    ASSERT_TRUE(r.Run("", [](Game& g) { FindRelic(g, 'B'); }));
    CharacterRecord& c = r.character();
    EXPECT_EQ(c.weapon, 83);
    const CurrentWeapon& w = r.session.game.current_weapon;
    EXPECT_EQ(w.bonus, 3);
    EXPECT_EQ(w.base_damage, 6);
    EXPECT_EQ(w.hit_dice, 5);

    c.weapon = 40;  // a spear bought since
    r.session.game.current_weapon = CurrentWeapon{0, 3, 3, 300};
    ASSERT_TRUE(r.Run("", [](Game& g) { FindRelic(g, 'B'); }));
    EXPECT_EQ(c.weapon, 83);
    EXPECT_EQ(r.session.game.current_weapon.base_damage, 6);
    EXPECT_EQ(r.session.game.current_weapon.bonus, 3);
}

// The failed open costs one key for its error box, but the relic still counts as found.
TEST(FindRelic, AWeaponFileThatCannotBeOpenedLeavesTheWeapon) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    Relics r;
    r.character().weapon = 43;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/IW.D"), 0);
    ASSERT_TRUE(r.Run(" ", [](Game& g) { FindRelic(g, 'D'); }));
    EXPECT_EQ(r.character().relics_found[3], 'D');
    EXPECT_EQ(r.character().weapon, 43);
    EXPECT_EQ(Errors(r.Sent()), std::vector<std::string>{"Opening Relic File TERRAIN1\\IW.D."});
}

// Unlike a failed open, a failed read brings no error box and therefore no key wait.
TEST(FindRelic, AWeaponFileThatCannotBeReadLeavesTheWeapon) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    Relics r;
    r.character().weapon = 43;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    // On Linux this file can be opened, but reading from its start fails because nothing is mapped
    // at address zero.
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/IW.D"), 0);
    ASSERT_TRUE(r.Run("", [](Game& g) { FindRelic(g, 'D'); }));
    EXPECT_EQ(r.character().relics_found[3], 'D');
    EXPECT_EQ(r.character().weapon, 43);
    EXPECT_TRUE(Errors(r.Sent()).empty());
}

// ---- Guardians ----

TEST(PassRelicGuardian, WithoutTheRelicTheGuardianRefusesEveryTime) {
    Relics r;
    r.Put("IR.E", Lines({"A wall of cold fire bars the way."}));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Without this the second attempt would count the first one's text as well and find 2.
        r.Forget();
        EXPECT_FALSE(r.Guardian('e', " "));
        EXPECT_TRUE(r.redraw);
        EXPECT_EQ(CountOf(r.Sent(), "A wall of cold fire bars the way."), 1);
    }
    EXPECT_EQ(r.character().relics_delivered[4], ' ');

    // No IR file: nothing is shown, and the caller still redraws.
    r.Forget();
    EXPECT_FALSE(r.Guardian('F', ""));
    EXPECT_TRUE(r.redraw);
    EXPECT_EQ(r.Sent(), "");
}

// Bearing the relic brings up the IROK text instead of the IR text, and with no IRMON file the
// guardian gives way without a fight.
TEST(PassRelicGuardian, WithoutAMonsterItOpensForTheBearer) {
    Relics r;
    r.Put("IR.C", Lines({"Turn back."}));
    r.Put("IROK.C", Lines({"The fire bends to the Ember Tongue."}));
    r.character().relics_found[2] = 'C';
    EXPECT_TRUE(r.Guardian('c', " "));
    EXPECT_TRUE(r.redraw);
    EXPECT_EQ(r.character().relics_delivered[2], 'C');
    EXPECT_EQ(CountOf(r.Sent(), "The fire bends to the Ember Tongue."), 1);
    EXPECT_EQ(CountOf(r.Sent(), "Turn back."), 0);

    // Open for good: no text, no redraw, whichever case the code has.
    for (char code : {'c', 'C'}) {
        r.Forget();
        EXPECT_TRUE(r.Guardian(code, ""));
        EXPECT_FALSE(r.redraw);
        EXPECT_EQ(r.Sent(), "") << code;
    }
}

// The upper-case call opens the guardian and the lower-case call must then find it open, so both
// use the same place in the arrays.
TEST(PassRelicGuardian, ARuinsUpperCaseCodeIsTheSameGuardian) {
    Relics r;
    r.character().relics_found[0] = 'A';
    EXPECT_TRUE(r.Guardian('A', ""));
    EXPECT_EQ(r.character().relics_delivered[0], 'A');
    EXPECT_TRUE(r.Guardian('a', ""));
    EXPECT_FALSE(r.redraw);
}

TEST(PassRelicGuardian, TheRelicMonsterMustBeBeaten) {
    Relics r;
    r.Put("IROK.B", Lines({"The drowned warden rises."}));
    r.Put("IRMON.B", Gatekeeper());
    r.Put("IRMONDIE.B", "\x1b[1;36mThe warden sinks into the loch.\r\n");
    r.character().relics_found[1] = 'B';
    // The text's key, two attacks, the victory's key and the closing screen's key.
    EXPECT_TRUE(r.Guardian('b', " AA  "));
    EXPECT_TRUE(r.redraw);
    EXPECT_EQ(r.character().relics_delivered[1], 'B');
    const std::string sent = r.Sent();
    EXPECT_EQ(CountOf(sent, "You killed the Gatekeeper."), 1);
    EXPECT_EQ(CountOf(sent, "You earn "), 1);
    // The closing screen starts at the top of the lower window, its key
    // wait below row 21.
    const VtScreen& screen = Render(r.session);
    EXPECT_EQ(VtRowText(screen, 13), "The warden sinks into the loch.") << VtDump(screen);
    // Colour 36 is cyan in ANSI sequences, and cyan is 3 in the PC text palette. Brightness is not
    // part of fg, or the value would be 11.
    EXPECT_EQ(VtCellAt(screen, 1, 13).fg, 3);
    EXPECT_EQ(VtRowText(screen, 23), std::string(kKeyWait));
}

TEST(PassRelicGuardian, ALostFightKeepsItClosedAndTheNextTryMeetsAFreshMonster) {
    Relics r;
    std::string monster = Gatekeeper();
    // The pattern reaches as far as 100 so that it meets the attacks line and not the hit dice
    // line, which is also a 0 followed by a 1. If Gatekeeper no longer matches, find gives npos
    // and replace throws std::out_of_range.
    monster.replace(monster.find("\r\n0\r\n1\r\n100"), 11, "\r\n1\r\n1\r\n100");  // one attack
    r.Put("IROK.B", Lines({"The drowned warden rises."}));
    r.Put("IRMON.B", monster);
    CharacterRecord& c = r.character();
    c.relics_found[1] = 'B';
    c.hit_points = 1;
    // The text's key; one hit (15 of 30 left); its blow kills, and its key.
    EXPECT_FALSE(r.Guardian('b', " A "));
    EXPECT_TRUE(r.redraw);
    EXPECT_LE(c.hit_points, 0);
    EXPECT_EQ(c.relics_delivered[1], ' ');
    EXPECT_EQ(CountOf(r.Sent(), "You killed"), 0);

    // Brought back: the guardian's text again, and the monster at its full
    // hit points, beaten in two rounds.
    c.hit_points = 1000;
    r.Forget();
    EXPECT_TRUE(r.Guardian('b', " V A A  "));
    const std::string sent = r.Sent();
    EXPECT_EQ(CountOf(sent, "The drowned warden rises."), 1);
    // A full 30 shows that the 15 points taken off in the lost fight were not kept.
    EXPECT_EQ(CountOf(sent, "Hit Points: [30/30]"), 1) << sent;
    EXPECT_EQ(CountOf(sent, "You killed the Gatekeeper."), 1);
    EXPECT_EQ(c.relics_delivered[1], 'B');
}

TEST(PassRelicGuardian, AFledFightThatClearedTheScreenBringsTheMapBack) {
    Relics r;
    r.session.game.door.link.compact = false;  // every redraw in full: the clear is looked for
    std::string monster = Gatekeeper();
    // Puts a picture name in the empty line after the experience range, so that the fight covers
    // the map.
    monster.replace(monster.find("100\r\n0\r\n\r\n"), 10, "100\r\n0\r\nGATE.ANS\r\n");
    r.Put("IRMON.B", monster);
    WriteFile(JoinPath(r.cwd.dir.path, "ANSIS/GATE.ANS"), "A LANTERN IN THE DARK\r\n");
    Game& g = r.session.game;
    g.world.map[0].fill('#');
    g.world.map_line_count = 1;
    r.character().relics_found[1] = 'B';
    // The picture's key, then flee until it works (the keys left over are never read).
    std::string keys = " ";
    for (int i = 0; i < 40; ++i)
        keys += "F ";
    SendKeys(r.session, keys);
    // The line is dropped after the keys are queued and before the operation starts, which is why
    // Run is not used here.
    HangUp(r.session);
    ASSERT_TRUE(RunOperation(r.session, [&](Game& game) {
        r.passed = PassRelicGuardian(game, 'b', r.redraw, [&] { DrawTerrainMap(game, true); });
    }));
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.character().relics_delivered[1], ' ');
    const std::string sent = r.Sent();
    ASSERT_EQ(CountOf(sent, "You managed to escape."), 1) << sent;
    const size_t escape = sent.find("You managed to escape.");
    // The search starts at the escape text because the screen may have been cleared earlier in the
    // fight too.
    EXPECT_NE(sent.find("\x1b[2J", escape), std::string::npos) << "the map drawn again";
    const VtScreen& screen = Render(r.session);
    EXPECT_EQ(VtRowText(screen, 1), std::string(80, '#')) << VtDump(screen);
    EXPECT_FALSE(VtContains(screen, "A LANTERN"));
}

TEST(FightRelicMonster, MissingOrUnreadableFilesKeepTheGuardianClosed) {
    Relics r;
    // Run is true although passed stays false: the operation came to its end, but the fight was
    // not won.
    EXPECT_TRUE(r.Run(" ", [&](Game& g) { r.passed = FightRelicMonster(g, 'G'); }));
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(Errors(r.Sent()), std::vector<std::string>{"Unable to find relic monster file."});
    EXPECT_EQ(CountOf(r.Sent(), "Error #2"), 1);

    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), "TERRAIN1/IRMON.G"), 0);
    // With the relic in hand the guardian goes on to the monster file, so its failed open is what
    // keeps the relic undelivered.
    r.character().relics_found[6] = 'G';
    r.Forget();
    EXPECT_FALSE(r.Guardian('g', "  "));
    EXPECT_EQ(Errors(r.Sent()), std::vector<std::string>{"Unable to open relic monster file."});
    EXPECT_EQ(CountOf(r.Sent(), "Monster"), 0) << "no fight";
    EXPECT_EQ(r.character().relics_delivered[6], ' ');
}

// A file without usable numbers gives a monster of no hit points, which counts as beaten at once.
// The cut name in the victory text shows that the fight used the record as read.
TEST(FightRelicMonster, BadMonsterFilesAreFoughtWithWhatWasRead) {
    struct Case {
        const char* what;
        std::string file;
        std::string killed;
    };
    const Case cases[] = {
        {"a name only", "Wisp\r\n", "You killed the Wisp."},
        {"empty", "", "You killed the ."},
        {"numbers that are none", Lines({"Imp", "x", "y", "z", "-", "+", "$", "1.5", "?"}),
         "You killed the Imp."},
        {"over-long lines",
         Lines({std::string(300, 'W'), "0", "0", "0", "0", "0", "0", "0", "0",
                std::string(300, 'p')}),
         "You killed the " + std::string(40, 'W') + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Relics r;
        r.Put("IRMON.H", c.file);
        // No hit points: it falls before the first prompt. The victory's and
        // the closing screen's keys.
        EXPECT_TRUE(r.Run("  ", [&](Game& g) { r.passed = FightRelicMonster(g, 'H'); }));
        EXPECT_TRUE(r.passed);
        EXPECT_EQ(CountOf(r.Sent(), c.killed), 1) << r.Sent();
        EXPECT_TRUE(Errors(r.Sent()).empty());
    }
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    Relics r;
    ASSERT_EQ(mkdir("TERRAIN1", 0755), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "TERRAIN1/IRMON.H"), 0);
    // One key more than above, for the error box. After a failed read the fight still goes on with
    // an empty record, whereas a failed open refuses passage.
    EXPECT_TRUE(r.Run("   ", [&](Game& g) { r.passed = FightRelicMonster(g, 'H'); }));
    EXPECT_EQ(Errors(r.Sent()), std::vector<std::string>{"Reading relic monster file."});
    EXPECT_TRUE(r.passed) << "a monster of nothing falls at once";
}

}  // namespace
