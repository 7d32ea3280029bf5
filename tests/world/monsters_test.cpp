/*
 * Checks the 604-byte monster record, the match of a monster to a terrain, the count of usable
 * monsters and the way to a description in the text file. The record tests go through
 * EncodeMonster and DecodeMonster in memory, with no file involved. The description tests write a
 * small text file, read its count line first and then skip, an order that matters because
 * description lines are numbered from the line after the count.
 */
#include "world/monsters.h"

#include <gtest/gtest.h>

#include <string>

#include "character/character_record.h"
#include "door/text_file.h"
#include "monster_files.h"
#include "support/temp_dir.h"

namespace {

// ---- The 604-byte record ----

TEST(MonsterRecord, FieldsAtTheirOffsetsLittleEndian) {
    // Nearly every number has two different bytes, so a swapped pair or a wrong offset shows up.
    // For example 0x0102 must be stored as 02 01.
    MonsterRecord m;
    PutText(m.name, "Marsh Wight");
    m.level = 0x0102;
    m.hit_points_base = -2;
    m.hit_dice = 0x0304;
    m.armor_class = 0x0506;
    m.attacks = 0x0708;
    m.damage_dice = 0x090A;
    m.experience_base = 0x0B0C0D0E;
    m.experience_range = 0x0F10;
    PutText(m.terrain_chars, "s~.fhmdXYZ");
    m.unused = {0x11, 0x12};
    PutText(m.picture_file, "WIGHT.ANS");
    for (int i = 0; i < 6; ++i)
        PutText(m.attack_lines[i], "line " + std::to_string(i + 1));
    m.description_line = 0x13141516;
    m.description_line_count = 0x1718;

    const MonsterBytes b = EncodeMonster(m);
    auto at = [&](size_t offset, size_t length) {
        return std::string(reinterpret_cast<const char*>(b.data()) + offset, length);
    };
    // The explicit length keeps the zero after the name in the comparison.
    EXPECT_EQ(at(0, 12), std::string("Marsh Wight\0", 12));
    EXPECT_EQ(at(41, 2), "\x02\x01");
    // -2 is 0xFFFE in two's complement, so FE comes first.
    EXPECT_EQ(at(43, 2), "\xFE\xFF");
    EXPECT_EQ(at(45, 2), "\x04\x03");
    EXPECT_EQ(at(47, 2), "\x06\x05");
    EXPECT_EQ(at(49, 2), "\x08\x07");
    EXPECT_EQ(at(51, 2), "\x0A\x09");
    EXPECT_EQ(at(53, 4), "\x0E\x0D\x0C\x0B");
    EXPECT_EQ(at(57, 2), "\x10\x0F");
    EXPECT_EQ(at(59, 10), "s~.fhmdXYZ");
    EXPECT_EQ(at(69, 2), "\x11\x12");
    EXPECT_EQ(at(71, 10), std::string("WIGHT.ANS\0", 10));
    // Six lines of 81 bytes start at 112 and end at 112 + 486 = 598, exactly where the description
    // line begins.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(at(112 + 81 * i, 7), std::string("line ") + char('1' + i) + '\0');
    EXPECT_EQ(at(598, 4), "\x16\x15\x14\x13");
    EXPECT_EQ(at(602, 2), "\x18\x17");
}

TEST(MonsterRecord, EveryByteSurvivesDecodeAndEncode) {
    MonsterBytes bytes;
    // 37 is odd, so the bytes run through all 256 values before they repeat. Text fields therefore
    // hold bytes after a zero, and these must survive too.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(EncodeMonster(DecodeMonster(bytes)), bytes);
}

TEST(MonsterRecord, TextsWithoutTheirZeroAreReadToTheirFieldsLength) {
    MonsterRecord m;
    m.name.fill('A');
    // A reader that looked for a zero past the 41 characters of the name would pick up these two
    // letters.
    m.level = 0x4242;  // "BB" right after the name
    m.attack_lines[0].fill('x');
    m.attack_lines[1].fill('y');
    MonsterRecord back = DecodeMonster(EncodeMonster(m));
    EXPECT_EQ(FieldText(back.name), std::string(41, 'A'));
    EXPECT_EQ(FieldText(back.attack_lines[0]), std::string(81, 'x'));
}

TEST(MonsterRecord, TerrainMatchComparesAllTenCharacters) {
    MonsterRecord m;
    // The length of 10 is given because a plain literal would end at its first zero and lose the
    // "s".
    PutText(m.terrain_chars, std::string_view("f\0\0\0\0\0\0\0\0s", 10));
    EXPECT_TRUE(MonsterFitsTerrain(m, 'f'));
    EXPECT_TRUE(MonsterFitsTerrain(m, 's'));  // after the zeros, still compared
    EXPECT_FALSE(MonsterFitsTerrain(m, '.'));
    EXPECT_FALSE(MonsterFitsTerrain(MonsterRecord{}, '.'));
}

// ---- The count line and the description file ----

TEST(MonsterSet, UsableCountNeverPassesTheWholeRecords) {
    struct Case {
        int32_t count_line;
        int64_t header_size;
        int32_t usable;
    };
    // The result is the smaller of the count line and the whole records in the header, and never
    // below 0. 2 * 604 + 603 = 1811 bytes hold two whole records, so a count of 3 gives 2; a
    // negative count or size gives 0.
    const Case cases[] = {
        {3, 3 * 604, 3},       {5, 2 * 604, 2},     {2, 2 * 604 + 300, 2},
        {3, 2 * 604 + 603, 2}, {0, 5 * 604, 0},     {-7, 5 * 604, 0},
        {1, 603, 0},           {INT32_MAX, 604, 1}, {4, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsableMonsterCount(c.count_line, c.header_size), c.usable)
            << c.count_line << " / " << c.header_size;
    }
}

// The lines read after skipping to `description_line`, `count` of them.
std::vector<std::string> DescriptionOf(const std::string& text, int32_t description_line,
                                       int count) {
    TempCwd cwd({{"D.TXT", text}});
    DosFile file;
    EXPECT_EQ(DosOpen(file, "D.TXT", DosShare::kReadDenyNone), kDosOk);
    uint16_t code = kDosOk;
    ReadLongLine(file, code);
    EXPECT_TRUE(SkipToDescription(file, description_line, code));
    std::vector<std::string> lines;
    // Reading on past the end of the file adds empty strings, so the result has count entries in
    // any case.
    for (int i = 0; i < count; ++i)
        lines.push_back(ReadTextLine(file, code));
    DosClose(file);
    return lines;
}

TEST(MonsterSet, SkippingToADescription) {
    using Lines = std::vector<std::string>;
    const std::string plain = TextLines({"3", "one", "two", "three", "four", "five"});
    // Line 3 after the count line: the file's fourth and fifth lines.
    EXPECT_EQ(DescriptionOf(plain, 3, 2), (Lines{"three", "four"}));
    EXPECT_EQ(DescriptionOf(plain, 1, 1), (Lines{"one"}));
    // Numbers below 1 skip nothing and read from the first line, just like 1.
    EXPECT_EQ(DescriptionOf(plain, 0, 1), (Lines{"one"}));
    EXPECT_EQ(DescriptionOf(plain, -5, 1), (Lines{"one"}));
    // Past the end: the end of the file reads as an empty line and stops the skip.
    EXPECT_EQ(DescriptionOf(plain, 100, 2), (Lines{"", ""}));
    // The skip has to stop at the end of the file; counting on to INT32_MAX would take over two
    // thousand million reads.
    EXPECT_EQ(DescriptionOf(plain, INT32_MAX, 1), (Lines{""}));

    // An empty line met while skipping ends the skip; the description is
    // read from the line after it.
    const std::string gap = TextLines({"2", "one", "", "three", "four", "five"});
    EXPECT_EQ(DescriptionOf(gap, 5, 2), (Lines{"three", "four"}));
    EXPECT_EQ(DescriptionOf(gap, 2, 2), (Lines{"", "three"}));  // reached before the empty line
}

}  // namespace
