/*
 * Turns the six line-based scenario tables into the arrays of a RuleTables and answers lookups on
 * them. Five loaders hand a row-reading lambda to LoadRows, which opens, loops, reports and
 * closes; the fighting matrix is a fixed grid, so it runs its own loop over the same open and
 * close helpers. Each load starts a fresh TableReader, whose last result code decides whether a
 * row's next line is read. The finders and label builders at the end read only RuleTables, so they
 * find no rows until the matching load has filled array and count.
 */
#include "config/rule_tables.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "door/screen.h"
#include "door/text_file.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t kNameWidth = 30;
constexpr size_t kTitleWidth = 25;
constexpr size_t kMatrixLineWidth = 128;
// One line per armour class, so this must stay equal to kMaxArmorClass: LoadFightingMatrix
// computes the class as kMaxArmorClass + 1 - line_number, and a 21st line would give class 0 and
// index -1.
constexpr int kMatrixLines = 20;

// A table's file name with the error box texts for a failed open, read and close. The views refer
// to string literals, which live as long as the program.
struct TableFile {
    std::string_view name;
    std::string_view open_failed;
    std::string_view read_failed;
    std::string_view close_failed;
};

constexpr TableFile kAlignmentFile{"ALIGNMNT.STS", "Unable to open ALIGNMNT.STS.",
                                   "Reading ALIGNMNT.STS.", "Closing ALIGNMNT.STS."};
constexpr TableFile kArmorFile{"ARMOR.STS", "ERROR: Unable to open ARMOR.STS.", "Reading ARMOR.STS",
                               "Closing ARMOR.STS."};
constexpr TableFile kWeaponFile{"WEAPON.STS", "Unable to open WEAPON.STS.", "Reading WEAPON.STS",
                                "Closing WEAPON.STS."};
constexpr TableFile kAilmentFile{"AILMENT.STS", "Unable to open AILMENT.STS.",
                                 "Reading AILMENT.STS", "Closing AILMENT.STS."};
constexpr TableFile kExperienceFile{"EXPER.STS", "Unable to open EXPER.STS.", "Reading EXPER.STS.",
                                    "Closing EXPER.STS."};
constexpr TableFile kMatrixFile{"FIGHTER.MTX", "Unable to open FIGHTER.MTX.", "Reading FIGHTER.MTX",
                                "Closing FIGHTER.MTX."};

// The last matching row counts, so scan from the end.
template <typename Row, size_t N>
const Row* LastRowWithCode(const std::array<Row, N>& rows, int count, int16_t code) {
    // Keeps a count larger than the array from indexing past its end. With a count of 0 or less
    // the loop is not entered and the result is nullptr.
    count = std::clamp(count, 0, static_cast<int>(N));
    for (int i = count - 1; i >= 0; --i) {
        // If rows 3 and 7 both carry code 40, row 7 is returned. The pointer leads into the
        // caller's table, so reloading that table changes what it shows.
        if (rows[i].code == code) return &rows[i];
    }
    return nullptr;
}

// The label of an equipment code against a table row found by type code.
template <typename Row>
std::string EquipmentLabel(const Row* row, int16_t code) {
    std::string label;
    // Without a row the label stays empty, even when the code carries a bonus.
    if (row == nullptr) return label;
    const EquipmentCode split = SplitEquipmentCode(code);
    // Code 43 with a row named Sword gives "+3 Sword"; code 40 has bonus 0 and gives plain
    // "Sword".
    if (split.bonus != 0) {
        label += '+';
        label += std::to_string(split.bonus);
        label += ' ';
    }
    label += row->name;
    return label;
}

// One table's reading: where its error boxes go, the result code of the last
// file operation, and the text of the last number line.
struct TableReader {
    DoorSession& door;
    // Starts as success, so a table whose file is missing returns kDosOk, and a failure in one
    // table does not stop the next one.
    uint16_t last_io_result = kDosOk;
    // The number readers are handed this buffer, ReadField and ReadCharLine are not. It therefore
    // still holds the last number line after a text line, which lets the row readers test that
    // line for being blank.
    std::string line_buffer{};
};

std::string Cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

// A text line cut to its field; the scenario checker hears of the cut.
std::string ReadField(TableReader& reader, DosFile& file, size_t width) {
    // Taken before the read, so the note names the line the text came from.
    const int32_t line = file.line;
    std::string text = ReadTextLine(file, reader.last_io_result);
    // The note quotes the full length, so it has to be built before the text is moved into Cut.
    if (ReadNotesOn() && text.size() > width) {
        NoteRead(file, line,
                 std::to_string(text.size()) + " characters: the game keeps the first " +
                     std::to_string(width));
    }
    return Cut(std::move(text), width);
}

// Keeps the low 16 bits and reads them as signed: 65537 becomes 1 and 40000 becomes -25536.
int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// Opens a scenario table read-only and shared. False (with the error box for
// an open that failed) when there is nothing to read.
bool OpenTable(TableReader& reader, DosFile& file, const TableFile& table) {
    // A missing file is no error: no box is shown and the result code stays as it was.
    if (!FileExists(table.name)) return false;
    reader.last_io_result = DosOpen(file, table.name, DosShare::kReadDenyNone);
    if (reader.last_io_result == kDosOk) return true;
    ReportError(reader.door, table.open_failed, reader.last_io_result);
    return false;
}

void CloseTable(TableReader& reader, DosFile& file, const TableFile& table) {
    uint16_t result = DosClose(file);
    // Only a failed close replaces the stored code, so an earlier read error survives a close that
    // succeeds.
    if (result != kDosOk) {
        reader.last_io_result = result;
        ReportError(reader.door, table.close_failed, result);
    }
}

// Reads rows with `read_row` until it reports the end of the table, 20 rows
// or a failed read. `read_row` (reader, file, row) returns whether the row is
// kept and sets `more` when the table goes on after it. Returns the count.
template <typename Row, typename ReadRow>
int LoadRows(TableReader& reader, const TableFile& table, std::array<Row, kMaxTableRows>& rows,
             ReadRow read_row) {
    // Clears the table before the open, so a missing or unreadable file leaves no rows from an
    // earlier load.
    rows.fill(Row{});
    DosFile file;
    if (!OpenTable(reader, file, table)) return 0;
    int count = 0;
    bool more = true;
    while (more && count < kMaxTableRows && reader.last_io_result == kDosOk) {
        Row row{};
        bool kept = read_row(reader, file, row, more);
        // Stored before the result is checked: a row whose name was read but whose later line
        // failed stays in the table, with the unread fields at their defaults.
        if (kept) rows[count++] = row;
        if (reader.last_io_result != kDosOk) {
            ReportError(reader.door, table.read_failed, reader.last_io_result);
            break;
        }
        // A dropped row after a good read means an empty name, the ordinary end of a table, so no
        // error box appears.
        if (!kept) break;
    }
    NoteUnreadLines(file, count == kMaxTableRows ? "after the 20 rows a table holds"
                                                 : "after the end of the table");
    CloseTable(reader, file, table);
    return count;
}

// Reads a row's next line only while the reads succeed.
bool Ok(const TableReader& reader) {
    return reader.last_io_result == kDosOk;
}

// The name line of a row: false (row dropped) when it is empty or the read failed.
bool ReadName(TableReader& reader, DosFile& file, std::string& name, size_t width) {
    name = ReadField(reader, file, width);
    return Ok(reader) && !name.empty();
}

}  // namespace

uint16_t LoadAlignments(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    rules.alignment_count =
        LoadRows(reader, kAlignmentFile, rules.alignments,
                 [](TableReader& r, DosFile& f, AlignmentEntry& row, bool& more) {
                     if (!ReadName(r, f, row.name, kNameWidth)) return false;
                     row.value = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     // A blank value line ends the table, but the row it belongs to is kept.
                     more = !r.line_buffer.empty();
                     return true;
                 });
    return reader.last_io_result;
}

uint16_t LoadArmorTypes(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    rules.armor_type_count =
        LoadRows(reader, kArmorFile, rules.armor_types,
                 [](TableReader& r, DosFile& f, ArmorType& row, bool& more) {
                     row.code = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     // The code line comes before the name, so a blank code does not end the table
                     // by itself; the empty name after it does.
                     if (!Ok(r) || !ReadName(r, f, row.name, kNameWidth)) return false;
                     row.armor_class = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r)) row.price = ReadLongLine(f, r.last_io_result, &r.line_buffer);
                     // The buffer holds the price line here. A blank armor_class line is
                     // overwritten by it and does not end the table.
                     more = !r.line_buffer.empty();
                     return true;
                 });
    return reader.last_io_result;
}

uint16_t LoadWeaponTypes(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    rules.weapon_type_count =
        LoadRows(reader, kWeaponFile, rules.weapon_types,
                 [](TableReader& r, DosFile& f, WeaponType& row, bool& more) {
                     row.code = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (!Ok(r) || !ReadName(r, f, row.name, kNameWidth)) return false;
                     row.base_damage = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r)) row.hit_dice = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r)) row.price = ReadLongLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r))
                         row.spare_letter = static_cast<char>(ReadCharLine(f, r.last_io_result));
                     if (Ok(r)) row.spare_number = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     // Tests the spare_number line, the last one of the row; blank lines among the
                     // earlier numbers do not stop the reading.
                     more = !r.line_buffer.empty();
                     return true;
                 });
    return reader.last_io_result;
}

uint16_t LoadAilments(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    rules.ailment_count =
        LoadRows(reader, kAilmentFile, rules.ailments,
                 [](TableReader& r, DosFile& f, AilmentEntry& row, bool& more) {
                     row.code = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (!Ok(r) || !ReadName(r, f, row.name, kNameWidth)) return false;
                     row.spare_number = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r)) row.remedy_name = ReadField(r, f, kNameWidth);
                     if (Ok(r))
                         row.damage_per_move = ReadRealLine(f, r.last_io_result, &r.line_buffer);
                     if (Ok(r)) row.cure_cost = ReadIntLine(f, r.last_io_result, &r.line_buffer);
                     // Judged by the cure_cost line alone; an empty remedy_name leaves the table
                     // going.
                     more = !r.line_buffer.empty();
                     return true;
                 });
    return reader.last_io_result;
}

uint16_t LoadExperienceLevels(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    rules.experience_level_count =
        LoadRows(reader, kExperienceFile, rules.experience_levels,
                 [](TableReader& r, DosFile& f, ExperienceLevel& row, bool& more) {
                     row.threshold = ReadLongLine(f, r.last_io_result, &r.line_buffer);
                     // No number line ends this table. It stops at an empty title, whose threshold
                     // is dropped with it, at a failed read or at 20 rows.
                     more = true;
                     return Ok(r) && ReadName(r, f, row.title, kTitleWidth);
                 });
    return reader.last_io_result;
}

uint16_t LoadFightingMatrix(DoorSession& door, RuleTables& rules) {
    TableReader reader{door};
    DosFile file;
    if (!OpenTable(reader, file, kMatrixFile)) return reader.last_io_result;
    auto& to_hit = rules.to_hit;
    for (int line_number = 1; line_number <= kMatrixLines; ++line_number) {
        int armor_class = kMaxArmorClass + 1 - line_number;
        const int32_t file_line = file.line;
        std::string line = ReadField(reader, file, kMatrixLineWidth);
        // Every blank ends a number; the text after the last blank is the last one.
        int rank = 1;
        size_t start = 0;
        for (;;) {
            size_t blank = line.find(' ', start);
            size_t end = blank == std::string::npos ? line.size() : blank;
            const std::string_view text = std::string_view(line).substr(start, end - start);
            // Numbers beyond rank 12 are still walked over for the count but not stored, which
            // keeps the index inside to_hit. In "5 6" rank 1 gets 5 and rank 2 gets 6; a double
            // blank puts an empty text between them and moves the 6 to rank 3.
            if (rank <= kMaxRank) to_hit[rank - 1][armor_class - 1] = Low16(WholeNumber(text));
            int32_t value = 0;
            // This second parse serves the note only; the stored number comes from WholeNumber
            // above.
            if (ReadNotesOn() && rank <= kMaxRank && !ParseWholeNumber(text, value)) {
                NoteRead(file, file_line,
                         "rank " + std::to_string(rank) +
                             (text.empty() ? " is empty (a blank too many)"
                                           : ": \"" + std::string(text) + "\" is not a number") +
                             ": the game reads 0");
            }
            // Leaves before rank is raised, so after the loop rank equals the number of texts on
            // the line. A trailing blank counts as one more, empty text.
            if (blank == std::string::npos) break;
            ++rank;
            start = blank + 1;
        }
        if (ReadNotesOn() && rank != kMaxRank) {
            NoteRead(file, file_line,
                     std::to_string(rank) + " numbers for armour class " +
                         std::to_string(armor_class) +
                         (rank < kMaxRank ? ": the ranks after them read 0"
                                          : ": the game keeps the first 12, one per rank"));
        }
        // Unlike LoadRows, the loop does not stop here; the remaining lines are still attempted.
        if (reader.last_io_result != kDosOk) {
            ReportError(reader.door, kMatrixFile.read_failed, reader.last_io_result);
        }
    }
    NoteUnreadLines(file, "after the 20 lines of the matrix");
    CloseTable(reader, file, kMatrixFile);
    return reader.last_io_result;
}

uint16_t LoadRuleTables(DoorSession& door, RuleTables& rules) {
    uint16_t code = kDosOk;
    // Each load overwrites code, so the caller gets the fighting matrix's result; a failure in an
    // earlier table shows only in its error box.
    for (const auto load : {LoadAlignments, LoadArmorTypes, LoadWeaponTypes, LoadAilments,
                            LoadExperienceLevels, LoadFightingMatrix})
        code = load(door, rules);
    return code;
}

EquipmentCode SplitEquipmentCode(int16_t code) {
    if (code >= 200) return {code, 0};
    // Integer division drops the units: 43 gives type 40 and bonus 3, 199 gives 190 and 9. Codes
    // such as 205 have already left above with the whole code as type.
    return {static_cast<int16_t>(code / 10 * 10), static_cast<int16_t>(code % 10)};
}

// Expects a type code, not a full equipment code: 43 would be compared as it stands and miss the
// row coded 40. WeaponLabel splits the code first for this reason.
const WeaponType* FindWeaponType(const RuleTables& rules, int16_t type_code) {
    return LastRowWithCode(rules.weapon_types, rules.weapon_type_count, type_code);
}

const ArmorType* FindArmorType(const RuleTables& rules, int16_t type_code) {
    return LastRowWithCode(rules.armor_types, rules.armor_type_count, type_code);
}

std::string WeaponLabel(const RuleTables& rules, int16_t code) {
    return EquipmentLabel(FindWeaponType(rules, SplitEquipmentCode(code).type_code), code);
}

std::string ArmorLabel(const RuleTables& rules, int16_t code) {
    return EquipmentLabel(FindArmorType(rules, SplitEquipmentCode(code).type_code), code);
}

// The alignment is a row number from 1, not the row's value field: 3 names the third row, while 0
// or a number above the loaded count gives an empty name.
std::string AlignmentName(const RuleTables& rules, int16_t alignment) {
    const AlignmentEntry* row = TableRow(rules.alignments, rules.alignment_count, alignment);
    return row != nullptr ? row->name : std::string();
}

// Goes by position as well; the code stored in the ailment row is not consulted.
std::string AilmentName(const RuleTables& rules, int16_t ailment) {
    const AilmentEntry* row = TableRow(rules.ailments, rules.ailment_count, ailment);
    return row != nullptr ? row->name : std::string();
}
