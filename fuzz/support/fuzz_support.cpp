/*
 * Runs a fuzz target's function on one input at a time inside a scratch directory that is put back
 * to its backdrop before the run. FuzzInitialize goes first: it makes the directory, loads the
 * demo's bytes and settings where the target wants them, and checks the link-time wraps.
 * FuzzRunOne then resets the directory, splits the input, calls the target, and closes what was
 * left open before it compares descriptors. Both share one global, g_scratch, which the file
 * helpers, NewGame and StartCall also read, so they need FuzzInitialize to have run. Set-up errors
 * travel as a C++ exception thrown by the wrapped functions at the end of the anonymous namespace.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "character/player_files.h"
#include "door/door.h"
#include "door/door_link.h"
#include "door/screen.h"

namespace {

// A set-up error on its way back to RunSetup instead of ending the program.
struct FuzzSetupExit {};

// A backdrop file as kept in memory, with the size and time stamp its copy on disk had when it was
// last written. ResetDirectory compares the stamps to leave an untouched file alone instead of
// rewriting it for each run.
struct BackdropFile {
    std::string bytes;
    off_t size = 0;
    timespec mtime{};
};

// The state of the whole process. MakeScratch fills the path and the two descriptors, CopyDemo the
// files and directories, and LoadDemoSettings the last three members.
struct Scratch {
    std::string path;  // absolute
    int dir_fd = -1;
    int null_fd = -1;
    int first_free_fd = -1;  // what the next open got before the run
    // Keyed by the path relative to the scratch directory, with '/' between directories, as
    // ResetDirectory builds it.
    std::map<std::string, BackdropFile> files;
    std::set<std::string> directories;
    // Read ends of the callers' pipes still open. EndCall takes out the one it closes, so
    // CloseCalls does not close that number a second time.
    std::vector<int> call_fds;
    bool demo = false;
    GameConfig config;
    ScenarioConfig scenario;
    RuleTables rules;
};

Scratch g_scratch;

// Has no '/' at its end as far as the callers go: they add one, and CopyDemo cuts size() + 1
// characters to get a path from the top.
std::string SourceDir() {
    return WF_SOURCE_DIR;
}

// write may take fewer bytes than asked or be interrupted by a signal, so the view is moved past
// what was taken and the rest tried again. False means some bytes may already be written.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A missing file, a link and an empty file all give "". A read error part of the way keeps the
// bytes read so far.
std::string ReadAllAt(int dir_fd, const std::string& name) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

// Makes the directories of `name` inside the scratch directory.
void MakeParents(const std::string& name) {
    // Cuts the name at each '/': "A/B/C.DAT" makes "A", then "A/B", and leaves the last part to
    // the caller. A directory that is already there just makes mkdirat fail, which does no harm.
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        mkdirat(g_scratch.dir_fd, name.substr(0, slash).c_str(), 0777);
    }
}

bool WriteAt(const std::string& name, std::string_view bytes) {
    MakeParents(name);
    // O_NOFOLLOW keeps a link left under this name by the run from leading the write to a file
    // outside the directory.
    const int fd = openat(g_scratch.dir_fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // A directory or a link where the file should be: cleared next run.
        return false;
    }
    const bool ok = WriteAll(fd, bytes);
    close(fd);
    return ok;
}

void RemoveTreeAt(int parent_fd, const std::string& name) {
    // O_DIRECTORY with O_NOFOLLOW means a link to a directory is not entered: its target's
    // contents stay.
    const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        DIR* dir = fdopendir(fd);
        if (dir != nullptr) {
            // The names are gathered before the first removal, because deleting entries while
            // readdir walks the directory may change what it lists.
            std::vector<std::string> names;
            while (dirent* entry = readdir(dir)) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..") names.push_back(child);
            }
            for (const std::string& child : names) {
                // A plain unlink fails on a directory, and that failure is what sends the child
                // into the recursion.
                if (unlinkat(dirfd(dir), child.c_str(), 0) != 0) RemoveTreeAt(dirfd(dir), child);
            }
            closedir(dir);
        } else {
            // closedir also closes the descriptor that fdopendir took over; it is closed by hand
            // just where fdopendir failed.
            close(fd);
        }
    }
    unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}

// Puts the scratch directory back as the backdrop had it: what a run made
// goes, what it changed comes back.
void ResetDirectory(const std::string& relative) {
    // A descriptor of its own: a dup of dir_fd would share its offset, left at
    // the end of the directory by the previous reset, and list nothing.
    const int fd = openat(g_scratch.dir_fd, relative.empty() ? "." : relative.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.emplace_back(name, entry->d_type == DT_DIR);
    }
    const int here = dirfd(dir);
    for (const auto& [name, is_dir] : entries) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        // A backdrop directory is kept and cleaned from the inside. A directory the run made, or
        // one standing where a backdrop file belongs, falls through to the removal below.
        if (is_dir && g_scratch.directories.count(path) != 0) {
            ResetDirectory(path);
            continue;
        }
        const auto backdrop = g_scratch.files.find(path);
        struct stat st;
        // The file stays when it is still a regular file with the size and the modification time,
        // to the nanosecond, noted after the last write. Otherwise it is deleted here and written
        // again by RestoreBackdrop.
        if (!is_dir && backdrop != g_scratch.files.end() &&
            fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == backdrop->second.size &&
            st.st_mtim.tv_sec == backdrop->second.mtime.tv_sec &&
            st.st_mtim.tv_nsec == backdrop->second.mtime.tv_nsec) {
            continue;
        }
        if (unlinkat(here, name.c_str(), 0) != 0) RemoveTreeAt(here, name);
    }
    closedir(dir);
}

// Writes the backdrop files that are missing, so it relies on ResetDirectory having removed the
// changed ones first. On the first reset none is on disk yet, since CopyDemo keeps the bytes in
// memory, and this writes them all.
void RestoreBackdrop() {
    for (auto& [name, file] : g_scratch.files) {
        struct stat st;
        if (fstatat(g_scratch.dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        WriteAt(name, file.bytes);
        if (fstatat(g_scratch.dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A rewritten file has a new time stamp; with the old one kept, the next reset would
            // take it for changed and write it once more.
            file.size = st.st_size;
            file.mtime = st.st_mtim;
        }
    }
    // WriteAt made the parents of the files; this brings back directories that hold none. The set
    // is sorted, so "A" is made before "A/B".
    for (const std::string& directory : g_scratch.directories)
        mkdirat(g_scratch.dir_fd, directory.c_str(), 0777);
}

void ResetScratch() {
    // Goes back in by descriptor, which works wherever the last run left the current directory.
    // The engine is given relative names such as "GAME.CFG", so they must resolve here.
    if (fchdir(g_scratch.dir_fd) != 0) FuzzFail("cannot enter the scratch directory", "", 0);
    ResetDirectory("");
    RestoreBackdrop();
}

// Copies the demo scenario (not its player files) into the scratch
// directory and remembers every file.
void CopyDemo(const std::string& from, const std::string& relative) {
    DIR* dir = opendir(from.c_str());
    if (dir == nullptr) FuzzFail("cannot read the demo scenario", from.c_str(), 0);
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == ".gitattributes") continue;
        names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        const std::string source = from + "/" + name;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (stat(source.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            g_scratch.directories.insert(path);
            mkdirat(g_scratch.dir_fd, path.c_str(), 0777);
            CopyDemo(source, path);
        } else if (S_ISREG(st.st_mode) && name != "USER.STS" && name != "USER.SAV") {
            // The bytes are read from the repository by the path from its top:
            // "scenario/demo/GAME.CFG" is stored under "GAME.CFG".
            g_scratch.files[path].bytes = RepoFile(source.substr(SourceDir().size() + 1));
        }
    }
}

// Signal 0 delivers nothing and just asks whether the process exists. An error other than ESRCH,
// such as EPERM for another user's process, still means it is there.
bool ProcessAlive(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// Scratch directories of fuzzers that died without cleaning up.
void RemoveStaleScratch(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    constexpr std::string_view kPrefix = "wayfarer-fuzz-";
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
        // A name without a number after the prefix gives 0 and is skipped; kill with 0 would ask
        // about the caller's own process group.
        if (pid > 0 && !ProcessAlive(static_cast<pid_t>(pid))) stale.push_back(name);
    }
    closedir(dir);
    const int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return;
    for (const std::string& name : stale)
        RemoveTreeAt(base_fd, name);
    close(base_fd);
}

// Runs through atexit, so not after abort or _exit. A directory left behind that way is picked up
// by RemoveStaleScratch in a later start, once its process is gone.
void RemoveScratchAtExit() {
    if (g_scratch.path.empty()) return;
    const std::string path = g_scratch.path;
    const size_t slash = path.rfind('/');
    const int parent = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    if (chdir("/") != 0) return;
    RemoveTreeAt(parent, path.substr(slash + 1));
    close(parent);
}

// The first that applies wins: the environment variable, then the memory file system if it can be
// written, then TMPDIR, then /tmp.
std::string ScratchBase() {
    if (const char* base = std::getenv("WAYFARER_FUZZ_SCRATCH"); base != nullptr && *base != '\0')
        return base;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

void MakeScratch() {
    const std::string base = ScratchBase();
    RemoveStaleScratch(base);
    g_scratch.path = base + "/wayfarer-fuzz-" + std::to_string(getpid());
    // RemoveStaleScratch spares a directory carrying this process's own number, since that process
    // is alive. One left by an earlier process with the same number is removed here, or mkdir
    // would fail.
    RemoveTreeAt(AT_FDCWD, g_scratch.path);
    if (mkdir(g_scratch.path.c_str(), 0777) != 0)
        FuzzFail("cannot make the scratch directory", g_scratch.path.c_str(), 0);
    g_scratch.dir_fd = open(g_scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_scratch.null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (g_scratch.dir_fd < 0 || g_scratch.null_fd < 0)
        FuzzFail("cannot open the scratch directory", g_scratch.path.c_str(), 0);
    std::atexit(RemoveScratchAtExit);
}

// Needs the demo files on disk and the scratch directory as the current one, so ResetScratch comes
// first. The readers run once, and NewGame copies their results instead of reading the files again
// for each game.
void LoadDemoSettings() {
    DoorSession door;
    QuietDoor(door);
    const bool read = RunSetup([&] {
        ReadGameConfig(door, "GAME.CFG", g_scratch.config);
        ReadScenarioControl(door, g_scratch.scenario);
        LoadRuleTables(door, g_scratch.rules);
    });
    if (!read) FuzzFail("the demo scenario does not load", "", 0);
}

// open returns the lowest free number, so the answer changes when a file stays open on it: with 7
// free before the run and a file left on 7, the next probe gives 8 or higher.
int ProbeFreeFd() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd;
}

// After a set-up error the engine may leave files open: the program would
// end there, so they are closed here.
void CloseLeftOpenFds() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return;
    std::vector<int> fds;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Skips "." and "..", the numbers below the one probed before the run, and the descriptor
        // that is reading this very list.
        if (entry->d_name[0] != '.' && fd >= g_scratch.first_free_fd && fd != dirfd(dir))
            fds.push_back(fd);
    }
    closedir(dir);
    for (const int fd : fds)
        close(fd);
}

void CloseCalls() {
    for (const int fd : g_scratch.call_fds)
        close(fd);
    g_scratch.call_fds.clear();
}

// The link-time replacements for the fuzz build (-Wl,--wrap): a set-up error
// comes back to RunSetup instead of ending the program, and the pauses that
// let a caller read a screen take no time.
bool g_wrap_checked = false;

// Registered before the trial call in CheckWraps: if an unwrapped FatalSetupError ends the program
// through exit, this handler still gets to say why.
void ExitWithoutWrap() {
    if (!g_wrap_checked) {
        std::fprintf(stderr, "fuzz: FatalSetupError is not wrapped at link time\n");
        _exit(1);
    }
}

void CheckWraps() {
    std::atexit(ExitWithoutWrap);
    DoorSession door;
    door.link.local_fd = -1;
    bool came_back = false;
    try {
        FatalSetupError(door, 0, "wrap check");
    } catch (const FuzzSetupExit&) {
        came_back = true;
    }
    // Set before the DoorSleep check, so that the exit handler is silent from here on if the
    // exception came back.
    g_wrap_checked = came_back;
    const auto start = std::chrono::steady_clock::now();
    // Asks for three seconds and allows one: a real pause is told from the replacement with room
    // for a slow machine.
    DoorSleep(door, 3000);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1))
        FuzzFail("DoorSleep is not wrapped at link time", "", 0);
}

// The runs take place in the scratch directory, so the fuzzer's own paths
// (corpus directories, inputs, the dictionary, where crashes are written)
// are made absolute before it reads them, and crashes go to the directory
// it was started in.
void AbsolutePaths(int* argc, char*** argv) {
    // Static, because argv keeps pointing into these strings after the function has returned.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    const std::string here = std::string(cwd) + "/";
    bool prefix = false;
    args.assign(*argv, *argv + *argc);
    for (size_t i = 1; i < args.size(); ++i) {
        std::string& arg = args[i];
        if (arg.empty()) continue;
        if (arg[0] != '-') {
            if (arg[0] != '/') arg = here + arg;
            continue;
        }
        for (std::string_view flag : {"-dict=", "-artifact_prefix=", "-exact_artifact_path=",
                                      "-features_dir=", "-merge_control_file="}) {
            // Started in /work, "-dict=a.dict" becomes "-dict=/work/a.dict". A flag with nothing
            // after the '=' is left as it is.
            if (arg.rfind(flag, 0) == 0 && arg.size() > flag.size() && arg[flag.size()] != '/')
                arg.insert(flag.size(), here);
        }
        if (arg.rfind("-artifact_prefix=", 0) == 0) prefix = true;
    }
    if (!prefix) args.push_back("-artifact_prefix=" + here);
    pointers.clear();
    // The pointers are taken when the list has its final length; a push_back after this could move
    // the strings and leave the pointers dangling.
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    // argv ends with a null pointer by convention, and argc, taken from args, does not count it.
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

}  // namespace

extern "C" {
// The linker's --wrap option sends calls of a symbol to __wrap_ plus that symbol, here the mangled
// C++ name with its parameter types. If the signature of the real function changes, the name here
// and the wrap option must change with it.
[[noreturn]] void
__wrap__Z15FatalSetupErrorR11DoorSessiontSt17basic_string_viewIcSt11char_traitsIcEE(
    DoorSession&, uint16_t, std::string_view) {
    throw FuzzSetupExit{};
}
[[noreturn]] void
__wrap__Z14FatalSetupExitR11DoorSessiontSt17basic_string_viewIcSt11char_traitsIcEEi(
    DoorSession&, uint16_t, std::string_view, int) {
    throw FuzzSetupExit{};
}
// A pause takes no time here, but counts against the call's time as it
// would in a call: a fight of berserk rounds ends when the time is up.
void __wrap__Z9DoorSleepR11DoorSessioni(DoorSession& door, int ms) {
    // Without a started call there is no clock to move, and CheckWraps gets its answer at once.
    if (!door.link.started) return;
    DoorFlush(door);
    // Moving the start back makes the call look older: a pause of 3000 ms uses up three seconds of
    // the caller's time. A negative pause counts as 0, so it cannot give time back.
    door.link.start_time -= std::chrono::milliseconds(std::max(ms, 0));
}
}

// The parts are views into the fuzzer's buffer and hold just as long as it does. There is at least
// one part: an empty input gives one empty part, and a separator at the very end gives an empty
// last part.
FuzzInput SplitInput(const uint8_t* data, size_t size) {
    FuzzInput input;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const size_t at = rest.find(kPartSeparator);
        if (at == std::string_view::npos) {
            input.parts.push_back(rest);
            return input;
        }
        input.parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kPartSeparator.size());
    }
}

// The reverse of SplitInput as long as no part contains the separator itself. Empty parts keep
// their place: "a", "" and "b" come back as three parts.
std::string JoinParts(std::initializer_list<std::string_view> parts) {
    std::string joined;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) joined += kPartSeparator;
        joined += part;
        first = false;
    }
    return joined;
}

// The result of the write is dropped: where a directory or a link holds the name, the run goes on
// without the file.
void PutFile(std::string_view name, std::string_view bytes) {
    WriteAt(std::string(name), bytes);
}

void RemoveFile(std::string_view name) {
    unlinkat(g_scratch.dir_fd, std::string(name).c_str(), 0);
}

std::string ScratchFile(std::string_view name) {
    return ReadAllAt(g_scratch.dir_fd, std::string(name));
}

// Looks at the entry itself, so a directory or a link, even one pointing nowhere, also counts as
// existing.
bool ScratchFileExists(std::string_view name) {
    struct stat st;
    return fstatat(g_scratch.dir_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void QuietDoor(DoorSession& door) {
    DoorInit(door);
    door.link.local_fd = -1;
}

GameHandle NewGame() {
    GameHandle game = std::make_unique<Game>();
    DoorInit(game->door);
    game->rng.seed(1);
    game->fixed_seed = true;
    game->door.user_name = "Fuzz Caller";
    game->door.minutes_allowed = 60;
    game->door.node = 1;
    game->door.ansi = true;
    game->door.drop_kind = 1;
    game->door.link.local_fd = -1;
    game->terrain_directory = "TERRAIN1\\";
    if (g_scratch.demo) {
        // Copies, so that what a run changes in its game does not reach the settings of the next
        // one.
        game->config = g_scratch.config;
        game->scenario = g_scratch.scenario;
        game->rules = g_scratch.rules;
    }
    return game;
}

void StartCall(Game& game, std::string_view keys, const CallOptions& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) FuzzFail("pipe", "", 0);
    // A pipe holds 64 KiB: every key is in it before the game reads one.
    WriteAll(fds[1], keys.substr(0, 60000));
    // With the write end closed, the reader meets the end of the file after the last key, which is
    // how the caller hangs up.
    close(fds[1]);
    g_scratch.call_fds.push_back(fds[0]);
    DoorAttach(game.door, fds[0], g_scratch.null_fd);
    // Set after DoorAttach, so the options of this call are what the door ends up with.
    game.door.ansi = options.ansi;
    game.door.link.telnet = options.telnet;
    game.door.link.utf8 = options.utf8;
    game.door.link.local_fd = -1;
}

void EndCall(Game& game) {
    // Flushed while the call still counts as started and its descriptors are in place.
    DoorFlush(game.door);
    const int fd = game.door.link.in_fd;
    auto& fds = g_scratch.call_fds;
    // The descriptor is closed just when the list still holds it. A second EndCall finds -1 and
    // closes nothing, where closing the old number again could hit an unrelated file.
    if (std::find(fds.begin(), fds.end(), fd) != fds.end()) {
        fds.erase(std::find(fds.begin(), fds.end(), fd));
        close(fd);
    }
    game.door.link.in_fd = -1;
    game.door.link.started = false;
}

// Catches the set-up error alone; another exception passes through and reaches the fuzzer. What
// the body filled in before the error stays as it was at that point.
bool RunSetup(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const FuzzSetupExit&) {
        return false;
    }
}

CharacterRecord RecordFromBytes(std::string_view bytes) {
    // Starts as zeros and takes at most its own size, so a short input leaves zeros at the end and
    // a longer one is cut.
    CharacterBytes raw{};
    std::memcpy(raw.data(), bytes.data(), std::min(bytes.size(), raw.size()));
    return DecodeCharacter(raw);
}

CharacterRecord DemoCharacter() {
    Game game;
    game.scenario = g_scratch.scenario;
    CharacterRecord r = BlankCharacter(game);
    // The same name NewGame gives the caller, so a record from here belongs to that caller.
    SetFieldText(r.caller_name, "Fuzz Caller");
    SetFieldText(r.character_name, "Fuzzy");
    r.gender = 'F';
    r.gold = 5000;
    r.max_hit_points = 20;
    r.hit_points = 20;
    r.strength = 12;
    r.dexterity = 14;
    r.constitution = 13;
    r.disarm_trap = 40;
    r.alignment = 1;
    r.level = 1;
    r.minutes_left = 45;
    return r;
}

// Both files get one slot per record in the same order, so slot numbers match: three records of
// 227 bytes make two files of 681 bytes.
void PutPlayerFiles(const std::vector<CharacterRecord>& records) {
    Game game;
    const CharacterBytes blank = EncodeCharacter(BlankCharacter(game));
    std::string users, saves;
    for (const CharacterRecord& record : records) {
        const CharacterBytes bytes = EncodeCharacter(record);
        users.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        saves.append(reinterpret_cast<const char*>(blank.data()), blank.size());
    }
    PutFile("USER.STS", users);
    PutFile("USER.SAV", saves);
}

void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n==fuzz== check failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    // abort raises SIGABRT, which libFuzzer reports as a crash and for which it saves the input.
    // The report is flushed first, as abort need not do it.
    std::abort();
}

void AddSeed(SeedWriter& seeds, std::initializer_list<std::string_view> parts) {
    AddSeedBytes(seeds, JoinParts(parts));
}

void AddSeedBytes(SeedWriter& seeds, std::string_view bytes) {
    char name[32];
    // The count goes up before it is used, so the first seed is "seed-0001". A second run into the
    // same directory overwrites the seeds of the same numbers.
    std::snprintf(name, sizeof name, "/seed-%04d", ++seeds.count);
    const std::string path = seeds.dir + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !WriteAll(fd, bytes)) FuzzFail("cannot write a seed", path.c_str(), 0);
    close(fd);
}

std::string RepoFile(std::string_view path) {
    const int dir = open(SourceDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return "";
    std::string data = ReadAllAt(dir, std::string(path));
    close(dir);
    return data;
}

std::vector<std::string> RepoFiles(std::string_view pattern) {
    const std::string top = SourceDir() + "/";
    glob_t found{};
    std::vector<std::string> paths;
    // No match is an error for glob and gives an empty list. The full paths found are cut by the
    // length of the top, its '/' included.
    if (glob((top + std::string(pattern)).c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths.emplace_back(found.gl_pathv[i] + top.size());
    }
    globfree(&found);
    // Byte order, whatever the locale glob sorted by, so seeds made from the list get the same
    // numbers on different machines.
    std::sort(paths.begin(), paths.end());
    return paths;
}

int FuzzInitialize(const FuzzTarget& target, int* argc, char*** argv) {
    // Seed mode ends the process before paths, wraps or the scratch directory are touched, so a
    // relative directory counts from where the program was started.
    if (const char* dir = std::getenv("WAYFARER_FUZZ_SEEDS"); dir != nullptr && *dir != '\0') {
        mkdir(dir, 0777);
        SeedWriter seeds{dir};
        target.seeds(seeds);
        std::printf("%d seeds in %s\n", seeds.count, dir);
        // _exit does not flush the standard streams, so the line could be lost without this.
        std::fflush(stdout);
        _exit(0);
    }
    // Before libFuzzer sets its own handlers: the kit's signal set-up comes
    // first, so the fuzzer's SIGINT and SIGTERM handling stays in place.
    DoorInstallSignalHandlers();
    // Must come before ResetScratch, which changes the current directory that relative paths are
    // resolved against.
    AbsolutePaths(argc, argv);
    CheckWraps();
    MakeScratch();
    if (target.backdrop == Backdrop::kDemo) {
        CopyDemo(SourceDir() + "/scenario/demo", "");
        g_scratch.demo = true;
    }
    ResetScratch();
    if (g_scratch.demo) LoadDemoSettings();
    return 0;
}

int FuzzRunOne(const FuzzTarget& target, const uint8_t* data, size_t size) {
    ResetScratch();
    // The fuzzer itself may open files between runs: the run is measured alone.
    g_scratch.first_free_fd = ProbeFreeFd();
    const FuzzInput input = SplitInput(data, size);
    bool setup_exit = false;
    try {
        // A set-up error the target did not run under RunSetup ends the run early and is no
        // finding in itself.
        target.run(input);
    } catch (const FuzzSetupExit&) {
        setup_exit = true;
    }
    // Comes before the probe: the read end of a call's pipe would otherwise sit on a low number
    // and look like a file the engine left open.
    CloseCalls();
    if (setup_exit) CloseLeftOpenFds();
    // Every file the engine opened is closed again: a node runs for hours.
    FUZZ_CHECK(ProbeFreeFd() == g_scratch.first_free_fd);
    return 0;
}
