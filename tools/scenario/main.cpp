// wayfarer-scenario: the scenario author's tool.
//
//   wayfarer-scenario monsters build SOURCE BASE   text source to BASE.HDR and BASE.TXT
//   wayfarer-scenario monsters dump BASE           BASE.HDR and BASE.TXT back to text
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "monster_source.h"

namespace {

constexpr const char* kUsage =
    "usage: wayfarer-scenario monsters build SOURCE BASE\n"
    "       wayfarer-scenario monsters dump BASE\n"
    "\n"
    "build  reads the monster set written as text in SOURCE and writes BASE.HDR\n"
    "       and BASE.TXT, the files the game reads (for example T1M5 for the\n"
    "       monsters of level 5 on terrain 1)\n"
    "dump   writes the set BASE.HDR and BASE.TXT as text on standard output\n";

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
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << temporary << ": " << std::strerror(errno) << "\n";
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::cerr << temporary << ": writing failed\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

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
            if (e.line > 0) std::cerr << ":" << e.line;
            std::cerr << ": " << e.message << "\n";
        }
        return 1;
    }
    const MonsterSetFiles files = BuildMonsterSet(set);
    if (!WriteWholeFile(base + ".HDR", files.header) ||
        !WriteWholeFile(base + ".TXT", files.description)) {
        return 1;
    }
    return 0;
}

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
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "monsters" && args[1] == "build") {
        return BuildMonsters(args[2], args[3]);
    }
    if (args.size() == 3 && args[0] == "monsters" && args[1] == "dump") {
        return DumpMonsters(args[2]);
    }
    std::cerr << kUsage;
    return 2;
}
