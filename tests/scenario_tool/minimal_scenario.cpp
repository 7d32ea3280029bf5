/*
 * Parses the minimal scenario out of the Markdown guide into a map of file name to LF text, lets a
 * test edit that map by line number, and writes it to disk in the form the game reads. The usual
 * path is MinimalScenarioFiles, then ReplaceLine or InsertLines, then WriteScenario last, because
 * edits work on source text and the monster sources are gone once built. The only state is the
 * caller's map.
 */
#include "minimal_scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "monster_source.h"
#include "support/temp_dir.h"

namespace {

// A final LF gives no extra line: "a\nb\n" and "a\nb" both give two lines, "\n" one empty line and
// "" none. ReplaceLine relies on the last to remove a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// "T1M1.txt" and the like in the scenario's own directory, and a dungeon's
// "D1M1.txt" in a terrain directory.
bool IsMonsterSource(const std::string& name) {
    const size_t slash = name.find('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const char kind = slash == std::string::npos ? 'T' : 'D';
    // The length test comes first, so that base[2] and the last four characters exist.
    // "TERRAIN1/D1M1.txt" gives the base "D1M1.txt" and kind 'D'; a second '/' in the base is
    // refused.
    return base.size() > 6 && base[0] == kind && base[2] == 'M' &&
           base.find('/') == std::string::npos && base.compare(base.size() - 4, 4, ".txt") == 0;
}

}  // namespace

ScenarioFiles MinimalScenarioFiles() {
    const std::vector<std::string> doc =
        Lines(ReadFile(std::string(WF_SOURCE_DIR) + "/docs/scenario.md"));
    ScenarioFiles files;
    bool in_section = false;
    std::string name;
    bool in_block = false;
    std::string text;
    for (const std::string& line : doc) {
        // Deeper headings do not match, since their third character is '#', so the section runs on
        // to the next "## " line.
        if (line.rfind("## ", 0) == 0) {
            in_section = line == "## A minimal scenario";
            continue;
        }
        if (!in_section) continue;
        if (in_block) {
            if (line == "```") {
                files[name] = text;
                in_block = false;
                name.clear();
            } else {
                text += line + "\n";
            }
            continue;
        }
        if (line.rfind("#### `", 0) == 0 && line.back() == '`') {
            // The prefix takes 6 characters and the closing backquote 1: "#### `GAME.CFG`" has 15,
            // so substr(6, 8) is the name.
            name = line.substr(6, line.size() - 7);
            if (!name.empty() && name.back() == '/') {
                files[name] = "";
                name.clear();
            }
            continue;
        }
        // Only a bare fence after a named heading opens a block. The name is cleared when the
        // block closes, so a second block under the same heading is passed over.
        if (line == "```" && !name.empty()) {
            in_block = true;
            text.clear();
        }
    }
    EXPECT_GT(files.size(), 20u) << "no minimal scenario in docs/scenario.md";
    return files;
}

void WriteScenario(const std::string& dir, const ScenarioFiles& files) {
    for (const auto& [name, text] : files) {
        const std::string path = JoinPath(dir, name);
        if (!name.empty() && name.back() == '/') {
            std::string partial;
            for (char c : name) {
                // Parents come first: "TERRAIN1/USER/" makes TERRAIN1, then TERRAIN1/USER. The
                // result is ignored because the directory may exist already. Plain files make no
                // directory of their own.
                if (c == '/') mkdir(JoinPath(dir, partial).c_str(), 0777);
                partial += c;
            }
            continue;
        }
        if (IsMonsterSource(name)) {
            std::vector<SourceError> errors;
            const MonsterSetSource set = ParseMonsterSource(text, errors);
            // A failed assertion leaves only this function; the caller goes on with a partly
            // written directory.
            ASSERT_TRUE(errors.empty()) << name << ": " << errors[0].message;
            const MonsterSetFiles built = BuildMonsterSet(set);
            const std::string base = JoinPath(dir, name.substr(0, name.size() - 4));
            WriteFile(base + ".HDR", built.header);
            WriteFile(base + ".TXT", built.description);
            continue;
        }
        std::string crlf;
        for (char c : text) {
            // A CR that stands alone in the text passes unchanged, so a test can still write one
            // to disk.
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        WriteFile(path, crlf);
    }
}

// An unknown name throws from at(). Replacing with several lines moves the later ones down, which
// matters when edits follow one another.
void ReplaceLine(ScenarioFiles& files, const std::string& name, int line, const std::string& text) {
    std::vector<std::string> lines = Lines(files.at(name));
    ASSERT_GE(line, 1);
    ASSERT_LE(line, static_cast<int>(lines.size())) << name;
    lines.erase(lines.begin() + (line - 1));
    const std::vector<std::string> added = Lines(text);
    lines.insert(lines.begin() + (line - 1), added.begin(), added.end());
    files[name] = Joined(lines);
}

void InsertLines(ScenarioFiles& files, const std::string& name, int line, const std::string& text) {
    std::vector<std::string> lines = Lines(files.at(name));
    // `line` may equal the number of lines, which appends. A text of "\n" inserts one empty line,
    // "" inserts nothing.
    ASSERT_LE(line, static_cast<int>(lines.size())) << name;
    const std::vector<std::string> added = Lines(text);
    lines.insert(lines.begin() + line, added.begin(), added.end());
    files[name] = Joined(lines);
}
