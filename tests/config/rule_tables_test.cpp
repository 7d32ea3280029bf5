/*
 * Writes small rule files into a temporary directory, runs the table loaders on them in a test
 * session and checks the resulting RuleTables. The row-table cases mostly go through LoadFile,
 * while the matrix cases set up the session themselves because they fill to_hit before loading.
 * Loaders find their files by bare name in the current directory, so the TempCwd must exist before
 * the load runs. The failure cases put symlinks to system files in place of the tables, queue a
 * key for each expected error box and count the messages in the bytes sent.
 */
#include "config/rule_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "failing_files.h"
#include "game/game.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

// Lines joined with CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    // An empty string still adds its CR LF, so {"Good", ""} gives "Good\r\n\r\n". That is how the
    // cases tell an empty line from the end of the file.
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Runs `load` on a caller connection in the current directory. Fails the
// test when the loader shows anything (an error box waits for a key, so the
// run times out).
using Loader = uint16_t (*)(DoorSession& door, RuleTables& rules);
void LoadQuietly(ScreenSession& s, Loader load) {
    // ASSERT_TRUE leaves only this helper, not the test that called it, so the caller's own checks
    // still run after a failed load.
    ASSERT_TRUE(RunOperation(
        s, [load](Game& g) { load(g.door, g.rules); }, 5000));
    // Catches output that does not wait for a key, which the time limit alone would miss.
    EXPECT_EQ(SentBytes(s), "");
}

// The tables after `load` ran quietly in a directory holding only `name`.
RuleTables LoadFile(std::string_view name, std::string_view bytes, Loader load) {
    // Declared before the session, so the file is in place when the loader looks for it and the
    // directory is removed only after the session has gone.
    TempCwd cwd({{name, bytes}});
    ScreenSession s;
    LoadQuietly(s, load);
    // Returned by value, because the session and the tables inside it end with this function.
    return s.game.rules;
}

// A row is a name line and a value line. An empty name ends the table without a row, whereas an
// empty or absent value still stores the row with 0 and then ends it. Numbers may be hexadecimal
// with a leading $, so "$10" is 16.
TEST(LoadAlignments, RowsAndEnds) {
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::pair<std::string, int16_t>> rows;
    } cases[] = {
        {"three rows",
         Lines({"Good", "1", "Neutral", "0", "Evil", "-1"}),
         {{"Good", 1}, {"Neutral", 0}, {"Evil", -1}}},
        {"fourth name without value",
         Lines({"Good", "1", "Neutral", "0", "Evil", "-1", "Odd"}),
         {{"Good", 1}, {"Neutral", 0}, {"Evil", -1}, {"Odd", 0}}},
        {"empty value ends after its row", Lines({"Good", "", "Evil", "5"}), {{"Good", 0}}},
        {"empty name ends", Lines({"Good", "1", "", "7", "Evil", "5"}), {{"Good", 1}}},
        {"name cut to 30", Lines({std::string(40, 'N'), "$10"}), {{std::string(30, 'N'), 16}}},
        {"no final CR LF", "Good\r\n3", {{"Good", 3}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is in lower case here and in upper case in the other tests: the loader must
        // find the file either way.
        const RuleTables t = LoadFile("alignmnt.sts", c.bytes, LoadAlignments);
        // Stops before the loop compares rows that the table does not have.
        ASSERT_EQ(t.alignment_count, static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(t.alignments[i].name, c.rows[i].first);
            EXPECT_EQ(t.alignments[i].value, c.rows[i].second);
        }
        // A row number one past the count must give null: 4 for the three-row case, 1 for the
        // empty file.
        EXPECT_EQ(TableRow(t.alignments, t.alignment_count, t.alignment_count + 1), nullptr);
    }
}

// Every row carries its own number, so the entry at index 19 shows that row 20 was the last one
// kept and that row 21 did not overwrite it.
TEST(LoadRowFiles, TwentyFirstRowIsIgnored) {
    std::vector<std::string> alignment, armor, exper;
    for (int i = 1; i <= 21; ++i) {
        const std::string n = std::to_string(i);
        alignment.insert(alignment.end(), {"A" + n, n});
        armor.insert(armor.end(), {n + "0", "Armor " + n, n, n + "00"});
        exper.insert(exper.end(), {n + "000", "Title " + n});
    }
    TempCwd cwd({{"ALIGNMNT.STS", Lines(alignment)},
                 {"ARMOR.STS", Lines(armor)},
                 {"EXPER.STS", Lines(exper)}});
    ScreenSession s;
    LoadQuietly(s, LoadRuleTables);
    const RuleTables& t = s.game.rules;
    EXPECT_EQ(t.alignment_count, 20);
    EXPECT_EQ(t.alignments[19].name, "A20");
    EXPECT_EQ(t.armor_type_count, 20);
    EXPECT_EQ(t.armor_types[19].name, "Armor 20");
    // Row 20 has the price line "20" + "00".
    EXPECT_EQ(t.armor_types[19].price, 2000);
    EXPECT_EQ(t.experience_level_count, 20);
    EXPECT_EQ(t.experience_levels[19].title, "Title 20");
    // WEAPON.STS and AILMENT.STS are absent: their tables stay empty, and LoadQuietly has already
    // checked that no message was shown.
    EXPECT_EQ(t.weapon_type_count, 0);
    EXPECT_EQ(t.ailment_count, 0);
}

// A row is four lines: code, name, armor class and price. An empty code or class counts as 0 and
// the row goes on, but an empty name ends the table, so the row starting with "40" is not stored.
TEST(LoadArmorTypes, RowsAndEnds) {
    const RuleTables t = LoadFile("ARMOR.STS",
                                  Lines({"10", "Leather", "8", "$64",   //
                                         "", "Rags", "", "0",           // empty code and class: 0
                                         "30", "Plate", "2", "100000",  //
                                         "40", "", "1", "5"}),
                                  LoadArmorTypes);
    ASSERT_EQ(t.armor_type_count, 3);
    EXPECT_EQ(t.armor_types[0].code, 10);
    EXPECT_EQ(t.armor_types[0].name, "Leather");
    EXPECT_EQ(t.armor_types[0].armor_class, 8);
    // "$64" is hexadecimal: 6 * 16 + 4 = 100.
    EXPECT_EQ(t.armor_types[0].price, 100);
    EXPECT_EQ(t.armor_types[1].code, 0);
    EXPECT_EQ(t.armor_types[1].name, "Rags");
    EXPECT_EQ(t.armor_types[1].armor_class, 0);
    // 100000 does not fit in 16 bits, so a narrower price would fail here.
    EXPECT_EQ(t.armor_types[2].price, 100000);

    // An empty price line ends the table after its row.
    const RuleTables t2 = LoadFile(
        "ARMOR.STS", Lines({"10", "Leather", "8", "", "20", "Chain", "5", "50"}), LoadArmorTypes);
    // The "Chain" row is complete, so a count of 2 would mean that the empty price had not ended
    // the table.
    ASSERT_EQ(t2.armor_type_count, 1);
    EXPECT_EQ(t2.armor_types[0].price, 0);
}

// A row is seven lines: code, name, base damage, hit dice, price, letter and number. The empty
// number line of "Axe" ends the table after that row, so "Never" is not read although its lines
// are complete.
TEST(LoadWeaponTypes, RowsWithLetterLine) {
    const RuleTables t = LoadFile("WEAPON.STS", Lines({"10",    "Dagger",
                                                       "4",     "1",
                                                       "25",    "Sharp",
                                                       "3",  //
                                                       "20",    std::string(35, 's'),
                                                       "8",     "2",
                                                       "70000", "X",
                                                       "-1",  //
                                                       "30",    "Axe",
                                                       "9",     "3",
                                                       "300",   "A",
                                                       "",  //
                                                       "40",    "Never",
                                                       "1",     "1",
                                                       "1",     "N",
                                                       "1"}),
                                  LoadWeaponTypes);
    ASSERT_EQ(t.weapon_type_count, 3);
    const WeaponType& dagger = t.weapon_types[0];
    EXPECT_EQ(dagger.code, 10);
    EXPECT_EQ(dagger.name, "Dagger");
    EXPECT_EQ(dagger.base_damage, 4);
    EXPECT_EQ(dagger.hit_dice, 1);
    EXPECT_EQ(dagger.price, 25);
    // Only the first character of "Sharp" is kept. The rest of the line must be skipped, or the
    // number after it would not read as 3.
    EXPECT_EQ(dagger.spare_letter, 'S');
    EXPECT_EQ(dagger.spare_number, 3);
    EXPECT_EQ(t.weapon_types[1].name, std::string(30, 's'));
    EXPECT_EQ(t.weapon_types[1].price, 70000);
    EXPECT_EQ(t.weapon_types[1].spare_number, -1);
    EXPECT_EQ(t.weapon_types[2].name, "Axe");
    EXPECT_EQ(t.weapon_types[2].spare_number, 0);
}

TEST(LoadWeaponTypes, EmptyLetterLineTakesTheNumberLineWithIt) {
    // The letter reads as 13 and swallows the "3" line, so the row's number
    // is the next row's code line.
    const RuleTables t =
        LoadFile("WEAPON.STS", Lines({"10", "Dagger", "4", "1", "25", "", "3", "7", "Sword"}),
                 LoadWeaponTypes);
    ASSERT_EQ(t.weapon_type_count, 1);  // the next row starts at "Sword": its name line is empty
    // 13 is the CR of the empty line's own CR LF, taken as the letter.
    EXPECT_EQ(t.weapon_types[0].spare_letter, 13);
    EXPECT_EQ(t.weapon_types[0].spare_number, 7);
}

// A row is six lines; the third, "0" throughout, is not checked. The empty cost line of "Plague"
// stores 0 and ends the table, which leaves the "Never" row unread.
TEST(LoadAilments, RowsAndEnds) {
    const RuleTables t = LoadFile("AILMENT.STS",
                                  Lines({"1", "Poison", "0", "Antidote", "0.5", "20",  //
                                         "2", "Plague", "0", std::string(31, 'c'), "1e1", "", "3",
                                         "Never", "0", "x", "1", "1"}),
                                  LoadAilments);
    ASSERT_EQ(t.ailment_count, 2);
    EXPECT_EQ(t.ailments[0].code, 1);
    EXPECT_EQ(t.ailments[0].name, "Poison");
    EXPECT_EQ(t.ailments[0].remedy_name, "Antidote");
    EXPECT_DOUBLE_EQ(t.ailments[0].damage_per_move, 0.5);
    EXPECT_EQ(t.ailments[0].cure_cost, 20);
    EXPECT_EQ(t.ailments[1].remedy_name, std::string(30, 'c'));
    // The damage line also takes an exponent: "1e1" is 10.
    EXPECT_DOUBLE_EQ(t.ailments[1].damage_per_move, 10);
    EXPECT_EQ(t.ailments[1].cure_cost, 0);
}

// Here the number comes before the text, so an empty threshold is just 0 and "Squire" is kept. The
// empty title after "5000" is what ends the table. Titles are cut to 25 characters, not to the 30
// of the names elsewhere.
TEST(LoadExperienceLevels, RowsAndEnds) {
    const RuleTables t = LoadFile("EXPER.STS",
                                  Lines({"100", "Novice", "", "Squire", "1000",
                                         std::string(30, 'T'), "5000", "", "9000", "Unread"}),
                                  LoadExperienceLevels);
    ASSERT_EQ(t.experience_level_count, 3);
    EXPECT_EQ(t.experience_levels[0].threshold, 100);
    EXPECT_EQ(t.experience_levels[0].title, "Novice");
    EXPECT_EQ(t.experience_levels[1].threshold, 0);
    EXPECT_EQ(t.experience_levels[1].title, "Squire");
    EXPECT_EQ(t.experience_levels[2].title, std::string(25, 'T'));
}

TEST(LoadRuleTables, MissingFilesLeaveEmptyTables) {
    TempCwd cwd;
    ScreenSession s;
    // The matrix has no row count, so a marked cell shows that a missing FIGHTER.MTX leaves the
    // old values alone instead of clearing them.
    s.game.rules.to_hit[0][0] = 9;
    LoadQuietly(s, LoadRuleTables);
    const RuleTables& t = s.game.rules;
    EXPECT_EQ(t.alignment_count + t.armor_type_count + t.weapon_type_count + t.ailment_count +
                  t.experience_level_count,
              0);
    EXPECT_EQ(t.to_hit[0][0], 9);
}

// Line i, counted from 0, belongs to armor class 20 - i, and its fields go to ranks 1, 2, 3 and so
// on. Each single blank ends a field, and a field that is empty or no number gives 0. Ranks for
// which the line has no field are left untouched.
TEST(LoadFightingMatrix, LinesFeedArmorClassesFrom20Down) {
    std::vector<std::string> lines(20, "");
    lines[0] = "10 12 14";                          // AC 20
    lines[1] = "5  9";                              // AC 19: two blanks give 0 to rank 2
    lines[2] = "1 2 3 4 5 6 7 8 9 10 11 12 13 14";  // AC 18: beyond rank 12 ignored
    lines[3] = "4 x $A 8 ";                         // AC 17: trailing blank gives rank 5 a 0
    lines[4] = "5 " + std::string(200, '0') + "7";  // AC 16: cut at 128 characters
    lines[18] = "-3";                               // AC 2
    lines[19] = "1 2";                              // AC 1
    // The extra "99 99" line would show up in a cell if the loader read past its twentieth line.
    TempCwd cwd({{"FIGHTER.MTX", Lines(lines) + "99 99\r\n"}});
    ScreenSession s;
    auto& m = s.game.rules.to_hit;
    // -7 appears nowhere in the file, so a cell still holding it was not written. 0 would not do
    // as the mark, since empty fields store 0.
    for (auto& rank : m)
        rank.fill(-7);
    LoadQuietly(s, LoadFightingMatrix);
    // Takes rank and armor class counted from 1, as the file does: at(2, 19) is m[1][18].
    auto at = [&m](int rank, int ac) { return m[rank - 1][ac - 1]; };
    EXPECT_EQ(at(1, 20), 10);
    EXPECT_EQ(at(2, 20), 12);
    EXPECT_EQ(at(3, 20), 14);
    EXPECT_EQ(at(4, 20), -7);  // not reached: keeps its value
    EXPECT_EQ(at(1, 19), 5);
    EXPECT_EQ(at(2, 19), 0);
    EXPECT_EQ(at(3, 19), 9);
    for (int rank = 1; rank <= 12; ++rank)
        EXPECT_EQ(at(rank, 18), rank);
    // "4 x $A 8 " splits into "4", "x", "$A", "8" and an empty field, giving 4, 0, 10, 8 and 0;
    // rank 6 has no field.
    EXPECT_EQ(at(1, 17), 4);
    EXPECT_EQ(at(2, 17), 0);
    EXPECT_EQ(at(3, 17), 10);
    EXPECT_EQ(at(4, 17), 8);
    EXPECT_EQ(at(5, 17), 0);
    EXPECT_EQ(at(6, 17), -7);
    EXPECT_EQ(at(1, 16), 5);
    // The cut at 128 characters leaves "5 " and 126 zeros. Without it the field would end in the 7
    // and read as 7.
    EXPECT_EQ(at(2, 16), 0);
    EXPECT_EQ(at(1, 15), 0);  // empty line: rank 1 only
    EXPECT_EQ(at(2, 15), -7);
    EXPECT_EQ(at(1, 2), -3);
    EXPECT_EQ(at(1, 1), 1);
    EXPECT_EQ(at(2, 1), 2);
    EXPECT_EQ(at(3, 1), -7);  // the 21st line is not read
}

// A file that is present but short differs from a missing one: the absent lines still set rank 1
// to 0.
TEST(LoadFightingMatrix, FewerThan20Lines) {
    TempCwd cwd({{"FIGHTER.MTX", "3 4\r\n6"}});
    ScreenSession s;
    auto& m = s.game.rules.to_hit;
    for (auto& rank : m)
        rank.fill(-7);
    LoadQuietly(s, LoadFightingMatrix);
    EXPECT_EQ(m[0][19], 3);
    EXPECT_EQ(m[1][19], 4);
    // The last line counts although no CR LF follows it.
    EXPECT_EQ(m[0][18], 6);
    for (int ac = 1; ac <= 18; ++ac) {
        EXPECT_EQ(m[0][ac - 1], 0) << ac;  // end of the file reads as empty lines
        EXPECT_EQ(m[1][ac - 1], -7) << ac;
    }
}

// Counts the places where `part` starts. The search resumes one character after each find, so
// overlapping matches count too: "aa" is in "aaa" twice.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

TEST(LoadRuleTables, ReadFailuresShowTheErrorBoxAndLoadingGoesOn) {
    // The symlinks below open normally and fail only when read, which needs a system where this
    // probe holds.
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TempCwd cwd({{"EXPER.STS", Lines({"100", "Novice"})}});
    for (const char* name : {"ALIGNMNT.STS", "ARMOR.STS", "FIGHTER.MTX"}) {
        ASSERT_EQ(symlink("/proc/self/mem", name), 0);
    }
    ScreenSession s;
    s.game.door.link.compact = false;   // every box in full: the bytes are counted
    SendKeys(s, std::string(22, ' '));  // one key per error box
    ASSERT_TRUE(RunOperation(
        s, [](Game& g) { LoadRuleTables(g.door, g.rules); }, 5000));
    const std::string& sent = SentBytes(s);
    EXPECT_EQ(Count(sent, "Error #100\r\nERROR: Reading ALIGNMNT.STS.\r\n"), 1) << sent;
    EXPECT_EQ(Count(sent, "ERROR: Reading ARMOR.STS\r\n"), 1);
    // The matrix loader shows a box for each of its 20 lines, while the two row loaders stop at
    // their first failed read: 20 + 1 + 1 = 22 boxes.
    EXPECT_EQ(Count(sent, "ERROR: Reading FIGHTER.MTX\r\n"), 20);
    EXPECT_EQ(Count(sent, "Please inform SysOp."), 22);
    EXPECT_EQ(s.game.rules.alignment_count, 0);
    EXPECT_EQ(s.game.rules.armor_type_count, 0);
    // The one intact file is still loaded.
    EXPECT_EQ(s.game.rules.experience_level_count, 1);
}

// A file that is found but cannot be opened is reported, unlike a missing one, which is passed
// over in silence. The two loaders word the error differently, so each text is compared in full.
TEST(LoadArmorTypes, OpenFailureHasItsOwnMessage) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    TempCwd cwd;
    ASSERT_EQ(symlink(target.c_str(), "ARMOR.STS"), 0);
    ASSERT_EQ(symlink(target.c_str(), "WEAPON.STS"), 0);
    ScreenSession s;
    // One key for each of the two boxes; without them the operation would wait until its time
    // limit.
    SendKeys(s, "  ");
    ASSERT_TRUE(RunOperation(
        s, [](Game& g) { LoadArmorTypes(g.door, g.rules), LoadWeaponTypes(g.door, g.rules); },
        5000));
    const std::string& sent = SentBytes(s);
    EXPECT_EQ(Count(sent, "Error #5\r\nERROR: ERROR: Unable to open ARMOR.STS.\r\n"), 1) << sent;
    EXPECT_EQ(Count(sent, "Error #5\r\nERROR: Unable to open WEAPON.STS.\r\n"), 1) << sent;
    EXPECT_EQ(s.game.rules.armor_type_count, 0);
}

}  // namespace
