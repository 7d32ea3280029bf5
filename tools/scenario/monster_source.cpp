/*
 * Converts a monster set between a line-based text source and the bytes of its header and
 * description files, in both directions. Going to bytes, a parser takes the source line by line,
 * remembers the current monster and the open section, and collects errors instead of stopping at
 * the first; the finished set is then encoded without further checks, so it must have parsed
 * without errors. Going back, the records are decoded, each one's description is looked up in the
 * description file, and the set is formatted as text. Descriptions take one of two forms: lines
 * owned by each monster, whose positions are computed, or one shared list of lines with positions
 * stored in the records.
 */
#include "monster_source.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "character/character_record.h"
#include "door/text_file.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t kMaxDescriptionLine = 255;  // what the game's line reader keeps

struct SourceLine {
    int number = 0;
    std::string text;
};

std::vector<SourceLine> SplitLines(std::string_view text) {
    std::vector<SourceLine> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({++number, std::string(line)});
        // Without this stop a last line lacking a line break would loop forever, because `npos +
        // 1` wraps to 0 and nothing would be removed.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text after a separator: one blank after it is dropped, the rest kept as written.
std::string ValueAfter(std::string_view text, size_t separator) {
    // Dropping exactly one blank lets a text start with blanks of its own: "|  x" gives " x". Both
    // "|" and "| " give an empty text, so a line of a single blank is written as a bar and two
    // blanks.
    std::string_view value = text.substr(separator + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
}

// The open section decides where the next '|' line goes and which limits apply to it.
enum class Section : uint8_t { kNone, kAttack, kDescription, kDescriptionFile };

// Leaves `value` unchanged when it returns false.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    text = Trim(text);
    // `std::from_chars` takes a minus sign but no plus sign, so a plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be used up, so "12x" is refused although its first two characters
    // parse.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    // The range is tested in 64 bits before narrowing: for an `int16_t`, 40000 is refused here
    // instead of turning into a negative number.
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
        return false;
    }
    value = static_cast<T>(number);
    return true;
}

// A text may fill all N characters, and then no NUL follows it. Shorter texts are padded with
// NULs, so nothing of an earlier value remains. A refused text leaves the field as it was.
template <size_t N>
bool SetText(std::array<char, N>& field, std::string_view text) {
    if (text.size() > N || text.find('\0') != std::string_view::npos) return false;
    field.fill('\0');
    std::copy(text.begin(), text.end(), field.begin());
    return true;
}

// Takes the lines in order through Line; after the last one CloseSection and then FinishMonster
// must run, because some checks wait for the end of a section or a monster. The error list belongs
// to the caller and must outlive the parser.
struct Parser {
    explicit Parser(std::vector<SourceError>& errors_out) : errors(errors_out) {}

    MonsterSetSource set;
    std::vector<SourceError>& errors;

    Section section = Section::kNone;
    // Where the open attack: stands, because a wrong number of lines is noticed only when the
    // section ends.
    int section_line = 0;
    // Points into `set`, at a monster's description or at the shared list. Adding a monster may
    // move the monsters in memory, so the section must be closed, and this reset, before that
    // happens; Line does so ahead of every field.
    std::vector<std::string>* section_lines = nullptr;
    // Lines wait here until the section closes, so half a pair is not stored in the record.
    std::vector<std::string> attack_pair;
    // Pairs opened in the current monster, including the one still open.
    int attack_pairs = 0;
    std::set<std::string> keys_seen;  // of the current block
    // Empty description lines of earlier monsters: the game's search for a
    // later description stops at them.
    int first_empty_description_line = 0;
    // Line number of the first empty line in the current description, or 0. It is kept apart from
    // the field above because an empty line does not hinder finding the description it belongs to,
    // only later ones.
    int empty_in_this_description = 0;
    bool empty_reported = false;
    bool this_description_started = false;

    void Error(int line, std::string message) { errors.push_back({line, std::move(message)}); }

    // Null before the first monster; otherwise valid until the next monster is added.
    MonsterSource* Current() { return set.monsters.empty() ? nullptr : &set.monsters.back(); }

    // Does nothing harmful when no section is open, so Line can call it ahead of every line that
    // is not a '|' line.
    void CloseSection() {
        if (section == Section::kAttack) {
            if (attack_pair.size() != 2) {
                Error(section_line,
                      "an attack: section holds a pair of lines (two '|' lines), not " +
                          std::to_string(attack_pair.size()));
            } else if (MonsterSource* m = Current()) {
                const int first = 2 * (attack_pairs - 1);
                if (!SetText(m->record.attack_lines[first], attack_pair[0]) ||
                    !SetText(m->record.attack_lines[first + 1], attack_pair[1])) {
                    Error(section_line, "attack lines hold at most 81 characters and no NUL");
                }
            }
            attack_pair.clear();
        }
        section = Section::kNone;
        section_lines = nullptr;
    }

    void FinishMonster() {
        // The earliest empty line is kept, as that is where the search stops first.
        if (empty_in_this_description != 0 && first_empty_description_line == 0) {
            first_empty_description_line = empty_in_this_description;
        }
        empty_in_this_description = 0;
        this_description_started = false;
    }

    void ContinuationLine(const SourceLine& line, size_t bar) {
        std::string text = ValueAfter(line.text, bar);
        switch (section) {
            case Section::kNone:
                Error(
                    line.number,
                    "a '|' line belongs to an attack:, description: or description_file: section");
                return;
            case Section::kAttack:
                if (attack_pair.size() == 2) {
                    Error(line.number, "an attack: section holds two lines; start another attack:");
                    return;
                }
                // The length is not tested here; CloseSection finds out when it copies the pair
                // into the record.
                attack_pair.push_back(std::move(text));
                return;
            case Section::kDescription:
                // Waits for a first '|' line instead of acting on the description: field, since a
                // monster without description lines has nothing to be searched for. The error
                // names the earlier empty line, not this one, and is given once for the whole
                // source.
                if (!this_description_started) {
                    this_description_started = true;
                    if (first_empty_description_line != 0 && !empty_reported) {
                        empty_reported = true;
                        Error(first_empty_description_line,
                              "empty description line: the game stops looking for the "
                              "descriptions after it (write a single blank instead)");
                    }
                }
                if (text.empty() && empty_in_this_description == 0) {
                    empty_in_this_description = line.number;
                }
                // The record stores the number of lines in 16 bits, so BuildMonsterSet relies on
                // this limit when it narrows the size.
                if (section_lines->size() == static_cast<size_t>(INT16_MAX)) {
                    Error(line.number, "a description holds at most 32767 lines");
                    return;
                }
                break;
            // Empty lines are accepted here, because each monster states its own position in the
            // shared list.
            case Section::kDescriptionFile:
                break;
        }
        if (text.size() > kMaxDescriptionLine) {
            Error(line.number, "description lines hold at most 255 characters");
        } else if (text.find('\r') != std::string::npos) {
            // SplitLines has already taken one CR off the end, so one found here is inside the
            // line or doubled.
            Error(line.number, "a description line cannot hold a carriage return");
        }
        // A line with an error is kept too, so parsing goes on and later lines are checked as
        // usual.
        section_lines->push_back(std::move(text));
    }

    template <typename T>
    void Number(const SourceLine& line, std::string_view key, std::string_view value, T& field) {
        if (!ParseNumber(value, field)) {
            Error(line.number, std::string(key) + ": not a whole number from " +
                                   std::to_string(std::numeric_limits<T>::min()) + " to " +
                                   std::to_string(std::numeric_limits<T>::max()));
        }
    }

    void MonsterField(const SourceLine& line, const std::string& key, const std::string& value) {
        MonsterSource* m = Current();
        if (m == nullptr) {
            Error(line.number, key + ": outside a monster block (start one with 'monster: NAME')");
            return;
        }
        // Each attack: opens another pair, so it may come again, up to the limit below; any other
        // field given twice is an error.
        const bool repeatable = key == "attack";
        if (!repeatable && !keys_seen.insert(key).second) {
            Error(line.number, key + ": given twice in one monster block");
            return;
        }
        MonsterRecord& r = m->record;
        if (key == "level") {
            Number(line, key, value, r.level);
        } else if (key == "hit_points_base") {
            Number(line, key, value, r.hit_points_base);
        } else if (key == "hit_dice") {
            Number(line, key, value, r.hit_dice);
        } else if (key == "armor_class") {
            Number(line, key, value, r.armor_class);
        } else if (key == "attacks") {
            Number(line, key, value, r.attacks);
        } else if (key == "damage_dice") {
            Number(line, key, value, r.damage_dice);
        } else if (key == "experience_base") {
            Number(line, key, value, r.experience_base);
        } else if (key == "experience_range") {
            Number(line, key, value, r.experience_range);
        } else if (key == "terrain") {
            if (!SetText(r.terrain_chars, value)) {
                Error(line.number, "terrain: at most 10 map characters and no NUL");
            }
        } else if (key == "picture") {
            if (!SetText(r.picture_file, value)) {
                Error(line.number, "picture: a file name of at most 41 characters");
            }
        } else if (key == "description_line" || key == "description_lines") {
            // The answer is already final at this point, because Field refuses a description_file:
            // after the first monster.
            if (!set.description_file) {
                Error(line.number, key +
                                       ": only with a description_file: section; otherwise the "
                                       "descriptions are laid out in monster order");
            }
            if (key == "description_line") {
                Number(line, key, value, r.description_line);
            } else {
                Number(line, key, value, r.description_line_count);
            }
        } else if (key == "attack") {
            NoValue(line, key, value);
            // The limit also keeps the index computed in CloseSection inside the record. Returning
            // before the section is set means that the '|' lines of the surplus pair are reported
            // as well.
            if (++attack_pairs > kAttackLinePairs) {
                Error(line.number, "attack: a monster has at most three pairs of attack lines");
                return;
            }
            section = Section::kAttack;
            section_line = line.number;
        } else if (key == "description") {
            NoValue(line, key, value);
            if (set.description_file) {
                Error(line.number,
                      "description: not with a description_file: section; give "
                      "description_line: and description_lines: instead");
                return;
            }
            section = Section::kDescription;
            section_lines = &m->description;
        } else {
            Error(line.number, "unknown field '" + key + "'");
        }
    }

    // Reports the stray text without stopping the caller, so the section can still open and its
    // '|' lines do not cause further errors.
    void NoValue(const SourceLine& line, const std::string& key, std::string_view value) {
        if (!Trim(value).empty()) {
            Error(line.number, key + ": its lines follow on '|' lines, not after the colon");
        }
    }

    void Field(const SourceLine& line, const std::string& key, const std::string& value) {
        if (key == "monster") {
            // Has to run before the new monster is added, while the description state still
            // belongs to the previous one. Ahead of the first monster it changes nothing.
            FinishMonster();
            set.monsters.emplace_back();
            keys_seen.clear();
            attack_pairs = 0;
            if (!SetText(set.monsters.back().record.name, value)) {
                Error(line.number, "monster: a name of at most 41 characters and no NUL");
            }
            return;
        }
        if (key == "count" || key == "description_file") {
            // Monster fields are judged by whether a shared list exists, so that must be settled
            // before the first monster.
            if (!set.monsters.empty()) {
                Error(line.number, key + ": belongs before the first monster");
                return;
            }
            if (key == "count") {
                if (set.count) {
                    Error(line.number, "count: given twice");
                    return;
                }
                int32_t count = 0;
                Number(line, key, value, count);
                // Set even when the number was bad, so that a second count: is still recognised as
                // a duplicate.
                set.count = count;
            } else {
                NoValue(line, key, value);
                if (set.description_file) {
                    Error(line.number, "description_file: given twice");
                    return;
                }
                // The presence of the list, even an empty one, is what selects explicit positions
                // from here on.
                set.description_file.emplace();
                section = Section::kDescriptionFile;
                section_lines = &*set.description_file;
            }
            return;
        }
        MonsterField(line, key, value);
    }

    // '|' lines are tested first because they alone leave a section open. Blank lines and '#'
    // lines close it, so a '|' line after one of them no longer belongs to the section above.
    void Line(const SourceLine& line) {
        std::string_view text = line.text;
        const size_t first = text.find_first_not_of(" \t");
        if (first != std::string_view::npos && text[first] == '|') {
            ContinuationLine(line, first);
            return;
        }
        CloseSection();
        if (first == std::string_view::npos || text[first] == '#') return;
        // The first colon separates, and later ones belong to the value: "monster: Orc: chief"
        // gives the name "Orc: chief". Blanks around the key are dropped, but those at the end of
        // the value stay.
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            Error(line.number, "expected 'field: value' or a '|' line");
            return;
        }
        Field(line, std::string(Trim(text.substr(0, colon))), ValueAfter(text, colon));
    }
};

// Writes a section's lines, "|" before each.
void AppendLines(std::string& out, const std::vector<std::string>& lines) {
    // The reverse of ValueAfter: the added blank is the one removed on reading, so " x" is written
    // as "|  x" and comes back whole.
    for (const std::string& line : lines)
        out += line.empty() ? "|\n" : "| " + line + "\n";
}

// The terrain characters up to the last one that is not NUL.
std::string TerrainText(const MonsterRecord& r) {
    // NULs between characters are kept, which lets CheckRecordTexts detect them.
    size_t length = r.terrain_chars.size();
    while (length > 0 && r.terrain_chars[length - 1] == '\0')
        --length;
    return std::string(r.terrain_chars.data(), length);
}

// Searches from the last pair down, so an empty pair before a used one still counts. With pairs 1
// and 3 in use the result is 3, and the third keeps its place when built again.
int UsedAttackPairs(const MonsterRecord& r) {
    for (int pair = kAttackLinePairs; pair > 0; --pair) {
        if (r.attack_lines[2 * pair - 2][0] != '\0' || r.attack_lines[2 * pair - 1][0] != '\0') {
            return pair;
        }
    }
    return 0;
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A text a source can hold; `what` names it in the error.
bool CheckText(std::string_view text, const std::string& what, std::string& error) {
    if (!HoldsLineBreak(text)) return true;
    error = what + " holds a line break, which a source cannot hold";
    return false;
}

// `index` counts from 0. The first text that fails sets the error and ends the check.
bool CheckRecordTexts(const MonsterRecord& r, int index, std::string& error) {
    const std::string where = "record " + std::to_string(index) + ": ";
    const std::string terrain = TerrainText(r);
    // TerrainText has cut the NULs at the end, so one found here stands before another character;
    // SetText would refuse such a text.
    if (terrain.find('\0') != std::string::npos) {
        error = where + "terrain characters with a NUL between them, which a source cannot hold";
        return false;
    }
    if (!CheckText(FieldText(r.name), where + "name", error) ||
        !CheckText(terrain, where + "terrain", error) ||
        !CheckText(FieldText(r.picture_file), where + "picture", error)) {
        return false;
    }
    for (const auto& line : r.attack_lines) {
        if (!CheckText(FieldText(line), where + "an attack line", error)) return false;
    }
    return true;
}

// The count line and each monster's description as the game reads them.
struct ReadDescriptions {
    int32_t count_line = 0;
    // Entry i belongs to record i, as long as the reading succeeded.
    std::vector<std::vector<std::string>> shown;
    int32_t lines_read = 0;  // the furthest line after the count line any monster reaches
};

bool ReadDescriptionFile(DosFile& file, const std::vector<MonsterRecord>& records,
                         ReadDescriptions& out, std::string& error) {
    uint16_t code = kDosOk;
    out.count_line = ReadLongLine(file, code);
    for (const MonsterRecord& r : records) {
        if (code != kDosOk) break;
        // Every description is looked up from the start of the file again, past the count line, so
        // records may point anywhere, in any order, and may share lines.
        code = DosSeek(file, 0);
        if (code != kDosOk) break;
        ReadLongLine(file, code);
        int32_t skipped = 0;
        if (!SkipToDescription(file, r.description_line, code, &skipped)) break;
        std::vector<std::string> lines;
        // A count of zero or below reads nothing and leaves an empty entry.
        for (int i = 0; i < r.description_line_count && code == kDosOk; ++i)
            lines.push_back(ReadTextLine(file, code));
        out.lines_read = std::max<int32_t>(
            out.lines_read, skipped + std::max<int32_t>(0, r.description_line_count));
        out.shown.push_back(std::move(lines));
    }
    if (code != kDosOk) {
        error = "reading the description file failed (error " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

// True when building the records' descriptions one after the other gives
// back every description_line, and no empty line stands before a later
// description.
bool LaidOutInOrder(const std::vector<MonsterRecord>& records, const ReadDescriptions& read) {
    // Summed in 64 bits so that many large counts cannot overflow. Counts of 3, 0 and 2 must come
    // with positions 1, 4 and 4.
    int64_t next = 1;
    bool empty_before = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const MonsterRecord& r = records[i];
        if (r.description_line_count < 0 || r.description_line != next) return false;
        // Tested before this record's own lines are looked at, so its empty lines count against
        // later descriptions only. The parser rejects such a source, which is why the shared list
        // is needed then.
        if (r.description_line_count > 0 && empty_before) return false;
        for (const std::string& line : read.shown[i])
            empty_before = empty_before || line.empty();
        next += r.description_line_count;
    }
    return true;
}

}  // namespace

MonsterSetSource ParseMonsterSource(std::string_view text, std::vector<SourceError>& errors) {
    Parser parser(errors);
    for (const SourceLine& line : SplitLines(text))
        parser.Line(line);
    // A source may end inside an attack: section, and its pair is checked and stored only on
    // closing.
    parser.CloseSection();
    parser.FinishMonster();
    if (parser.set.description_file) {
        for (MonsterSource& m : parser.set.monsters)
            m.description.clear();
    }
    // A member of a local object is not moved on return by itself; without the move the whole set
    // would be copied.
    return std::move(parser.set);
}

// Writes what ParseMonsterSource accepts: the count and the shared list stand before the first
// monster, and empty optional texts are left out.
std::string FormatMonsterSource(const MonsterSetSource& set) {
    std::string out;
    if (set.count) out += "count: " + std::to_string(*set.count) + "\n";
    if (set.description_file) {
        out += "description_file:\n";
        AppendLines(out, *set.description_file);
    }
    for (const MonsterSource& m : set.monsters) {
        const MonsterRecord& r = m.record;
        if (!out.empty()) out += "\n";
        out += "monster: " + FieldText(r.name) + "\n";
        out += "level: " + std::to_string(r.level) + "\n";
        out += "hit_points_base: " + std::to_string(r.hit_points_base) + "\n";
        out += "hit_dice: " + std::to_string(r.hit_dice) + "\n";
        out += "armor_class: " + std::to_string(r.armor_class) + "\n";
        out += "attacks: " + std::to_string(r.attacks) + "\n";
        out += "damage_dice: " + std::to_string(r.damage_dice) + "\n";
        out += "experience_base: " + std::to_string(r.experience_base) + "\n";
        out += "experience_range: " + std::to_string(r.experience_range) + "\n";
        const std::string terrain = TerrainText(r);
        if (!terrain.empty()) out += "terrain: " + terrain + "\n";
        const std::string picture = FieldText(r.picture_file);
        if (!picture.empty()) out += "picture: " + picture + "\n";
        for (int pair = 1; pair <= UsedAttackPairs(r); ++pair) {
            out += "attack:\n";
            AppendLines(out, {FieldText(r.attack_lines[2 * pair - 2]),
                              FieldText(r.attack_lines[2 * pair - 1])});
        }
        // Positions are written only beside a shared list, since the parser refuses them otherwise
        // and BuildMonsterSet computes them anew.
        if (set.description_file) {
            out += "description_line: " + std::to_string(r.description_line) + "\n";
            out += "description_lines: " + std::to_string(r.description_line_count) + "\n";
        } else if (!m.description.empty()) {
            out += "description:\n";
            AppendLines(out, m.description);
        }
    }
    return out;
}

MonsterSetFiles BuildMonsterSet(const MonsterSetSource& set) {
    MonsterSetFiles files;
    // A stated count wins even when it differs from the number of monsters, so a file with such a
    // count can be reproduced.
    const int32_t count = set.count.value_or(static_cast<int32_t>(set.monsters.size()));
    files.description = std::to_string(count) + "\r\n";
    int32_t next = 1;
    for (const MonsterSource& m : set.monsters) {
        // Works on a copy, so the positions filled in below do not reach the caller's set.
        MonsterRecord r = m.record;
        if (!set.description_file) {
            r.description_line = next;
            r.description_line_count = static_cast<int16_t>(m.description.size());
            next += static_cast<int32_t>(m.description.size());
            for (const std::string& line : m.description)
                files.description += line + "\r\n";
        }
        // Records follow one another in the order of the monsters, with nothing between them.
        const MonsterBytes bytes = EncodeMonster(r);
        files.header.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (set.description_file) {
        for (const std::string& line : *set.description_file)
            files.description += line + "\r\n";
    }
    return files;
}

// `notes` may be null. After a false result `error` names the file concerned and `set` must not be
// used, as it may be partly filled.
bool ReadMonsterSet(std::string_view base, MonsterSetSource& set, std::string& error,
                    std::vector<std::string>* notes) {
    set = MonsterSetSource{};
    const std::string header_name = std::string(base) + ".HDR";
    const std::string description_name = std::string(base) + ".TXT";

    DosFile header;
    uint16_t code = DosOpen(header, header_name, DosShare::kReadDenyNone);
    if (code != kDosOk) {
        error = header_name + ": cannot be opened (error " + std::to_string(code) + ")";
        return false;
    }
    std::vector<MonsterRecord> records;
    const int64_t size = DosFileSize(header);
    // Integer division leaves out an incomplete record at the end; it yields a note, not a
    // failure.
    const int64_t whole = size / kMonsterRecordSize;
    if (notes != nullptr && size % kMonsterRecordSize != 0) {
        notes->push_back(header_name + ": the last " + std::to_string(size % kMonsterRecordSize) +
                         " bytes are no whole record; the game never reads them");
    }
    for (int64_t i = 0; i < whole && code == kDosOk; ++i) {
        MonsterBytes bytes{};
        code = DosReadRecord(header, bytes.data(), bytes.size());
        // Also runs after a failed read, but the test of `code` below returns before any such
        // record is used.
        records.push_back(DecodeMonster(bytes));
    }
    DosClose(header);
    if (code != kDosOk) {
        error = header_name + ": reading failed (error " + std::to_string(code) + ")";
        return false;
    }
    // Texts that a source cannot express are refused here, before the description file is opened.
    for (size_t i = 0; i < records.size(); ++i) {
        if (!CheckRecordTexts(records[i], static_cast<int>(i), error)) {
            error = header_name + ": " + error;
            return false;
        }
    }

    DosFile description;
    code = DosOpen(description, description_name, DosShare::kReadDenyNone);
    if (code != kDosOk) {
        error = description_name + ": cannot be opened (error " + std::to_string(code) + ")";
        return false;
    }
    ReadDescriptions read;
    bool ok = ReadDescriptionFile(description, records, read, error);
    std::vector<std::string> file_lines;
    // The plain form is used when building would give the same positions back; otherwise the lines
    // are read once more as one shared list. The lookups have moved the file position, hence the
    // seek to the start.
    if (ok && !LaidOutInOrder(records, read)) {
        code = DosSeek(description, 0);
        if (code == kDosOk) ReadLongLine(description, code);
        // Goes as far as the furthest line a monster reaches; lines after that do not enter the
        // set.
        for (int32_t i = 0; i < read.lines_read && code == kDosOk; ++i)
            file_lines.push_back(ReadTextLine(description, code));
        if (code != kDosOk) {
            error = "reading the description file failed (error " + std::to_string(code) + ")";
            ok = false;
        }
        set.description_file = std::move(file_lines);
    }
    DosClose(description);
    if (!ok) {
        error = description_name + ": " + error;
        return false;
    }

    // A count that agrees with the records is left unset, so the text needs no count: line and
    // BuildMonsterSet works the number out itself.
    if (read.count_line != static_cast<int32_t>(records.size())) set.count = read.count_line;
    for (size_t i = 0; i < records.size(); ++i) {
        MonsterSource m;
        m.record = records[i];
        // With a shared list the monsters' own descriptions stay empty, so the lines are not held
        // in both forms.
        if (!set.description_file) m.description = std::move(read.shown[i]);
        set.monsters.push_back(std::move(m));
    }
    return true;
}
