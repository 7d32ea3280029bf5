/*
 * Checks a scenario directory by running the game's own loaders over it and comparing what they
 * load, and returns a list of problems with file, line and message. CheckScenario enters the
 * directory, creates one Game and lets a Checker work through it, from settings and rule tables to
 * screens and then each terrain with its monsters, towns, ruins and dungeons. Two pieces of state
 * are shared: the Game, which later loads overwrite, and the note list the loaders write to. About
 * names the file before a read and TakeNotes turns the notes into problems after it. Rule tables
 * must be loaded before the terrains, whose relic weapons are looked up in them.
 */
#include "scenario_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "character/player_files.h"
#include "combat/equipment.h"
#include "combat/fight.h"
#include "combat/relics.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "dungeon/dungeon_level.h"
#include "dungeon/explore_dungeon.h"
#include "game/game.h"
#include "main/drop_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "scoped_directory.h"
#include "scores/listing_names.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town.h"
#include "wilderness/explore.h"
#include "wilderness/ruins.h"
#include "wilderness/terrain.h"
#include "world/monsters.h"

namespace {

constexpr int kScreenRows = 25;
constexpr size_t kScreenLine = 79;  // longer lines reach column 80, where terminals wrap
constexpr int kMonsterLevels = 20;
// The message that reports a longer description writes the 8 out as text, so the two must change
// together.
constexpr int kMaxMonsterDescription = 8;
// Terrains 1 to 9 are checked in full. Terrain 0 is only looked at by CheckLinkedDirectories.
constexpr int kLastTerrain = 9;

// The name of a file as it is spelt in the scenario directory (the current
// directory): each existing component in its own case, '/' between them.
std::string Shown(std::string_view dos_name) {
    return ResolveDosPath(dos_name);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The article a monster's name begins with ("The", "A", "An", any case), or
// "": the fight puts its own "the" before the name.
std::string LeadingArticle(std::string_view name) {
    // The order of the three words does not matter. Each needs a space straight after it, so "An
    // Orc" fails "a" because its second character is 'n', and a name matches one article at most.
    for (std::string_view article : {"the", "an", "a"}) {
        // The size test comes first so that the index stays inside the name. It also means that a
        // name which is nothing but "The" has no article: a space must follow the word.
        if (name.size() <= article.size() || name[article.size()] != ' ') continue;
        bool same = true;
        for (size_t i = 0; i < article.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) == article[i];
        // Cut from the name and not from the list, so the message quotes the article in the
        // author's own case.
        if (same) return std::string(name.substr(0, article.size()));
    }
    return "";
}

// The problem with a monster name that begins with an article, or "".
std::string ArticleProblem(const std::string& who, std::string_view name) {
    // Shared by the monster sets and the relic monsters. "The Orc" gives a message that ends in
    // "You killed the The Orc.", so the author sees the doubled word as a player would.
    const std::string article = LeadingArticle(name);
    if (article.empty()) return "";
    return who + ": the name begins with " + Quoted(article) + ", but the fight says \"the\" " +
           "before it (\"You killed the " + std::string(name) + ".\")";
}

std::string CharText(uint8_t c) {
    // Only printable ASCII is quoted. Anything else, such as 200, is given as "code 200", so a
    // message never carries a control character or a byte that depends on the terminal's character
    // set.
    if (c >= 32 && c < 127) return "'" + std::string(1, static_cast<char>(c)) + "'";
    return "code " + std::to_string(c);
}

// The readers' notes go to `notes` while this lives.
struct NotesScope {
    // The readers hold a plain pointer to the notes, so the notes must outlive this object. The
    // destructor sets the pointer to null and does not restore an earlier one, so two scopes must
    // not be nested. Copying is deleted because the end of a copy would detach the notes while the
    // first object still lives.
    explicit NotesScope(ReadNotes& notes) { SetReadNotes(&notes); }
    ~NotesScope() { SetReadNotes(nullptr); }
    NotesScope(const NotesScope&) = delete;
    NotesScope& operator=(const NotesScope&) = delete;
};

// What a mask code marks; "" for nothing.
std::string MarkName(uint8_t code) {
    // Towns are asked for first, through the game's own function; the other kinds are plain
    // character ranges. The empty result doubles as the test for "no mark", which CheckMarks uses
    // to skip cells.
    if (const int town = TownOfMaskCode(code); town != 0) return "town " + std::to_string(town);
    if (code >= '1' && code <= '9') return "dungeon " + std::string(1, static_cast<char>(code));
    if (code >= 'A' && code <= 'M') return "relic " + std::string(1, static_cast<char>(code));
    // 'N' is 78, so it gives (78 - 77) % 10 = 1. 'W' is 87 and gives 10 % 10 = 0, so the last of
    // the ten letters is ruin 0 and not ruin 10.
    if (code >= 'N' && code <= 'W') return "ruin " + std::to_string((code - 77) % 10);
    if (code >= 'a' && code <= 'm') {
        return "the guardian of relic " + std::string(1, static_cast<char>(code - 'a' + 'A'));
    }
    if (code == ':') return "the end of the quest";
    return std::string();
}

// Columns of a grid row up to its first 0 cell.
int RowLength(const TerrainGrid& grid, int row) {
    // Rows count from 1 and the grid from 0, so `row` must be 1 to kMaxMapLines. A row without a 0
    // cell stops at kMaxMapLineLength. A 0 in the middle ends the row, and cells after it are not
    // counted.
    int length = 0;
    while (length < kMaxMapLineLength && grid[row - 1][length] != 0)
        ++length;
    return length;
}

// CheckScenario fills this as an aggregate, in the order game, notes, problems, relics_given,
// guardians. The last two are declared further down among the methods. A new field or a
// constructor here changes what that initialiser means. The Game is held by reference and must
// outlive the checker.
struct Checker {
    Game& game;
    ReadNotes notes;
    std::vector<ScenarioProblem> problems;

    void Add(std::string file, int32_t line, std::string message) {
        problems.push_back(ScenarioProblem{std::move(file), line, std::move(message)});
    }

    // Error boxes of the next reads are about `dos_name`.
    void About(std::string_view dos_name) { notes.context = Shown(dos_name); }

    // The notes taken so far become problems.
    void TakeNotes() {
        // The strings are moved out, so the list has to be cleared before the next read adds to
        // it. A second call straight after finds nothing and adds nothing, which is why CheckInn
        // and the wrapper that calls it can both take the notes.
        for (ReadNote& note : notes.notes)
            Add(std::move(note.file), note.line, std::move(note.message));
        notes.notes.clear();
    }

    // ---- GAME.CFG and SCENARIO.CTL ----

    void CheckSettings() {
        // The drop type and listing name tests run only when GAME.CFG loaded without an error;
        // otherwise they would judge values that were not read properly. SCENARIO.CTL is read in
        // either case, so one run can report trouble in both files.
        About(game.config_file_name);
        std::string error = LoadGameConfig(game.door, game.config_file_name, game.config).error;
        TakeNotes();
        if (!error.empty())
            Add(Shown(game.config_file_name), 0, "the game stops: " + Quoted(error));
        if (error.empty() && DropFileName(game.config.drop_type).empty()) {
            Add(Shown(game.config_file_name), 0,
                "DROPTYPE " + std::to_string(game.config.drop_type) +
                    " is no drop file kind (1 to 5): the game stops with \"ERROR: Unknown drop "
                    "file type.\"");
        }
        if (error.empty()) {
            const std::string refusal = ListingNameRefusal(game.config, game.config_file_name);
            if (!refusal.empty())
                Add(Shown(game.config_file_name), 0, "the game stops: " + Quoted(refusal));
        }

        About("SCENARIO.CTL");
        error = LoadScenarioControl(game.door, game.scenario).error;
        TakeNotes();
        if (!error.empty()) Add(Shown("SCENARIO.CTL"), 0, "the game stops: " + Quoted(error));
    }

    // ---- Rule tables ----

    template <typename Row, typename Report>
    void CheckRows(const char* file, const std::array<Row, kMaxTableRows>& rows, int count,
                   int lines_per_row, Report report) {
        for (int i = 0; i < count; ++i)
            report(Shown(file), i * lines_per_row + 1, rows[static_cast<size_t>(i)], i);
    }

    // Codes of the weapon and armour tables: each row must be one that a
    // code can name.
    template <typename Row>
    void CheckEquipmentCodes(const char* file, const char* what,
                             const std::array<Row, kMaxTableRows>& rows, int count,
                             int lines_per_row) {
        // Every row is tested for two things: whether its code can be matched at all, and whether
        // a later row takes its place. Both can be true of one row, which then gets two problems.
        for (int i = 0; i < count; ++i) {
            const int16_t code = rows[static_cast<size_t>(i)].code;
            const int32_t line = i * lines_per_row + 1;
            const std::string text = std::string(what) + " code " + std::to_string(code);
            // Code 0 is what a character without one carries; no record
            // holds a negative code.
            if (code < 0) {
                Add(Shown(file), line,
                    text +
                        ": no character ever carries a negative code, so "
                        "the row is never used");
            } else if (code < 200 && code % 10 != 0) {
                Add(Shown(file), line,
                    text + " is never matched: a code below 200 names the type of its tens (" +
                        std::to_string(code) + " is type " + std::to_string(code / 10 * 10) +
                        " with a bonus of " + std::to_string(code % 10) + ")");
            }
            // The earlier row is the one reported, since the later one wins. The search stops at
            // the next match: with the same code in rows 1, 2 and 3, row 1 names row 2 and row 2
            // names row 3, so each useless row is reported once.
            for (int j = i + 1; j < count; ++j) {
                if (rows[static_cast<size_t>(j)].code != code) continue;
                Add(Shown(file), line,
                    text + " is given again on line " + std::to_string(j * lines_per_row + 1) +
                        ": the game uses only the last row with a code");
                break;
            }
        }
    }

    void CheckRuleTables() {
        // Name, loader and effect stand together so that one loop handles every table in the same
        // way. The tables stay in game.rules after this method, where CheckRelics later looks up
        // weapon codes.
        struct TableFile {
            const char* name;
            uint16_t (*load)(DoorSession&, RuleTables&);
            const char* when_missing;
        };
        const TableFile files[] = {
            {"ALIGNMNT.STS", LoadAlignments, "a new character has no alignment to choose"},
            {"ARMOR.STS", LoadArmorTypes, "the armories sell nothing"},
            {"WEAPON.STS", LoadWeaponTypes, "the weapon shops sell nothing"},
            {"AILMENT.STS", LoadAilments, "there are no ailments and no cures"},
            {"EXPER.STS", LoadExperienceLevels, "every character stays at level 0"},
            {"FIGHTER.MTX", LoadFightingMatrix, "every value of the fighting matrix is 0"},
        };
        for (const TableFile& file : files) {
            About(file.name);
            // A table that is not there is reported and never loaded, so its count in game.rules
            // stays as the Game was created with. The loops below run up to that count.
            if (!FileExists(file.name)) {
                Add(Shown(file.name), 0, std::string("missing: ") + file.when_missing);
                continue;
            }
            file.load(game.door, game.rules);
            TakeNotes();
        }
        const RuleTables& rules = game.rules;
        auto empty_table = [this](const char* name, int count, const char* effect) {
            // Tests the file as well as the count, because a table that does not exist also has no
            // rows and was already reported as missing above.
            if (count == 0 && FileExists(name))
                Add(Shown(name), 0, std::string("no rows: ") + effect);
        };
        empty_table("ALIGNMNT.STS", rules.alignment_count,
                    "a new character has no alignment to choose");
        empty_table("EXPER.STS", rules.experience_level_count, "every character stays at level 0");

        // Prices and cure costs: the line of each in its row.
        CheckRows("ARMOR.STS", rules.armor_types, rules.armor_type_count, 4,
                  [this](const std::string& file, int32_t line, const ArmorType& row, int) {
                      if (row.price < 0) Add(file, line + 3, NegativePriceText("price", row.price));
                  });
        CheckRows("WEAPON.STS", rules.weapon_types, rules.weapon_type_count, 7,
                  [this](const std::string& file, int32_t line, const WeaponType& row, int) {
                      if (row.price < 0) Add(file, line + 4, NegativePriceText("price", row.price));
                  });
        CheckRows("AILMENT.STS", rules.ailments, rules.ailment_count, 6,
                  [this](const std::string& file, int32_t line, const AilmentEntry& row, int) {
                      if (row.cure_cost < 0)
                          Add(file, line + 5, NegativePriceText("cure cost", row.cure_cost));
                  });
        CheckEquipmentCodes("ARMOR.STS", "armour", rules.armor_types, rules.armor_type_count, 4);
        CheckEquipmentCodes("WEAPON.STS", "weapon", rules.weapon_types, rules.weapon_type_count, 7);
        CheckRows("ARMOR.STS", rules.armor_types, rules.armor_type_count, 4,
                  [this](const std::string& file, int32_t line, const ArmorType& row, int) {
                      // The bounds are 1 and kMaxArmorClass, while the message has them written
                      // out as 1 to 20. The same wording appears for set monsters and relic
                      // monsters, so a changed limit touches all three.
                      if (row.armor_class >= 1 && row.armor_class <= kMaxArmorClass) return;
                      Add(file, line + 2,
                          "armour class " + std::to_string(row.armor_class) +
                              " is outside the fighting matrix (1 to 20): fights use the "
                              "nearest row");
                  });
        CheckRows("AILMENT.STS", rules.ailments, rules.ailment_count, 6,
                  [this](const std::string& file, int32_t line, const AilmentEntry& row, int) {
                      // The kind stands on the row's first line and the remedy name on its fourth,
                      // hence no offset here and 3 below. The two tests are independent, so a row
                      // can be reported for both.
                      if (row.code < 1 || row.code > 3) {
                          Add(file, line,
                              "kind " + std::to_string(row.code) +
                                  ": only 1 (poison), 2 (sickness) and 3 (curse) have a "
                                  "health text on the profile");
                      }
                      if (row.remedy_name.empty()) {
                          Add(file, line + 3,
                              "no remedy name: shops and temples offer the cure without a name");
                      }
                  });
        CheckRows("EXPER.STS", rules.experience_levels, rules.experience_level_count, 2,
                  [this, &rules](const std::string& file, int32_t line, const ExperienceLevel& row,
                                 int i) {
                      // The first row has nothing before it to compare with.
                      if (i == 0) return;
                      const int32_t before = rules.experience_levels[i - 1].threshold;
                      if (row.threshold > before) return;
                      Add(file, line,
                          "threshold " + std::to_string(row.threshold) +
                              " is not above the one before it (" + std::to_string(before) +
                              "): the levels must rise");
                  });
    }

    // ---- Screens ----

    void CheckScreens() {
        // Only the presence of these screens is tested; their contents are not read.
        for (const char* name : {"WELCOME.ANS", "CREDITS.ANS", "HISTORY.TXT", "SCENARIO.TXT",
                                 "RULES.TXT", "WELCOME.TXT", "DEATH.ANS"}) {
            if (!FileExists(name))
                Add(Shown(name), 0, "missing: the game shows nothing in its place");
        }
    }

    // Text shown from `first_row` down, then the key prompt two rows below
    // its last line: all of it on the 25 rows.
    void CheckShownText(const std::string& file, int32_t first_line,
                        const std::vector<std::string>& lines, int first_row) {
        // `first_line` is the file line of lines[0], so entry i is reported on first_line + i.
        // Callers whose file has a header before the text take that number after reading the
        // header. A length of 79 passes and 80 is reported.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].size() > kScreenLine) {
                Add(file, first_line + static_cast<int32_t>(i),
                    std::to_string(lines[i].size()) +
                        " characters: the line reaches column 80, where terminals wrap it");
            }
        }
        // A text that starts on row 5 may have 25 - 2 - 5 = 18 lines. They fill rows 5 to 22 and
        // the prompt comes on row 24. A town's text starts on row 8 and may have 15. The problem
        // is put on the first line of the text, not on the first line that does not fit.
        const int fit = kScreenRows - 2 - first_row;
        if (static_cast<int>(lines.size()) > fit) {
            Add(file, first_line,
                "the text of " + std::to_string(lines.size()) + " lines starts on row " +
                    std::to_string(first_row) + ": only " + std::to_string(fit) +
                    " fit above the key prompt, the rest scrolls the screen");
        }
    }

    // A description file of an establishment, shown from `first_row`.
    void CheckDescriptionFile(const std::string& dos_name, int first_row) {
        // An absent file is no problem, as the description is optional. The caller has already
        // called About for this file, so notes from the read carry its name.
        if (!FileExists(dos_name)) return;
        DosFile file;
        if (DosOpen(file, dos_name, DosShare::kReadDenyNone) != kDosOk) {
            Add(Shown(dos_name), 0, "cannot be opened: the game shows nothing of it");
            return;
        }
        std::vector<std::string> lines;
        // A failed read does not end the check. The lines read before the failure are still
        // measured below, and the file still gets closed.
        if (!ReadTextToBlankLine(game, file, lines)) {
            Add(Shown(dos_name), file.line, "cannot be read");
        }
        // Must run while the file is open and before TakeNotes, since what it finds past the empty
        // line arrives as notes.
        NoteUnreadLines(file, "after the empty line that ends the description");
        TakeNotes();
        CheckShownText(Shown(dos_name), 1, lines, first_row);
        DosClose(file);
    }

    // ---- Terrain ----

    void LoadTheTerrain(int terrain) {
        // The world starts from nothing, so a file this terrain lacks leaves its part empty and
        // does not show the previous terrain's data. The character's terrain and the directory are
        // set before the loop because the file names and the loader both work from the Game. Every
        // later check of this terrain relies on this state.
        game.world = TerrainWorld{};
        game.character = BlankCharacter(game);
        game.character.terrain = static_cast<int16_t>(terrain);
        game.terrain_directory = "TERRAIN" + std::to_string(terrain) + "\\";
        for (TerrainFile kind : {TerrainFile::kMap, TerrainFile::kMask, TerrainFile::kTerrainTypes,
                                 TerrainFile::kTransportTypes}) {
            About(TerrainFileName(game, kind));
            LoadTerrainFile(game, kind);
            TakeNotes();
        }
    }

    void CheckTerrainTypes() {
        const TerrainWorld& world = game.world;
        const std::string file = Shown(TerrainFileName(game, TerrainFile::kTerrainTypes));
        for (int i = 0; i < world.terrain_type_count; ++i) {
            const TerrainType& type = world.terrain_types[static_cast<size_t>(i)];
            const int32_t line = i * 4 + 1;
            // The search looks backwards because the first type with a character wins, the reverse
            // of the equipment tables, where the last row wins. So the later type is the useless
            // one and gets reported, with the line of the first one that shares its character.
            for (int j = 0; j < i; ++j) {
                if (world.terrain_types[static_cast<size_t>(j)].map_char != type.map_char) continue;
                Add(file, line + 1,
                    "map character " + CharText(type.map_char) + " is also on line " +
                        std::to_string(j * 4 + 2) + ": the map shows only the first of them");
                break;
            }
            const int16_t shown = type.display_char;
            // The value is a 16-bit number and can be negative or above 255, so it is tested as
            // read, before anything treats it as a character. The glyph test comes second because
            // it matters only for a character that can be drawn.
            if (shown < 32 || shown > 255 || shown == 127) {
                Add(file, line + 2,
                    "display character " + std::to_string(shown) +
                        " is no printable character (32 to 255, not 127)");
            } else if (shown == kCharacterGlyph) {
                Add(file, line + 2, "display character 234 is the character's own glyph");
            }
            if (type.color < 0 || type.color > 127) {
                Add(file, line + 3,
                    "colour " + std::to_string(type.color) + " is outside 0 to 127");
            } else {
                // Reached only for colours from 0 to 127. A bright foreground on the same
                // background colour differs in shade and can still be seen, so only bright == 0
                // counts as invisible.
                const CellColor color = AttributeColor(type.color);
                if (color.foreground == color.background && color.bright == 0) {
                    Add(file, line + 3,
                        "colour " + std::to_string(type.color) +
                            " draws the character in its own background colour: it cannot be "
                            "seen");
                }
            }
        }
    }

    // Map characters that no terrain type claims: the map shows them as
    // themselves in white.
    void CheckMapCells() {
        const TerrainWorld& world = game.world;
        const std::string file = Shown(TerrainFileName(game, TerrainFile::kMap));
        struct Unclaimed {
            int row = 0;
            int column = 0;
            int cells = 0;
        };
        // One entry for each unknown character, not for each cell, so a map full of one stray
        // character gives a single problem. The key order also fixes the order in which the
        // problems come out.
        std::map<uint8_t, Unclaimed> unclaimed;
        for (int row = 1; row <= world.map_line_count; ++row) {
            for (int column = 1; column <= RowLength(world.map, row); ++column) {
                const uint8_t cell = MapCharAt(world, column, row);
                if (FindTerrainType(world, cell) != nullptr) continue;
                Unclaimed& u = unclaimed[cell];
                if (u.cells++ == 0) {
                    u.row = row;
                    u.column = column;
                }
            }
        }
        const std::string types = Shown(TerrainFileName(game, TerrainFile::kTerrainTypes));
        for (const auto& [cell, u] : unclaimed) {
            Add(file, u.row,
                CharText(cell) + " at column " + std::to_string(u.column) +
                    " has no terrain type in " + types + " (" + std::to_string(u.cells) +
                    (u.cells == 1 ? " cell" : " cells") +
                    "): the map shows it as itself and nothing can enter it");
        }
    }

    void CheckMaskShape() {
        const TerrainWorld& world = game.world;
        const std::string mask = TerrainFileName(game, TerrainFile::kMask);
        if (!FileExists(mask)) return;
        int mask_lines = 0;
        // The mask has no line count to ask for here, so it is taken from the grid: rows count
        // until the first empty one. The limit is tested before RowLength, which keeps the row
        // number within the grid.
        while (mask_lines < kMaxMapLines && RowLength(world.mask, mask_lines + 1) > 0)
            ++mask_lines;
        const std::string map = Shown(TerrainFileName(game, TerrainFile::kMap));
        if (mask_lines != world.map_line_count) {
            Add(Shown(mask), 0,
                std::to_string(mask_lines) + " lines, the map " + map + " " +
                    std::to_string(world.map_line_count));
        }
        int first = 0;
        int differing = 0;
        // Row lengths are compared only where both files have a row. Lines that one of them lacks
        // were covered by the line count problem just above.
        const int rows = std::min(mask_lines, world.map_line_count);
        for (int row = 1; row <= rows; ++row) {
            if (RowLength(world.mask, row) == RowLength(world.map, row)) continue;
            // Only the first differing row is described and the others are counted. With three
            // differing rows the text ends in "(and 2 more lines differ)", so a mask that is
            // shifted as a whole does not flood the list.
            if (differing++ == 0) first = row;
        }
        if (differing == 0) return;
        Add(Shown(mask), first,
            std::to_string(RowLength(world.mask, first)) + " characters, line " +
                std::to_string(first) + " of the map " +
                std::to_string(RowLength(world.map, first)) +
                (differing > 1 ? " (and " + std::to_string(differing - 1) + " more lines differ)"
                               : std::string()));
    }

    void CheckTransports() {
        const TerrainWorld& world = game.world;
        const std::string file = Shown(TerrainFileName(game, TerrainFile::kTransportTypes));
        if (!FileExists(TerrainFileName(game, TerrainFile::kTransportTypes))) return;
        bool on_foot = false;
        for (int i = 0; i < world.transport_type_count; ++i) {
            const TransportType& type = world.transport_types[static_cast<size_t>(i)];
            const int32_t line = i * 4 + 1;
            // Remembers whether the code that a new character owns occurs at all. This can be
            // judged only after the last row, so the problem is added behind the loop, for the
            // file as a whole.
            if (type.code == '0') on_foot = true;
            if (type.code == ' ') {
                Add(file, line, "a blank code marks an empty transport slot: nobody owns it");
            }
            for (int j = 0; j < i; ++j) {
                if (world.transport_types[static_cast<size_t>(j)].code != type.code) continue;
                Add(file, line,
                    "code " + CharText(type.code) + " is also on line " +
                        std::to_string(j * 4 + 1) + ": shops sell the last of them and list both");
                break;
            }
            // Collects each unknown character once, even when the author wrote it twice. The cast
            // to an unsigned byte matters: characters above 127 would otherwise be negative where
            // char is signed and could not match a map character.
            std::string strangers;
            for (char c : type.terrain_chars) {
                if (FindTerrainType(world, static_cast<uint8_t>(c)) == nullptr &&
                    strangers.find(c) == std::string::npos) {
                    strangers += c;
                }
            }
            if (!strangers.empty()) {
                Add(file, line + 2,
                    Quoted(type.name) + " enters " + Quoted(strangers) +
                        ", which no terrain type has");
            }
        }
        if (!on_foot) {
            Add(file, 0,
                "no transport has code '0', which every new character owns: it can walk "
                "nowhere");
        }
    }

    // Start position, and the marks that no transport reaches from it.
    void CheckStartAndReach(const std::vector<std::pair<int, int>>& marks) {
        const TerrainWorld& world = game.world;
        const ScenarioConfig& s = game.scenario;
        const std::string map = Shown(TerrainFileName(game, TerrainFile::kMap));
        // Everything below walks outward from the start, so with a start off the map there is
        // nothing sensible left to test, and the method ends with this one problem.
        if (!IsLoadedMapCell(world, s.start_x, s.start_y)) {
            Add(Shown("SCENARIO.CTL"), 0,
                "the start (" + std::to_string(s.start_x) + ", " + std::to_string(s.start_y) +
                    ") is not a cell of the map " + map);
            return;
        }
        // A fresh character has only what a new player owns, so the set built from it holds the
        // ground that can be walked from the first move. `leaves` turns true if any of the eight
        // neighbours accepts the move.
        game.character = BlankCharacter(game);
        const std::string on_foot = BuildTraversableSet(game);
        bool leaves = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) &&
                    PlanMove(world, on_foot, s.start_x, s.start_y, dx, dy).outcome !=
                        MoveOutcome::kRefuse) {
                    leaves = true;
                }
            }
        }
        if (!leaves) {
            Add(Shown("SCENARIO.CTL"), 0,
                "a new character cannot walk off the start (" + std::to_string(s.start_x) + ", " +
                    std::to_string(s.start_y) + "): no cell around it is walkable");
        }

        // Every transport at once: the map characters any of them enters.
        std::string every = on_foot;
        for (int i = 0; i < world.transport_type_count; ++i)
            every += world.transport_types[static_cast<size_t>(i)].terrain_chars;
        std::set<std::pair<int, int>> reached{{s.start_x, s.start_y}};
        std::vector<std::pair<int, int>> todo{{s.start_x, s.start_y}};
        // A flood fill over the moves the game itself would allow, since PlanMove decides each
        // step. insert() says whether a cell is new, and only new cells go on the list, so no cell
        // is expanded twice. The order of visits has no effect on the result.
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    if (PlanMove(world, every, x, y, dx, dy).outcome == MoveOutcome::kRefuse) {
                        continue;
                    }
                    if (reached.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
                }
            }
        }
        const std::string mask = Shown(TerrainFileName(game, TerrainFile::kMask));
        // The marks come from CheckMarks, which leaves out those outside the map, so a mark is not
        // reported both as outside and as unreachable.
        for (const auto& [x, y] : marks) {
            if (reached.count({x, y}) != 0) continue;
            Add(mask, y,
                MarkName(MaskCodeAt(world, x, y)) + " at column " + std::to_string(x) +
                    " cannot be reached from the start with any transport");
        }
    }

    // The marks of the mask; towns without their file. Returns the marked
    // cells on the map and fills the digits of the towns marked.
    std::vector<std::pair<int, int>> CheckMarks(std::set<char>& towns) {
        const TerrainWorld& world = game.world;
        const std::string mask = Shown(TerrainFileName(game, TerrainFile::kMask));
        std::vector<std::pair<int, int>> marks;
        // Walks the whole grid and not just the size of the map, because a mask can be larger than
        // its map and marks out there have to be found too.
        for (int y = 1; y <= kMaxMapLines; ++y) {
            for (int x = 1; x <= kMaxMapLineLength; ++x) {
                const uint8_t code = MaskCodeAt(world, x, y);
                const std::string mark = MarkName(code);
                if (mark.empty()) continue;
                // Such a mark is reported and then dropped. It is not in the returned list and its
                // town does not count as marked, so a town with only such marks is later said to
                // be marked nowhere.
                if (!IsLoadedMapCell(world, x, y)) {
                    Add(mask, y,
                        mark + " at column " + std::to_string(x) +
                            " lies outside the map: nobody reaches it");
                    continue;
                }
                marks.push_back({x, y});
                if (const int town = TownOfMaskCode(code); town != 0) {
                    const char digit = static_cast<char>('0' + town);
                    // The town counts as marked even if its file turns out to be absent.
                    // CheckTerrain then still checks its establishments, which have files of their
                    // own.
                    towns.insert(digit);
                    const std::string name = game.terrain_directory + "TOWN" + digit + ".TXT";
                    if (!FileExists(name)) {
                        Add(mask, y,
                            mark + " at column " + std::to_string(x) + " has no " + Shown(name) +
                                ": entering it shows an error box");
                    }
                } else if (code == ':' && !FileExists("END.ANS")) {
                    Add(Shown("END.ANS"), 0,
                        "missing: the end of the quest (" + Shown(mask) + " line " +
                            std::to_string(y) + ") shows nothing");
                }
            }
        }
        return marks;
    }

    // ---- Monster sets ----

    // `map_chars`: the map characters of the terrain the set's monsters are
    // met on; nullptr for a dungeon's set, whose monsters need none.
    void CheckMonster(const std::string& base, int index, const MonsterRecord& monster,
                      const MonsterFileMessages& messages, const std::set<uint8_t>* map_chars) {
        const std::string header = Shown(base + ".HDR");
        const std::string description = Shown(base + ".TXT");
        const std::string who =
            "monster " + std::to_string(index + 1) + " (" + FieldText(monster.name) + ")";
        if (monster.level < 0 || monster.level > kMaxRankLevel) {
            Add(header, 0,
                who + ": level " + std::to_string(monster.level) +
                    " has no rank in the fighting matrix (levels 0 to 100)");
        }
        if (monster.armor_class < 1 || monster.armor_class > kMaxArmorClass) {
            Add(header, 0,
                who + ": armour class " + std::to_string(monster.armor_class) +
                    " is outside the fighting matrix (1 to 20): fights use the nearest row");
        }
        // A dungeon's set passes nullptr and counts as met from the start. For a terrain, one
        // character that occurs on the map is enough.
        bool met = map_chars == nullptr;
        std::string chars;
        for (char c : monster.terrain_chars) {
            // The field has a fixed size and its unused places are 0. They are skipped so that
            // they neither match a map character nor end up in the message.
            if (c == '\0') continue;
            chars += c;
            if (map_chars != nullptr && map_chars->count(static_cast<uint8_t>(c)) != 0) met = true;
        }
        if (!met) {
            Add(header, 0,
                who + " is never met: none of its terrain characters " + Quoted(chars) + " is on " +
                    Shown(TerrainFileName(game, TerrainFile::kMap)));
        }
        const std::string picture = FieldText(monster.picture_file);
        if (!picture.empty() && !FileExists("ANSIS\\" + picture)) {
            Add(header, 0,
                who + ": its picture " + Shown("ANSIS\\" + picture) +
                    " is missing, so the fight starts without it");
        }
        if (const std::string problem = ArticleProblem(who, FieldText(monster.name));
            !problem.empty()) {
            Add(header, 0, problem);
        }
        if (monster.description_line_count > kMaxMonsterDescription) {
            Add(header, 0,
                who + ": " + std::to_string(monster.description_line_count) +
                    " description lines: only 8 fit above the key prompt");
        }

        // The description, found as an encounter finds it.
        MonsterSet set;
        // The set is opened again for every monster, so each search starts at the top of the .TXT
        // as an encounter's does. The notes are off meanwhile, or the same complaint about the
        // count line would come back for each monster. They must be on again before the return
        // below, or later reads would lose theirs.
        SetReadNotes(nullptr);  // the count line was checked with the set
        const MonsterSetOpen opened = OpenMonsterSet(game, base, messages, set);
        SetReadNotes(&notes);
        if (opened != MonsterSetOpen::kOpen) return;
        uint16_t code = kDosOk;
        int32_t skipped = 0;
        const bool skipped_ok =
            SkipToDescription(set.description, monster.description_line, code, &skipped);
        if (!skipped_ok) {
            // A failed search has no position to read from, so the loop that reads the lines is
            // skipped through skipped_ok. Both files are still closed at the end.
            Add(description, set.description.line, who + ": the file cannot be read here");
        } else if (skipped < monster.description_line - 1) {
            // The empty line that ended the search is line 1 + skipped.
            Add(description, 1 + skipped,
                who + ": its description should begin on line " +
                    std::to_string(monster.description_line + 1) +
                    ", but this empty line ends the search: the game shows the lines after it");
        }
        std::vector<std::string> lines;
        // Taken before the first line is read, so that lines[i] is on first_line + i.
        const int32_t first_line = set.description.line;
        for (int i = 0; skipped_ok && i < monster.description_line_count; ++i) {
            // Tested before each read. Lines that were read before the end still have their length
            // checked, and a count of 0 or less reads nothing.
            if (DosAtEnd(set.description)) {
                Add(description, 0,
                    who + ": its description of " + std::to_string(monster.description_line_count) +
                        " lines runs past the end of the file");
                break;
            }
            lines.push_back(ReadTextLine(set.description, code));
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].size() > kScreenLine) {
                Add(description, first_line + static_cast<int32_t>(i),
                    who + ": " + std::to_string(lines[i].size()) +
                        " characters: the line reaches column 80, where terminals wrap it");
            }
        }
        CloseMonsterHeader(game, set, messages);
        CloseMonsterDescription(set);
        TakeNotes();
    }

    // The sets of levels 1 to 20, `base_of` naming each level's pair.
    void CheckMonsterSets(const std::function<std::string(int)>& base_of,
                          const MonsterFileMessages& messages, const std::set<uint8_t>* map_chars) {
        for (int level = 1; level <= kMonsterLevels; ++level) {
            const std::string base = base_of(level);
            const bool header = FileExists(base + ".HDR");
            const bool description = FileExists(base + ".TXT");
            // A level without either file simply has no set, which is allowed. Only half a pair is
            // reported.
            if (!header && !description) continue;
            if (header != description) {
                const std::string has = base + (header ? ".HDR" : ".TXT");
                const std::string lacks = base + (header ? ".TXT" : ".HDR");
                Add(Shown(has), 0,
                    "has no " + lacks + " beside it: no monster of level " + std::to_string(level) +
                        " is met");
                continue;
            }
            About(base + ".HDR");
            MonsterSet set;
            const MonsterSetOpen opened = OpenMonsterSet(game, base, messages, set);
            TakeNotes();
            if (opened != MonsterSetOpen::kOpen) continue;
            std::vector<MonsterRecord> monsters;
            for (int32_t i = 0; i < set.count; ++i) {
                MonsterRecord monster;
                // A record that cannot be read ends the loop, but the ones before it are kept and
                // checked. Their place in the list is their place in the file, which is what
                // CheckMonster uses to number them.
                if (!ReadMonster(game, set, i, messages, monster)) break;
                monsters.push_back(monster);
            }
            // The pair is closed before any single monster is checked, since CheckMonster opens
            // the same two files itself.
            CloseMonsterHeader(game, set, messages);
            CloseMonsterDescription(set);
            TakeNotes();
            if (set.count == 0) {
                Add(Shown(base + ".TXT"), 1,
                    "no monster of this set is ever drawn: no encounter at level " +
                        std::to_string(level));
            }
            for (size_t i = 0; i < monsters.size(); ++i)
                CheckMonster(base, static_cast<int>(i), monsters[i], messages, map_chars);
        }
    }

    // ---- Towns ----

    void CheckTownFile(char digit, bool marked) {
        const std::string name = game.terrain_directory + "TOWN" + digit + ".TXT";
        if (!FileExists(name)) return;  // a marked town without it is reported with the mask
        // An unmarked town is reported but still read below, so its text is checked even if the
        // author has yet to place it on the mask.
        if (!marked) {
            Add(Shown(name), 0,
                std::string("town ") + digit + " is marked on no cell of " +
                    Shown(TerrainFileName(game, TerrainFile::kMask)) + ": nobody enters it");
        }
        About(name);
        DosFile file;
        game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
        if (game.last_io_result != kDosOk) {
            // Reported with ReportError and not with Add: the error box becomes a note under the
            // name given to About, and TakeNotes turns it into a problem like those of the
            // loaders.
            ReportError(game.door, "Opening Town File.", game.last_io_result);
            TakeNotes();
            return;
        }
        ReadTownInfo(game, file);
        // The town's figures come before its text, so the text's first file line is known only
        // now. Taking it before ReadTownInfo would shift every reported line.
        const int32_t first_line = file.line;
        std::vector<std::string> lines;
        if (!ReadTextToBlankLine(game, file, lines)) {
            ReportError(game.door, "Reading Town File.", game.last_io_result);
        }
        NoteUnreadLines(file, "after the empty line that ends the description");
        game.last_io_result = DosClose(file);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, "Closing Town File.", game.last_io_result);
        }
        TakeNotes();
        CheckShownText(Shown(name), first_line, lines, 8);
    }

    void CheckEstablishments(char digit) {
        // Each is read as its visit reads it, the house whatever WHORES says.
        auto read = [this, digit](const EstablishmentKind& kind, auto reader) {
            // Returns whether the .TXT exists, not whether it was read without trouble. Callers
            // use this to look at a .DSC only where there is an establishment to show it. What the
            // reader fills in is thrown away; its notes are the result.
            const std::string name = EstablishmentFileName(game, kind.key, digit, ".TXT");
            if (!FileExists(name)) return false;
            About(name);
            reader();
            TakeNotes();
            return true;
        };
        auto description = [this, digit](const EstablishmentKind& kind, int first_row) {
            // About has to be called again because the notes now concern the .DSC, while the last
            // context was the .TXT.
            About(EstablishmentFileName(game, kind.key, digit, ".DSC"));
            CheckDescriptionFile(EstablishmentFileName(game, kind.key, digit, ".DSC"), first_row);
        };
        // The same reader serves both equipment shops: the flag is false here and true for the
        // weapon shop below.
        if (read(kArmory, [&] {
                EquipmentShopFile shop;
                ReadEquipmentShopFile(game, false, digit, shop);
            })) {
            description(kArmory, 5);
        }
        if (read(kAlchemyShop, [&] {
                AlchemyShopFile shop;
                ReadAlchemyShopFile(game, digit, shop);
            })) {
            description(kAlchemyShop, 5);
        }
        // The result is ignored because the inn's description is inside its own .TXT, which
        // CheckInn reads, so there is no .DSC to follow.
        read(kInn, [&] { CheckInn(digit); });
        if (read(kTemple, [&] {
                TempleFile temple;
                ReadTempleFile(game, digit, temple);
            })) {
            description(kTemple, 6);
        }
        if (read(kTransportShop, [&] {
                TransportShopFile shop;
                ReadTransportShopFile(game, digit, shop);
            })) {
            description(kTransportShop, 5);
        }
        if (read(kWeaponShop, [&] {
                EquipmentShopFile shop;
                ReadEquipmentShopFile(game, true, digit, shop);
            })) {
            description(kWeaponShop, 5);
        }
        if (read(kWhoreHouse, [&] {
                HouseFile house;
                ReadHouseFile(game, digit, house);
            })) {
            description(kWhoreHouse, 5);
        }
    }

    // The inn reads its header, shows its description from row 5, then closes.
    void CheckInn(char digit) {
        const std::string name = InnFileName(game, digit);
        EstablishmentFile file;
        // When the file cannot be opened there is nothing to close or measure. The note about it
        // is taken by the wrapper in CheckEstablishments that called this.
        if (!OpenEstablishmentFile(game, name, kInn.file_word, file)) return;
        ReadInnHeader(game, file);
        // The description starts after the header, so its first line number is read off the file
        // here, just as for a town.
        const int32_t first_line = file.file.line;
        std::vector<std::string> lines;
        if (!ReadTextToBlankLine(game, file.file, lines)) {
            ReportError(game.door, "Reading Town File.", game.last_io_result);
        }
        NoteUnreadLines(file.file, "after the empty line that ends the description");
        CloseEstablishmentFile(game, file);
        TakeNotes();
        CheckShownText(Shown(name), first_line, lines, 5);
    }

    // ---- Dungeons ----

    // A level as the game holds it once its files are read.
    struct CheckedLevel {
        // Keeps its own copies of the world and the level because loading the next level
        // overwrites both in the Game, and the stairs check needs two levels side by side. A level
        // with no map lines stands for one that is not there.
        int number = 0;
        DungeonFileNames names;
        TerrainWorld world;
        DungeonLevel level;
    };

    // The kinds of the feature rows that name map character `cell`.
    static std::vector<int16_t> KindsOf(const TerrainWorld& world, uint8_t cell) {
        // In a dungeon the terrain type rows hold the features. Several rows may name the same
        // character, so all their kinds are collected and a cell can be, say, a trap and a relic
        // cell at once. An empty result means no row claims the character.
        std::vector<int16_t> kinds;
        const int count = std::min(world.terrain_type_count, kMaxTerrainTypes);
        for (int i = 0; i < count; ++i) {
            if (world.terrain_types[static_cast<size_t>(i)].map_char == cell)
                kinds.push_back(world.terrain_types[static_cast<size_t>(i)].feature_kind);
        }
        return kinds;
    }

    static bool HasKind(const std::vector<int16_t>& kinds, int16_t kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }

    // Reads level `number` of dungeon `dungeon` file by file, each from
    // nothing: a file the level lacks leaves its places empty here, and
    // what the game would show instead is noted.
    CheckedLevel LoadLevel(int dungeon, int number) {
        CheckedLevel checked;
        checked.number = number;
        // Clearing the world and the dungeon here replaces the terrain in the Game. CheckDungeons
        // saves it beforehand and puts it back when all dungeons are done.
        checked.names = DungeonFiles(game.terrain_directory, dungeon, number, 0);
        game.world = TerrainWorld{};
        game.dungeon = DungeonLevel{};
        const std::pair<DungeonFile, const std::string*> files[] = {
            {DungeonFile::kMap, &checked.names.map},
            {DungeonFile::kMask, &checked.names.mask},
            {DungeonFile::kFeatures, &checked.names.statistics},
            {DungeonFile::kTraps, &checked.names.traps},
        };
        for (const auto& [kind, name] : files) {
            About(*name);
            // The last argument marks level 1, whose map file has two extra lines with the entry
            // before the map itself.
            LoadDungeonFile(game, checked.names, kind, number == 1);
            TakeNotes();
        }
        checked.world = game.world;
        checked.level = game.dungeon;
        return checked;
    }

    void CheckLevelCells(const CheckedLevel& checked, bool& has_exit) {
        const TerrainWorld& world = checked.world;
        const DungeonLevel& level = checked.level;
        const std::string map = Shown(checked.names.map);
        const std::string mask = Shown(checked.names.mask);
        const std::string features = Shown(checked.names.statistics);
        // Level 1's map file begins with the two lines of the entry.
        const int32_t first_line = checked.number == 1 ? 3 : 1;
        std::map<uint8_t, std::pair<int, int>> unclaimed;  // first cell, cells
        std::map<uint8_t, int> unclaimed_count;
        int trap_cells = 0;
        int first_trap_row = 0;
        int first_trap_column = 0;
        for (int y = 1; y <= level.dungeon_line_count; ++y) {
            for (int x = 1; IsLevelCell(world, level, x, y); ++x) {
                const uint8_t cell = MapCharAt(world, x, y);
                const std::vector<int16_t> kinds = KindsOf(world, cell);
                const uint8_t letter = MaskCodeAt(world, x, y);
                const bool relic_letter = letter >= 'A' && letter <= 'M';
                // Such a cell has no kinds to test, so it is only counted. A relic letter on it
                // gets no problem of its own; the unclaimed character is the one reported.
                if (kinds.empty()) {
                    if (unclaimed_count[cell]++ == 0) unclaimed[cell] = {x, y};
                    continue;
                }
                // Only ever set to true, so the answer adds up over all levels of the dungeon. The
                // caller starts it at false once, before the first level.
                if (HasKind(kinds, kFeatureExit)) has_exit = true;
                if (HasKind(kinds, kFeatureTrap) && trap_cells++ == 0) {
                    first_trap_row = y;
                    first_trap_column = x;
                }
                // Recorded for CheckRelics, which runs after all dungeons. A relic counts as given
                // only if cell and letter agree; either one alone is reported below, as a cell
                // that gives nothing or a letter nobody finds.
                if (HasKind(kinds, kFeatureRelic) && relic_letter)
                    relics_given.insert(letter - 'A');
                if (HasKind(kinds, kFeatureRelic) && !relic_letter) {
                    Add(mask, y,
                        "the relic cell at column " + std::to_string(x) + " of " + map +
                            " has no relic letter (A to M) here: nothing is found on it");
                } else if (relic_letter && !HasKind(kinds, kFeatureRelic)) {
                    Add(mask, y,
                        "relic " + CharText(letter) + " at column " + std::to_string(x) +
                            " lies on no relic cell of " + map + ": nobody finds it");
                }
            }
        }
        for (const auto& [cell, at] : unclaimed) {
            const int cells = unclaimed_count[cell];
            Add(map, first_line + at.second - 1,
                CharText(cell) + " at column " + std::to_string(at.first) +
                    " has no dungeon feature in " + features + " (" + std::to_string(cells) +
                    (cells == 1 ? " cell" : " cells") +
                    "): the level shows it as itself and anyone walks onto it");
        }
        // Judged after the whole level is counted, and reported once at the first trap cell. The
        // file must exist for this problem; a level without a trap file is left to the loader's
        // notes.
        if (trap_cells > 0 && level.trap_count == 0 && FileExists(checked.names.traps)) {
            Add(map, first_line + first_trap_row - 1,
                "the trap cell at column " + std::to_string(first_trap_column) + " (of " +
                    std::to_string(trap_cells) + ") does nothing: " + Shown(checked.names.traps) +
                    " has no trap rows");
        }
    }

    void CheckLevelMaskShape(const CheckedLevel& checked) {
        if (!FileExists(checked.names.mask)) return;
        const TerrainWorld& world = checked.world;
        const int map_lines = checked.level.dungeon_line_count;
        int mask_lines = 0;
        while (mask_lines < kMaxMapLines && RowLength(world.mask, mask_lines + 1) > 0)
            ++mask_lines;
        const std::string mask = Shown(checked.names.mask);
        // Only a mask that is too short matters here, unlike on a terrain, where any difference is
        // reported. Extra lines cover nothing, but uncovered cells take over old marks.
        if (mask_lines < map_lines) {
            Add(mask, 0,
                std::to_string(mask_lines) + " lines, the map " + Shown(checked.names.map) + " " +
                    std::to_string(map_lines) +
                    ": the cells it does not cover keep the mask of the level read before");
        }
        for (int row = 1; row <= std::min(mask_lines, map_lines); ++row) {
            const int map_length = RowLength(world.map, row);
            const int mask_length = RowLength(world.mask, row);
            // Stops at the first row that is too short, so one problem stands for all of them.
            // Longer rows pass.
            if (mask_length >= map_length) continue;
            Add(mask, row,
                std::to_string(mask_length) + " characters, line " + std::to_string(row) +
                    " of the map " + std::to_string(map_length) +
                    ": the cells after it keep the mask of the level read before");
            break;
        }
    }

    // The entry of level 1 and the stairs, which keep the column and row:
    // each must land where the character can stand.
    void CheckLanding(const CheckedLevel& from, int x, int y, const CheckedLevel* to,
                      const std::string& what) {
        const int32_t line = (from.number == 1 ? 2 : 0) + y;
        const std::string map = Shown(from.names.map);
        const std::string at = what + " at column " + std::to_string(x);
        if (to == nullptr) return;
        // The placeholder level that ends the list has no map lines and comes in here, which is
        // how stairs down from the deepest level are reported.
        if (to->level.dungeon_line_count == 0) {
            Add(map, line,
                at + " lead to level " + std::to_string(to->number) + ", which has no map " +
                    Shown(to->names.map) + ": the game shows \"Dungeon Map not found.\"");
            return;
        }
        const CellVerdict verdict = JudgeCell(to->world, to->level, x, y);
        // An exit is accepted as well as ground: a character can arrive on it even if it is judged
        // differently from a plain cell.
        if (verdict.enter || verdict.exit) return;
        Add(map, line,
            at + " land on a wall of level " + std::to_string(to->number) + " (" +
                Shown(to->names.map) + " line " + std::to_string((to->number == 1 ? 2 : 0) + y) +
                ")");
    }

    void CheckDungeon(int dungeon, bool marked) {
        const DungeonFileNames first = DungeonFiles(game.terrain_directory, dungeon, 1, 0);
        const std::string digit = std::to_string(dungeon);
        // Files of an unmarked dungeon are reported once and not read any further, since no visit
        // would load them. Without a map or a feature file on level 1 there is no dungeon to speak
        // of, and nothing is said.
        if (!marked) {
            if (!FileExists(first.map) && !FileExists(first.statistics)) return;
            Add(Shown(FileExists(first.map) ? first.map : first.statistics), 0,
                "dungeon " + digit + " is marked on no cell of " +
                    Shown(TerrainFileName(game, TerrainFile::kMask)) + ": nobody enters it");
            return;
        }
        // Level 1 and each level below it that has a map; one level past the
        // last stands for the stairs that lead nowhere.
        constexpr int kLastCheckedLevel = 99;
        std::vector<CheckedLevel> levels;
        for (int number = 1; number <= kLastCheckedLevel; ++number) {
            const DungeonFileNames names = DungeonFiles(game.terrain_directory, dungeon, number, 0);
            // Level 1 is loaded even without a map, so that the loader's notes about it are taken
            // and levels.front() below always exists. From level 2 on, a level without a map ends
            // the search.
            if (number > 1 && !FileExists(names.map)) {
                CheckedLevel missing;
                missing.number = number;
                missing.names = names;
                levels.push_back(missing);
                break;
            }
            levels.push_back(LoadLevel(dungeon, number));
        }
        bool has_exit = false;
        for (const CheckedLevel& checked : levels) {
            if (checked.level.dungeon_line_count == 0) continue;
            CheckLevelCells(checked, has_exit);
            CheckLevelMaskShape(checked);
        }
        const CheckedLevel& top = levels.front();
        if (top.level.dungeon_line_count > 0) {
            const int x = top.level.entry_x;
            const int y = top.level.entry_y;
            if (!JudgeCell(top.world, top.level, x, y).enter) {
                Add(Shown(top.names.map), 1,
                    "the entry (" + std::to_string(x) + ", " + std::to_string(y) +
                        ") is no cell a character can stand on");
            }
        }
        for (size_t i = 0; i < levels.size(); ++i) {
            const CheckedLevel& from = levels[i];
            for (int y = 1; y <= from.level.dungeon_line_count; ++y) {
                for (int x = 1; IsLevelCell(from.world, from.level, x, y); ++x) {
                    const std::vector<int16_t> kinds =
                        KindsOf(from.world, MapCharAt(from.world, x, y));
                    // The last level in the list has nothing below it to compare with, and level 1
                    // has nothing above it. A real deepest level still has the placeholder as its
                    // neighbour, so its stairs down are checked.
                    if (HasKind(kinds, kFeatureStairsDown) && i + 1 < levels.size())
                        CheckLanding(from, x, y, &levels[i + 1], "the stairs down");
                    if (HasKind(kinds, kFeatureStairsUp) && i > 0)
                        CheckLanding(from, x, y, &levels[i - 1], "the stairs up");
                }
            }
        }
        // Asked only when level 1 has a map, because without one nobody gets in and the lack of an
        // exit would be a second report of the same trouble.
        if (top.level.dungeon_line_count > 0 && !has_exit) {
            Add(Shown(first.statistics), 0,
                "dungeon " + digit + " has no exit on any level: whoever enters never leaves");
        }
        const std::string directory = game.terrain_directory;
        CheckMonsterSets([&](int level) { return DungeonMonsterBase(directory, dungeon, level); },
                         kDungeonMonsterMessages, nullptr);
    }

    void CheckDungeons(const std::set<int>& marked) {
        // Loading levels overwrites game.world, so the terrain is kept here and put back after the
        // last dungeon for whatever reads it next.
        const TerrainWorld terrain = game.world;
        for (int dungeon = 1; dungeon <= 9; ++dungeon)
            CheckDungeon(dungeon, marked.count(dungeon) != 0);
        game.world = terrain;
    }

    // ---- Ruins, relics and their guardians ----

    struct Guardian {
        // A guardian is only collected at first. Whether its relic can be had is known after every
        // mark, ruin and dungeon level of the terrain has been seen. `what` is the beginning of
        // the message, with the place already in it.
        std::string file;
        int32_t line = 0;
        std::string what;
        int relic = 0;  // RelicIndex
    };
    // Index 0 is relic A, so a mask letter 'C' is stored as 2. Both this set and `guardians` are
    // cleared for each terrain, so a relic from one terrain does not open a guardian on another.
    std::set<int> relics_given;  // RelicIndex of each relic a cell, a ruin or a level gives
    std::vector<Guardian> guardians;

    static std::string RelicName(int index) {
        return std::string("relic ") + static_cast<char>('A' + index);
    }

    // The relic and guardian marks of the terrain mask, and the ruins with
    // their files, read as a visit reads them.
    void CheckRuinsAndRelicMarks(const std::vector<std::pair<int, int>>& marks) {
        const std::string mask = Shown(TerrainFileName(game, TerrainFile::kMask));
        for (const auto& [x, y] : marks) {
            const uint8_t code = MaskCodeAt(game.world, x, y);
            const std::string at = " at column " + std::to_string(x);
            if (IsRelicCode(code)) {
                relics_given.insert(code - 'A');
            } else if (IsGuardianCode(code)) {
                guardians.push_back(
                    {mask, y, "the guardian of " + RelicName(code - 'a') + at, code - 'a'});
            } else if (IsRuinCode(code)) {
                const int ruin = RuinNumber(code);
                const std::string text = RuinFileName(game, ruin, ".TXT");
                // Without its .TXT the ruin is not there for the player, so its .STS is skipped
                // too: a relic or guardian named in it must not count. A ruin without an .STS is
                // accepted and adds nothing.
                if (!FileExists(text)) {
                    Add(mask, y,
                        "ruin " + std::to_string(ruin) + at + " has no " + Shown(text) +
                            ": the cell is plain ground");
                    continue;
                }
                const std::string statistics = RuinFileName(game, ruin, ".STS");
                if (!FileExists(statistics)) continue;
                About(statistics);
                RuinStatistics read;
                if (ReadRuinStatistics(game, statistics, read)) {
                    const int relic = RelicIndex(static_cast<char>(read.relic));
                    const int guardian = RelicIndex(static_cast<char>(read.guardian));
                    if (relic >= 0) relics_given.insert(relic);
                    if (guardian >= 0) {
                        guardians.push_back({Shown(statistics), 2,
                                             "the guardian of " + RelicName(guardian) +
                                                 " that bars ruin " + std::to_string(ruin),
                                             guardian});
                    }
                }
                TakeNotes();
            }
        }
    }

    // Guardians of relics nothing gives, and the relics' weapons and monsters.
    void CheckRelics() {
        // Right only after CheckRuinsAndRelicMarks and CheckDungeons have both run, since each
        // adds to relics_given. Called earlier, it would report guardians whose relic lies in a
        // dungeon.
        for (const Guardian& guardian : guardians) {
            if (relics_given.count(guardian.relic) != 0) continue;
            Add(guardian.file, guardian.line,
                guardian.what + " never opens: no relic cell, ruin or dungeon level gives " +
                    RelicName(guardian.relic));
        }
        for (int index = 0; index < kRelicCount; ++index) {
            const char letter = static_cast<char>('A' + index);
            const std::string weapon = game.terrain_directory + "IW." + letter;
            // One file object serves both files of a relic, so the weapon file is closed before
            // the monster file is opened. Either file may be absent without a problem.
            DosFile file;
            if (FileExists(weapon) && DosOpen(file, weapon, DosShare::kReadDenyNone) == kDosOk) {
                uint16_t code = kDosOk;
                const int16_t value = ReadIntLine(file, code);
                DosClose(file);
                TakeNotes();
                const EquipmentCode split = SplitEquipmentCode(value);
                // The code is judged only if the line could be read, otherwise `value` means
                // nothing. The type is looked up in the tables CheckRuleTables loaded, without the
                // bonus the code may carry.
                if (code == kDosOk && FindWeaponType(game.rules, split.type_code) == nullptr) {
                    Add(Shown(weapon), 1,
                        "weapon code " + std::to_string(value) +
                            " is no weapon of WEAPON.STS: the finder keeps the figures of the "
                            "weapon before");
                }
            }
            const std::string monster_file = game.terrain_directory + "IRMON." + letter;
            if (FileExists(monster_file) &&
                DosOpen(file, monster_file, DosShare::kReadDenyNone) == kDosOk) {
                MonsterRecord monster;
                ReadRelicMonster(file, monster);
                DosClose(file);
                TakeNotes();
                const std::string who =
                    "the monster of " + RelicName(index) + " (" + FieldText(monster.name) + ")";
                // The same limits as for monsters of a set, but this file is text, so each problem
                // can name its line: 1 for the name, 2 for the level and 5 for the armour class.
                if (monster.level < 0 || monster.level > kMaxRankLevel) {
                    Add(Shown(monster_file), 2,
                        who + ": level " + std::to_string(monster.level) +
                            " has no rank in the fighting matrix (levels 0 to 100)");
                }
                if (monster.armor_class < 1 || monster.armor_class > kMaxArmorClass) {
                    Add(Shown(monster_file), 5,
                        who + ": armour class " + std::to_string(monster.armor_class) +
                            " is outside the fighting matrix (1 to 20): fights use the nearest "
                            "row");
                }
                if (const std::string problem = ArticleProblem(who, FieldText(monster.name));
                    !problem.empty()) {
                    Add(Shown(monster_file), 1, problem);
                }
            }
        }
    }

    // ---- A terrain and everything in it ----

    void CheckTerrain(int terrain) {
        LoadTheTerrain(terrain);
        CheckTerrainTypes();
        CheckMapCells();
        CheckMaskShape();
        CheckTransports();
        std::set<char> towns;
        // The list of marks is the base for much of what follows: reachability, ruins, relics and
        // dungeons all work from it, and `towns` is filled on the way.
        const std::vector<std::pair<int, int>> marks = CheckMarks(towns);
        // The start position in SCENARIO.CTL is tested against terrain 1 only.
        if (terrain == 1) CheckStartAndReach(marks);

        // Taken from the map once, before the monster checks, so a set can be tested against all
        // characters that occur without walking the map again for each monster.
        std::set<uint8_t> map_chars;
        for (int row = 1; row <= game.world.map_line_count; ++row) {
            for (int column = 1; column <= RowLength(game.world.map, row); ++column)
                map_chars.insert(MapCharAt(game.world, column, row));
        }
        CheckMonsterSets(
            [terrain](int level) {
                return "T" + std::to_string(terrain) + "M" + std::to_string(level);
            },
            kTerrainMonsterMessages, &map_chars);

        for (char digit = '1'; digit <= '9'; ++digit) {
            const bool marked = towns.count(digit) != 0;
            CheckTownFile(digit, marked);
            // Establishment files of an unmarked town are left alone, as nobody can get to them.
            // The town file itself is checked either way.
            if (marked) CheckEstablishments(digit);
        }

        std::set<int> dungeons;
        for (const auto& [x, y] : marks) {
            const uint8_t code = MaskCodeAt(game.world, x, y);
            if (code >= '1' && code <= '9') dungeons.insert(code - '0');
        }
        // The order matters here: clear the last terrain's relics, collect marks and ruins while
        // game.world still holds the terrain, add what the dungeon levels give, and judge the
        // guardians last.
        relics_given.clear();
        guardians.clear();
        CheckRuinsAndRelicMarks(marks);
        CheckDungeons(dungeons);
        CheckRelics();
    }

    // ---- File names ----

    // Two names of one directory that differ only in case: the game reads
    // one of them, whichever the directory lists first unless one is spelt
    // as the game spells it.
    void CheckCaseClashes(const std::filesystem::path& directory, const std::string& shown) {
        std::error_code error;
        std::map<std::string, std::vector<std::string>> names;
        std::vector<std::pair<std::filesystem::path, std::string>> subdirectories;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            // Names that begin with a dot are skipped, and so are the directories they name.
            if (name.empty() || name[0] == '.') continue;
            std::string folded = name;
            for (char& c : folded) {
                // Folds only ASCII letters. Other bytes stay as they are, so two names that differ
                // in an accented letter are not taken for the same.
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            names[folded].push_back(name);
            std::error_code is_dir_error;
            // is_directory follows links, so the second test is needed to keep linked directories
            // out. Without it a link to a parent directory could make the recursion run in
            // circles.
            if (entry.is_directory(is_dir_error) && !entry.is_symlink(is_dir_error)) {
                subdirectories.push_back({entry.path(), shown + name + "/"});
            }
        }
        for (auto& [folded, spellings] : names) {
            if (spellings.size() < 2) continue;
            // A directory lists its names in no fixed order, so they are sorted to make the result
            // the same on every run. With MAP.ASC and map.asc the capitals sort first: the problem
            // is put on MAP.ASC and names map.asc.
            std::sort(spellings.begin(), spellings.end());
            std::string others;
            for (size_t i = 1; i < spellings.size(); ++i)
                others += (i > 1 ? ", " : "") + shown + spellings[i];
            Add(shown + spellings[0], 0,
                "differs only in case from " + others +
                    ": names are matched without regard to case, so the game reads only one");
        }
        std::sort(subdirectories.begin(), subdirectories.end());
        for (const auto& [path, name] : subdirectories)
            CheckCaseClashes(path, name);
    }

    // A terrain directory (or its USER directory) that is a symbolic link:
    // the game never writes through one, so no explored map is kept there.
    void CheckLinkedDirectories() {
        for (int terrain = 0; terrain <= kLastTerrain; ++terrain) {
            const std::string directory = "TERRAIN" + std::to_string(terrain);
            for (const std::string& name : {directory, directory + "\\USER"}) {
                std::error_code error;
                // A path that does not exist counts as no link, and the error code overload keeps
                // the call from throwing.
                if (!std::filesystem::is_symlink(ResolveDosPath(name), error)) continue;
                Add(Shown(name), 0,
                    "is a symbolic link: the game writes no explored dungeon map through it, "
                    "and every dungeon visit shows \"ERROR: Unable to open user dungeon mask "
                    "file.\"; copy the directory instead of linking it");
                // If the terrain directory itself is a link, its USER directory is not looked at,
                // so a terrain gives one problem at most.
                break;
            }
        }
    }

    void Run() {
        CheckCaseClashes(".", "");
        CheckLinkedDirectories();
        CheckSettings();
        CheckRuleTables();
        CheckScreens();
        for (int terrain = 1; terrain <= kLastTerrain; ++terrain) {
            // Terrain 1 is checked even without its map, so that its absence shows up among the
            // problems. The others are optional and count as present when their .ASC file exists.
            if (terrain == 1 || FileExists("TERRAIN" + std::to_string(terrain) + ".ASC"))
                CheckTerrain(terrain);
        }
        // Picks up notes that no earlier step has taken, so that nothing is lost when the scope in
        // CheckScenario ends.
        TakeNotes();
    }
};

}  // namespace

std::vector<ScenarioProblem> CheckScenario(const std::string& directory) {
    // All file names in the checks are relative, so this object must stay alive until the checker
    // is done. If the directory cannot be entered, that is the only problem returned.
    ScopedDirectory here(directory);
    if (!here.entered) return {ScenarioProblem{directory, 0, "cannot be entered: " + here.error}};
    auto game = std::make_unique<Game>();
    game->door.link.local_fd = -1;  // the readers' echoes go nowhere
    // The Game comes first because the checker keeps a reference to it; the four empty lists start
    // notes, problems, relics_given and guardians.
    Checker checker{*game, {}, {}, {}, {}};
    {
        // The inner block ends the scope before the problems are used, and before the checker that
        // owns the notes goes away, so the readers are not left with a pointer to dead memory.
        NotesScope scope(checker.notes);
        checker.Run();
    }
    // Lines read for several monsters or towns give their notes once.
    std::vector<ScenarioProblem> unique;
    for (ScenarioProblem& problem : checker.problems) {
        // Two problems are the same only if they compare equal as a whole. The first one stays
        // where it is, so the list keeps the order of the checks and is not sorted by file.
        if (std::find(unique.begin(), unique.end(), problem) == unique.end())
            unique.push_back(std::move(problem));
    }
    return unique;
}

std::string FormatProblem(const ScenarioProblem& problem) {
    std::string text = problem.file;
    if (problem.line > 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.message;
}
