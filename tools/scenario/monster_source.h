// Monster sets as text an author writes: parsed into the game's records and
// laid out as BASE.HDR and BASE.TXT, and read back from such a pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/monsters.h"

struct MonsterSource {
    MonsterRecord record;
    // The description's lines. In a laid-out set they give the record's
    // description_line and description_line_count; with a description file
    // of its own the record's values are used as written.
    std::vector<std::string> description;
};

struct MonsterSetSource {
    std::optional<int32_t> count;  // the count line, when not the number of monsters
    // The lines after the count line, when the set is not laid out monster
    // by monster (a pair written by some other means).
    std::optional<std::vector<std::string>> description_file;
    std::vector<MonsterSource> monsters;
};

struct SourceError {
    int line = 0;  // from 1; 0 for the file as a whole
    std::string message;
};

// Parses a source. Errors are collected with their line numbers; the set is
// usable only when there are none.
MonsterSetSource ParseMonsterSource(std::string_view text, std::vector<SourceError>& errors);

// The text of a set, as ParseMonsterSource reads it back.
std::string FormatMonsterSource(const MonsterSetSource& set);

struct MonsterSetFiles {
    std::string header;       // BASE.HDR
    std::string description;  // BASE.TXT
};

// Lays the set out: the records in order, the count line, and each
// description after the one before it.
MonsterSetFiles BuildMonsterSet(const MonsterSetSource& set);

// Reads BASE.HDR and BASE.TXT as the game reads them. Sets whose
// descriptions follow each other in record order come back laid out; any
// other pair comes back with its description file, so that building it again
// keeps every value the game reads. False with `error` set when the pair
// cannot be read or holds a text a source cannot. Bytes after the last whole
// record, which the game never reads, are left out with a note in `notes`.
bool ReadMonsterSet(std::string_view base, MonsterSetSource& set, std::string& error,
                    std::vector<std::string>* notes = nullptr);
