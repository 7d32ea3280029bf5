/*
 * Decides whether the names configured for the two listing files collide with files the game
 * depends on, and words the refusal. ListingNameRefusal passes the two names in turn to OwnFileOf,
 * which tries the configuration file, the fixed own files, the other listing and the scenario's
 * files, and stops at the first match. Names are compared as folded text, which also works for
 * files that do not exist yet; all but the scenario test compare the files on disk as well.
 * Nothing is opened or changed here.
 */
#include "scores/listing_names.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/dos_path.h"

namespace {

// The components of a name in capitals, without empty ones and ".".
std::vector<std::string> FoldedComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end so that the last component, which no separator follows, is stored
    // too; the size test comes first, so name[i] is not read there. ".\ansis//x.ans" gives "ANSIS"
    // and "X.ANS".
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += DosUpperCase(name[i]);
        }
    }
    return parts;
}

// Gives two spellings of a name one text to compare: "./scores.ans" and "SCORES.ANS" both become
// "SCORES.ANS". ".." stays as a component, and a leading separator is lost.
std::string Folded(std::string_view name) {
    std::string text;
    for (const std::string& part : FoldedComponents(name))
        text += (text.empty() ? "" : "\\") + part;
    return text;
}

// The game's own files, by name.
struct OwnFile {
    // Compared directly with folded text, so it must be written in capitals.
    std::string_view name;
    std::string_view what;
};

constexpr OwnFile kOwnFiles[] = {
    {"USER.STS", "the player file"},
    {"USER.SAV", "the player save file"},
    {"USER.LCK", "the lock file"},
    {"GAME.CFG", "the configuration file"},
};

// The scenario's files in the game directory with fixed names.
constexpr std::string_view kScenarioFiles[] = {
    "SCENARIO.CTL", "ALIGNMNT.STS", "ARMOR.STS",   "WEAPON.STS",  "AILMENT.STS",
    "EXPER.STS",    "FIGHTER.MTX",  "WELCOME.ANS", "CREDITS.ANS", "HISTORY.TXT",
    "SCENARIO.TXT", "RULES.TXT",    "WELCOME.TXT", "DEATH.ANS",   "END.ANS",
};

// The terrain files and the wilderness monster sets.
constexpr std::string_view kScenarioPatterns[] = {
    "TERRAIN*.ASC", "TERRAIN*.MSK", "TERRAIN*.STS", "TRANS*.STS", "T?M*.HDR", "T?M*.TXT",
};

bool IsScenarioFile(const std::vector<std::string>& parts) {
    if (parts.empty()) return false;
    // With a directory in the name, only the first component decides, at whatever depth the file
    // lies. The fixed names below count only for a name without a directory.
    if (parts.size() > 1) return parts[0] == "ANSIS" || DosWildcardMatch("TERRAIN*", parts[0]);
    for (std::string_view name : kScenarioFiles) {
        if (parts[0] == name) return true;
    }
    for (std::string_view pattern : kScenarioPatterns) {
        if (DosWildcardMatch(pattern, parts[0])) return true;
    }
    return false;
}

// True when both names lead to one existing file.
bool SameFile(std::string_view a, std::string_view b) {
    struct stat first;
    struct stat second;
    // A missing file on either side gives false, leaving the decision to the text comparison.
    // Inode numbers are unique only within one device, so both numbers must agree.
    return stat(ResolveDosPath(a).c_str(), &first) == 0 &&
           stat(ResolveDosPath(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// What `name` is of the game's own files, or "".
std::string OwnFileOf(std::string_view name, std::string_view config_file_name,
                      std::string_view other_key, std::string_view other_name,
                      std::string_view other_what) {
    const std::string folded = Folded(name);
    // Tested before the table, so GAME.CFG is reported as the file in use when it is the one in
    // use.
    if (folded == Folded(config_file_name) || SameFile(name, config_file_name))
        return "the configuration file in use";
    for (const OwnFile& own : kOwnFiles) {
        if (folded == own.name || SameFile(name, own.name)) return std::string(own.what);
    }
    if (!other_name.empty() && (folded == Folded(other_name) || SameFile(name, other_name)))
        return "the " + std::string(other_what) + " (" + std::string(other_key) + ") too";
    if (IsScenarioFile(FoldedComponents(name))) return "a file of the scenario";
    return std::string();
}

// `what` carries its own article, as in "ERROR: SCORE USER.STS is the player file: the game would
// overwrite it."
std::string Refusal(std::string_view key, const std::string& name, const std::string& what,
                    std::string_view listing) {
    return "ERROR: " + std::string(key) + " " + name + " is " + what +
           ": the game would overwrite it.  Choose another name for the " + std::string(listing) +
           ".";
}

}  // namespace

std::string ListingNameRefusal(const GameConfig& config, std::string_view config_file_name) {
    struct Listing {
        std::string_view key;
        const std::string& name;
        std::string_view what;
    };
    const Listing listings[] = {
        {"SCORE", config.score_file, "score file"},
        {"HALL", config.hall_of_fame_file, "hall of fame"},
    };
    for (size_t i = 0; i < 2; ++i) {
        const Listing& listing = listings[i];
        const Listing& other = listings[1 - i];
        // A name that folds to nothing, such as "" or ".", is passed over.
        if (Folded(listing.name).empty()) continue;
        const std::string what =
            OwnFileOf(listing.name, config_file_name, other.key, other.name, other.what);
        if (!what.empty()) return Refusal(listing.key, listing.name, what, listing.what);
    }
    return std::string();
}
