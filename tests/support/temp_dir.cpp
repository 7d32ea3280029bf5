/*
 * Gives tests a scratch directory and the means to fill and inspect it; failed writes, reads and
 * copies become gtest failures and the test runs on. TempCwd joins the two scoped types: the
 * directory is made, entered and filled, and at the end the old directory is restored before the
 * tree is removed.
 */
#include "temp_dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so the template
    // must be a writable string.
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/wf-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << tmpl;
        // The path stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    // TMPDIR may be relative, and such a path would point elsewhere after a change of directory.
    path = fs::absolute(tmpl).string();
}

TempDir::~TempDir() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

ScopedChdir::ScopedChdir(const std::string& dir) {
    std::error_code ec;
    old_dir = fs::current_path(ec).string();
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
}

ScopedChdir::~ScopedChdir() {
    if (!old_dir.empty() && chdir(old_dir.c_str()) != 0) {
        ADD_FAILURE() << "cannot go back to " << old_dir;
    }
}

// cwd is built from dir.path, so dir must stay declared before it in the struct.
TempCwd::TempCwd(FileList files) : dir(), cwd(dir.path) {
    for (const auto& [name, bytes] : files)
        WriteFile(JoinPath(dir.path, name), bytes);
}

std::string JoinPath(const std::string& dir, std::string_view name) {
    return dir + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only at close, so the stream is tested after it.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void CopyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << ec.message();
}

namespace {

std::vector<std::string> Names(const std::string& dir, bool hidden) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // A directory that cannot be opened gives the same empty list as an empty one.
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if ((name[0] == '.') == hidden) names.push_back(name);
    }
    closedir(d);
    // readdir returns entries in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ShownNames(const std::string& dir) {
    return Names(dir, false);
}

std::vector<std::string> HiddenNames(const std::string& dir) {
    return Names(dir, true);
}
