// DOS file names on a Linux file system: '\' separators, case-insensitive
// components, find-first with 8.3 wildcards, deletion by pattern, and the
// places the program may write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A letter in capitals, as DOS folds file names and keys (ASCII only: other
// bytes are kept).
inline char DosUpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Maps a DOS-style name (relative to the current directory, '\' or '/' as
// separator; or an absolute Linux path) to a Linux path. Each existing
// component is matched without regard to case, an exact match winning; the
// first component that does not exist and everything after it keep the
// program's spelling, so a file the program creates is named as written.
std::string ResolveDosPath(std::string_view name);

// True when `name` (no directory part) matches the DOS wildcard `pattern`
// with 8.3 semantics: '*' fills the rest of the base name or extension, '?'
// matches one character; case is ignored.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// Linux paths of the ordinary files matching `pattern` (wildcards allowed in
// the last component only). Directories and names beginning with '.' never
// match. Sorted by name.
std::vector<std::string> DosFindFiles(std::string_view pattern);

// Find-first: true when at least one ordinary file matches.
bool DosFileExists(std::string_view pattern);

// True when a directory of that name exists (case-insensitive).
bool DosDirectoryExists(std::string_view name);

// Creates the directory `name` inside the current directory, under the
// rules of a write (see DosOpenWriteTarget); its parent must exist. An
// existing directory of that name (matched without regard to case) is
// success; anything else in its place is kDosAccessDenied.
unsigned short DosMakeDirectory(std::string_view name);

// Deletes one regular file inside the current directory (see
// DosOpenWriteTarget); returns the DOS error code (0 on success).
unsigned short DosDeleteFile(std::string_view name);

// Where the program writes a file: its directory, open, and the file's name
// in it (the existing spelling, matched without regard to case, else the
// program's own).
struct DosWriteTarget {
    int dir_fd = -1;
    std::string leaf;
};

// Opens the directory of `name` for a write there. Every file the program
// writes, creates, truncates or deletes lies inside the current directory
// (the game directory) and is reached without a symbolic link: an absolute
// name, a ".." component, or a symbolic link (or anything but a directory)
// on the way gives kDosAccessDenied; a missing directory kDosPathNotFound.
// The last component is not checked here: open it with O_NOFOLLOW.
uint16_t DosOpenWriteTarget(std::string_view name, DosWriteTarget& target);
void DosCloseWriteTarget(DosWriteTarget& target);

// The names in the open directory `dir_fd`, without "." and "..", unsorted.
std::vector<std::string> DosListDirectoryAt(int dir_fd);

// Why the program refuses to write `name` ("SCORES.ANS is a symbolic link"),
// or "" when nothing in the name breaks the rule above.
std::string DosWriteRefusal(std::string_view name);
