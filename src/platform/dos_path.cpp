#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/dos_file.h"

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != name.npos;
}

// `dir` + "/" + `name`, where "" stands for the current directory.
std::string Join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The names in `dir` ("" = current directory), without "." and "..".
std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (handle == nullptr) return names;
    while (const dirent* entry = readdir(handle)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(handle);
    return names;
}

// The names in the open directory `dir`, without "." and "..".
std::vector<std::string> ListDirectoryAt(int dir) {
    std::vector<std::string> names;
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* handle = fdopendir(fd);
    if (handle == nullptr) {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(handle)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(handle);
    return names;
}

// The spelling of `component` in the open directory `dir`: the exact name
// when it exists, else the first case-insensitive match in byte order, else
// the component as written.
std::string SpellingAt(int dir, std::string_view component) {
    const std::string exact(component);
    struct stat st;
    if (fstatat(dir, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    std::optional<std::string> best;
    for (std::string& name : ListDirectoryAt(dir)) {
        if (EqualIgnoringCase(name, component) && (!best || name < *best)) best = std::move(name);
    }
    return best ? *best : exact;
}

// An absolute Linux path, or a DOS name with a root or a drive ("C:\BBS").
bool IsAbsoluteName(std::string_view name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    const auto first = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
    return name.size() >= 2 && name[1] == ':' &&
           ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

// The components of a name, without empty ones and ".".
std::vector<std::string_view> NameComponents(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == name.npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// The result of walking to the directory of a file to write: a DOS code and,
// for a refusal, why.
struct Walk {
    uint16_t code = kDosOk;
    std::string refusal;
};

Walk WalkToDirectory(std::string_view name, DosWriteTarget& target) {
    DosCloseWriteTarget(target);
    const std::string shown(name);
    if (IsAbsoluteName(name)) {
        return {kDosAccessDenied, shown + " is outside the game directory"};
    }
    const std::vector<std::string_view> parts = NameComponents(name);
    for (std::string_view part : parts) {
        if (part == "..") return {kDosAccessDenied, shown + " is outside the game directory"};
    }
    if (parts.empty()) return {kDosFileNotFound, ""};

    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {DosErrorFromErrno(errno), ""};
    std::string walked;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string spelling = SpellingAt(dir, parts[i]);
        walked += (walked.empty() ? "" : "\\") + spelling;
        struct stat st;
        Walk failed;
        if (fstatat(dir, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed.code = DosErrorFromErrno(errno, kDosPathNotFound);
        } else if (S_ISLNK(st.st_mode)) {
            failed = {kDosAccessDenied, walked + " is a symbolic link"};
        } else if (!S_ISDIR(st.st_mode)) {
            failed.code = kDosPathNotFound;
        } else {
            // O_NOFOLLOW: a directory swapped for a link meanwhile is refused too.
            const int next =
                openat(dir, spelling.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ELOOP) {
                failed = {kDosAccessDenied, walked + " is a symbolic link"};
            } else if (next < 0) {
                failed.code = DosErrorFromErrno(errno, kDosPathNotFound);
            } else {
                close(dir);
                dir = next;
                continue;
            }
        }
        close(dir);
        return failed;
    }
    target.dir_fd = dir;
    target.leaf = SpellingAt(dir, parts.back());
    return {};
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The spelling of `component` in `dir`: the exact name when it exists, else
// the first case-insensitive match in byte order; nothing when none matches.
std::optional<std::string> MatchEntry(const std::string& dir, std::string_view component) {
    if (EntryExists(Join(dir, component))) return std::string(component);
    std::optional<std::string> best;
    for (std::string& name : ListDirectory(dir)) {
        if (EqualIgnoringCase(name, component) && (!best || name < *best)) best = std::move(name);
    }
    return best;
}

// Splits at the last '\' or '/': the directory part (without the separator,
// "/" for the root) and the last component.
std::pair<std::string, std::string> SplitLast(std::string_view name) {
    size_t slash = name.find_last_of("\\/");
    if (slash == name.npos) return {"", std::string(name)};
    std::string dir(name.substr(0, slash));
    if (dir.empty()) dir.push_back('/');
    return {dir, std::string(name.substr(slash + 1))};
}

// One part (base name or extension) of an 8.3 match: '*' takes the rest of
// the part, '?' takes one character or, past the end of the name's part,
// none; everything else must match without regard to case.
bool MatchPart(std::string_view pattern, std::string_view name) {
    size_t i = 0;
    for (char p : pattern) {
        if (p == '*') return true;
        if (p == '?') {
            if (i < name.size()) ++i;
            continue;
        }
        if (i >= name.size() || LowerAscii(name[i]) != LowerAscii(p)) return false;
        ++i;
    }
    return i == name.size();
}

std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == name.npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string ResolveDosPath(std::string_view name) {
    std::string result = !name.empty() && (name[0] == '/' || name[0] == '\\') ? "/" : "";
    bool resolving = true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == name.npos) end = name.size();
        std::string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (resolving && component != "..") {
            if (std::optional<std::string> match = MatchEntry(result, component)) {
                result = Join(result, *match);
                continue;
            }
            resolving = false;
        }
        result = Join(result, component);
    }
    if (result.empty() && !name.empty()) result.push_back('.');
    return result;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
    if (!HasWildcard(pattern)) return EqualIgnoringCase(pattern, name);
    auto [pattern_base, pattern_ext] = SplitExtension(pattern);
    auto [name_base, name_ext] = SplitExtension(name);
    return MatchPart(pattern_base, name_base) && MatchPart(pattern_ext, name_ext);
}

std::vector<std::string> DosFindFiles(std::string_view pattern) {
    auto [dir_part, last] = SplitLast(pattern);
    std::vector<std::string> found;
    if (last.empty()) return found;
    const std::string dir = dir_part.empty() ? "" : ResolveDosPath(dir_part);
    std::vector<std::string> names = ListDirectory(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name[0] == '.' || !DosWildcardMatch(last, name)) continue;
        std::string path = Join(dir, name);
        if (IsRegularFile(path)) found.push_back(std::move(path));
    }
    if (!HasWildcard(last) && found.size() > 1) {
        // A plain name names one file: the exact spelling, else the first.
        auto exact = std::find(found.begin(), found.end(), Join(dir, last));
        std::string one = exact != found.end() ? *exact : found.front();
        found.assign(1, std::move(one));
    }
    return found;
}

bool DosFileExists(std::string_view pattern) {
    return !DosFindFiles(pattern).empty();
}

bool DosDirectoryExists(std::string_view name) {
    struct stat st;
    return !name.empty() && stat(ResolveDosPath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint16_t DosOpenWriteTarget(std::string_view name, DosWriteTarget& target) {
    return WalkToDirectory(name, target).code;
}

void DosCloseWriteTarget(DosWriteTarget& target) {
    if (target.dir_fd >= 0) close(target.dir_fd);
    target.dir_fd = -1;
    target.leaf.clear();
}

unsigned short DosMakeDirectory(std::string_view name) {
    DosWriteTarget target;
    uint16_t code = DosOpenWriteTarget(name, target);
    if (code != kDosOk) return code;
    const char* leaf = target.leaf.c_str();
    if (mkdirat(target.dir_fd, leaf, 0777) != 0) {
        const int error = errno;
        // Another node may have made it meanwhile; a link or a file is refused.
        struct stat st;
        if (error != EEXIST) {
            code = DosErrorFromErrno(error, kDosPathNotFound);
        } else if (fstatat(target.dir_fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                   !S_ISDIR(st.st_mode)) {
            code = kDosAccessDenied;
        }
    }
    DosCloseWriteTarget(target);
    return code;
}

std::vector<std::string> DosListDirectoryAt(int dir_fd) {
    return ListDirectoryAt(dir_fd);
}

std::string DosWriteRefusal(std::string_view name) {
    DosWriteTarget target;
    Walk walk = WalkToDirectory(name, target);
    if (walk.code == kDosOk) {
        struct stat st;
        if (fstatat(target.dir_fd, target.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                walk.refusal = std::string(name) + " is a symbolic link";
            } else if (!S_ISREG(st.st_mode)) {
                walk.refusal = std::string(name) + " is not a regular file";
            }
        }
    }
    DosCloseWriteTarget(target);
    return walk.refusal;
}

// DosDeleteFile is with the file services in dos_file.cpp, which map its errors.
