// The whole game under load: N nodes (8 here; WAYFARER_SOAK_NODES for more)
// play the demo scenario at once with random keys for a fixed time
// (WAYFARER_SOAK_SECONDS), each calling again as soon as its call ends:
// creating, walking, fighting, shopping, entering the dungeon, saving, dying
// and resurrecting. At the end every call has exited 0, no sanitizer
// reported anything, no node went silent for 10 s while keys kept coming,
// the player files are whole with one slot per caller, and every explored
// map is whole.
//
// Random keys seldom walk far, so the soak's copy of the demo starts new
// characters on the north road at (30,8), one step south of the barrow
// mouth, and half the callers begin with a character by the town gate.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reliability_util.h"
#include "support/child_process.h"
#include "support/process_harness.h"
#include "support/sent_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// What a caller types, weighted so that calls get somewhere: walking,
// answers, key waits, every menu's letters, and now and then any character.
char RandomKey(std::mt19937& rng) {
    static const std::string kMoves = "12346789";
    static const std::string kLetters = "ABCDEFGHILMPSTUVWXR";
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    auto pick = [&](const std::string& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    if (roll < 36) return pick(kMoves);
    if (roll < 47) return 'Y';
    if (roll < 50) return 'N';
    if (roll < 60) return '\r';
    if (roll < 68) return ' ';
    if (roll < 94) return pick(kLetters);
    if (roll < 95) return 'Q';
    if (roll < 96) return 'J';
    return static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
}

// Texts that show what the calls did, counted in everything the nodes sent.
constexpr std::pair<const char*, const char*> kEvents[] = {
    {"creation questions", "Is this character acceptable"},
    {"fight prompts", "[V]iew Opponent"},
    {"monsters killed", "You killed the "},
    {"town screens", "Population:"},
    {"establishment screens", "Proprietor:"},
    {"purchase questions", "Buy this "},
    {"dungeon questions", "Would you like to enter this dungeon?"},
    {"saves", "Saving..."},
    {"dead-character menus", "Your character is dead."},
    {"resurrections", "Resurrecting Character"},
};

struct SoakNode;
std::string LineFor(SoakNode& node);

struct SoakNode {
    int number = 0;
    std::string user;
    std::string directory;
    std::unique_ptr<Process> call;
    std::mt19937 rng;
    std::string output;   // of the current call
    std::string typing;   // a line being typed, one key a turn
    size_t answered = 0;  // output size when the last line prompt was answered
    std::string stderr_text;
    Clock::time_point started{};
    Clock::time_point last_output{};
    Clock::time_point next_key{};
    int calls = 0;
    long keys = 0;
    long longest_silence_ms = 0;
    std::vector<int> bad_exits;
    std::map<std::string, long> events;
};

// The two line prompts that random keys would hardly ever get past: a name
// and an alignment number are typed whole (once per prompt shown).
std::string LineFor(SoakNode& node) {
    const size_t tail = node.output.size() > 120 ? node.output.size() - 120 : 0;
    if (node.output.size() == node.answered) return "";
    const std::string recent = node.output.substr(std::max(tail, node.answered));
    std::string line;
    if (recent.find("Please choose an alignment: ") != std::string::npos) {
        line = std::to_string(std::uniform_int_distribution<int>(1, 5)(node.rng)) + "\r";
    } else if (recent.find("Please input your character's name. ") != std::string::npos) {
        line = "Soak " + std::string(1, static_cast<char>('A' + node.rng() % 26)) + "\r";
    }
    if (!line.empty()) node.answered = node.output.size();
    return line;
}

void Count(SoakNode& node) {
    const std::string plain = PlainText(node.output);
    for (const auto& [what, text] : kEvents) {
        for (size_t at = plain.find(text); at != std::string::npos; at = plain.find(text, at + 1)) {
            ++node.events[what];
        }
    }
    node.output.clear();
    node.typing.clear();
    node.answered = 0;
}

bool Call(SoakNode& node, const std::string& game_dir) {
    node.call = std::make_unique<Process>();
    SpawnOptions options;
    options.directory = game_dir;
    options.args = {"CFG:NODE" + std::to_string(node.number) + ".CFG"};
    options.seed = std::to_string(node.number * 100000 + node.calls);
    // Every other call sends each screen in full, as drawn, so that the
    // screens it went through can be read from its bytes; the others send
    // only what changes on the caller's screen.
    if (node.calls % 2 == 1) options.env.emplace_back("WAYFARER_FULL_ANSI", "1");
    if (!Spawn(*node.call, options)) return false;
    ++node.calls;
    node.started = node.last_output = Clock::now();
    return true;
}

// Takes in what the node sent; true while its call goes on.
bool Drain(SoakNode& node) {
    Process& p = *node.call;
    bool out_eof = false, err_eof = false;
    ReadAvailable(p.out_fd, out_eof, [&](std::string_view bytes) {
        node.output.append(bytes);
        node.last_output = Clock::now();
    });
    ReadAvailable(p.err_fd, err_eof,
                  [&](std::string_view bytes) { node.stderr_text.append(bytes); });
    ReapChild(p, false);
    return !p.exited;
}

void EndCall(SoakNode& node) {
    Process& p = *node.call;
    ReapChild(p, true);
    if (p.exit_code != 0) node.bad_exits.push_back(p.exit_code);
    Count(node);
}

bool SanitizerReport(const std::string& text) {
    for (const char* mark :
         {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"}) {
        if (text.find(mark) != std::string::npos) return true;
    }
    return false;
}

TEST(Soak, NodesPlayTheDemoWithRandomKeysAndLoseNothing) {
    const int nodes = EnvNumber("WAYFARER_SOAK_NODES", 8);
    const int seconds = EnvNumber("WAYFARER_SOAK_SECONDS", 40);
    const int users = nodes + 8;
    signal(SIGPIPE, SIG_IGN);

    TempDir dir;
    const std::string game_dir = dir.path;
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), game_dir);
    SetConfigValue(game_dir, "USERS", std::to_string(users));
    SetConfigValue(game_dir, "WHORES", "yes");
    {
        const std::string control = JoinPath(game_dir, "SCENARIO.CTL");
        std::string text = ReadFile(control);
        const size_t at = text.find("STARTY 13\r\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 11, "STARTY 8\r\n");
        WriteFile(control, text);
    }
    const std::string config = ReadFile(JoinPath(game_dir, "GAME.CFG"));

    std::vector<SoakNode> soak(static_cast<size_t>(nodes));
    for (int n = 1; n <= nodes; ++n) {
        SoakNode& node = soak[static_cast<size_t>(n - 1)];
        node.number = n;
        node.user = "Soak Caller " + std::to_string(n);
        node.rng.seed(static_cast<uint32_t>(n));
        node.directory = "node" + std::to_string(n);
        mkdir(JoinPath(game_dir, node.directory).c_str(), 0755);
        WriteDorinfo(JoinPath(game_dir, node.directory), {.user_name = node.user, .node = n});
        WriteFile(JoinPath(game_dir, "NODE" + std::to_string(n) + ".CFG"),
                  config + "DROPFILE " + node.directory + "\r\n");
    }
    // The first call creates the player files, as a SysOp's first local start would.
    {
        WriteDorinfo(game_dir, {.user_name = "SysOp", .local = true});
        SpawnOptions options;
        options.directory = game_dir;
        options.connection = Connection::kLocalPty;
        Process p;
        ASSERT_TRUE(Spawn(p, options));
        for (int wait = 0; wait < 2; ++wait) {
            const size_t from = p.output.size();
            ASSERT_TRUE(WaitForBytes(p, "Press any key to continue...", 10000, from));
            ASSERT_TRUE(Send(p, " "));
        }
        ASSERT_TRUE(WaitForText(p, "Create a new one?", 10000)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "y"));
        ASSERT_TRUE(WaitForText(p, "Create new character", 10000)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "n"));
        ASSERT_EQ(WaitForExit(p, 10000), 0);
    }
    // Half the callers have a character already, on the road by the town
    // gate at (30,13); the others create theirs by the barrow.
    {
        std::string players = ReadFile(JoinPath(game_dir, "USER.STS"));
        for (int n = 1; n <= nodes / 2; ++n) {
            CharacterRecord r = CharacterVersion("Soak Caller " + std::to_string(n),
                                                 "Walker " + std::to_string(n), n);
            r.terrain = 1;
            r.map_x = 30;
            r.map_y = 13;
            r.dungeon = r.dungeon_level = r.dungeon_x = r.dungeon_y = 0;
            r.minutes_left = 60;
            players.replace(static_cast<size_t>(n - 1) * kCharacterRecordSize, kCharacterRecordSize,
                            RecordBytes(r));
        }
        WriteFile(JoinPath(game_dir, "USER.STS"), players);
    }

    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (SoakNode& node : soak)
        ASSERT_TRUE(Call(node, game_dir));
    while (Clock::now() < end) {
        std::vector<pollfd> fds;
        for (SoakNode& node : soak)
            fds.push_back({node.call->out_fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 5);
        const auto now = Clock::now();
        for (SoakNode& node : soak) {
            if (!Drain(node)) {
                EndCall(node);
                ASSERT_TRUE(Call(node, game_dir));
                continue;
            }
            const auto silent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - node.last_output);
            node.longest_silence_ms = std::max<long>(node.longest_silence_ms, silent.count());
            if (now < node.next_key) continue;
            if (node.typing.empty()) node.typing = LineFor(node);
            char key = RandomKey(node.rng);
            if (!node.typing.empty()) {
                key = node.typing.front();
                node.typing.erase(0, 1);
            }
            if (write(node.call->in_fd, &key, 1) == 1) ++node.keys;
            node.next_key = now + std::chrono::milliseconds(
                                      std::uniform_int_distribution<int>(10, 40)(node.rng));
        }
    }
    // Time is up: every caller hangs up, and every call ends in order.
    for (SoakNode& node : soak) {
        Drain(node);
        HangUp(*node.call);
    }
    for (SoakNode& node : soak) {
        const int code = WaitForExit(*node.call, 5000);
        node.stderr_text += node.call->stderr_text;
        if (code != 0) node.bad_exits.push_back(code);
        Count(node);
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;

    long keys = 0, calls = 0, silence = 0;
    std::map<std::string, long> events;
    for (SoakNode& node : soak) {
        SCOPED_TRACE(node.user);
        keys += node.keys;
        calls += node.calls;
        silence = std::max(silence, node.longest_silence_ms);
        for (const auto& [what, count] : node.events)
            events[what] += count;
        EXPECT_EQ(node.bad_exits, std::vector<int>{}) << node.stderr_text.substr(0, 4000);
        EXPECT_FALSE(SanitizerReport(node.stderr_text)) << node.stderr_text.substr(0, 4000);
        EXPECT_LT(node.longest_silence_ms, 10000) << "silent while keys kept coming";
    }
    std::cout << "[ soak ] " << nodes << " nodes, " << minutes * nodes << " node-minutes, " << calls
              << " calls, " << keys << " keys, longest silence " << silence << " ms\n[ soak ]";
    for (const auto& [what, count] : events)
        std::cout << " " << what << " " << count << ",";
    std::cout << "\n";
    RecordProperty("keys", static_cast<int>(keys));
    RecordProperty("calls", static_cast<int>(calls));

    // The player files are whole: every slot a record, each caller in one slot.
    const std::string players = ReadFile(JoinPath(game_dir, "USER.STS"));
    ASSERT_EQ(players.size(), static_cast<size_t>(users) * kCharacterRecordSize);
    EXPECT_EQ(ReadFile(JoinPath(game_dir, "USER.SAV")).size(), players.size());
    std::set<std::string> callers;
    for (int n = 1; n <= nodes; ++n)
        callers.insert("Soak Caller " + std::to_string(n));
    std::set<std::string> owners;
    for (int slot = 1; slot <= users; ++slot) {
        CharacterBytes bytes{};
        const std::string raw = SlotOf(players, slot);
        std::copy(raw.begin(), raw.end(), bytes.begin());
        const CharacterRecord r = DecodeCharacter(bytes);
        const std::string caller = FieldText(r.caller_name);
        if (caller.rfind("UNUSED", 0) == 0) continue;
        SCOPED_TRACE("slot " + std::to_string(slot) + " of " + caller);
        EXPECT_EQ(callers.count(caller), 1u);
        EXPECT_TRUE(owners.insert(caller).second) << "a second slot of the same caller";
        EXPECT_LT(FieldText(r.character_name).size(), r.character_name.size());
        EXPECT_GE(r.gold, 0);
        EXPECT_GE(r.experience, 0);
        EXPECT_LE(r.hit_points, r.max_hit_points);
        EXPECT_GE(r.minutes_left, 0);
        EXPECT_LE(r.minutes_left, 60);
    }
    EXPECT_GE(calls, nodes);

    // The dungeon was entered, and every explored map is whole rows of 80
    // cells, three levels of 19 rows.
    int maps = 0;
    for (const std::string& name : ShownNames(JoinPath(game_dir, "TERRAIN1/USER"))) {
        const std::string map = ReadFile(JoinPath(game_dir, "TERRAIN1/USER/" + name));
        ++maps;
        EXPECT_EQ(map.size(), 19u * 82) << name;
        for (size_t row = 0; row + 82 <= map.size(); row += 82) {
            EXPECT_EQ(map.substr(row + 80, 2), "\r\n") << name;
            EXPECT_EQ(map.substr(row, 80).find_first_not_of("012"), std::string::npos) << name;
        }
    }
    std::cout << "[ soak ] explored maps written: " << maps << "\n";
    EXPECT_GT(maps, 0) << "no node entered the dungeon";
    EXPECT_GT(events["establishment screens"], 0) << "no node went shopping";
}

}  // namespace
