/*
 * Carries out the PLAYERS commands on the slots of USER.STS and USER.SAV from outside a call.
 * RunPlayerCommand checks the arguments and hands over to a function that reads, formats or
 * changes slots; a change comes back as an AdminResult, whose message goes to `out` when it is
 * done and to `err` otherwise. Freeing and renaming share one order: read the slot to learn its
 * caller, take that caller's byte in USER.LCK, then check the owner again before writing, because
 * the slot may have passed to someone else before the lock was held. The byte is the one
 * AdmitCaller takes at log-on, so holding it keeps that caller out of the game until it is
 * released.
 */
#include "character/player_admin.h"

#include <algorithm>
#include <string>
#include <utility>

#include "character/creation.h"
#include "character/player_files.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "wilderness/terrain.h"

namespace {

constexpr const char* kPlayerFile = "USER.STS";
constexpr const char* kSaveFile = "USER.SAV";
constexpr const char* kLockFile = "USER.LCK";
// CallerNameRefusal also spells this limit out as 50 in its message, so the two have to change
// together.
constexpr size_t kMaxCallerName = 50;
// ItemName compares an inventory number with this before it looks in the ailment table.
constexpr int kHealingUnit = 255;

// Slots count from 1 and records from 0, so slot 1 starts at byte 0 and slot 3 at twice the record
// size. The cast comes before the product, which is therefore worked out in 64 bits.
int64_t SlotOffset(int slot) {
    return static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
}

// The text starts with a blank because callers append it straight to a finished sentence: code 5
// gives " (DOS error 5)".
std::string Code(uint16_t code) {
    return " (DOS error " + std::to_string(code) + ")";
}

// The refusal when slot `slot` is no longer the caller's it was found under.
std::string ChangedHands(int slot) {
    return "Slot " + std::to_string(slot) + " changed hands meanwhile: it is left as it is.";
}

// Slot `slot` of an open player file.
uint16_t ReadSlot(DosFile& file, int slot, CharacterRecord& record) {
    // The read runs only after a seek that worked; otherwise it would return whatever record the
    // file position happened to be at. The code returned is that of the first step that failed.
    uint16_t code = DosSeek(file, SlotOffset(slot));
    if (code == kDosOk) code = ReadCharacterRecord(file, record);
    return code;
}

uint16_t WriteSlot(DosFile& file, int slot, const CharacterRecord& record) {
    uint16_t code = DosSeek(file, SlotOffset(slot));
    const CharacterBytes bytes = EncodeCharacter(record);
    // The whole record goes out in a single write, so a caller who wants to change one field must
    // first have read the slot into `record`.
    if (code == kDosOk) code = DosWrite(file, bytes.data(), bytes.size());
    return code;
}

// Whole slots of an open player file, at most USERS.
int SlotsIn(DosFile& file, int max_users) {
    // A negative size, meaning the size could not be had, counts as no slots, and the division
    // drops an incomplete record at the end. With USERS at 20, a file of 25 records gives 20 and a
    // file of 12 records and a half gives 12.
    const int64_t size = DosFileSize(file);
    const int64_t slots = size < 0 ? 0 : size / kCharacterRecordSize;
    return static_cast<int>(std::min<int64_t>(slots, max_users));
}

// Reads slot `slot` of USER.STS with a reading open.
bool ReadOneSlot(Game& game, int slot, CharacterRecord& record, std::string& error) {
    // There is no check for a slot below 1 here; ReadUsedSlot makes it before the first read, and
    // FreePlayerSlot calls again with the same number.
    DosFile file;
    // This sharing mode is the one SearchSlots uses when it looks for a caller's character.
    uint16_t code = DosOpen(file, kPlayerFile, DosShare::kReadDenyNone);
    if (code != kDosOk) {
        error = "Unable to open USER.STS." + Code(code);
        return false;
    }
    if (slot > SlotsIn(file, game.config.max_users)) {
        DosClose(file);
        error = "USER.STS holds no slot " + std::to_string(slot) + ".";
        return false;
    }
    code = ReadSlot(file, slot, record);
    DosClose(file);
    if (code != kDosOk) error = "Reading USER.STS." + Code(code);
    return code == kDosOk;
}

// Slot `slot` when it is one of USERS and holds a character.
bool ReadUsedSlot(Game& game, int slot, CharacterRecord& record, std::string& error) {
    // The range is checked before the file is opened, since slot 0 would give a negative offset.
    if (slot < 1 || slot > game.config.max_users) {
        error = "There is no slot " + std::to_string(slot) + " (USERS is " +
                std::to_string(game.config.max_users) + ").";
        return false;
    }
    if (!ReadOneSlot(game, slot, record, error)) return false;
    if (IsListedSlot(record)) return true;
    error = "Slot " + std::to_string(slot) + " is empty.";
    return false;
}

// An empty slot is answered without a look at USER.LCK, as its name stands for no caller. The
// answer holds only for the moment of asking, which will do for a listing; a change has to take
// the lock itself through LockCaller.
bool InCall(const CharacterRecord& record) {
    return IsListedSlot(record) &&
           DosByteLocked(kLockFile, CallerLockOffset(FieldText(record.caller_name)));
}

// Terrain 1 goes unmentioned, and so do a dungeon or town of 0. Terrain 2 at column 10, row 12 in
// town 3 reads "terrain 2 10,12, town 3".
std::string Position(const CharacterRecord& r) {
    std::string text;
    if (r.terrain != 1) text = "terrain " + std::to_string(r.terrain) + " ";
    text += std::to_string(r.map_x) + "," + std::to_string(r.map_y);
    if (r.dungeon != 0) {
        text += ", dungeon " + std::to_string(r.dungeon) + " level " +
                std::to_string(r.dungeon_level) + " " + std::to_string(r.dungeon_x) + "," +
                std::to_string(r.dungeon_y);
    }
    if (r.town != 0) text += ", town " + std::to_string(r.town);
    return text;
}

std::string State(const PlayerSlot& slot) {
    std::string state;
    // This test comes first because an unfinished creation holds no character whose hit points
    // could mean alive or dead.
    if (IsUnfinishedCreation(slot.record)) {
        state = "creation not finished";
    } else {
        state = slot.record.hit_points > 0 ? "alive" : "dead";
    }
    if (slot.in_call) state += ", in a call";
    return state;
}

// Text already wider than `width` comes back whole, never cut; the same goes for RightAligned.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A name as a drop file gives it: blanks at both ends dropped.
std::string Trimmed(std::string_view name) {
    const size_t first = name.find_first_not_of(' ');
    // A name of blanks alone has to leave here: `first` would be npos and the substr below would
    // throw. For "  Ann Lee " the first letter is at 2 and the last at 8, so 7 characters are
    // kept.
    if (first == std::string_view::npos) return std::string();
    return std::string(name.substr(first, name.find_last_not_of(' ') - first + 1));
}

// Why the game could not take `name` as a caller's name; "" when it can.
std::string CallerNameRefusal(const std::string& name) {
    // RenameCaller passes a name that Trimmed has been through, so one typed as blanks alone
    // arrives here empty.
    if (name.empty()) return "The new name is empty.";
    if (name.size() > kMaxCallerName) {
        return "The new name has " + std::to_string(name.size()) +
               " characters; a caller name holds at most 50.";
    }
    for (char c : name) {
        // Where char is signed, a letter above 127 would be negative and pass for a control
        // character without this cast.
        const auto code = static_cast<uint8_t>(c);
        if (code < 32 || code == 127) return "The new name holds a control character.";
    }
    // A slot renamed like this would be taken for an empty one, and AdmitCaller turns callers with
    // such a name away.
    if (HasUnusedPrefix(name)) {
        return "A caller name beginning with \"UNUSED\" marks an empty slot.";
    }
    return std::string();
}

std::string InCallRefusal(const std::string& caller, int slot) {
    return caller + " is in a call on another node (or creating a character): slot " +
           std::to_string(slot) + " is left as it is.  Try again once the call has ended.";
}

// Takes the byte of USER.LCK that marks `caller` as in a call.
uint16_t LockCaller(DosByteLock& lock, const std::string& caller) {
    return DosLockByte(lock, kLockFile, CallerLockOffset(caller));
}

std::string LockRefusal(uint16_t code, const std::string& caller, int slot) {
    // Only a lock violation means that someone else holds the byte. Any other code means the lock
    // could not be tried properly, so the message must not claim that the caller is in a call.
    if (code == kDosLockViolation) return InCallRefusal(caller, slot);
    return "Unable to lock USER.LCK." + Code(code);
}

std::string Named(const std::string& name, std::string_view fallback = "?") {
    return name.empty() ? std::string(fallback) : name;
}

// Blanks and zero bytes both count as places without a relic. The letters keep their order but not
// their place: 'A', ' ', 'C' gives "A C".
std::string RelicLetters(const std::array<char, 13>& relics) {
    std::string letters;
    for (char c : relics) {
        if (c != ' ' && c != '\0') {
            if (!letters.empty()) letters += ' ';
            letters += c;
        }
    }
    return letters.empty() ? "none" : letters;
}

std::string ItemName(const Game& game, int16_t item) {
    // The healing unit is tested first because any other number is looked up as an ailment, whose
    // remedy the item is. A number without a row still shows, as "item 12" for 12.
    if (item == kHealingUnit) return Named(game.scenario.healing_unit_name, "healing unit");
    const AilmentEntry* row = TableRow(game.rules.ailments, game.rules.ailment_count, item);
    return row != nullptr ? Named(row->remedy_name, "cure") : "item " + std::to_string(item);
}

std::string TransportName(const Game& game, char code) {
    const TerrainWorld& world = game.world;
    // The count is held against the array's capacity as well, so a count that is too large cannot
    // lead past its end. The result depends on which terrain's transport types are loaded;
    // RunPlayerCommand loads those of the slot's terrain before formatting.
    for (int i = 0; i < world.transport_type_count && i < kMaxTransportTypes; ++i) {
        if (world.transport_types[static_cast<size_t>(i)].code == static_cast<uint8_t>(code))
            return world.transport_types[static_cast<size_t>(i)].name;
    }
    return std::string();
}

// 0 stands for "not a slot number" and makes RunPlayerCommand show the usage. "0" and "40000" both
// end that way; whether USERS reaches the number is checked later.
int SlotNumber(const std::string& text) {
    int32_t value = 0;
    return ParseWholeNumber(text, value) && value >= 1 && value <= 32767 ? value : 0;
}

// Lets a caller name with blanks be typed without quotes: RENAME 3 Ann Lee gives "Ann Lee" from
// index 2. When no words are left the result is empty, which FreePlayerSlot takes as no caller to
// check.
std::string Rest(const std::vector<std::string>& args, size_t from) {
    std::string text;
    for (size_t i = from; i < args.size(); ++i) {
        if (i > from) text += ' ';
        text += args[i];
    }
    return text;
}

bool Is(const std::string& word, std::string_view command) {
    // The equal length turns the prefix test into a match of the whole word, so neither "SH" nor
    // "SHOWING" passes for SHOW.
    return word.size() == command.size() && StartsWithKey(word, command);
}

constexpr const char* kUsage =
    "usage: wayfarer [CFG:file] PLAYERS                  list the used slots of USER.STS\n"
    "       wayfarer [CFG:file] PLAYERS CREATE           create the missing player files\n"
    "       wayfarer [CFG:file] PLAYERS SHOW n           slot n in full\n"
    "       wayfarer [CFG:file] PLAYERS FREE n [caller]  free slot n and its explored maps\n"
    "       wayfarer [CFG:file] PLAYERS RENAME n name    give slot n the caller name 'name'\n";

}  // namespace

namespace {

// Gives slot `slot` the caller name `new_caller` under a writing open of
// USER.STS when it is still `caller`'s (`changed_hands` otherwise); the rest
// of the record stays. The DOS code of a failed step, with the step.
uint16_t SetSlotCaller(Game& game, int slot, const std::string& caller,
                       const std::string& new_caller, std::string& step, bool& changed_hands) {
    changed_hands = false;
    DosFile file;
    uint16_t code = OpenPlayerFileForWriting(game.door, file, kPlayerFile);
    // `step` is set ahead of the test or call it describes, so on a failure it already names the
    // right one. Callers use it only when the returned code is not kDosOk.
    step = "Unable to open USER.STS.";
    if (code != kDosOk) return code;
    CharacterRecord record{};
    step = "Reading USER.STS.";
    code = ReadSlot(file, slot, record);
    // The owner is compared under the same open that does the write, and letter for letter rather
    // than by SameCallerName. After a failed read this stays false, so the code has to be looked
    // at before `changed_hands`.
    changed_hands = code == kDosOk && FieldText(record.caller_name) != caller;
    if (code == kDosOk && !changed_hands) {
        SetFieldText(record.caller_name, new_caller);
        step = "Writing to USER.STS.";
        code = WriteSlot(file, slot, record);
    }
    const uint16_t closed = DosClose(file);
    // A failed close counts as a failure of the change, but it does not replace the code and step
    // of an earlier error.
    if (code == kDosOk && closed != kDosOk) {
        code = closed;
        step = "Unable to close USER.STS.";
    }
    return code;
}

}  // namespace

// Empty slots are kept too, so the entry at index i is slot i + 1; RunPlayerCommand relies on this
// when it picks a slot by its number. After a false return `slots` may hold the part read before
// the failure.
bool ReadPlayerSlots(Game& game, std::vector<PlayerSlot>& slots, std::string& error) {
    slots.clear();
    if (!FileExists(kPlayerFile)) {
        error = "USER.STS not found.";
        return false;
    }
    DosFile file;
    uint16_t code = DosOpen(file, kPlayerFile, DosShare::kReadDenyNone);
    if (code != kDosOk) {
        error = "Unable to open USER.STS." + Code(code);
        return false;
    }
    const int count = SlotsIn(file, game.config.max_users);
    for (int slot = 1; slot <= count; ++slot) {
        PlayerSlot entry;
        entry.slot = slot;
        // No seek is needed: the records are read one after another from the start, which keeps
        // `slot` and the file position in step.
        code = ReadCharacterRecord(file, entry.record);
        if (code != kDosOk) {
            DosClose(file);
            error = "Reading USER.STS." + Code(code);
            return false;
        }
        entry.in_call = InCall(entry.record);
        slots.push_back(entry);
    }
    DosClose(file);

    DosFile saves;
    // The saved copies are an extra: when USER.SAV is missing or cannot be opened, the list still
    // succeeds without them.
    if (FileExists(kSaveFile) && DosOpen(saves, kSaveFile, DosShare::kReadDenyNone) == kDosOk) {
        const int saved = SlotsIn(saves, game.config.max_users);
        for (PlayerSlot& entry : slots) {
            // Each pass reads the next saved record for the next slot, so the two files advance
            // together. After a failed read that pairing could no longer be relied on, hence the
            // loop ends rather than skipping one entry.
            if (entry.slot > saved || ReadCharacterRecord(saves, entry.save) != kDosOk) break;
            // A copy counts only when its caller matches the slot's. One left behind by an earlier
            // owner of the slot is not reported, just as LoadSavedGame would not load it.
            entry.has_save =
                IsListedSlot(entry.record) && SameCallerName(FieldText(entry.save.caller_name),
                                                             FieldText(entry.record.caller_name));
        }
        DosClose(saves);
    }
    return true;
}

std::string FormatPlayerList(const Game& game, const std::vector<PlayerSlot>& slots) {
    std::vector<std::vector<std::string>> rows;
    // The heading is a row like the others, so a column is never narrower than its title. Each row
    // must have as many cells as this one, because `widths` is sized from it.
    rows.push_back({"Slot", "Caller", "Character", "Level", "Experience", "Position", "State"});
    for (const PlayerSlot& slot : slots) {
        if (!IsListedSlot(slot.record)) continue;
        const CharacterRecord& r = slot.record;
        // The character's cells stay blank for an unfinished creation, while slot, caller and
        // state still show who has reserved it.
        const bool unfinished = IsUnfinishedCreation(r);
        rows.push_back({std::to_string(slot.slot), FieldText(r.caller_name),
                        unfinished ? std::string() : FieldText(r.character_name),
                        unfinished ? std::string() : std::to_string(r.level),
                        unfinished ? std::string() : std::to_string(r.experience),
                        unfinished ? std::string() : Position(r), State(slot)});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // Numbers to the right, names to the left.
            const bool number = i == 0 || i == 3 || i == 4;
            line += number ? RightAligned(row[i], widths[i]) : Padded(row[i], widths[i]);
            if (i + 1 < row.size()) line += "  ";
        }
        // Padding the last column leaves blanks at the end of shorter lines, and they are dropped
        // here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    // The heading row is not a slot.
    const size_t used = rows.size() - 1;
    text += std::to_string(used) + " of " + std::to_string(game.config.max_users) +
            (game.config.max_users == 1 ? " slot" : " slots") + " used";
    // With USERS at 20 and a file of 12 slots, 3 of them used, the line reads "3 of 20 slots used;
    // USER.STS holds only 12."
    if (static_cast<int>(slots.size()) < game.config.max_users) {
        text += "; USER.STS holds only " + std::to_string(slots.size());
    }
    return text + ".\n";
}

// The pairs are collected first and laid out at the end, so the order of the `add` calls is the
// order on the screen. The names come from `game`'s scenario, rules and transport types, which
// have to be loaded beforehand; RunPlayerCommand does that.
std::string FormatPlayerSlot(const Game& game, const PlayerSlot& slot) {
    const CharacterRecord& r = slot.record;
    const RuleTables& rules = game.rules;
    std::vector<std::pair<std::string, std::string>> lines;
    auto add = [&lines](std::string label, std::string value) {
        lines.push_back({std::move(label), std::move(value)});
    };
    add("Slot", std::to_string(slot.slot) + " of " + std::to_string(game.config.max_users));
    if (!IsListedSlot(r)) {
        add("Caller", FieldText(r.caller_name) + " (an empty slot)");
    } else {
        add("Caller", FieldText(r.caller_name) + (slot.in_call ? " (in a call)" : ""));
    }
    add("State", State(slot) + ", " + std::to_string(r.hit_points) + " of " +
                     std::to_string(r.max_hit_points) + " hit points");
    add("Character", FieldText(r.character_name));
    add("Gender", r.gender == 'M' ? "male" : r.gender == 'F' ? "female" : std::string(1, r.gender));
    const ExperienceLevel* level =
        TableRow(rules.experience_levels, rules.experience_level_count, r.level);
    // A level without a row in the table shows as a bare number, except 0, which shows "(none)".
    add("Level", std::to_string(r.level) + (level != nullptr ? " (" + level->title + ")"
                                            : r.level == 0   ? " (none)"
                                                             : ""));
    add("Experience", std::to_string(r.experience));
    add("Gold", std::to_string(r.gold));
    add("Strength", std::to_string(r.strength));
    add("Dexterity", std::to_string(r.dexterity));
    add("Constitution", std::to_string(r.constitution));
    add("Disarm traps", std::to_string(r.disarm_trap) + "%");
    add("Alignment",
        std::to_string(r.alignment) + " (" + Named(AlignmentName(rules, r.alignment)) + ")");
    std::string ailment = std::to_string(r.ailment);
    ailment += r.ailment == 0 ? " (healthy)" : " (" + Named(AilmentName(rules, r.ailment)) + ")";
    // The record keeps this value as a 6-byte real, which has to be converted before it can be
    // compared or printed.
    const double carried = Real48ToDouble(r.ailment_damage);
    if (carried != 0) ailment += ", " + std::to_string(carried) + " damage carried";
    add("Ailment", ailment);
    add("Weapon", std::to_string(r.weapon) + " (" + Named(WeaponLabel(rules, r.weapon)) + ")");
    add("Armour", std::to_string(r.armor) + " (" + Named(ArmorLabel(rules, r.armor)) + ")");
    std::string inventory;
    for (size_t i = 0; i < r.inventory.size(); ++i) {
        // Places are numbered as they lie in the record, gaps included: with the second place
        // empty the line goes from "1: " to "3: ".
        if (r.inventory[i] == 0) continue;
        if (!inventory.empty()) inventory += ", ";
        inventory += std::to_string(i + 1) + ": " + ItemName(game, r.inventory[i]);
    }
    add("Inventory", inventory.empty() ? "empty" : inventory);
    std::string transports;
    for (char code : r.transports) {
        if (code == ' ' || code == '\0') continue;
        if (!transports.empty()) transports += ", ";
        transports += std::string(1, code);
        // A code the loaded terrain does not know gives an empty name and is shown alone, without
        // brackets.
        const std::string name = TransportName(game, code);
        if (!name.empty()) transports += " (" + name + ")";
    }
    add("Transports", transports.empty() ? "none" : transports);
    add("Position", "terrain " + std::to_string(r.terrain) + ", column " + std::to_string(r.map_x) +
                        ", row " + std::to_string(r.map_y));
    add("Dungeon", r.dungeon == 0
                       ? "none"
                       : std::to_string(r.dungeon) + ", level " + std::to_string(r.dungeon_level) +
                             ", column " + std::to_string(r.dungeon_x) + ", row " +
                             std::to_string(r.dungeon_y));
    add("Town", r.town == 0 ? "none" : std::to_string(r.town));
    add("Inn room", r.inn_room == 0 ? "none" : "booked, quality " + std::to_string(r.inn_room));
    add("Relics found", RelicLetters(r.relics_found));
    add("Relics delivered", RelicLetters(r.relics_delivered));
    add("Minutes left", std::to_string(r.minutes_left));
    add("Time reset", r.time_reset != 0 ? "due at the next call" : "no");
    if (slot.has_save) {
        add("Saved copy", FieldText(slot.save.character_name) + ", level " +
                              std::to_string(slot.save.level) + ", " +
                              std::to_string(slot.save.experience) + " experience");
    } else {
        add("Saved copy", "none");
    }
    std::string text;
    // "Relics delivered:" is the longest label at 17 characters, so 18 leaves one blank before its
    // value. A longer label would need a greater width.
    for (const auto& [label, value] : lines)
        text += Padded(label + ":", 18) + value + "\n";
    return text;
}

// `expected_caller` guards against freeing a slot that changed owner since the operator looked at
// the list; empty means no such check. The slot's copy in USER.SAV is not touched, and both
// LoadSavedGame and ReadPlayerSlots compare its caller name before they use it.
AdminResult FreePlayerSlot(Game& game, int slot, std::string_view expected_caller) {
    AdminResult result;
    CharacterRecord record{};
    // This read comes before the lock because the lock is chosen by the caller's name, which only
    // the record can tell.
    if (!ReadUsedSlot(game, slot, record, result.message)) return result;
    const std::string caller = FieldText(record.caller_name);
    if (!expected_caller.empty() && !SameCallerName(caller, expected_caller)) {
        result.message = "Slot " + std::to_string(slot) + " belongs to " + caller + ", not " +
                         std::string(expected_caller) + ": it is left as it is.";
        return result;
    }
    // With the caller's lock held no call of theirs can start: the slot
    // stays theirs until it is freed here.
    DosByteLock lock;
    const uint16_t locked = LockCaller(lock, caller);
    if (locked != kDosOk) {
        result.message = LockRefusal(locked, caller, slot);
        return result;
    }
    // The first read is out of date by now: until the lock was held, the slot could have been
    // freed and taken by another caller. Every return from here on has to release the lock first.
    CharacterRecord now{};
    if (!ReadOneSlot(game, slot, now, result.message)) {
        DosUnlockByte(lock);
        return result;
    }
    if (FieldText(now.caller_name) != caller) {
        DosUnlockByte(lock);
        result.message = "Slot " + std::to_string(slot) + " changed hands meanwhile (it is " +
                         FieldText(now.caller_name) + "'s now): it is left as it is.";
        return result;
    }

    // The maps go first: nobody plays the slot while the lock is held.
    std::vector<std::string> killed;
    // The slot number is all that ties the map files to a character. Any left behind would pass to
    // whoever gets the slot next.
    DeleteExploredMaps(
        slot, [](const std::string&) {},
        [&killed](const std::string& file) { killed.push_back(file); });

    // Only the caller name changes, as when the game erases a character.
    std::string step;
    bool changed_hands = false;
    // SetSlotCaller compares the owner once more under its own open, right before the name is
    // replaced.
    const uint16_t code = SetSlotCaller(game, slot, caller, "UNUSED", step, changed_hands);
    DosUnlockByte(lock);
    if (code != kDosOk) {
        result.message = step + Code(code);
        return result;
    }
    if (changed_hands) {
        result.message = ChangedHands(slot);
        return result;
    }
    result.done = true;
    result.message = "Slot " + std::to_string(slot) + " is free (it was " + caller + "'s, " +
                     Named(FieldText(record.character_name)) + ").";
    for (std::string name : killed) {
        // The paths arrive in DOS form: "TERRAIN1\USER\U3.2L1" is shown as "TERRAIN1/USER/U3.2L1".
        std::replace(name.begin(), name.end(), '\\', '/');
        result.message += "\nDeleted " + name;
    }
    return result;
}

namespace {

// The scan of a renaming, the whole file under one writing open:
// `refusal` when `name` owns another slot or slot `slot` is no longer
// `caller`'s. The DOS code of a failed step, with the step.
uint16_t CheckRenameScan(Game& game, int slot, const std::string& caller, const std::string& name,
                         std::string& step, std::string& refusal) {
    DosFile file;
    uint16_t code = OpenPlayerFileForWriting(game.door, file, kPlayerFile);
    step = "Unable to open USER.STS.";
    if (code != kDosOk) return code;
    step = "Reading USER.STS.";
    // If the slot lies beyond the end of the file this stays blank, and the owner check after the
    // loop then refuses the renaming.
    CharacterRecord target{};
    const int slots = SlotsIn(file, game.config.max_users);
    std::vector<CharacterRecord> block;
    for (int first = 1; code == kDosOk && first <= slots;) {
        const size_t count =
            std::min<size_t>(kSlotsPerRead, static_cast<size_t>(slots - first + 1));
        code = ReadCharacterRecords(file, count, block);
        // The loop goes by the records actually delivered, not by `count`, as a failed read may
        // bring fewer.
        for (size_t i = 0; i < block.size(); ++i) {
            const int s = first + static_cast<int>(i);
            const CharacterRecord& r = block[i];
            // The slot itself is kept out of the search for `name`. Otherwise a renaming that only
            // changes the spelling, where SameCallerName sees both names as one, would be refused
            // because of its own slot.
            if (s == slot) {
                target = r;
            } else if (IsListedSlot(r) && SameCallerName(FieldText(r.caller_name), name)) {
                // SearchSlots stops at the first slot that matches, so a second one with the same
                // name could not be reached by its caller.
                refusal = name + " owns slot " + std::to_string(s) +
                          " already: a caller plays only the first slot with their name.";
            }
        }
        first += static_cast<int>(count);
    }
    DosClose(file);
    if (code == kDosOk && refusal.empty() && FieldText(target.caller_name) != caller) {
        refusal = ChangedHands(slot);
    }
    return code;
}

// The saved copy of slot `slot` follows the renaming when it is `caller`'s;
// one that is `name`'s already was renamed by a run cut off before the slot
// was. `renamed` tells whether the copy is `name`'s now.
uint16_t RenameSavedCopy(Game& game, int slot, const std::string& caller, const std::string& name,
                         bool& renamed) {
    renamed = false;
    // A missing USER.SAV is no failure; there is just no copy to rename.
    if (!FileExists(kSaveFile)) return kDosOk;
    DosFile saves;
    uint16_t code = OpenPlayerFileForWriting(game.door, saves, kSaveFile);
    if (code != kDosOk) return code;
    CharacterRecord saved{};
    // A copy that lies past the end of the file or cannot be read is left alone, and `renamed`
    // stays false.
    if (slot <= SlotsIn(saves, game.config.max_users) && ReadSlot(saves, slot, saved) == kDosOk) {
        const std::string owner = FieldText(saved.caller_name);
        // The first test lets the copy match by the rule for caller names, the second skips a
        // write that would change nothing. An exact match with `name` falls to the branch below
        // and still counts as renamed.
        if (SameCallerName(owner, caller) && owner != name) {
            SetFieldText(saved.caller_name, name);
            code = WriteSlot(saves, slot, saved);
            renamed = code == kDosOk;
        } else if (owner == name) {
            renamed = true;
        }
    }
    const uint16_t closed = DosClose(saves);
    // An error from the write takes precedence over one from the close.
    return code != kDosOk ? code : closed;
}

}  // namespace

AdminResult RenameCaller(Game& game, int slot, std::string_view new_name) {
    AdminResult result;
    const std::string name = Trimmed(new_name);
    // The name is judged before any file is opened or lock taken, so a bad name costs nothing to
    // refuse.
    result.message = CallerNameRefusal(name);
    if (!result.message.empty()) return result;
    CharacterRecord record{};
    if (!ReadUsedSlot(game, slot, record, result.message)) return result;
    const std::string caller = FieldText(record.caller_name);
    // Compared letter for letter, so a change of spelling alone is still carried out.
    if (caller == name) {
        result.message = "Slot " + std::to_string(slot) + " is " + name + "'s already.";
        return result;
    }

    // Neither the old caller nor the new one may be in a call meanwhile.
    DosByteLock old_lock;
    DosByteLock new_lock;
    uint16_t locked = LockCaller(old_lock, caller);
    // Two names can lead to the same byte of USER.LCK. The first lock then covers both, and a
    // second attempt on that byte would run into the one already held.
    if (locked == kDosOk && CallerLockOffset(name) != CallerLockOffset(caller)) {
        locked = LockCaller(new_lock, name);
        if (locked != kDosOk) {
            // The old caller's lock is already held at this point and must be given back before
            // leaving, or that caller would stay marked as in a call.
            DosUnlockByte(old_lock);
            result.message = locked == kDosLockViolation
                                 ? name + " is in a call on another node: slot " +
                                       std::to_string(slot) + " is left as it is."
                                 : "Unable to lock USER.LCK." + Code(locked);
            return result;
        }
    }
    if (locked != kDosOk) {
        result.message = LockRefusal(locked, caller, slot);
        return result;
    }

    // With both callers' locks held no creation can give the new name a
    // slot and nobody else can rename or free this one: the checks of the
    // scan hold until the writes. The saved copy is renamed first and the
    // slot last, so a change cut off between them is still the old name's
    // in USER.STS, and the same RENAME again finishes it.
    std::string step;
    std::string refusal;
    uint16_t code = CheckRenameScan(game, slot, caller, name, step, refusal);
    bool save_renamed = false;
    if (code == kDosOk && refusal.empty()) {
        code = RenameSavedCopy(game, slot, caller, name, save_renamed);
        if (code != kDosOk) {
            refusal = "Nothing is renamed: writing USER.SAV failed" + Code(code) + ".";
            // `step` still describes the scan, so the failure is passed on as a refusal with its
            // own text. Clearing the code sends it down the refusal path below, and the refusal
            // keeps the slot from being renamed.
            code = kDosOk;
        }
    }
    if (code == kDosOk && refusal.empty()) {
        bool changed_hands = false;
        code = SetSlotCaller(game, slot, caller, name, step, changed_hands);
        if (changed_hands) {
            refusal = ChangedHands(slot);
        }
    }
    // This also runs when both names share one byte and `new_lock` was never taken.
    DosUnlockByte(new_lock);
    DosUnlockByte(old_lock);
    if (code != kDosOk) {
        result.message = step + Code(code);
        return result;
    }
    if (!refusal.empty()) {
        result.message = refusal;
        return result;
    }
    result.done = true;
    result.message = "Slot " + std::to_string(slot) + " (" +
                     Named(FieldText(record.character_name)) + ") is " + name + "'s now, was " +
                     caller + "'s" + (save_renamed ? "; its saved copy too." : ".");
    return result;
}

AdminResult CreateMissingPlayerFiles(Game& game) {
    AdminResult result;
    // Decides what is written: with USER.STS present only USER.SAV is reported as created, so the
    // existing characters stay; without it both files are.
    const bool users = FileExists(kPlayerFile);
    if (users && FileExists(kSaveFile)) {
        result.done = true;
        result.message = "USER.STS and USER.SAV exist already: nothing changed.";
        return result;
    }
    // Blank slots hold the scenario's start position, as the game writes them.
    ReadNotes quiet;
    // `quiet` lives on this function's stack, so the pointer is reset to nullptr right after the
    // read.
    SetReadNotes(&quiet);
    SetupRead read = LoadScenarioControl(game.door, game.scenario);
    game.last_io_result = read.io_result;
    std::string error = std::move(read.error);
    SetReadNotes(nullptr);
    if (error.empty()) error = WriteBlankPlayerFiles(game, !users);
    if (!error.empty()) {
        // Takes off the 7 characters of "ERROR: ", which the command's output does not need.
        if (error.rfind("ERROR: ", 0) == 0) error.erase(0, 7);
        result.message = error + Code(game.last_io_result);
        return result;
    }
    result.done = true;
    result.message =
        std::string(users ? "Created USER.SAV with " : "Created USER.STS and USER.SAV with ") +
        std::to_string(game.config.max_users) +
        (game.config.max_users == 1 ? " blank slot." : " blank slots each.");
    return result;
}

// Returns 0 when the command is done, 1 when it was refused or failed, and 2 for arguments that
// make no command. On 0 the text is in `out`, otherwise in `err`.
int RunPlayerCommand(Game& game, const std::vector<std::string>& args, std::string& out,
                     std::string& err) {
    const std::string command = args.empty() ? std::string() : args[0];
    // Every command works on the slots USER.STS holds: USERS must cover them.
    if (const std::string refusal = PlayerFileSlotsRefusal(game); !refusal.empty()) {
        err = refusal + "\n";
        return 1;
    }
    if (Is(command, "CREATE") && args.size() == 1) {
        const AdminResult result = CreateMissingPlayerFiles(game);
        (result.done ? out : err) = result.message + "\n";
        return result.done ? 0 : 1;
    }
    const bool list = args.empty();
    const bool show = Is(command, "SHOW") && args.size() == 2;
    // FREE may end after the slot number, while RENAME needs at least one word of a name: "FREE 3"
    // is accepted and "RENAME 3" brings the usage.
    const bool free = Is(command, "FREE") && args.size() >= 2;
    const bool rename = Is(command, "RENAME") && args.size() >= 3;
    const int slot = args.size() >= 2 ? SlotNumber(args[1]) : 0;
    // CREATE with further words also ends here, since it matches none of the three flags.
    if (!list && (!(show || free || rename) || slot == 0)) {
        err = kUsage;
        return 2;
    }
    if (free) {
        const AdminResult result = FreePlayerSlot(game, slot, Rest(args, 2));
        (result.done ? out : err) = result.message + "\n";
        return result.done ? 0 : 1;
    }
    if (rename) {
        const AdminResult result = RenameCaller(game, slot, Rest(args, 2));
        (result.done ? out : err) = result.message + "\n";
        return result.done ? 0 : 1;
    }

    std::vector<PlayerSlot> slots;
    std::string error;
    // SHOW reads all the slots as well, which gives it the in-call mark and the saved copy by the
    // same route as the list.
    if (!ReadPlayerSlots(game, slots, error)) {
        err = error + "\n";
        return 1;
    }
    if (list) {
        out = FormatPlayerList(game, slots);
        return 0;
    }
    // The number may be within USERS and still lie beyond the records the file holds, so it is
    // compared with what was read. This also keeps the index below within the vector.
    if (slot > static_cast<int>(slots.size())) {
        err = "There is no slot " + std::to_string(slot) + " (USERS is " +
              std::to_string(game.config.max_users) + ").\n";
        return 1;
    }
    // The names of the slot's values: the rule tables, the healing unit and
    // the transports of its terrain, read without their error boxes.
    const PlayerSlot& chosen = slots[static_cast<size_t>(slot - 1)];
    ReadNotes quiet;
    SetReadNotes(&quiet);
    game.last_io_result = LoadScenarioControl(game.door, game.scenario).io_result;
    game.last_io_result = LoadRuleTables(game.door, game.rules);
    // The terrain calls below are given only `game`, so the slot's terrain is put into the current
    // character first. That changes `game.character` in memory; nothing here writes it to a file.
    game.character.terrain = chosen.record.terrain;
    if (FileExists(TerrainFileName(game, TerrainFile::kTransportTypes)))
        LoadTerrainFile(game, TerrainFile::kTransportTypes);
    SetReadNotes(nullptr);
    out = FormatPlayerSlot(game, chosen);
    return 0;
}
