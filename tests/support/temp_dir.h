// Temporary directories and files for tests that read and write game files.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;  // absolute
};

// Makes `dir` the current directory until destroyed, then restores the old one.
struct ScopedChdir {
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

    std::string old_dir;
};

using FileList = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A temporary directory holding `files` (relative name, bytes), current
// directory while it lives: the game reads its files from there.
struct TempCwd {
    explicit TempCwd(FileList files = {});

    TempDir dir;
    ScopedChdir cwd;
};

// Writes `bytes` to `path`, creating missing parent directories; a test
// failure when the file cannot be written.
void WriteFile(const std::string& path, std::string_view bytes);
// The whole file; "" and a test failure when it cannot be read (check
// PathExists first where a missing file is expected).
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// Copies the directory tree `from` into `to` (created if missing).
void CopyTree(const std::string& from, const std::string& to);
// The names in `dir` that find-first shows (not beginning with '.'), and
// the hidden ones (a temporary file left behind), sorted.
std::vector<std::string> ShownNames(const std::string& dir);
std::vector<std::string> HiddenNames(const std::string& dir);
// `dir` + "/" + `name`.
std::string JoinPath(const std::string& dir, std::string_view name);
