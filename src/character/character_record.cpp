#include "character/character_record.h"

#include <cmath>
#include <cstring>

namespace {

// Field offsets of the 227-byte record.
constexpr size_t kCallerName = 0;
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

static_assert(kEnd == kCharacterRecordSize);
static_assert(kCharacterName - kCallerName == sizeof(CharacterRecord::caller_name));
static_assert(kGender - kCharacterName == sizeof(CharacterRecord::character_name));
static_assert(kArmor - kAilmentDamage == sizeof(Real48));
static_assert(kReserved - kInventory == sizeof(CharacterRecord::inventory));
static_assert(kTransports - kReserved == sizeof(CharacterRecord::reserved));
static_assert(kTerrain - kTransports == sizeof(CharacterRecord::transports));
static_assert(kRelicsDelivered - kRelicsFound == sizeof(CharacterRecord::relics_found));
static_assert(kMinutesLeft - kRelicsDelivered == sizeof(CharacterRecord::relics_delivered));

void Put16(CharacterBytes& bytes, size_t offset, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    bytes[offset] = static_cast<uint8_t>(bits & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

void Put32(CharacterBytes& bytes, size_t offset, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

int16_t Get16(const CharacterBytes& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

int32_t Get32(const CharacterBytes& bytes, size_t offset) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

template <size_t N>
void PutChars(CharacterBytes& bytes, size_t offset, const std::array<char, N>& field) {
    std::memcpy(bytes.data() + offset, field.data(), N);
}

template <size_t N>
void GetChars(const CharacterBytes& bytes, size_t offset, std::array<char, N>& field) {
    std::memcpy(field.data(), bytes.data() + offset, N);
}

constexpr int kExponentBias = 129;
constexpr uint64_t kHiddenBit = uint64_t{1} << 39;  // the leading 1 above the 39-bit fraction

Real48 PackReal48(bool negative, int exponent, uint64_t fraction) {
    Real48 bytes{};
    bytes[0] = static_cast<uint8_t>(exponent);
    for (size_t i = 0; i < 5; ++i)
        bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
    bytes[5] = static_cast<uint8_t>((bytes[5] & 0x7F) | (negative ? 0x80 : 0));
    return bytes;
}

}  // namespace

double Real48ToDouble(const Real48& bytes) {
    if (bytes[0] == 0) return 0.0;
    uint64_t fraction = bytes[5] & 0x7F;
    for (int i = 4; i >= 1; --i)
        fraction = (fraction << 8) | bytes[i];
    // 40 significant bits fit a double exactly.
    const double magnitude =
        std::ldexp(static_cast<double>(kHiddenBit | fraction), bytes[0] - kExponentBias - 39);
    return (bytes[5] & 0x80) != 0 ? -magnitude : magnitude;
}

Real48 DoubleToReal48(double value) {
    if (std::isnan(value) || value == 0.0) return Real48{};
    const bool negative = std::signbit(value);
    if (std::isinf(value)) return PackReal48(negative, 255, kHiddenBit - 1);

    // |value| = m * 2^k with m in [0.5, 1): the 40-bit significand is m * 2^40.
    int k = 0;
    const double m = std::frexp(std::fabs(value), &k);
    const double scaled = std::ldexp(m, 40);  // exact: only the exponent changes
    const double whole = std::floor(scaled);
    const double rest = scaled - whole;  // exact: both share the binade of `scaled`
    auto significand = static_cast<uint64_t>(whole);
    if (rest > 0.5 || (rest == 0.5 && (significand & 1) != 0)) ++significand;
    int exponent = k - 1 + kExponentBias;
    if (significand == (kHiddenBit << 1)) {  // rounded up into the next binade
        significand = kHiddenBit;
        ++exponent;
    }
    if (exponent < 1) return Real48{};  // below the smallest real48: flushed to 0
    if (exponent > 255) return PackReal48(negative, 255, kHiddenBit - 1);  // clamped to the largest
    return PackReal48(negative, exponent, significand - kHiddenBit);
}

CharacterBytes EncodeCharacter(const CharacterRecord& r) {
    CharacterBytes b{};
    PutChars(b, kCallerName, r.caller_name);
    PutChars(b, kCharacterName, r.character_name);
    b[kGender] = static_cast<uint8_t>(r.gender);
    Put32(b, kGold, r.gold);
    Put32(b, kExperience, r.experience);
    Put16(b, kLevel, r.level);
    Put16(b, kMaxHitPoints, r.max_hit_points);
    Put16(b, kHitPoints, r.hit_points);
    Put16(b, kStrength, r.strength);
    Put16(b, kDexterity, r.dexterity);
    Put16(b, kConstitution, r.constitution);
    Put16(b, kDisarmTrap, r.disarm_trap);
    Put16(b, kAlignment, r.alignment);
    Put16(b, kAilment, r.ailment);
    std::memcpy(b.data() + kAilmentDamage, r.ailment_damage.data(), r.ailment_damage.size());
    Put16(b, kArmor, r.armor);
    Put16(b, kWeapon, r.weapon);
    for (size_t i = 0; i < r.inventory.size(); ++i)
        Put16(b, kInventory + 2 * i, r.inventory[i]);
    std::memcpy(b.data() + kReserved, r.reserved.data(), r.reserved.size());
    PutChars(b, kTransports, r.transports);
    Put16(b, kTerrain, r.terrain);
    Put16(b, kMapX, r.map_x);
    Put16(b, kMapY, r.map_y);
    Put16(b, kDungeon, r.dungeon);
    Put16(b, kDungeonLevel, r.dungeon_level);
    Put16(b, kDungeonX, r.dungeon_x);
    Put16(b, kDungeonY, r.dungeon_y);
    Put16(b, kTown, r.town);
    Put16(b, kInnRoom, r.inn_room);
    PutChars(b, kRelicsFound, r.relics_found);
    PutChars(b, kRelicsDelivered, r.relics_delivered);
    Put16(b, kMinutesLeft, r.minutes_left);
    Put16(b, kTimeReset, r.time_reset);
    return b;
}

CharacterRecord DecodeCharacter(const CharacterBytes& b) {
    CharacterRecord r;
    GetChars(b, kCallerName, r.caller_name);
    GetChars(b, kCharacterName, r.character_name);
    r.gender = static_cast<char>(b[kGender]);
    r.gold = Get32(b, kGold);
    r.experience = Get32(b, kExperience);
    r.level = Get16(b, kLevel);
    r.max_hit_points = Get16(b, kMaxHitPoints);
    r.hit_points = Get16(b, kHitPoints);
    r.strength = Get16(b, kStrength);
    r.dexterity = Get16(b, kDexterity);
    r.constitution = Get16(b, kConstitution);
    r.disarm_trap = Get16(b, kDisarmTrap);
    r.alignment = Get16(b, kAlignment);
    r.ailment = Get16(b, kAilment);
    std::memcpy(r.ailment_damage.data(), b.data() + kAilmentDamage, r.ailment_damage.size());
    r.armor = Get16(b, kArmor);
    r.weapon = Get16(b, kWeapon);
    for (size_t i = 0; i < r.inventory.size(); ++i)
        r.inventory[i] = Get16(b, kInventory + 2 * i);
    std::memcpy(r.reserved.data(), b.data() + kReserved, r.reserved.size());
    GetChars(b, kTransports, r.transports);
    r.terrain = Get16(b, kTerrain);
    r.map_x = Get16(b, kMapX);
    r.map_y = Get16(b, kMapY);
    r.dungeon = Get16(b, kDungeon);
    r.dungeon_level = Get16(b, kDungeonLevel);
    r.dungeon_x = Get16(b, kDungeonX);
    r.dungeon_y = Get16(b, kDungeonY);
    r.town = Get16(b, kTown);
    r.inn_room = Get16(b, kInnRoom);
    GetChars(b, kRelicsFound, r.relics_found);
    GetChars(b, kRelicsDelivered, r.relics_delivered);
    r.minutes_left = Get16(b, kMinutesLeft);
    r.time_reset = Get16(b, kTimeReset);
    return r;
}
