/*
 * Converts a character between its struct and the fixed 227-byte little-endian record, and
 * six-byte reals to and from double. EncodeCharacter and DecodeCharacter go through one table of
 * offsets, so a layout change has to reach the table and both functions together. Neither checks
 * what the values mean. The ailment damage passes through them as raw bytes; code that needs its
 * number calls the real48 functions separately.
 */
#include "character/character_record.h"

#include <cmath>
#include <cstring>

#include "platform/little_endian.h"

namespace {

// Field offsets of the 227-byte record.
constexpr size_t kCallerName = 0;
// Each offset is the previous one plus the width of the previous field, with no padding: the
// caller name takes bytes 0 to 50, the character name 51 to 91, and the gender the single byte 92.
constexpr size_t kCharacterName = 51;
constexpr size_t kGender = 92;
constexpr size_t kGold = 93;
constexpr size_t kExperience = 97;
constexpr size_t kLevel = 101;
constexpr size_t kMaxHitPoints = 103;
constexpr size_t kHitPoints = 105;
constexpr size_t kStrength = 107;
constexpr size_t kDexterity = 109;
constexpr size_t kConstitution = 111;
constexpr size_t kDisarmTrap = 113;
constexpr size_t kAlignment = 115;
constexpr size_t kAilment = 117;
constexpr size_t kAilmentDamage = 119;
constexpr size_t kArmor = 125;
constexpr size_t kWeapon = 127;
constexpr size_t kInventory = 129;
constexpr size_t kReserved = 149;
constexpr size_t kTransports = 169;
constexpr size_t kTerrain = 179;
constexpr size_t kMapX = 181;
constexpr size_t kMapY = 183;
constexpr size_t kDungeon = 185;
constexpr size_t kDungeonLevel = 187;
constexpr size_t kDungeonX = 189;
constexpr size_t kDungeonY = 191;
constexpr size_t kTown = 193;
constexpr size_t kInnRoom = 195;
constexpr size_t kRelicsFound = 197;
constexpr size_t kRelicsDelivered = 210;
constexpr size_t kMinutesLeft = 223;
constexpr size_t kTimeReset = 225;
constexpr size_t kEnd = 227;

// The asserts tie the offsets to the array fields of the struct, so resizing one of those without
// moving the offsets stops the build. The plain numbers are not covered: their widths rest on the
// choice of PutLe16 or PutLe32 below.
static_assert(kEnd == kCharacterRecordSize);
static_assert(kCharacterName - kCallerName == sizeof(CharacterRecord::caller_name));
static_assert(kGender - kCharacterName == sizeof(CharacterRecord::character_name));
static_assert(kArmor - kAilmentDamage == sizeof(Real48));
static_assert(kReserved - kInventory == sizeof(CharacterRecord::inventory));
static_assert(kTransports - kReserved == sizeof(CharacterRecord::reserved));
static_assert(kTerrain - kTransports == sizeof(CharacterRecord::transports));
static_assert(kRelicsDelivered - kRelicsFound == sizeof(CharacterRecord::relics_found));
static_assert(kMinutesLeft - kRelicsDelivered == sizeof(CharacterRecord::relics_delivered));

// N is deduced from the field, so the whole array is copied, including whatever follows the text
// in it.
template <size_t N>
void PutChars(CharacterBytes& bytes, size_t offset, const std::array<char, N>& field) {
    std::memcpy(bytes.data() + offset, field.data(), N);
}

template <size_t N>
void GetChars(const CharacterBytes& bytes, size_t offset, std::array<char, N>& field) {
    std::memcpy(field.data(), bytes.data() + offset, N);
}

// The exponent byte is stored with this bias: 1.0 has the byte 129 and a zero fraction.
constexpr int kExponentBias = 129;
constexpr uint64_t kHiddenBit = uint64_t{1} << 39;  // the leading 1 above the 39-bit fraction

// Byte 0 holds the exponent and bytes 1 to 5 the fraction, lowest byte first. The fraction must be
// below 2^39, because the top bit of byte 5 belongs to the sign. The exponent must be 1 to 255,
// since 0 reads back as zero.
Real48 PackReal48(bool negative, int exponent, uint64_t fraction) {
    Real48 bytes{};
    bytes[0] = static_cast<uint8_t>(exponent);
    for (size_t i = 0; i < 5; ++i)
        bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
    bytes[5] = static_cast<uint8_t>((bytes[5] & 0x7F) | (negative ? 0x80 : 0));
    return bytes;
}

}  // namespace

// For {130, 0, 0, 0, 0, 0x40} the fraction is 2^38; with the hidden bit it is 1.5 * 2^39, and
// scaling by 2^(130 - 129 - 39) gives 3.0.
double Real48ToDouble(const Real48& bytes) {
    // An exponent byte of 0 means zero whatever the other five bytes hold, the sign bit included.
    if (bytes[0] == 0) return 0.0;
    uint64_t fraction = bytes[5] & 0x7F;
    for (int i = 4; i >= 1; --i)
        fraction = (fraction << 8) | bytes[i];
    // 40 significant bits fit a double exactly.
    const double magnitude =
        std::ldexp(static_cast<double>(kHiddenBit | fraction), bytes[0] - kExponentBias - 39);
    return (bytes[5] & 0x80) != 0 ? -magnitude : magnitude;
}

// Rounds to the nearest real48. For -10.0, frexp gives 0.625 and k = 4, so the exponent byte is
// 132, the fraction is 2^37 and the result is {132, 0, 0, 0, 0, 0xA0}.
Real48 DoubleToReal48(double value) {
    // The format has no NaN, so NaN becomes zero. Negative zero also compares equal to 0.0 and
    // loses its sign.
    if (std::isnan(value) || value == 0.0) return Real48{};
    const bool negative = std::signbit(value);
    // Infinity is handled before frexp, which gives no defined exponent for it, and becomes the
    // largest magnitude of the same sign.
    if (std::isinf(value)) return PackReal48(negative, 255, kHiddenBit - 1);

    // |value| = m * 2^k with m in [0.5, 1): the 40-bit significand is m * 2^40.
    int k = 0;
    const double m = std::frexp(std::fabs(value), &k);
    const double scaled = std::ldexp(m, 40);  // exact: only the exponent changes
    const double whole = std::floor(scaled);
    const double rest = scaled - whole;  // exact: both share the binade of `scaled`
    auto significand = static_cast<uint64_t>(whole);
    // A tie goes to the even significand: a remainder of exactly 0.5 rounds up only from an odd
    // one.
    if (rest > 0.5 || (rest == 0.5 && (significand & 1) != 0)) ++significand;
    int exponent = k - 1 + kExponentBias;
    // Rounding up from 2^40 - 1 gives 2^40, which needs 41 bits; 2^39 with the next exponent is
    // the same value. This comes before the range checks because it can raise the exponent from
    // 255 to 256.
    if (significand == (kHiddenBit << 1)) {  // rounded up into the next binade
        significand = kHiddenBit;
        ++exponent;
    }
    if (exponent < 1) return Real48{};  // below the smallest real48: flushed to 0
    if (exponent > 255) return PackReal48(negative, 255, kHiddenBit - 1);  // clamped to the largest
    // The leading 1 is implied by the format, so only the 39 bits below it are stored.
    return PackReal48(negative, exponent, significand - kHiddenBit);
}

// The fields cover all 227 bytes without a gap, so no byte of the result is left at its initial
// zero by omission.
CharacterBytes EncodeCharacter(const CharacterRecord& r) {
    CharacterBytes b{};
    PutChars(b, kCallerName, r.caller_name);
    PutChars(b, kCharacterName, r.character_name);
    b[kGender] = static_cast<uint8_t>(r.gender);
    PutLe32(b, kGold, r.gold);
    PutLe32(b, kExperience, r.experience);
    PutLe16(b, kLevel, r.level);
    PutLe16(b, kMaxHitPoints, r.max_hit_points);
    PutLe16(b, kHitPoints, r.hit_points);
    PutLe16(b, kStrength, r.strength);
    PutLe16(b, kDexterity, r.dexterity);
    PutLe16(b, kConstitution, r.constitution);
    PutLe16(b, kDisarmTrap, r.disarm_trap);
    PutLe16(b, kAlignment, r.alignment);
    PutLe16(b, kAilment, r.ailment);
    // The six bytes are copied without going through double, so even an unusual pattern, such as a
    // zero exponent with other bits set, is kept.
    std::memcpy(b.data() + kAilmentDamage, r.ailment_damage.data(), r.ailment_damage.size());
    PutLe16(b, kArmor, r.armor);
    PutLe16(b, kWeapon, r.weapon);
    // Entries are two bytes apart: entry 3 starts at 129 + 6 = 135. The field's 20 bytes hold ten
    // of them.
    for (size_t i = 0; i < r.inventory.size(); ++i)
        PutLe16(b, kInventory + 2 * i, r.inventory[i]);
    // The reserved bytes are carried along so that loading and storing a record does not wipe
    // them.
    std::memcpy(b.data() + kReserved, r.reserved.data(), r.reserved.size());
    PutChars(b, kTransports, r.transports);
    PutLe16(b, kTerrain, r.terrain);
    PutLe16(b, kMapX, r.map_x);
    PutLe16(b, kMapY, r.map_y);
    PutLe16(b, kDungeon, r.dungeon);
    PutLe16(b, kDungeonLevel, r.dungeon_level);
    PutLe16(b, kDungeonX, r.dungeon_x);
    PutLe16(b, kDungeonY, r.dungeon_y);
    PutLe16(b, kTown, r.town);
    PutLe16(b, kInnRoom, r.inn_room);
    PutChars(b, kRelicsFound, r.relics_found);
    PutChars(b, kRelicsDelivered, r.relics_delivered);
    PutLe16(b, kMinutesLeft, r.minutes_left);
    PutLe16(b, kTimeReset, r.time_reset);
    return b;
}

// Accepts any 227 bytes: nothing is range-checked and text fields may lack an end mark, so code
// that uses a field as an index or as text has to bound it itself.
CharacterRecord DecodeCharacter(const CharacterBytes& b) {
    CharacterRecord r;
    GetChars(b, kCallerName, r.caller_name);
    GetChars(b, kCharacterName, r.character_name);
    r.gender = static_cast<char>(b[kGender]);
    r.gold = GetLe32(b, kGold);
    r.experience = GetLe32(b, kExperience);
    r.level = GetLe16(b, kLevel);
    r.max_hit_points = GetLe16(b, kMaxHitPoints);
    r.hit_points = GetLe16(b, kHitPoints);
    r.strength = GetLe16(b, kStrength);
    r.dexterity = GetLe16(b, kDexterity);
    r.constitution = GetLe16(b, kConstitution);
    r.disarm_trap = GetLe16(b, kDisarmTrap);
    r.alignment = GetLe16(b, kAlignment);
    r.ailment = GetLe16(b, kAilment);
    std::memcpy(r.ailment_damage.data(), b.data() + kAilmentDamage, r.ailment_damage.size());
    r.armor = GetLe16(b, kArmor);
    r.weapon = GetLe16(b, kWeapon);
    for (size_t i = 0; i < r.inventory.size(); ++i)
        r.inventory[i] = GetLe16(b, kInventory + 2 * i);
    std::memcpy(r.reserved.data(), b.data() + kReserved, r.reserved.size());
    GetChars(b, kTransports, r.transports);
    r.terrain = GetLe16(b, kTerrain);
    r.map_x = GetLe16(b, kMapX);
    r.map_y = GetLe16(b, kMapY);
    r.dungeon = GetLe16(b, kDungeon);
    r.dungeon_level = GetLe16(b, kDungeonLevel);
    r.dungeon_x = GetLe16(b, kDungeonX);
    r.dungeon_y = GetLe16(b, kDungeonY);
    r.town = GetLe16(b, kTown);
    r.inn_room = GetLe16(b, kInnRoom);
    GetChars(b, kRelicsFound, r.relics_found);
    GetChars(b, kRelicsDelivered, r.relics_delivered);
    r.minutes_left = GetLe16(b, kMinutesLeft);
    r.time_reset = GetLe16(b, kTimeReset);
    return r;
}
