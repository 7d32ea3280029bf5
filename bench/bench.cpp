// Measures the figures of bench/README.md: bytes on the caller's line per
// screen and per step, player-file scans at many slots, many nodes logging
// on at once, a node waiting for a write lock, output system calls, start-up
// and peak memory. Each figure comes from the built program run as a BBS
// runs it (a remote call on pipes) in a copy of the demo scenario; system
// calls are counted with strace, time and memory with /usr/bin/time.
//
//   wayfarer-bench --program build/bench/wayfarer [--before OTHER] [--slots N]
//                  [--nodes N] [--hold SECONDS] [--source DIR] [--screens-only 1]
//                  [--show-screens 1]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "character/character_record.h"
#include "screen_reference.h"
#include "support/vt_screen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string program;
    std::string before;
    std::string source = ".";
    int slots = 32000;
    int nodes = 64;
    int hold_seconds = 10;
    int repeat = 5;
    bool show_screens = false;  // every screen of the table, rendered (stderr)
    bool screens_only = false;  // only the table of screens
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Clears the whole field first, so no old bytes stay behind the text, and copies at most size - 1
// bytes, so a zero always ends it. In a 4-byte field "UNUSED" becomes "UNU" and a zero.
void SetText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The record of a slot without an owner. MakeWorld also writes it for each slot of USER.SAV,
// whoever owns that slot in USER.STS.
CharacterRecord Blank() {
    CharacterRecord r{};
    SetText(r.caller_name.data(), r.caller_name.size(), "UNUSED");
    SetText(r.character_name.data(), r.character_name.size(), "UNUSED");
    r.gender = 'N';
    r.transports.fill(' ');
    r.transports[0] = '0';
    r.terrain = 1;
    r.map_x = 30;
    r.map_y = 13;
    r.relics_found.fill(' ');
    r.relics_delivered.fill(' ');
    return r;
}

CharacterRecord Character(const std::string& caller, const std::string& name, int map_y) {
    CharacterRecord r = Blank();
    SetText(r.caller_name.data(), r.caller_name.size(), caller);
    SetText(r.character_name.data(), r.character_name.size(), name);
    r.gender = 'F';
    r.gold = 1000;
    r.max_hit_points = 10;
    r.hit_points = 10;
    r.strength = 12;
    r.dexterity = 13;
    r.constitution = 14;
    r.disarm_trap = 40;
    r.alignment = 1;
    r.minutes_left = 45;
    r.map_y = static_cast<int16_t>(map_y);
    r.inventory = {255, 255, 1, 0, 0, 0, 0, 0, 0, 0};
    return r;
}

std::string Dorinfo(const std::string& first, const std::string& last, int node) {
    const char* lines[] = {"Bench BBS", "Sam", "Porter", "COM1", "38400 BAUD,N,8,1", "0"};
    std::string text;
    for (const char* l : lines)
        text += std::string(l) + "\r\n";
    text += first + "\r\n" + last + std::string("\r\nBenchville\r\n1\r\n30\r\n60\r\n") +
            std::to_string(node) + "\r\n";
    return text;
}

// A copy of the demo world with `slots` player slots; `owners` maps a slot
// to its caller ("First Last").
struct World {
    fs::path dir;
    // Removes the directory through the overload that reports errors in ec, since a throw from a
    // destructor would end the program. Callers declare the World before their Node, so the
    // process is gone before its directory is. An empty dir means MakeWorld never got as far as
    // making one.
    ~World() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

void MakeWorld(World& w, const Options& o, int slots, const std::map<int, std::string>& owners,
               int map_y = 13) {
    char name[] = "/tmp/wayfarer-bench-XXXXXX";
    w.dir = mkdtemp(name);
    fs::copy(fs::path(o.source) / "scenario/demo", w.dir, fs::copy_options::recursive);
    std::string config = ReadText(w.dir / "GAME.CFG");
    const size_t at = config.find("USERS 25");
    config.replace(at, 8, std::string("USERS ") + std::to_string(slots));
    WriteText(w.dir / "GAME.CFG", config);
    std::string sts, sav;
    const CharacterBytes blank = EncodeCharacter(Blank());
    for (int slot = 1; slot <= slots; ++slot) {
        const auto owner = owners.find(slot);
        const CharacterBytes b = owner == owners.end()
                                     ? blank
                                     : EncodeCharacter(Character(owner->second, "Hero", map_y));
        sts.append(reinterpret_cast<const char*>(b.data()), b.size());
        sav.append(reinterpret_cast<const char*>(blank.data()), blank.size());
    }
    WriteText(w.dir / "USER.STS", sts);
    WriteText(w.dir / "USER.SAV", sav);
    WriteText(w.dir / "DORINFO1.DEF", Dorinfo("Jane", "Doe", 1));
}

// The program on pipes, as a BBS runs a stdio door.
struct Node {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    std::string output;
    std::vector<size_t> pauses;  // offsets where output came again after a pause
    Clock::time_point last_output = Clock::now();
    VtScreen screen;
    bool ended = false;
    rusage usage{};
    int status = 0;
    ~Node() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
};

void Start(Node& n, const fs::path& dir, const std::vector<std::string>& argv) {
    int in[2], out[2];
    // With O_CLOEXEC a program started later does not keep the pipe ends of earlier nodes. If it
    // did, closing a node's input here would not give that node an end of input. The copies dup2
    // makes on 0 and 1 lack the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(2);
    n.pid = fork();
    if (n.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("WAYFARER_SEED", "1", 1);
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which live until execvp replaces the process.
        // execvp needs the null pointer at the end of the list.
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The child's ends must be closed here. While this process held out[1], reading n.out would
    // never report the end of the output.
    close(in[0]);
    close(out[1]);
    n.in = in[1];
    n.out = out[0];
    fcntl(n.out, F_SETFL, O_NONBLOCK);
}

// A handful of keys fits in the pipe, so this returns before the program reads them. main ignores
// SIGPIPE, so if the program has already ended the write fails and is reported here.
void Send(Node& n, const std::string& keys) {
    if (write(n.in, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        std::cerr << "cannot send keys\n";
    }
}

// Keys already sent can still be read; after them the program sees the end of its input. The -1
// keeps the destructor from closing the number a second time.
void EndInput(Node& n) {
    close(n.in);
    n.in = -1;
}

// Reads output until none came for `quiet_ms` (or the output ended).
void Drain(Node& n, int quiet_ms) {
    char buffer[65536];
    for (;;) {
        pollfd p{n.out, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return;
        const ssize_t got = read(n.out, buffer, sizeof buffer);
        if (got <= 0) return;
        // The program pauses with a screen shown (a fight's blows): a state
        // of its own between two keys.
        const auto now = Clock::now();
        if (now - n.last_output > std::chrono::milliseconds(300) && !n.output.empty())
            n.pauses.push_back(n.output.size());
        n.last_output = now;
        n.output.append(buffer, static_cast<size_t>(got));
        VtFeed(n.screen, std::string_view(buffer, static_cast<size_t>(got)));
    }
}

// Reads until the output ends or 20 seconds pass in silence, then blocks until the process exits.
// Reading comes first because a program stuck on a full pipe would never exit.
void Finish(Node& n) {
    Drain(n, 20000);
    wait4(n.pid, &n.status, 0, &n.usage);
    // Once reaped, the pid may be given to another process, so the destructor must no longer
    // signal it.
    n.ended = true;
}

// Puts the wrapper (strace or time) with its own options before the program and the program's
// arguments last. The program path is made absolute because Start changes directory before the
// exec.
std::vector<std::string> Command(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(fs::absolute(program).string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Counts the bytes of escape sequences that end in 'm'. For ESC[1;33m the scan stops at index 6
// and adds 7 bytes. Sequences with another final byte, such as a cursor move, are stepped over
// uncounted, and so is one cut off at the end of the text.
size_t ColourBytes(std::string_view s) {
    size_t total = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '\x1b' || s[i + 1] != '[') continue;
        size_t end = i + 2;
        while (end < s.size() && (s[end] < 0x40 || s[end] > 0x7e))
            ++end;
        if (end < s.size() && s[end] == 'm') total += end - i + 1;
        i = end;
    }
    return total;
}

// Finished table cells by row key. The keys must match those of rows in main, where a key without
// a value prints as "-".
struct Figures {
    std::map<std::string, std::string> values;
};

std::string Fixed(double v, int decimals = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Bytes per screen of the demo, key by key.
void MeasureScreens(const Options& o, const std::string& program, Figures& f) {
    World w;
    MakeWorld(w, o, 25, {{1, "Jane Doe"}});
    Node n;
    Start(n, w.dir, Command(program, {}));
    // A silence of this many milliseconds counts as the end of a screen, so a longer pause within
    // a screen would move its remaining bytes to the next key.
    const int quiet = 300;
    Drain(n, quiet);
    // Two spaces pass the two welcome screens, one at a time, so their output is not counted with
    // the menu.
    for (int i = 0; i < 2; ++i) {
        Send(n, " ");
        Drain(n, quiet);
    }
    // Returns only what the given keys added to the output. Each key waits for silence before the
    // next is sent, so the program never finds later keys already waiting while it draws.
    auto bytes_for = [&](const std::string& keys) {
        const size_t before = n.output.size();
        for (char k : keys) {
            Send(n, std::string(1, k));
            Drain(n, quiet);
        }
        return n.output.substr(before);
    };
    // Leaves the menu first, so that the space after it draws the menu again and just that drawing
    // is measured. The "H " below takes in a profile and the menu after it.
    bytes_for("G");
    const std::string menu = bytes_for(" ");
    const std::string profile = bytes_for("H ");
    const std::string map = bytes_for("P");
    const std::string step = bytes_for("2");
    bytes_for("QQ");
    EndInput(n);
    Finish(n);
    f.values["step"] = std::to_string(step.size());
    // The share of colour bytes: 600 of 1500 bytes print as "1500 (40 % colour)". The max keeps an
    // empty map from dividing by zero.
    f.values["map"] = std::to_string(map.size()) + " (" +
                      Fixed(100.0 * static_cast<double>(ColourBytes(map)) /
                            static_cast<double>(std::max<size_t>(map.size(), 1))) +
                      " % colour)";
    f.values["menu"] =
        std::to_string(menu.size()) + std::string(" / ") + std::to_string(profile.size());
}

// One key of a scripted session and the screen it leads to: `label` names
// the screen in the table ("" = not in it).
struct ScriptKey {
    const char* keys;
    const char* label;
};

// A session with every key typed ahead; WAYFARER_KEY_LOG gives the bytes
// sent before each key read, so that the screen of each key is the output
// between two reads.
struct Session {
    std::string output;
    std::vector<size_t> reads;
    std::vector<size_t> pauses;
};

Session PlayTypedAhead(const fs::path& dir, const std::string& program, const std::string& keys) {
    const fs::path log = dir / "keys.log";
    fs::remove(log);
    setenv("WAYFARER_KEY_LOG", log.c_str(), 1);
    Node n;
    Start(n, dir, Command(program, {}));
    unsetenv("WAYFARER_KEY_LOG");
    Send(n, keys);
    EndInput(n);
    Finish(n);
    Session s;
    s.output = n.output;
    s.pauses = n.pauses;
    std::istringstream lines(ReadText(log));
    std::string line;
    while (std::getline(lines, line))
        s.reads.push_back(std::stoull(line));
    return s;
}

struct ScreenFigure {
    std::string label;
    size_t ours = 0;
    size_t reference = 0;
    bool verified = false;
};

// For each labelled key: our bytes from the key read before it to the next
// one, and the reference's bytes for the same change of screen, re-rendered
// to check that they give the same screen.
void ScreenFigures(const Options& o, const Session& s, const std::string& first_label,
                   const std::vector<ScriptKey>& script, std::vector<ScreenFigure>& figures) {
    std::vector<std::string> labels;  // by key read: the screen shown at that read
    labels.push_back(first_label);
    for (const ScriptKey& k : script) {
        for (size_t i = 0; k.keys[i] != '\0'; ++i)
            labels.push_back(k.keys[i + 1] == '\0' ? k.label : "");
    }
    VtScreen before;
    size_t from = 0;
    for (size_t i = 0; i < labels.size() && i < s.reads.size(); ++i) {
        const size_t to = s.reads[i];
        if (to < from || to > s.output.size()) break;
        const std::string_view bytes = std::string_view(s.output).substr(from, to - from);
        if (!labels[i].empty()) {
            VtScreen after;
            VtFeed(after, std::string_view(s.output).substr(0, to));
            ScreenFigure f;
            f.label = labels[i];
            f.ours = bytes.size();
            // The reference goes through the screens shown during pauses too.
            std::vector<size_t> states;
            for (const size_t p : s.pauses) {
                if (p > from && p < to) states.push_back(p);
            }
            states.push_back(to);
            std::string reference;
            f.verified = true;
            size_t at = from;
            for (const size_t state : states) {
                VtScreen was, next, check;
                VtFeed(was, std::string_view(s.output).substr(0, at));
                VtFeed(next, std::string_view(s.output).substr(0, state));
                const std::string piece = ReferenceBytes(was, next);
                VtFeed(check, std::string_view(s.output).substr(0, at));
                VtFeed(check, piece);
                f.verified = f.verified && LookDifference(check, next).empty();
                reference += piece;
                at = state;
            }
            f.reference = reference.size();
            if (o.show_screens) {
                std::cerr << "== " << f.label << "\n" << VtDump(after) << "sent:\n";
                for (const char c : bytes) {
                    if (c == '\x1b') {
                        std::cerr << "\\e";
                    } else if (c == '\r') {
                        std::cerr << "\\r";
                    } else if (c == '\n') {
                        std::cerr << "\\n";
                    } else {
                        std::cerr << c;
                    }
                }
                std::cerr << "\nreference:\n" << reference << "\n";
            }
            figures.push_back(f);
        }
        VtFeed(before, bytes);
        from = to;
    }
}

std::string Ratio(const ScreenFigure& f) {
    if (f.reference == 0) return f.ours == 0 ? "1.00" : "-";
    return Fixed(static_cast<double>(f.ours) / static_cast<double>(f.reference), 2);
}

// Seconds on a line of `baud` (ten bits a byte).
std::string LineSeconds(size_t bytes, int baud) {
    return Fixed(static_cast<double>(bytes) * 10.0 / baud, 1);
}

// The main screens of the demo, keys typed ahead in one call from the start
// on the road south of the town: the welcome screens, log-on, the menu's
// listings and profile, the map and steps in all eight directions, a fight,
// and the town with each establishment's list and a purchase.
const std::vector<ScriptKey> kDemoScript = {
    {" ", "credits screen"},
    {" ", "log-on, 25 slots"},
    {"E", "high scores"},
    {" ", "main menu"},
    {"G", "player list"},
    {" ", ""},
    {"H", "profile"},
    {" ", ""},
    {"P", "map draw"},
    {"2", "step 2 (south)"},
    {"8", "step 8 (north)"},
    {"6", "step 6 (east)"},
    {"4", "step 4 (west)"},
    {"3", "step 3 (south-east), a monster"},
    {" ", "fight prompt"},
    {"A", "fight round (A)"},
    {"A", "fight round (A), the monster's blow"},
    {" ", "fight prompt again"},
    {"A", "fight round (A), the monster killed"},
    {" ", "map after the fight"},
    {"7", "step 7 (north-west)"},
    {"1", "step 1 (south-west)"},
    {"9", "step 9 (north-east)"},
    {"8", "town question"},
    {"Y", "town description"},
    {" ", "town menu after the town's description"},
    {" ", "town menu after an unknown key"},
    {"W", "weapon shop description"},
    {" ", "weapon shop list"},
    {"A", "weapon shop: buy question"},
    {"Y", "weapon shop: list after a purchase"},
    {"Q", "town menu after an establishment"},
    {"A", "armory description"},
    {" ", "armory list"},
    {"C", "armory: buy question"},
    {"Y", "armory: list after a purchase"},
    {"Q", ""},
    {"C", ""},
    {" ", "alchemy shop list"},
    {"A", "alchemy shop: buy question"},
    {"Y", "alchemy shop: purchase answer"},
    {" ", "alchemy shop: list redrawn after a purchase"},
    {"Q", ""},
    {"I", ""},
    {" ", "inn list"},
    {"S", "inn: stay question"},
    {"Y", "inn: stay answer"},
    {" ", "town menu after the inn"},
    {"M", ""},
    {" ", "temple list"},
    {"A", "temple: healing question"},
    {"Y", "temple: list after the answer"},
    {"Q", ""},
    {"T", ""},
    {" ", "transport shop list"},
    {"A", "transport shop: buy question"},
    {"Y", "transport shop: list after a purchase"},
    {"Q", ""},
    {"Q", "map after the town"},
    {"Q", ""},
    {"Q", ""},
};

// From the road below the barrow's mouth into its first level and a step.
const std::vector<ScriptKey> kDungeonScript = {
    {" ", ""},
    {" ", ""},
    {"P", ""},
    {"8", "dungeon question"},
    {"Y", "dungeon level draw (demo barrow)"},
    {"2", "dungeon step"},
    {"Q", ""},
    {"Q", ""},
};

// The log-on, from the credits screen to the menu, and the player list,
// with the caller in the last of `slots` slots, all used when `full`.
const std::vector<ScriptKey> kBoardScript = {
    {" ", ""}, {" ", "log-on"}, {"G", "player list"}, {"N", ""}, {" ", ""}, {"Q", ""},
};

// The figures of one call: `first_label` names the screen before the first
// key, `prefix` goes before every label.
void RunScript(const Options& o, const std::string& program, const fs::path& dir,
               const std::string& first_label, const std::vector<ScriptKey>& script,
               const std::string& prefix, std::vector<ScreenFigure>& figures) {
    std::string keys;
    for (const ScriptKey& k : script)
        keys += k.keys;
    const Session s = PlayTypedAhead(dir, program, keys);
    const size_t first = figures.size();
    ScreenFigures(o, s, first_label, script, figures);
    for (size_t i = first; i < figures.size(); ++i)
        figures[i].label = prefix + figures[i].label;
}

std::vector<ScreenFigure> MeasureScreenFigures(const Options& o, const std::string& program) {
    std::vector<ScreenFigure> figures;
    {
        World w;
        MakeWorld(w, o, 25, {{1, "Jane Doe"}});
        RunScript(o, program, w.dir, "welcome screen", kDemoScript, "", figures);
    }
    {
        World w;
        MakeWorld(w, o, 25, {{1, "Jane Doe"}}, 8);
        RunScript(o, program, w.dir, "", kDungeonScript, "", figures);
    }
    for (const int slots : {20, 32767}) {
        std::map<int, std::string> owners;
        for (int slot = 1; slot < slots; ++slot)
            owners[slot] = "Caller " + std::to_string(slot);
        owners[slots] = "Jane Doe";
        World w;
        MakeWorld(w, o, slots, owners);
        RunScript(o, program, w.dir, "", kBoardScript,
                  std::to_string(slots) + " players: ", figures);
    }
    return figures;
}

void PrintScreenTable(const std::vector<ScreenFigure>& figures) {
    std::cout << "| Screen | Bytes | Reference | Ratio | At 2400 baud (s) |\n"
                 "|---|---|---|---|---|\n";
    for (const ScreenFigure& f : figures) {
        std::cout << "| " << f.label << " | " << f.ours << " | " << f.reference
                  << (f.verified ? "" : " (NOT VERIFIED)") << " | " << Ratio(f) << " | "
                  << LineSeconds(f.ours, 2400) << " |\n";
    }
}

// Output system calls of a whole session (strace): writes to the caller and
// polls, and the bytes per write.
void MeasureOutputCalls(const Options& o, const std::string& program, Figures& f) {
    World w;
    MakeWorld(w, o, 25, {{1, "Jane Doe"}});
    const fs::path trace = w.dir / "strace.txt";
    Node n;
    Start(n, w.dir,
          Command(program, {}, {"strace", "-f", "-e", "trace=write,poll,sendto", "-o", trace}));
    // The whole session is sent at once, so no time is spent waiting between keys. Calls are
    // counted over everything from the welcome screens to the quit.
    Send(n, "  G H P2266Q Q");
    EndInput(n);
    Finish(n);
    std::istringstream lines(ReadText(trace));
    std::string line;
    long writes = 0, polls = 0;
    while (std::getline(lines, line)) {
        // With -f strace may put a process number before the call, so the text is looked for
        // anywhere in the line. The comma after the 1 keeps descriptors such as 10 out of the
        // count.
        if (line.find("write(1,") != std::string::npos) ++writes;
        if (line.find("poll([{fd=1,") != std::string::npos) ++polls;
    }
    f.values["syscalls"] =
        std::to_string(writes) + std::string(" writes, ") + std::to_string(polls) + " polls for " +
        std::to_string(n.output.size()) + " bytes (" +
        Fixed(static_cast<double>(n.output.size()) / static_cast<double>(std::max(writes, 1L))) +
        " bytes a write)";
}

// strace -c of one run: calls of `name`.
long CallCount(const std::string& summary, const std::string& name) {
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word)
            w.push_back(word);
        // A summary row reads: share, seconds, microseconds per call, calls, errors, name. The
        // errors column is blank when there were none, so the count is taken from the front and
        // the name from the back: "12.00 0.000100 5 20 fcntl" gives 20.
        if (w.size() >= 5 && w.back() == name) return std::atol(w[3].c_str());
    }
    return 0;
}

// One call that passes the welcome screens and quits at once.
void QuitCall(const fs::path& dir, const std::vector<std::string>& command) {
    Node n;
    Start(n, dir, command);
    Send(n, "  Q");
    EndInput(n);
    Finish(n);
}

// The median time of `count` such calls, in milliseconds.
double MedianQuitCallMs(const fs::path& dir, const std::string& program, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        // The time covers starting the process, reading all its output and waiting for its exit.
        const auto start = Clock::now();
        QuitCall(dir, Command(program, {}));
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    // An odd count gives the middle time, index 2 of 5; an even one gives the upper of the two
    // middle times. count must be at least 1, which main ensures for --repeat.
    return times[times.size() / 2];
}

// Finding the caller in the last of `slots` slots: the whole process, from
// start to end (welcome screens, search, menu, quit).
void MeasureScan(const Options& o, const std::string& program, Figures& f) {
    World w;
    // The owner sits in the very last slot, so a search from the front has to pass all the others.
    MakeWorld(w, o, o.slots, {{o.slots, "Jane Doe"}});
    const double median = MedianQuitCallMs(w.dir, program, o.repeat);
    const fs::path summary = w.dir / "strace.txt";
    // Counting takes a run of its own, because strace slows each system call it follows and would
    // spoil the times above.
    QuitCall(w.dir, Command(program, {}, {"strace", "-f", "-c", "-o", summary}));
    const std::string counts = ReadText(summary);
    f.values["scan"] = Fixed(median) + " ms; " + std::to_string(CallCount(counts, "fcntl")) +
                       " fcntl, " + std::to_string(CallCount(counts, "read")) + " read";
    // Start-up and peak memory: /usr/bin/time of the same run.
    const fs::path timing = w.dir / "time.txt";
    // %e is the elapsed time in seconds and %M the peak resident memory in KiB. The line break
    // that time adds is taken off below, since it would split the table row.
    QuitCall(w.dir, Command(program, {}, {"/usr/bin/time", "-f", "%e s, %M KiB", "-o", timing}));
    std::string t = ReadText(timing);
    if (!t.empty() && t.back() == '\n') t.pop_back();
    f.values["rss"] = t;
}

// Start-up at 25 slots: from start to the end of a call that quits at once.
void MeasureStartUp(const Options& o, const std::string& program, Figures& f) {
    World w;
    MakeWorld(w, o, 25, {{1, "Jane Doe"}});
    f.values["startup"] = Fixed(MedianQuitCallMs(w.dir, program, 5 * o.repeat), 1) + " ms";
}

// `nodes` callers whose characters are in the last slots log on at once.
void MeasureNodes(const Options& o, const std::string& program, Figures& f) {
    std::map<int, std::string> owners;
    for (int i = 1; i <= o.nodes; ++i)
        owners[o.slots - 3 * (i - 1)] = std::string("Caller N") + std::to_string(i);
    World w;
    MakeWorld(w, o, o.slots, owners);
    const std::string config = ReadText(w.dir / "GAME.CFG");
    for (int i = 1; i <= o.nodes; ++i) {
        const std::string node = std::string("NODE") + std::to_string(i);
        fs::create_directory(w.dir / node);
        WriteText(w.dir / node / "DORINFO1.DEF",
                  Dorinfo("Caller", std::string("N") + std::to_string(i), i));
        WriteText(w.dir / (node + ".CFG"), config + "DROPFILE " + node + "\r\n");
    }
    const std::string before = ReadText(w.dir / "USER.STS");
    std::vector<std::unique_ptr<Node>> nodes;
    const auto start = Clock::now();
    for (int i = 1; i <= o.nodes; ++i) {
        auto n = std::make_unique<Node>();
        Start(*n, w.dir, Command(program, {std::string("CFG:NODE") + std::to_string(i) + ".CFG"}));
        Send(*n, "  Q");
        EndInput(*n);
        nodes.push_back(std::move(n));
    }
    double user = 0, system = 0;
    bool all_ok = true;
    for (auto& n : nodes) {
        Finish(*n);
        user += static_cast<double>(n->usage.ru_utime.tv_sec) +
                static_cast<double>(n->usage.ru_utime.tv_usec) / 1e6;
        system += static_cast<double>(n->usage.ru_stime.tv_sec) +
                  static_cast<double>(n->usage.ru_stime.tv_usec) / 1e6;
        all_ok = all_ok && WIFEXITED(n->status) && WEXITSTATUS(n->status) == 0 &&
                 n->output.find("Not Found.") == std::string::npos &&
                 n->output.find("Quit Game") != std::string::npos;
    }
    const double took = Ms(Clock::now() - start);
    const std::string after = ReadText(w.dir / "USER.STS");
    const bool intact = after.size() == before.size();
    f.values["nodes"] = Fixed(took) + " ms; CPU " + Fixed(user, 2) + " s user, " +
                        Fixed(system, 2) + " s system" +
                        (all_ok && intact ? "" : " (A NODE FAILED)");
}

// /proc/PID: CPU seconds (user + system) and voluntary context switches.
void ProcessCounters(pid_t pid, double& cpu, long& switches) {
    std::string stat = ReadText(std::string("/proc/") + std::to_string(pid) + "/stat");
    // The process name stands in brackets and may itself hold spaces or brackets, so the fields
    // are split only after the last ')'. The first word then is field 3 of stat, which puts user
    // and system time, fields 14 and 15, at v[11] and v[12].
    const size_t close = stat.rfind(')');
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> v;
    std::string x;
    while (fields >> x)
        v.push_back(x);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    cpu = v.size() > 13 ? (std::atof(v[11].c_str()) + std::atof(v[12].c_str())) / tick : 0;
    // Time on the CPU in nanoseconds, finer than the clock ticks of stat.
    const std::string schedstat =
        ReadText(std::string("/proc/") + std::to_string(pid) + "/schedstat");
    // The first number of schedstat replaces the value above where the kernel offers it: 250000000
    // becomes 0.25 s. atof stops at the space after it.
    if (!schedstat.empty()) cpu = std::atof(schedstat.c_str()) / 1e9;
    std::istringstream status(ReadText(std::string("/proc/") + std::to_string(pid) + "/status"));
    std::string line;
    switches = 0;
    while (std::getline(status, line)) {
        // Matching at position 0 leaves out the "nonvoluntary_ctxt_switches:" line. The label is
        // 24 characters long, so the number follows from there.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            switches = std::atol(line.substr(24).c_str());
    }
}

// A node saves while another process holds USER.SAV for writing.
void MeasureLockWait(const Options& o, const std::string& program, Figures& f) {
    World w;
    MakeWorld(w, o, 25, {{1, "Jane Doe"}});
    Node n;
    Start(n, w.dir, Command(program, {}));
    Send(n, "  ");
    Drain(n, 500);
    const int held = open((w.dir / "USER.SAV").c_str(), O_RDWR | O_CLOEXEC);
    // The braces zero the rest: start and length 0 cover the whole file, and this kind of lock
    // requires a process id of 0. It belongs to the open file, and F_OFD_SETLK fails at once
    // instead of waiting if another process holds a lock.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (held < 0 || fcntl(held, F_OFD_SETLK, &lock) != 0) std::exit(2);
    double cpu0 = 0, cpu1 = 0;
    long sw0 = 0, sw1 = 0;
    // Taken with the lock held but before the S is sent, so start-up and the first screens stay
    // out of the difference.
    ProcessCounters(n.pid, cpu0, sw0);
    Send(n, "S");
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(o.hold_seconds))
        Drain(n, 200);
    // Read before the lock is let go, so the work of the save itself does not count. Closing the
    // descriptor then releases the lock and the node can go on.
    ProcessCounters(n.pid, cpu1, sw1);
    close(held);
    Drain(n, 1000);
    Send(n, "Q");
    EndInput(n);
    Finish(n);
    f.values["lock"] = Fixed((cpu1 - cpu0) * 1000.0, 1) + " ms CPU, " +
                       Fixed(static_cast<double>(sw1 - sw0) / o.hold_seconds, 1) +
                       " wake-ups a second";
}

// The measurements run one after another, so they do not compete for the processor.
Figures Measure(const Options& o, const std::string& program) {
    Figures f;
    std::cerr << "measuring " << program << "\n";
    MeasureScreens(o, program, f);
    MeasureOutputCalls(o, program, f);
    MeasureScan(o, program, f);
    MeasureStartUp(o, program, f);
    MeasureNodes(o, program, f);
    MeasureLockWait(o, program, f);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--program") o.program = value;
        if (key == "--before") o.before = value;
        if (key == "--source") o.source = value;
        if (key == "--slots") o.slots = std::atoi(value.c_str());
        if (key == "--nodes") o.nodes = std::atoi(value.c_str());
        if (key == "--hold") o.hold_seconds = std::atoi(value.c_str());
        if (key == "--repeat") o.repeat = std::max(1, std::atoi(value.c_str()));
        if (key == "--show-screens") o.show_screens = value == "1";
        if (key == "--screens-only") o.screens_only = value == "1";
    }
    if (o.program.empty()) {
        std::cerr << "usage: wayfarer-bench --program PATH [--before PATH] [--source DIR]\n"
                     "       [--slots N] [--nodes N] [--hold SECONDS] [--repeat N]\n"
                     "       [--screens-only 1] [--show-screens 1]\n";
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    if (o.screens_only) {
        PrintScreenTable(MeasureScreenFigures(o, o.program));
        return 0;
    }
    std::vector<std::pair<std::string, Figures>> columns;
    if (!o.before.empty()) columns.emplace_back("before", Measure(o, o.before));
    columns.emplace_back(o.before.empty() ? "now" : "after", Measure(o, o.program));

    const std::string slots = std::to_string(o.slots);
    const std::pair<const char*, std::string> rows[] = {
        {"step", "One plain wilderness step (bytes)"},
        {"map", "Full Play Game map draw, demo (bytes)"},
        {"menu", "Main menu / profile + menu (bytes)"},
        {"scan", "Finding the caller in " + slots + " slots (last slot), whole process"},
        {"nodes", std::to_string(o.nodes) + " nodes logging on at once, " + slots + " slots"},
        {"lock",
         std::string("A node waiting ") + std::to_string(o.hold_seconds) + " s for a write lock"},
        {"syscalls", "Output system calls (a session)"},
        {"startup", "Start-up to the end of a quit call, 25 slots (median)"},
        {"rss", "Whole process at " + slots + " slots: time, peak RSS"},
    };
    std::cout << "| Figure |";
    for (const auto& c : columns)
        std::cout << " " << c.first << " |";
    std::cout << "\n|---|";
    for (size_t i = 0; i < columns.size(); ++i)
        std::cout << "---|";
    std::cout << "\n";
    for (const auto& [key, title] : rows) {
        std::cout << "| " << title << " |";
        for (const auto& c : columns) {
            const auto v = c.second.values.find(key);
            std::cout << " " << (v == c.second.values.end() ? "-" : v->second) << " |";
        }
        std::cout << "\n";
    }
    if (!o.before.empty()) {
        std::cout << "\nScreens, before:\n";
        PrintScreenTable(MeasureScreenFigures(o, o.before));
        std::cout << "\nScreens, after:\n";
    }
    PrintScreenTable(MeasureScreenFigures(o, o.program));
    return 0;
}
