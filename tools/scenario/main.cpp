// wayfarer-scenario: the scenario author's tool.
//
//   wayfarer-scenario check DIR                    every problem the game would meet
//   wayfarer-scenario show DIR [TERRAIN]           a terrain map in its colours
//   wayfarer-scenario show DIR DUNGEON LEVEL       a dungeon level in its colours
//   wayfarer-scenario monsters build SOURCE BASE   text source to BASE.HDR and BASE.TXT
//   wayfarer-scenario monsters dump BASE           BASE.HDR and BASE.TXT back to text
//   wayfarer-scenario --version | --help
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "door/text_file.h"
#include "main/program_info.h"
#include "monster_source.h"
#include "scenario_check.h"
#include "scenario_show.h"

namespace {

// Serves both as the answer to --help and as the message on standard error for a command line that
// fits none of the forms.
constexpr const char* kUsage =
    "usage: wayfarer-scenario check DIR\n"
    "       wayfarer-scenario show DIR [TERRAIN]\n"
    "       wayfarer-scenario show DIR DUNGEON LEVEL\n"
    "       wayfarer-scenario monsters build SOURCE BASE\n"
    "       wayfarer-scenario monsters dump BASE\n"
    "       wayfarer-scenario --version | --help\n"
    "\n"
    "check  reads every file of the scenario in DIR with the game's own readers\n"
    "       and prints each problem the game would meet, one a line with its file\n"
    "       and line; the exit status is 1 when there is any\n"
    "show   draws terrain TERRAIN (1 when left out) of the scenario in DIR in its\n"
    "       colours, its marks and the start, and a legend; with DUNGEON and\n"
    "       LEVEL, that level of the dungeon of terrain 1 whole, its relic cells,\n"
    "       the entry of level 1, and a legend of its features and traps\n"
    "build  reads the monster set written as text in SOURCE and writes BASE.HDR\n"
    "       and BASE.TXT, the files the game reads (for example T1M5 for the\n"
    "       monsters of level 5 on terrain 1)\n"
    "dump   writes the set BASE.HDR and BASE.TXT as text on standard output\n"
    "\n"
    "The manual page is wayfarer-scenario(6).\n";

// Reads in binary so the bytes arrive unchanged. An empty file counts as read: copying no
// characters sets the fail state of buffer, not of in, so the text is empty and the result true.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

// Writes beside the target and renames, so a failed build leaves the old file.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    // The temporary name is in the same directory as the target, because rename can't move a file
    // to another file system.
    const std::string temporary = path + ".new";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << temporary << ": " << std::strerror(errno) << "\n";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Written bytes may still sit in the stream's buffer. Flushing first lets the check that
        // follows see an error such as a full disk while the target is still untouched.
        out.flush();
        if (!out) {
            std::cerr << temporary << ": writing failed\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    // On POSIX systems rename replaces an existing target in one step, so a reader finds either
    // the old file or the new one, not a half-written one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Turns a text source into the two files of a set. Nothing is written unless the whole source
// parses, and all the errors found are printed, not just the first.
int BuildMonsters(const std::string& source_path, const std::string& base) {
    std::string text;
    if (!ReadWholeFile(source_path, text)) {
        std::cerr << source_path << ": cannot be read\n";
        return 1;
    }
    std::vector<SourceError> errors;
    const MonsterSetSource set = ParseMonsterSource(text, errors);
    if (!errors.empty()) {
        for (const SourceError& e : errors) {
            std::cerr << source_path;
            // An error with a line of 0 belongs to no single line and is printed as "source:
            // message"; otherwise it reads "source:12: message".
            if (e.line > 0) std::cerr << ":" << e.line;
            std::cerr << ": " << e.message << "\n";
        }
        return 1;
    }
    const MonsterSetFiles files = BuildMonsterSet(set);
    // The header goes first, and || stops at a failure, so the description file is not attempted
    // when the header could not be written.
    if (!WriteWholeFile(base + ".HDR", files.header) ||
        !WriteWholeFile(base + ".TXT", files.description)) {
        return 1;
    }
    return 0;
}

// The reverse of the build. Errors and notes go to standard error, so standard output carries only
// the source text and can be redirected to a file.
int DumpMonsters(const std::string& base) {
    MonsterSetSource set;
    std::string error;
    std::vector<std::string> notes;
    if (!ReadMonsterSet(base, set, error, &notes)) {
        std::cerr << error << "\n";
        return 1;
    }
    for (const std::string& note : notes)
        std::cerr << note << "\n";
    std::cout << FormatMonsterSource(set);
    std::cout.flush();
    // Tested after the flush, so output that could not be written gives status 1.
    return std::cout ? 0 : 1;
}

int Check(const std::string& directory) {
    const std::vector<ScenarioProblem> problems = CheckScenario(directory);
    for (const ScenarioProblem& problem : problems)
        std::cout << FormatProblem(problem) << "\n";
    std::cout.flush();
    // Status 0 needs both no problems and output that went through. The problem lines go to
    // standard output and only their count to standard error, so a script can read the lines
    // alone.
    if (problems.empty()) return std::cout ? 0 : 1;
    std::cerr << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
    return 1;
}

// A number from 1 to 9 (a terrain, a dungeon), or 0.
int SmallNumber(const std::string& text) {
    // Text that is no number and numbers out of range both give 0, which callers take as invalid:
    // "7" gives 7, "0" and "10" give 0.
    int32_t value = 0;
    return ParseWholeNumber(text, value) && value >= 1 && value <= 9 ? value : 0;
}

// args still holds the word "show" and the directory, so two entries mean terrain 1, three name a
// terrain, and four name a dungeon and a level.
int Show(const std::vector<std::string>& args) {
    int terrain = 1;
    int dungeon = 0;
    int32_t level = 0;
    if (args.size() == 3) terrain = SmallNumber(args[2]);
    if (args.size() == 4) {
        dungeon = SmallNumber(args[2]);
        // A bad level is turned into dungeon 0, so the one check below rejects a wrong dungeon and
        // a wrong level alike. "show DIR 2 0" ends there with the usage text and status 2.
        if (!ParseWholeNumber(args[3], level) || level < 1 || level > 32767) dungeon = 0;
    }
    if (terrain == 0 || args.size() > 4 || (args.size() == 4 && dungeon == 0)) {
        std::cerr << kUsage;
        return 2;
    }
    std::vector<ScenarioProblem> problems;
    // dungeon is not 0 only when four arguments were given and both numbers were valid, so it also
    // selects which of the two drawings is made.
    const bool shown = dungeon != 0 ? ShowDungeon(args[1], dungeon, static_cast<int>(level),
                                                  STDOUT_FILENO, problems)
                                    : ShowTerrain(args[1], terrain, STDOUT_FILENO, problems);
    for (const ScenarioProblem& problem : problems)
        std::cerr << FormatProblem(problem) << "\n";
    // Problems met on the way are printed but don't change the status; it depends only on whether
    // something was shown.
    return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Version and help requests are answered before the command words are looked at.
    switch (ProgramInfoRequest(argc, argv)) {
        case InfoRequest::kVersion:
            return PrintInfo(VersionText(
                "wayfarer-scenario", "Checks, draws and builds the files of a wayfarer scenario."));
        case InfoRequest::kHelp:
            return PrintInfo(kUsage);
        case InfoRequest::kNone:
            break;
    }
    // Leaves out the program name, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    // Only a lower bound is checked here, because Show itself turns down more than four entries.
    if (args.size() >= 2 && args[0] == "show") return Show(args);
    if (args.size() == 4 && args[0] == "monsters" && args[1] == "build") {
        return BuildMonsters(args[2], args[3]);
    }
    if (args.size() == 3 && args[0] == "monsters" && args[1] == "dump") {
        return DumpMonsters(args[2]);
    }
    // Reached by an unknown command or a wrong number of arguments. Status 2 marks wrong usage,
    // apart from the 1 of a command that ran and failed.
    std::cerr << kUsage;
    return 2;
}
