/*
 * Tests the monster source format in both directions: text parsed and built into a header and
 * description pair, and a pair read back and formatted as text. Small helpers wrap these calls and
 * turn their errors into test failures, so most round trips end in one comparison of texts or
 * bytes. The inputs are a sample, the demo's sets and a hand-made irregular pair; the last tests
 * cover error reports and the tool itself. Dump takes base names relative to the current
 * directory, so its callers first hold a TempCwd or ScopedChdir.
 */
#include "monster_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/character_record.h"
#include "door/text_file.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"

namespace {

const std::string kDemo = std::string(WF_SOURCE_DIR) + "/scenario/demo";
// The sources lie side by side here, dungeon sets included, while the built dungeon pairs of the
// demo lie in TERRAIN1.
const std::string kSources = std::string(WF_SOURCE_DIR) + "/scenario/src/monsters";

// Every field, three pairs of attack lines, a picture, a leading blank kept
// in a description line, and an empty line at the very end of the last
// description (no description follows it).
constexpr const char* kSample = R"(# A comment, then a blank line.

monster: Marsh Wight
level: 9
hit_points_base: 30
hit_dice: 12
armor_class: 6
attacks: 2
damage_dice: 3
experience_base: 250
experience_range: 120
terrain: s~D
picture: WIGHT.ANS
attack:
| The wight grips you.
| Frost creeps up your arm.
attack:
|
| (a second line without a first)
attack:
| It breathes on you.
|   Indented, and kept so.
description:
| A tall figure in grave-gold.
|  One leading blank.

monster: Heron
level: 1
terrain: ~
description:
| A grey heron.
|
)";

// The demo's sets: the wilderness's T1M1 to T1M20 in the game directory,
// the dungeon's D1M1 to D1M20 in TERRAIN1.
std::vector<std::string> DemoSets() {
    // Gives 40 names, the 20 of the wilderness first.
    std::vector<std::string> names;
    for (const char* prefix : {"T1M", "D1M"}) {
        for (int level = 1; level <= 20; ++level)
            names.push_back(prefix + std::to_string(level));
    }
    return names;
}

// Needed only for paths into the built demo; the sources and the temporary directory use the bare
// name.
std::string DemoPlace(const std::string& name) {
    return name[0] == 'D' ? "TERRAIN1/" : "";
}

// Parse errors are added as non-fatal failures, so the caller still gets the set and goes on with
// it.
MonsterSetSource Parse(std::string_view text) {
    std::vector<SourceError> errors;
    MonsterSetSource set = ParseMonsterSource(text, errors);
    for (const SourceError& e : errors)
        ADD_FAILURE() << "line " << e.line << ": " << e.message;
    return set;
}

// Builds `set` as BASE.HDR and BASE.TXT in `dir`.
void WriteSet(const std::string& dir, const std::string& base, const MonsterSetSource& set) {
    // Both files must come from the same build, because the header's records hold line numbers
    // into the description file.
    MonsterSetFiles files = BuildMonsterSet(set);
    WriteFile(JoinPath(dir, base + ".HDR"), files.header);
    WriteFile(JoinPath(dir, base + ".TXT"), files.description);
}

MonsterSetSource Dump(const std::string& base) {
    MonsterSetSource set;
    std::string error;
    // On failure the test is marked failed and the set is returned as ReadMonsterSet left it.
    EXPECT_TRUE(ReadMonsterSet(base, set, error)) << error;
    return set;
}

TEST(MonsterSource, ParsesEveryField) {
    MonsterSetSource set = Parse(kSample);
    ASSERT_EQ(set.monsters.size(), 2u);
    const MonsterRecord& r = set.monsters[0].record;
    EXPECT_EQ(FieldText(r.name), "Marsh Wight");
    EXPECT_EQ(r.level, 9);
    EXPECT_EQ(r.hit_points_base, 30);
    EXPECT_EQ(r.hit_dice, 12);
    EXPECT_EQ(r.armor_class, 6);
    EXPECT_EQ(r.attacks, 2);
    EXPECT_EQ(r.damage_dice, 3);
    EXPECT_EQ(r.experience_base, 250);
    EXPECT_EQ(r.experience_range, 120);
    // The explicit length of 10 keeps the zero bytes, where a plain C string would stop at the
    // first. So the check covers the three characters and the seven unused places after them.
    EXPECT_EQ(std::string(r.terrain_chars.data(), 10), std::string("s~D\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(FieldText(r.picture_file), "WIGHT.ANS");
    // The pairs lie flat in the array: pair n, from 0, takes entries 2n and 2n + 1. Entry 2 is
    // thus the empty first line of the second pair, and entry 5 the second line of the third.
    EXPECT_EQ(FieldText(r.attack_lines[2]), "");
    EXPECT_EQ(FieldText(r.attack_lines[3]), "(a second line without a first)");
    // One blank after the '|' belongs to the format and is dropped; the other two of the three
    // stay.
    EXPECT_EQ(FieldText(r.attack_lines[5]), "  Indented, and kept so.");
    EXPECT_EQ(set.monsters[0].description,
              (std::vector<std::string>{"A tall figure in grave-gold.", " One leading blank."}));
    EXPECT_EQ(set.monsters[1].description, (std::vector<std::string>{"A grey heron.", ""}));
    // The sample has no count: line, so the field stays unset and the build counts the monsters
    // itself.
    EXPECT_FALSE(set.count);
}

TEST(MonsterSource, LaysTheDescriptionsOutInMonsterOrder) {
    MonsterSetFiles files = BuildMonsterSet(Parse(kSample));
    // The first line is the count of monsters. The last CR LF is the Heron's empty second line,
    // which must not be lost at the end of the file.
    EXPECT_EQ(files.description,
              "2\r\nA tall figure in grave-gold.\r\n One leading blank.\r\nA grey heron.\r\n\r\n");
    ASSERT_EQ(files.header.size(), 2u * kMonsterRecordSize);
    MonsterBytes second;
    // The second record starts one record size in; it is copied out because DecodeMonster takes an
    // array of exactly one record.
    std::copy_n(files.header.begin() + kMonsterRecordSize, kMonsterRecordSize, second.begin());
    MonsterRecord r = DecodeMonster(second);
    EXPECT_EQ(r.description_line, 3);
    EXPECT_EQ(r.description_line_count, 2);
}

TEST(MonsterSource, BuildThenDumpGivesBackTheSource) {
    TempCwd cwd;
    const MonsterSetSource sample = Parse(kSample);
    WriteSet(cwd.dir.path, "T1M9", sample);
    // Both sides are compared as formatted text, that is, by what a source can express.
    EXPECT_EQ(FormatMonsterSource(Dump("T1M9")), FormatMonsterSource(sample));
    // The formatted text reads back as itself.
    EXPECT_EQ(FormatMonsterSource(Parse(FormatMonsterSource(sample))), FormatMonsterSource(sample));

    for (const std::string& name : DemoSets()) {
        SCOPED_TRACE(name);
        const MonsterSetSource demo = Parse(ReadFile(JoinPath(kSources, name + ".txt")));
        EXPECT_FALSE(demo.monsters.empty());
        WriteSet(cwd.dir.path, name, demo);
        EXPECT_EQ(FormatMonsterSource(Dump(name)), FormatMonsterSource(demo));
    }
}

// The opposite direction to the test above: it starts from the built bytes, so a value lost on the
// way into the source shows up as a difference.
TEST(MonsterSource, DumpThenBuildGivesTheSameBytesForEveryDemoSet) {
    ScopedChdir cwd(kDemo);
    for (const std::string& name : DemoSets()) {
        SCOPED_TRACE(name);
        // Dump finds the pair through the current directory, while the expected bytes are read by
        // full path.
        const std::string base = DemoPlace(name) + name;
        MonsterSetFiles rebuilt = BuildMonsterSet(Dump(base));
        EXPECT_EQ(rebuilt.header, ReadFile(JoinPath(kDemo, base + ".HDR")));
        EXPECT_EQ(rebuilt.description, ReadFile(JoinPath(kDemo, base + ".TXT")));
    }
}

// ---- A pair that was not laid out in order ----

MonsterRecord Record(std::string_view name, int32_t line, int16_t count) {
    // Only the name and the description's place vary between the test's records; level and terrain
    // are fixed.
    MonsterRecord r;
    SetFieldText(r.name, name);
    SetFieldText(r.terrain_chars, ".");
    r.level = 3;
    r.description_line = line;
    r.description_line_count = count;
    return r;
}

// What the game reads of a set: every record, the count line, and each
// monster's description lines after the skip.
struct GameView {
    // Kept as raw bytes, so that equality covers each field of a record, its description line and
    // line count included.
    std::vector<MonsterBytes> records;
    // Read anew for each record; it stays 0 for a set without records.
    int32_t count_line = 0;
    std::vector<std::vector<std::string>> descriptions;
    bool operator==(const GameView&) const = default;
};

GameView ReadAsTheGameDoes(const std::string& base) {
    GameView view;
    std::string header = ReadFile(base + ".HDR");
    // A record is taken only when it is whole, so left-over bytes at the end of the header are
    // passed over.
    for (size_t at = 0; at + kMonsterRecordSize <= header.size(); at += kMonsterRecordSize) {
        MonsterBytes b;
        std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(at), kMonsterRecordSize,
                    b.begin());
        view.records.push_back(b);
    }
    for (const MonsterBytes& b : view.records) {
        MonsterRecord r = DecodeMonster(b);
        // Opened again for each monster, because the skip counts from just after the count line
        // and descriptions may be shared or out of order. The order within is fixed: count line,
        // skip, then the lines.
        DosFile file;
        EXPECT_EQ(DosOpen(file, base + ".TXT", DosShare::kReadDenyNone), kDosOk);
        uint16_t code = kDosOk;
        view.count_line = ReadLongLine(file, code);
        EXPECT_TRUE(SkipToDescription(file, r.description_line, code));
        std::vector<std::string> lines;
        // A negative count reads nothing. Lines past the end of the file are recorded as they come
        // back, so both views must agree on those too.
        for (int i = 0; i < r.description_line_count; ++i)
            lines.push_back(ReadTextLine(file, code));
        view.descriptions.push_back(lines);
        DosClose(file);
    }
    return view;
}

TEST(MonsterSource, AnyPairComesBackWithEveryValueTheGameReads) {
    TempCwd cwd;
    // Shared and reordered descriptions, a gap, an empty line before a later
    // description, a count line above the records, a truncated last record,
    // a description past the end of the file and a negative line count.
    std::string header;
    for (const MonsterRecord& r :
         {Record("Adder", 4, 2), Record("Heron", 1, 1), Record("Twin Adder", 4, 2),
          Record("Past the end", 40, 2), Record("Behind a gap", 9, 1), Record("None", 7, -3)}) {
        MonsterBytes b = EncodeMonster(r);
        header.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // Shorter than a record, so the header ends in a piece that no reader takes for a seventh
    // monster.
    header += std::string(100, '\x01');
    WriteFile(JoinPath(cwd.dir.path, "OLD.HDR"), header);
    WriteFile(JoinPath(cwd.dir.path, "OLD.TXT"),
              "  9\r\nA heron.\r\nunused\r\n\r\nAn adder,\r\ncoiled.\r\nspare\n\r\nafter gap\r\n"
              "never read\r\n");
    const GameView before = ReadAsTheGameDoes("OLD");

    const MonsterSetSource dumped = Dump("OLD");
    // Descriptions that are shared and out of order do not fit description: blocks under each
    // monster, so the dump must carry the text whole as a description_file.
    ASSERT_TRUE(dumped.description_file);
    EXPECT_EQ(dumped.count, 9);
    const std::string text = FormatMonsterSource(dumped);
    WriteSet(cwd.dir.path, "NEW", Parse(text));
    // The new pair need not have the same bytes as the old, only the same values as read by the
    // game.
    EXPECT_EQ(ReadAsTheGameDoes("NEW"), before) << text;
    // The six whole records come back; the 100 loose bytes do not.
    EXPECT_EQ(ReadFile(JoinPath(cwd.dir.path, "NEW.HDR")).size(), 6u * kMonsterRecordSize);
}

TEST(MonsterSource, DumpRefusesTextsASourceCannotHold) {
    TempCwd cwd;
    // A source keeps the name on its monster: line, so a name with a line break could not be read
    // back as one field.
    MonsterRecord r = Record("Two\nlines", 1, 0);
    MonsterBytes b = EncodeMonster(r);
    WriteFile(JoinPath(cwd.dir.path, "BAD.HDR"), std::string(b.begin(), b.end()));
    WriteFile(JoinPath(cwd.dir.path, "BAD.TXT"), "1\r\n");
    MonsterSetSource set;
    std::string error;
    EXPECT_FALSE(ReadMonsterSet("BAD", set, error));
    EXPECT_NE(error.find("record 0: name holds a line break"), std::string::npos) << error;
    // The same error string is used again; it must now name the file that could not be found.
    EXPECT_FALSE(ReadMonsterSet("MISSING", set, error));
    EXPECT_NE(error.find("MISSING.HDR"), std::string::npos) << error;
}

// ---- Bad sources ----

TEST(MonsterSource, BadLinesAreReportedWithTheirNumbers) {
    // `line` is where the first error is reported, from 1, and `message` is a part of its text.
    struct Case {
        std::string source;
        int line;
        const char* message;
    };
    // Sizes sit just or clearly past a limit: 40000 is above 32767, 3000000000 above the 32-bit
    // 2147483647, the terrain list has 12 characters and the name 42. An attack block with too few
    // lines is reported at its attack: line, one with too many at the extra line.
    const Case cases[] = {
        {"level: 3\n", 1, "outside a monster block"},
        {"monster: A\nlevel: three\n", 2, "level: not a whole number from -32768 to 32767"},
        {"monster: A\nlevel: 40000\n", 2, "level: not a whole number"},
        {"monster: A\nexperience_base: 3000000000\n", 2, "experience_base: not a whole number"},
        {"monster: A\nlevel: 1\nlevel: 2\n", 3, "given twice"},
        {"monster: A\ncolour: red\n", 2, "unknown field 'colour'"},
        {"monster: A\njust words\n", 2, "expected 'field: value'"},
        {"monster: A\nterrain: .fhmsd~=BTDR\n", 2, "terrain: at most 10"},
        {"monster: A\n| stray\n", 2, "belongs to an attack:"},
        {"monster: A\nattack:\n| one line only\nlevel: 1\n", 2, "a pair of lines"},
        {"monster: A\nattack:\n| 1\n| 2\n| 3\n", 5, "holds two lines"},
        {"monster: A\nattack:\n|1\n|2\nattack:\n|1\n|2\nattack:\n|1\n|2\nattack:\n", 11,
         "at most three pairs"},
        {"monster: A\ndescription: inline\n", 2, "follow on '|' lines"},
        {"monster: A\ndescription:\n| one\n|\nmonster: B\ndescription:\n| two\n", 4,
         "empty description line"},
        {"monster: A\ndescription_line: 3\n", 2, "only with a description_file:"},
        {"description_file:\n| x\nmonster: A\ndescription:\n| y\n", 4,
         "not with a description_file:"},
        {"monster: A\ncount: 3\n", 2, "before the first monster"},
        {"monster: " + std::string(42, 'N') + "\n", 1, "a name of at most 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<SourceError> errors;
        ParseMonsterSource(c.source, errors);
        // Fatal, because the next lines read errors[0]. Only the first error is compared; a source
        // may give more.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].line, c.line);
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
    }
    // An empty line that no later description passes is no error.
    std::vector<SourceError> errors;
    // Differs from the rejected case above in that B has no description, so nothing has to be
    // skipped past the empty line.
    ParseMonsterSource("monster: A\ndescription:\n| one\n|\nmonster: B\n", errors);
    EXPECT_TRUE(errors.empty());
}

TEST(ScenarioTool, BuildReportsFileAndLineAndWritesNothing) {
    TempDir dir;
    WriteFile(JoinPath(dir.path, "bad.txt"), "monster: A\nlevel: x\n\nmonster: B\nhue: 3\n");
    Process tool;
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = {"monsters", "build", "bad.txt", "T1M1"};
    // The tool runs in the directory, so the relative name "bad.txt" is found and appears as given
    // in the messages.
    options.directory = dir.path;
    ASSERT_TRUE(Spawn(tool, options));
    EXPECT_EQ(WaitForExit(tool, 10000), 1);
    EXPECT_NE(StderrText(tool).find("bad.txt:2: level: not a whole number"), std::string::npos)
        << StderrText(tool);
    EXPECT_NE(StderrText(tool).find("bad.txt:5: unknown field 'hue'"), std::string::npos);
    EXPECT_FALSE(PathExists(JoinPath(dir.path, "T1M1.HDR")));
    EXPECT_FALSE(PathExists(JoinPath(dir.path, "T1M1.TXT")));
}

TEST(ScenarioTool, DumpWritesTheSourceOnStandardOutput) {
    Process tool;
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = {"monsters", "dump", "T1M4"};
    // The base T1M4 is looked up here.
    options.directory = kDemo;
    ASSERT_TRUE(Spawn(tool, options));
    EXPECT_EQ(WaitForExit(tool, 10000), 0) << StderrText(tool);
    // Checks only the start of one monster's block, not the whole text.
    EXPECT_NE(OutputBytes(tool).find("monster: Grey Wolf\nlevel: 4\n"), std::string::npos);
}

}  // namespace
