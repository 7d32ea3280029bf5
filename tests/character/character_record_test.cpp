/*
 * Checks the character record's byte layout, its text fields and the conversion between double and
 * the six-byte real48. One sample record is written down twice, as field values and as a hand-made
 * table of offsets and bytes, and the codec tests compare the two in both directions. A field
 * added or moved therefore has to change in both places. The real48 tests run tables of values
 * with their expected bytes, then the limits of the range.
 */
#include "character/character_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One field's stored bytes, in file order, starting at offset from the beginning of the record.
struct FieldBytes {
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Pads with zeros up to the field size: "Brand" in 41 bytes gives 5 letters and 36 zeros. The text
// must not be longer than size, as the copy loop does not check it.
std::vector<uint8_t> Text(std::string_view text, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// A record in which every field holds a value of its own.
CharacterRecord DistinctRecord() {
    // Zeroed first, so that the unused tails of the text fields match the zero padding in the
    // layout table.
    CharacterRecord r{};
    SetFieldText(r.caller_name, "John Doe");
    r.caller_name[20] = 'x';  // a byte after the NUL travels unchanged
    SetFieldText(r.character_name, "Brand");
    r.gender = 'M';
    // The bytes within a number differ, so a wrong byte order shows: this one must be stored as 04
    // 03 02 01.
    r.gold = 0x01020304;
    // Negative values check the sign at both widths: -2 is FE FF FF FF in four bytes, and -3 in
    // hit_points is FD FF in two.
    r.experience = -2;
    r.level = 0x0506;
    r.max_hit_points = 0x0708;
    r.hit_points = -3;
    r.strength = 0x090A;
    r.dexterity = 0x0B0C;
    r.constitution = 0x0D0E;
    r.disarm_trap = 0x0F10;
    r.alignment = 0x1112;
    r.ailment = 0x1314;
    // The real48 form of 0.75, as listed in kExactReals. The record keeps the raw bytes, not a
    // double.
    r.ailment_damage = {0x80, 0x00, 0x00, 0x00, 0x00, 0x40};
    r.armor = 0x1516;
    r.weapon = 0x1718;
    for (int i = 0; i < 10; ++i)
        r.inventory[i] = static_cast<int16_t>(0x2000 + i);
    for (int i = 0; i < 20; ++i)
        r.reserved[i] = static_cast<uint8_t>(0xA0 + i);
    // Padded with blanks and not ended by a NUL, so exactly 10 bytes are copied and the literal's
    // own NUL is left out. The relic fields do the same with 13.
    std::memcpy(r.transports.data(), "0AB       ", 10);
    r.terrain = 0x1920;
    r.map_x = 0x2122;
    r.map_y = 0x2324;
    r.dungeon = 0x2526;
    r.dungeon_level = 0x2728;
    r.dungeon_x = 0x2930;
    r.dungeon_y = 0x3132;
    r.town = 0x3334;
    r.inn_room = 0x3536;
    std::memcpy(r.relics_found.data(), "A C          ", 13);
    std::memcpy(r.relics_delivered.data(), " B           ", 13);
    r.minutes_left = 0x3738;
    r.time_reset = 0x3940;
    return r;
}

// The bytes of DistinctRecord, field by field as the file holds them.
std::vector<FieldBytes> DistinctRecordLayout() {
    std::vector<uint8_t> caller = Text("John Doe", 51);
    // Repeats the stray byte that DistinctRecord puts behind the name's NUL.
    caller[20] = 'x';
    std::vector<uint8_t> inventory;
    // Low byte first: entry 3 holds 0x2003 and is stored as 03 20.
    for (int i = 0; i < 10; ++i) {
        inventory.push_back(static_cast<uint8_t>(i));
        inventory.push_back(0x20);
    }
    std::vector<uint8_t> reserved;
    for (int i = 0; i < 20; ++i)
        reserved.push_back(static_cast<uint8_t>(0xA0 + i));
    return {
        {0, caller},
        {51, Text("Brand", 41)},
        {92, {'M'}},
        {93, {0x04, 0x03, 0x02, 0x01}},
        {97, {0xFE, 0xFF, 0xFF, 0xFF}},
        {101, {0x06, 0x05}},
        {103, {0x08, 0x07}},
        {105, {0xFD, 0xFF}},
        {107, {0x0A, 0x09}},
        {109, {0x0C, 0x0B}},
        {111, {0x0E, 0x0D}},
        {113, {0x10, 0x0F}},
        {115, {0x12, 0x11}},
        {117, {0x14, 0x13}},
        {119, {0x80, 0x00, 0x00, 0x00, 0x00, 0x40}},
        {125, {0x16, 0x15}},
        {127, {0x18, 0x17}},
        {129, inventory},
        {149, reserved},
        {169, Text("0AB       ", 10)},
        {179, {0x20, 0x19}},
        {181, {0x22, 0x21}},
        {183, {0x24, 0x23}},
        {185, {0x26, 0x25}},
        {187, {0x28, 0x27}},
        {189, {0x30, 0x29}},
        {191, {0x32, 0x31}},
        {193, {0x34, 0x33}},
        {195, {0x36, 0x35}},
        {197, Text("A C          ", 13)},
        {210, Text(" B           ", 13)},
        {223, {0x38, 0x37}},
        {225, {0x40, 0x39}},
    };
}

// Joins the table into one record and checks the table itself on the way, so that a slip in an
// offset is reported as such and not as a codec error.
CharacterBytes LayoutBytes() {
    CharacterBytes bytes{};
    size_t next = 0;
    for (const FieldBytes& field : DistinctRecordLayout()) {
        // Each field must start where the one before it ended: the caller name takes bytes 0 to
        // 50, so the next offset has to be 51.
        EXPECT_EQ(field.offset, next) << "the layout table leaves a gap or overlaps";
        for (size_t i = 0; i < field.bytes.size(); ++i)
            bytes.at(field.offset + i) = field.bytes[i];
        next = field.offset + field.bytes.size();
    }
    // The last field starts at 225 and is two bytes long, which makes the record 227 bytes.
    EXPECT_EQ(next, 227u);
    return bytes;
}

TEST(CharacterRecordCodec, EncodesEveryFieldAtItsOffset) {
    const CharacterBytes expected = LayoutBytes();
    const CharacterBytes encoded = EncodeCharacter(DistinctRecord());
    // Going field by field first makes a failure name the offset of the wrong byte; the comparison
    // of whole arrays below would not.
    for (const FieldBytes& field : DistinctRecordLayout()) {
        for (size_t i = 0; i < field.bytes.size(); ++i) {
            EXPECT_EQ(encoded[field.offset + i], field.bytes[i])
                << "offset " << field.offset << " + " << i;
        }
    }
    EXPECT_EQ(encoded, expected);
}

TEST(CharacterRecordCodec, DecodesTheSameLayout) {
    // Decodes the hand-made bytes, not the output of EncodeCharacter, so that the same mistake in
    // both directions cannot cancel out.
    const CharacterRecord decoded = DecodeCharacter(LayoutBytes());
    const CharacterRecord expected = DistinctRecord();
    EXPECT_EQ(decoded.caller_name, expected.caller_name);
    EXPECT_EQ(decoded.character_name, expected.character_name);
    EXPECT_EQ(decoded.gender, 'M');
    EXPECT_EQ(decoded.gold, 0x01020304);
    EXPECT_EQ(decoded.experience, -2);
    EXPECT_EQ(decoded.hit_points, -3);
    EXPECT_EQ(decoded.disarm_trap, 0x0F10);
    EXPECT_EQ(decoded.ailment_damage, expected.ailment_damage);
    EXPECT_EQ(decoded.inventory, expected.inventory);
    EXPECT_EQ(decoded.reserved, expected.reserved);
    EXPECT_EQ(decoded.transports, expected.transports);
    EXPECT_EQ(decoded.dungeon_y, 0x3132);
    EXPECT_EQ(decoded.relics_found, expected.relics_found);
    EXPECT_EQ(decoded.relics_delivered, expected.relics_delivered);
    EXPECT_EQ(decoded.minutes_left, 0x3738);
    EXPECT_EQ(decoded.time_reset, 0x3940);
    // Every field, including those not named above.
    EXPECT_EQ(EncodeCharacter(decoded), LayoutBytes());
}

TEST(CharacterRecordCodec, ArbitraryBytesSurviveARoundTrip) {
    CharacterBytes bytes{};
    // Since 37 is odd, the values repeat only after 256 bytes: 11, 48, 85 and so on. Decoding must
    // keep any bit pattern, even in text fields without a NUL.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(EncodeCharacter(DecodeCharacter(bytes)), bytes);
}

TEST(CharacterRecordText, FieldWithoutNulEndsAtTheFieldsEnd) {
    CharacterRecord r{};
    // Filled to the last byte with no NUL, so FieldText has to stop at the array's size.
    r.caller_name.fill('A');
    r.character_name.fill('B');
    EXPECT_EQ(FieldText(r.caller_name), std::string(51, 'A'));
    EXPECT_EQ(FieldText(r.character_name), std::string(41, 'B'));
    // Setting text keeps the last byte for the NUL: of 60 letters, 40 fit into the 41 bytes.
    SetFieldText(r.character_name, std::string(60, 'C'));
    EXPECT_EQ(FieldText(r.character_name), std::string(40, 'C'));
    EXPECT_EQ(r.character_name[40], '\0');
}

// A number and its six bytes. The first byte is the exponent plus 129, with 0 meaning zero; the
// other five hold 39 fraction bits, lowest byte first, with the sign in the top bit of the last.
// The leading 1 is not stored. For 1000 = 1.953125 * 2^9 the first byte is 138 (0x8A) and the last
// is 0.953125 * 128 = 122 (0x7A).
struct Real48Case {
    double value;
    Real48 bytes;
};

// Values held exactly in both forms.
const Real48Case kExactReals[] = {
    {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0.25, {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.5, {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {-2.0, {0x82, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {0.75, {0x80, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {-0.75, {0x80, 0x00, 0x00, 0x00, 0x00, 0xC0}},
    {1000.0, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A}},
    // 1 + 2^-39: the lowest fraction bit.
    {1.0 + 0x1p-39, {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    // The largest value: (2 - 2^-39) * 2^126.
    {0x1.fffffffffep126, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    // The smallest: 2^-128.
    {0x1p-128, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// Comparing doubles with EXPECT_EQ is right here: a double has 52 fraction bits, so it holds every
// 39-bit real48 fraction without rounding.
TEST(Real48, ExactValuesConvertBothWays) {
    for (const Real48Case& c : kExactReals) {
        EXPECT_EQ(DoubleToReal48(c.value), c.bytes) << c.value;
        EXPECT_EQ(Real48ToDouble(c.bytes), c.value) << c.value;
    }
}

// Values a real48 cannot hold: the nearest one, ties to the even fraction.
// Expected bytes worked out with exact rational arithmetic.
const Real48Case kRoundedReals[] = {
    {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
    {-0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC}},
    {1.0 / 3.0, {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
    {2.0 / 3.0, {0x80, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
    // Exactly half-way: to the even neighbour, down and up.
    {1.0 + 0x1p-40, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.0 + 3 * 0x1p-40, {0x81, 0x02, 0x00, 0x00, 0x00, 0x00}},
    // Just above half-way rounds up.
    {1.0 + 0x1p-40 + 0x1p-52, {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    // All fraction bits set and a half: carries into the exponent.
    {2.0 - 0x1p-41, {0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// Checked one way only, because reading the bytes back gives the rounded value and not the one
// that went in.
TEST(Real48, InexactValuesRoundToNearestEven) {
    for (const Real48Case& c : kRoundedReals) {
        EXPECT_EQ(DoubleToReal48(c.value), c.bytes) << c.value;
    }
    // Read back: 0xCCCCCCCCCD * 2^-43, which is 0.1 + 0.2 * 2^-43, within half a unit.
    const double back = Real48ToDouble(DoubleToReal48(0.1));
    // The stored fraction 0x4CCCCCCCCD with the unstored leading 1 put back as bit 39.
    EXPECT_EQ(back, 0xCCCCCCCCCDp-43);
}

// Real48 has no infinity, NaN or negative zero. Too large a value becomes the largest one with its
// sign kept, while NaN and values too small become plain zero.
TEST(Real48, OutOfRangeAndSpecialValues) {
    const Real48 zero{};
    const Real48 largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const Real48 most_negative = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DoubleToReal48(-0.0), zero);
    EXPECT_EQ(DoubleToReal48(std::numeric_limits<double>::quiet_NaN()), zero);
    EXPECT_EQ(DoubleToReal48(1e300), largest);
    EXPECT_EQ(DoubleToReal48(std::numeric_limits<double>::infinity()), largest);
    EXPECT_EQ(DoubleToReal48(-1e300), most_negative);
    // The first value past the range: its exponent byte would have to be 127 + 129 = 256.
    EXPECT_EQ(DoubleToReal48(0x1p127), largest);
    EXPECT_EQ(DoubleToReal48(1e-300), zero);
    // Half the smallest real48. It is not rounded up, and the zero it becomes carries no sign bit.
    EXPECT_EQ(DoubleToReal48(-0x1p-129), zero);
    EXPECT_EQ(DoubleToReal48(std::numeric_limits<double>::denorm_min()), zero);
    // Just below the smallest real48, rounding up to it.
    EXPECT_EQ(DoubleToReal48(0x1p-128 - 0x1p-170), Real48({0x01, 0, 0, 0, 0, 0}));
    // Exponent 0 is zero whatever the other bytes hold.
    EXPECT_EQ(Real48ToDouble({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}), 0.0);
}

}  // namespace
