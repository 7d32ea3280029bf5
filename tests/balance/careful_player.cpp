/*
 * Plays the game unattended to measure its balance: it runs the program as a child process, reads
 * its terminal screen and answers each prompt until the goal, a failure or a limit ends the run.
 * Knowledge loads the maps, shops and rules once per scenario, and Player plans from these
 * together with what the screen and the saved records tell it. Play starts one call after another;
 * within a call Sync waits until the program asks for a key, and Act then picks the answer. Act
 * depends on that order, since it judges the screen as complete.
 */
#include "careful_player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "character/character_record.h"
#include "character/player_files.h"
#include "combat/equipment.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "dungeon/dungeon_level.h"
#include "game/game.h"
#include "support/process_harness.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "support/wait_loop.h"
#include "town/establishments.h"
#include "wilderness/terrain.h"

namespace {

constexpr int kRelics = 4;  // A to D
constexpr int kSlot = 1;
constexpr int kSyncTimeoutMs = 60000;

// A screen position counted from 1. The ordering goes row by row and lets a Cell be a key in maps
// and sets.
struct Cell {
    int x = 0;
    int y = 0;
    bool operator==(const Cell&) const = default;
    bool operator<(const Cell& o) const { return y != o.y ? y < o.y : x < o.x; }
};

struct Grid {
    std::array<std::array<uint8_t, 80>, 25> cells{};
    uint8_t At(Cell c) const {
        // Positions outside the screen read as 0, so a caller may probe neighbours at the edge.
        // Cell (1,1) is cells[0][0].
        if (c.x < 1 || c.x > 80 || c.y < 1 || c.y > 25) return 0;
        return cells[static_cast<size_t>(c.y - 1)][static_cast<size_t>(c.x - 1)];
    }
};

// The letter is the key that picks the item in the shop's menu. Values are compared within one
// kind, weapon with weapon and armour with armour.
struct Item {
    char letter = 0;
    int price = 0;
    double value = 0;  // weapon: mean damage of a hit; armour: armour class
};

struct TownShops {
    std::vector<Item> weapons;
    std::vector<Item> armor;
    std::map<char, std::pair<char, int>> transports;  // code: letter, price
};

struct DungeonMap {
    Grid map;
    Grid mask;
    std::map<uint8_t, int> kinds;  // feature kind of a map character
    int rows = 0;
};

// What the player knows of the demo before it plays: the maps, the shops,
// the transports and the relics' names, read with the game's own readers.
struct DemoKnowledge {
    Grid map;
    Grid mask;
    std::map<char, std::string> transport_chars;  // code: map characters
    std::map<int, TownShops> towns;               // town digit
    // The level number is the index, so element 0 stays empty.
    std::array<DungeonMap, 4> levels;             // 1 to 3
    std::array<std::string, kRelics> relic_names;
    Cell entry;
    RuleTables rules;
    CharacterBytes blank{};  // an unused slot of the player files
};

// A file that cannot be opened gives an empty text, and a read error ends the text where it
// occurred. ReadRecord relies on this and checks the length.
std::string ReadWholeFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Copies the part both grids have; cells beyond the source keep the value 0.
Grid GridOf(const TerrainGrid& grid) {
    Grid g;
    for (size_t r = 0; r < g.cells.size() && r < grid.size(); ++r)
        for (size_t c = 0; c < 80 && c < grid[r].size(); ++c)
            g.cells[r][c] = grid[r][c];
    return g;
}

// Reads the scenario in `dir`, which becomes the current directory for the
// readers (under a lock: the current directory belongs to the process).
const DemoKnowledge& Knowledge(const std::string& dir) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<DemoKnowledge>> known;
    std::lock_guard lock(mutex);
    // A map keeps its elements in place and each entry owns its data through a pointer, so the
    // returned reference stays valid while other scenarios are added.
    std::unique_ptr<DemoKnowledge>& slot = known[dir];
    if (slot) return *slot;
    slot = std::make_unique<DemoKnowledge>();
    DemoKnowledge& k = *slot;
    // With a null buffer getcwd allocates the result, so it is freed on both ways out. The
    // directory is restored at the end because the rest of the process shares it.
    char* here = getcwd(nullptr, 0);
    if (chdir(dir.c_str()) != 0) {
        free(here);
        return k;
    }
    auto game = std::make_unique<Game>();
    game->door.link.local_fd = -1;
    LoadScenarioControl(game->door, game->scenario);
    LoadRuleTables(game->door, game->rules);
    // No character is loaded here, so the terrain number and its directory are set by hand before
    // the terrain files are read.
    game->character.terrain = 1;
    game->terrain_directory = "TERRAIN1\\";
    for (TerrainFile kind : {TerrainFile::kMap, TerrainFile::kMask, TerrainFile::kTerrainTypes,
                             TerrainFile::kTransportTypes})
        LoadTerrainFile(*game, kind);
    // Copied out because the temporary Game is destroyed when this function returns.
    k.rules = game->rules;
    k.blank = EncodeCharacter(BlankCharacter(*game));
    k.map = GridOf(game->world.map);
    k.mask = GridOf(game->world.mask);
    for (int i = 0; i < game->world.transport_type_count; ++i) {
        const TransportType& t = game->world.transport_types[static_cast<size_t>(i)];
        k.transport_chars[static_cast<char>(t.code)] = t.terrain_chars;
    }
    for (char digit : {'1', '2'}) {
        TownShops& shops = k.towns[digit - '0'];
        EquipmentShopFile file;
        if (ReadEquipmentShopFile(*game, true, digit, file)) {
            for (size_t i = 0; i < file.codes.size(); ++i) {
                const EquipmentCode code = SplitEquipmentCode(file.codes[i]);
                // The letter comes from the position in the file, so an unknown code still uses up
                // its letter: with entries 0 and 2 known, the shop has items A and C. The value
                // adds base damage, bonus and 2.5 for each hit die, so 4 + 1 with two dice is 10.
                // ReadRecord uses the same formula for the weapon in hand, and the two must stay
                // alike because PlanTown compares them.
                if (const WeaponType* w = FindWeaponType(game->rules, code.type_code))
                    shops.weapons.push_back({static_cast<char>('A' + i), w->price,
                                             w->base_damage + code.bonus + 2.5 * w->hit_dice});
            }
        }
        // Emptied so that no weapon codes are left over when the armour shop is read into the same
        // variable.
        file = {};
        if (ReadEquipmentShopFile(*game, false, digit, file)) {
            for (size_t i = 0; i < file.codes.size(); ++i) {
                const EquipmentCode code = SplitEquipmentCode(file.codes[i]);
                if (const ArmorType* a = FindArmorType(game->rules, code.type_code))
                    shops.armor.push_back({static_cast<char>('A' + i), a->price,
                                           static_cast<double>(a->armor_class + code.bonus)});
            }
        }
        TransportShopFile transports;
        if (ReadTransportShopFile(*game, digit, transports)) {
            for (size_t i = 0; i < transports.codes.size(); ++i) {
                for (int t = 0; t < game->world.transport_type_count; ++t) {
                    const TransportType& type = game->world.transport_types[static_cast<size_t>(t)];
                    // The shop file gives the code and its menu position, the type table the
                    // price. A code without a matching type is not offered to the planner.
                    if (type.code == transports.codes[i])
                        shops.transports[static_cast<char>(type.code)] = {
                            static_cast<char>('A' + i), type.price};
                }
            }
        }
    }
    for (int level = 1; level <= 3; ++level) {
        // The levels are loaded one after another into the same world, so the grids are emptied to
        // keep cells of the previous level out of this one.
        game->world.map = {};
        game->world.mask = {};
        const DungeonFileNames names = DungeonFiles(game->terrain_directory, 1, level, 0);
        for (DungeonFile kind : {DungeonFile::kMap, DungeonFile::kMask, DungeonFile::kFeatures})
            LoadDungeonFile(*game, names, kind, level == 1);
        DungeonMap& d = k.levels[static_cast<size_t>(level)];
        d.map = GridOf(game->world.map);
        d.mask = GridOf(game->world.mask);
        d.rows = game->dungeon.dungeon_line_count;
        for (int i = 0; i < game->world.terrain_type_count; ++i) {
            const TerrainType& t = game->world.terrain_types[static_cast<size_t>(i)];
            // DungeonOpen and DungeonFeature work from these kinds. A map character without an
            // entry counts as open floor there.
            d.kinds[t.map_char] = t.feature_kind;
        }
        if (level == 1) k.entry = {game->dungeon.entry_x, game->dungeon.entry_y};
    }
    for (int i = 0; i < kRelics; ++i) {
        const std::string text = ReadWholeFile(std::string("TERRAIN1/I.") + char('A' + i));
        // The name is the first line of the file, whichever line ending it has. ReadProfile later
        // looks for this text on the profile screen.
        k.relic_names[static_cast<size_t>(i)] = text.substr(0, text.find_first_of("\r\n"));
    }
    if (here != nullptr) {
        if (chdir(here) != 0) {
            // Nothing to go back to.
        }
        free(here);
    }
    return k;
}

// Scans row by row and returns the first match. The callers that dereference the result at once
// require the scenario's mask to contain the mark.
std::optional<Cell> FindMark(const Grid& g, uint8_t mark) {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (g.At({x, y}) == mark) return Cell{x, y};
    return std::nullopt;
}

// The first step of a shortest path of orthogonal steps from `from` to
// `to` over the cells `open` allows (the target is always allowed): the
// keypad digit, or 0 when there is no path.
template <typename Open>
char FirstStep(Cell from, Cell to, Open&& open) {
    // Standing on the target gives 0, the same as having no path, so callers compare the two cells
    // to tell these cases apart.
    if (from == to) return 0;
    constexpr std::array<std::pair<Cell, char>, 4> kSteps = {
        {{{0, -1}, '8'}, {{0, 1}, '2'}, {{-1, 0}, '4'}, {{1, 0}, '6'}}};
    // Serves both as the set of cells reached and as the record of which first key leads to each
    // of them.
    std::map<Cell, char> first;
    std::deque<Cell> queue;
    queue.push_back(from);
    first[from] = 0;
    while (!queue.empty()) {
        const Cell c = queue.front();
        queue.pop_front();
        for (const auto& [d, key] : kSteps) {
            const Cell n{c.x + d.x, c.y + d.y};
            if (n.x < 1 || n.x > 80 || n.y < 1 || n.y > 25 || first.count(n) != 0) continue;
            // The exemption for the target lets a walk end on a town or a staircase, although such
            // cells are closed to walking through.
            if (!(n == to) && !open(n)) continue;
            // Each cell inherits the first key of its predecessor: after going right, right and
            // up, the cell still holds '6'. The path therefore needs no walk back from the target.
            // The search spreads breadth first, so the first arrival is a shortest path.
            first[n] = c == from ? key : first[c];
            if (n == to) return first[n];
            queue.push_back(n);
        }
    }
    return 0;
}

// Stops at the first character that is not a digit: in "12/30" position 0 gives 12 and position 3
// gives 30. Text without a number at that position gives 0, which TakeEvents relies on.
int Number(std::string_view text, size_t at) {
    int value = 0;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return negative ? -value : value;
}

// Holds everything one run knows and does, over all its calls. It owns two file descriptors that
// the destructor closes, which is why it cannot be copied.
struct Player {
    const DemoKnowledge& world;
    CarefulGoal goal;
    CarefulRun run;
    TempDir dir;
    std::string game_dir;
    std::string key_log;
    std::string pause_log;
    // The time a person would have taken over the keys typed so far. It is added up, not waited
    // for.
    double person_seconds = 0;
    int pause_log_fd = -1;
    std::string pause_log_text;
    double pause_ms = 0;

    // The call.
    std::unique_ptr<Process> call;
    int key_log_fd = -1;
    std::string key_log_text;
    long waits = 0;       // key reads the program has begun
    long wait_bytes = 0;  // bytes it had sent before the last
    long sent = 0;        // keys typed in this call
    size_t seen = 0;      // output bytes already looked at for events
    std::string last_screen;

    // What the player knows of its character.
    int hp = 0;
    // Hit points, gold and draughts are running estimates: TakeEvents, Potion and Fight adjust
    // them, while ReadProfile and ReadRecord replace them with the figures the game shows or
    // stores.
    int max_hp = 1;
    long gold = 0;
    int level = 0;
    int draughts = 0;
    int items = 0;  // filled inventory slots
    std::set<char> transports;
    std::array<bool, kRelics> relics{};
    double weapon_value = 0;
    double armor_value = 0;
    bool stale = true;  // look at the profile at the next prompt
    int dungeon_level = 0;
    // Keeps the player from walking back to a treasure it has taken. A death empties it.
    std::array<std::set<Cell>, 4> visited;  // treasure cells taken, per level
    bool saved_here = false;                // saved since the last stairs
    bool in_fight = false;
    int worst_round = 0;  // the most hit points a round of a fight has cost
    bool ended = false;   // the end of the quest was reached

    // The town visit under way: keys still to type at the town menu and in
    // the establishments, each a sequence.
    std::deque<std::string> town_plan;
    bool in_town = false;
    bool town_planned = false;
    std::string shop_keys;  // keys of the establishment being visited
    bool want_town = false;
    bool record_read = false;
    bool save_now = false;    // save at the next prompt in the wilderness
    bool saved_once = false;  // USER.SAV holds this character
    bool loaded = false;      // the saved game was loaded after a death

    int same_screen = 0;
    bool trace = std::getenv("CAREFUL_TRACE") != nullptr;

    explicit Player(const DemoKnowledge& k) : world(k) {}
    ~Player() {
        if (key_log_fd >= 0) close(key_log_fd);
        if (pause_log_fd >= 0) close(pause_log_fd);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The pause log is read on from where the last look ended.
    double PlayMinutes() {
        // Tried again at each look until it succeeds, since the log may not exist yet.
        if (pause_log_fd < 0) pause_log_fd = open(pause_log.c_str(), O_RDONLY | O_CLOEXEC);
        if (pause_log_fd >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = read(pause_log_fd, buffer, sizeof buffer)) > 0;)
                pause_log_text.append(buffer, static_cast<size_t>(n));
            // Whole lines are consumed and a number still being written stays in the text for the
            // next look.
            for (size_t end; (end = pause_log_text.find('\n')) != std::string::npos;) {
                pause_ms += Number(pause_log_text, 0);
                pause_log_text.erase(0, end + 1);
            }
        }
        // Each log line holds milliseconds, so 90000 ms of pauses and 30 seconds of typing make 2
        // minutes.
        return (pause_ms / 1000.0 + person_seconds) / 60.0;
    }

    std::string Row(int row) const { return VtRowText(call->screen, row); }
    bool Shows(std::string_view text) const { return VtContains(call->screen, text); }
    std::string CursorRow() const { return Row(VtCursor(call->screen).row); }

    // Returns false so that a caller can pass the result straight on. The stored text also ends
    // the loop in Play, and the screen is added to show where the player was.
    bool Fail(const std::string& why) {
        run.failure = why + "\n" + VtDump(call->screen);
        return false;
    }

    // ---- The call and its keys ----

    bool StartCall() {
        call = std::make_unique<Process>();
        // An old key log would make Sync count the waits of the previous call. The pause log is
        // left in place because play time runs over all calls.
        unlink(key_log.c_str());
        SpawnOptions o;
        o.program = WF_COUNTED_PAUSES_PROGRAM;
        o.directory = game_dir;
        // Gives each call its own seed while the run stays repeatable: seed 7 starts with 7000 and
        // its fourth call gets 7003. Play stops long before 1000 calls, so runs with different
        // seeds do not share one.
        o.seed = std::to_string(run.seed * 1000 + run.calls);
        o.env = {{"WAYFARER_KEY_LOG", key_log}, {"WAYFARER_PAUSE_LOG", pause_log}};
        if (!Spawn(*call, o)) return false;
        ++run.calls;
        // The open descriptor still refers to the removed log, so it is closed and ReadKeyLog
        // opens the new file.
        if (key_log_fd >= 0) close(key_log_fd);
        key_log_fd = -1;
        key_log_text.clear();
        // These counters belong to one call. If `sent` kept its old value, Sync would wait for key
        // reads that the new process never reaches.
        waits = wait_bytes = sent = 0;
        seen = 0;
        in_fight = in_town = town_planned = record_read = false;
        town_plan.clear();
        shop_keys.clear();
        return true;
    }

    // The program writes one line for each key it waits for, holding the number of bytes it had
    // sent by then. An unfinished line is kept for the next look.
    void ReadKeyLog() {
        if (key_log_fd < 0) key_log_fd = open(key_log.c_str(), O_RDONLY | O_CLOEXEC);
        if (key_log_fd < 0) return;
        char buffer[4096];
        for (ssize_t n; (n = read(key_log_fd, buffer, sizeof buffer)) > 0;)
            key_log_text.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = key_log_text.find('\n')) != std::string::npos;) {
            wait_bytes = Number(key_log_text, 0);
            ++waits;
            key_log_text.erase(0, end + 1);
        }
    }

    // Until the program waits for the next key (true) or has ended (false).
    bool Sync() {
        const auto deadline = DeadlineAfter(kSyncTimeoutMs);
        for (;;) {
            ReadKeyLog();
            // Both conditions are needed: the program wants one more key than was typed, and
            // everything it sent before that wait has arrived. With 5 keys sent, a sixth wait
            // logged at 2000 bytes counts once 2000 bytes are here. Without the second condition
            // Act could judge a half-drawn screen.
            if (waits > sent && static_cast<long>(call->output.size()) >= wait_bytes) return true;
            // After the exit some output may still be in the pipe. It is drained first, so that
            // Play can take the last events from it.
            if (call->exited && !call->out_eof) {
                WaitForScreen(
                    *call, [](const VtScreen&) { return false; }, 5);
                continue;
            }
            // An exit and a timeout both give false; Play tells them apart by looking at `exited`.
            if (call->exited || MillisecondsLeft(deadline) == 0) return false;
            WaitForScreen(
                *call, [](const VtScreen&) { return false; }, 3);
        }
    }

    bool Key(char key, double seconds) {
        if (trace) {
            std::fprintf(stderr, "[%c] L%d d%d hp %d/%d g%ld %s | %s\n", key == '\r' ? '~' : key,
                         level, draughts, hp, max_hp, gold, CursorRow().c_str(), Row(13).c_str());
        }
        person_seconds += seconds;
        // Has to go up with each key, or Sync would take the wait just answered for a new one.
        ++sent;
        ++run.keys;
        return Send(*call, std::string_view(&key, 1));
    }
    // Waits before every key, including the first, where the program is usually waiting already
    // and Sync returns at once. A sequence must therefore match the prompts that follow one
    // another.
    bool Keys(std::string_view keys, double seconds) {
        for (char k : keys) {
            if (!Sync() || !Key(k, seconds)) return false;
        }
        return true;
    }

    // ---- What the output says ----

    void TakeEvents() {
        // Looks at the output since the last call, so no event is counted twice. Sync has
        // collected everything sent before the wait, so a message is not split between two looks.
        const std::string text = PlainText(call->output.substr(seen));
        seen = call->output.size();
        auto count = [&](std::string_view what) {
            int n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        run.fights += count("You killed the ");
        run.fled += count("You managed to escape.");
        // A new rank changes figures that the messages do not give, so the profile is looked at
        // again.
        if (count("You have attained the rank") > 0) stale = true;
        const int found = count("You found a Mossbalm") + count("and a Mossbalm");
        draughts += found;
        items += found;
        for (size_t at = text.find("You receive "); at != std::string::npos;
             at = text.find("You receive ", at + 1))
            hp -= Number(text, at + 12);
        // These phrases also begin messages that are not about gold. In "You found a Mossbalm" no
        // digit follows, so Number gives 0 and nothing is added.
        for (const char* gold_text : {"You find ", "You found "}) {
            const std::string_view g(gold_text);
            for (size_t at = text.find(g); at != std::string::npos; at = text.find(g, at + 1))
                gold += Number(text, at + g.size());
        }
        run.most_gold = std::max(run.most_gold, gold);
        if (text.find("M A U D R I N") != std::string::npos) ended = true;
    }

    void ReadProfile() {
        for (int row = 1; row <= 25; ++row) {
            const std::string line = Row(row);
            // The limit of 20 columns accepts labels in the left part of the screen and ignores
            // the same words further right. The other two labels are handled the same way.
            if (size_t at = line.find("Hit Points: "); at != std::string::npos && at < 20) {
                hp = Number(line, at + 12);
                const size_t slash = line.find('/', at);
                if (slash != std::string::npos) max_hp = std::max(1, Number(line, slash + 1));
            }
            if (size_t at = line.find("Gold: "); at != std::string::npos && at < 20)
                gold = Number(line, at + 6);
            if (size_t at = line.find("Level: "); at != std::string::npos && at < 20)
                level = Number(line, at + 7);
        }
        draughts = 0;
        items = 0;
        for (int row = 5; row <= 20; ++row) {
            // The inventory is taken from the right half, one entry to a row with its count in
            // front: "3 Mossbalm" adds 3 to the items and sets the draughts to 3. Rows without a
            // leading number are skipped.
            const std::string right = VtText(call->screen, 42, row, 39);
            const int n = Number(right, 0);
            if (n > 0 && right.find(' ') != std::string::npos) {
                items += n;
                if (right.find("Mossbalm") != std::string::npos) draughts = n;
            }
        }
        // A relic counts as held when its name stands anywhere on the profile screen, so this has
        // to run while the profile is showing.
        for (int i = 0; i < kRelics; ++i)
            relics[static_cast<size_t>(i)] = Shows(world.relic_names[static_cast<size_t>(i)]);
        stale = false;
        run.most_gold = std::max(run.most_gold, gold);
    }

    // The record as the last call left it.
    // `file`: USER.STS, or USER.SAV after a saved game was loaded.
    void ReadRecord(const char* file = "USER.STS") {
        const std::string sts = ReadWholeFile(game_dir + "/" + file);
        // A missing or short file leaves the known figures as they are.
        if (sts.size() < kSlot * kCharacterRecordSize) return;
        CharacterBytes bytes{};
        std::memcpy(bytes.data(), sts.data() + (kSlot - 1) * kCharacterRecordSize, bytes.size());
        const CharacterRecord r = DecodeCharacter(bytes);
        hp = r.hit_points;
        max_hp = std::max<int>(1, r.max_hit_points);
        gold = r.gold;
        level = r.level;
        draughts = items = 0;
        for (int16_t item : r.inventory) {
            // An item of 0 is an empty slot, and 255 is counted as a draught.
            if (item != 0) ++items;
            if (item == 255) ++draughts;
        }
        transports.clear();
        for (char t : r.transports)
            if (t != ' ' && t != '\0') transports.insert(t);
        for (int i = 0; i < kRelics; ++i)
            relics[static_cast<size_t>(i)] = r.relics_found[static_cast<size_t>(i)] == 'A' + i;
        // Level 0 stands for the wilderness, and Act chooses between Dungeon and Wilderness by it.
        // The stored level counts only while the record names a dungeon.
        dungeon_level = r.dungeon != 0 ? r.dungeon_level : 0;
        const EquipmentCode w = SplitEquipmentCode(r.weapon);
        if (const WeaponType* t = FindWeaponType(world.rules, w.type_code))
            weapon_value = t->base_damage + w.bonus + 2.5 * t->hit_dice;
        const EquipmentCode a = SplitEquipmentCode(r.armor);
        if (const ArmorType* t = FindArmorType(world.rules, a.type_code))
            armor_value = t->armor_class + a.bonus;
    }

    int Relics() const { return static_cast<int>(std::count(relics.begin(), relics.end(), true)); }

    // ---- Decisions ----

    std::string Allowed() const {
        std::string chars;
        for (char t : transports) {
            auto it = world.transport_chars.find(t);
            if (it != world.transport_chars.end()) chars += it->second;
        }
        return chars;
    }

    bool WildernessOpen(Cell c, const std::string& allowed, bool final_walk) const {
        // Two things decide: an owned transport must be able to cross the ground, and the mask
        // must have no mark there that would stop the walk.
        const uint8_t m = world.map.At(c);
        if (m == 0 || allowed.find(static_cast<char>(m)) == std::string::npos) return false;
        const uint8_t mark = world.mask.At(c);
        if (mark == '.' || mark == 0 || mark == ' ') return true;
        // The belfry's door and its guardians, for the bearer of their relics.
        if (mark == 'Q') return final_walk || relics[0];
        // The marks 'a' to 'd' stand for one relic each: 'c' is passable once the third relic is
        // held. On the final walk all four are open.
        if (mark >= 'a' && mark < 'a' + kRelics)
            return final_walk || relics[static_cast<size_t>(mark - 'a')];
        return false;  // towns, the barrow, ruins, relics and guardians only as targets
    }

    // Nothing is returned when the player's sign is not on the screen, which the callers answer by
    // redrawing it through the profile.
    std::optional<Cell> FindPlayer(int rows) const {
        for (int y = 1; y <= rows; ++y)
            for (int x = 1; x <= 80; ++x)
                if (VtCellAt(call->screen, x, y).ch == U'Ω') return Cell{x, y};
        return std::nullopt;
    }

    int RestockAt() const { return 2; }
    bool LowOnHealth() const {
        // Low means below 60 percent, or within one and a half times the worst round seen: with 32
        // of 50 and a worst round of 22 the limit is 33, so this is low although 32 is 64 percent.
        // The first test keeps a character at full health from drinking, however hard it was once
        // hit.
        return hp < max_hp && (hp * 100 < max_hp * 60 || hp <= worst_round * 3 / 2);
    }

    // The town of `digit`'s cell.
    Cell Town(int digit) const {
        // The towns follow one another in the mask from '!' on, so town 1 is '!' and town 2 the
        // next character.
        return *FindMark(world.mask, static_cast<uint8_t>('!' + digit - 1));
    }

    // Which transport the quest needs next and is not owned, or 0.
    char NeededTransport() const {
        if (!relics[0]) return 0;
        if (!relics[2]) return transports.count('K') == 0 ? 'K' : 0;
        // 'B' is asked for while the second relic is missing, and again once the fourth is held.
        // In between no purchase is planned.
        if (!relics[1] || relics[3]) return transports.count('B') == 0 ? 'B' : 0;
        return 0;
    }
    int TownSelling(char transport) const {
        for (const auto& [digit, shops] : world.towns)
            if (shops.transports.count(transport) != 0) return digit;
        return 1;
    }

    // The wilderness cell to walk to next.
    Cell WildernessTarget(bool& final_walk) {
        final_walk = false;
        const std::string allowed = Allowed();
        const char need = NeededTransport();
        const bool restock = draughts <= RestockAt() || (LowOnHealth() && draughts == 0);
        // 100 gold is the price of a draught that PlanTown reckons with, and 10 the number of
        // inventory slots. Without both, a visit to restock would bring no draught.
        const bool can_buy = gold >= 100 && items < 10;
        if ((restock && can_buy) ||
            (need != 0 && gold >= world.towns.at(TownSelling(need)).transports.at(need).second)) {
            // Tells Act to accept when the program offers to enter the town. On other errands the
            // offer is declined.
            want_town = true;
            // Restocking goes before the transport: with few draughts left the nearest town is
            // chosen, even if another one sells the transport.
            const int digit = need != 0 && !restock ? TownSelling(need) : NearestTown();
            return Town(digit);
        }
        want_town = false;
        // The relics are fetched in the order first, third, second, fourth, the order
        // NeededTransport assumes. While a transport is missing and not yet affordable, Grind
        // takes the place of the next relic.
        if (!relics[0]) return *FindMark(world.mask, 'A');
        if (need != 0) return Grind();
        if (!relics[2]) return *FindMark(world.mask, 'C');
        if (!relics[1]) return *FindMark(world.mask, 'P');
        if (!relics[3]) return *FindMark(world.mask, '1');
        final_walk = true;
        return *FindMark(world.mask, ':');
    }

    int NearestTown() const {
        const Cell at = here;
        int best = 1;
        long best_d = 1 << 30;
        for (int digit : {1, 2}) {
            const Cell t = Town(digit);
            // Compares steps across plus steps down, not the length of a real path. On a tie the
            // first town wins.
            const long d = std::abs(t.x - at.x) + std::abs(t.y - at.y);
            if (d < best_d) {
                best_d = d;
                best = digit;
            }
        }
        return best;
    }

    // Earning gold for a transport: back and forth on the road by the first town.
    Cell Grind() const {
        // The two cells lie two and three rows below the town. From anywhere else the walk goes to
        // the upper one first.
        const Cell t = Town(1);
        const Cell a{t.x, t.y + 2};
        const Cell b{t.x, t.y + 3};
        return here == a ? b : a;
    }

    // The position found by the last Wilderness or Dungeon call. Grind and NearestTown read it, so
    // it must be set before a target is chosen.
    Cell here;

    bool Wilderness() {
        const std::optional<Cell> at = FindPlayer(23);
        if (!at) return Key('V', kKeySeconds);  // a text covers it: the profile redraws the map
        here = *at;
        // The checks run in order of urgency: an end to the run, then fresh figures, health and
        // saving. The steps further down can then plan from current numbers. Each check sends one
        // key and returns, and the next prompt starts again from the top.
        if (GoalReached()) return Key('Q', kKeySeconds);
        if (stale) return Key('V', kKeySeconds);
        if (LowOnHealth() && draughts > 0) return Key('U', kKeySeconds);
        if (save_now) {
            save_now = false;
            saved_once = true;
            return Key('S', kKeySeconds);
        }
        bool final_walk = false;
        const Cell target = WildernessTarget(final_walk);
        const std::string allowed = Allowed();
        // The path is worked out anew for every step, so a fight, a purchase or a new relic in
        // between changes the way at once.
        const char step =
            FirstStep(here, target, [&](Cell c) { return WildernessOpen(c, allowed, final_walk); });
        if (step == 0 && here == target) {
            // On the town already: off it and back.
            for (char s : {'2', '8', '4', '6'}) {
                if (WildernessOpen(Next(here, s), allowed, final_walk)) return Key(s, kStepSeconds);
            }
        }
        if (step == 0) {
            return Fail("no way from " + std::to_string(here.x) + "," + std::to_string(here.y) +
                        " to " + std::to_string(target.x) + "," + std::to_string(target.y));
        }
        // Looks at the mask of the cell about to be entered. The flag is set before the step, so
        // the profile is read at the next prompt for a command.
        const uint8_t mark = world.mask.At(Next(here, step));
        if (mark != '.' && mark != 0)
            stale = true;  // a ruin, a relic or a guardian: look at the profile after it
        return Key(step, kStepSeconds);
    }

    // The kinds 1, 5 and 7 can be walked through. Kind 6 is open when `traps` is set, and 2, 3 and
    // 4 when they are the target itself, so that a walk does not cross stairs by accident. Kinds
    // not named here are closed.
    bool DungeonOpen(int lvl, Cell c, bool traps, Cell target) const {
        const DungeonMap& d = world.levels[static_cast<size_t>(lvl)];
        const uint8_t m = d.map.At(c);
        auto it = d.kinds.find(m);
        if (it == d.kinds.end()) return m != 0;
        switch (it->second) {
            case 1:
            case 5:
            case 7:
                return true;
            case 6:
                return traps;
            case 2:
            case 3:
            case 4:
                return c == target;
            default:
                return false;
        }
    }

    std::optional<Cell> DungeonFeature(int lvl, int kind) const {
        const DungeonMap& d = world.levels[static_cast<size_t>(lvl)];
        for (int y = 1; y <= d.rows; ++y)
            for (int x = 1; x <= 80; ++x) {
                auto it = d.kinds.find(d.map.At({x, y}));
                if (it != d.kinds.end() && it->second == kind) return Cell{x, y};
            }
        return std::nullopt;
    }

    bool leaving = false;  // on the way out of the barrow

    bool Dungeon() {
        // Keeps the index within the three loaded levels.
        const int lvl = std::clamp(dungeon_level, 1, 3);
        const DungeonMap& d = world.levels[static_cast<size_t>(lvl)];
        const std::optional<Cell> at = FindPlayer(d.rows);
        if (!at) return Key('V', kKeySeconds);
        here = *at;
        if (stale) return Key('V', kKeySeconds);
        if (LowOnHealth() && draughts > 0) return Key('U', kKeySeconds);
        // The player turns back once it holds the fourth relic or is down to two draughts. Act
        // uses the same flag to answer at the stairs.
        leaving = relics[3] || draughts <= RestockAt() || (LowOnHealth() && draughts == 0);
        std::vector<Cell> targets;
        if (!leaving) {
            for (int y = 1; y <= d.rows; ++y)
                for (int x = 1; x <= 80; ++x) {
                    auto it = d.kinds.find(d.map.At({x, y}));
                    // Kind 5 is treasure; cells already taken on this level are left out. The
                    // bier, kind 7, is added on level 3.
                    if (it != d.kinds.end() && it->second == 5 &&
                        visited[static_cast<size_t>(lvl)].count({x, y}) == 0)
                        targets.push_back({x, y});
                }
            if (lvl == 3) {
                if (std::optional<Cell> bier = DungeonFeature(3, 7)) targets.push_back(*bier);
            }
        }
        // On the way out the goal is kind 4 on level 1 and kind 3 below it. On the way in it is
        // kind 2, and level 3 has no such goal.
        std::optional<Cell> stairs = leaving ? DungeonFeature(lvl, lvl == 1 ? 4 : 3)
                                             : (lvl < 3 ? DungeonFeature(lvl, 2) : std::nullopt);
        // The nearest treasure first, then the stairs.
        char step = 0;
        Cell goal_cell{};
        // The first round keeps clear of traps, and the second allows them when the first found no
        // way to any goal. Stairs that can be reached without traps therefore win over treasure
        // behind one.
        for (bool traps : {false, true}) {
            size_t best = SIZE_MAX;
            for (const Cell& t : targets) {
                const size_t dist =
                    static_cast<size_t>(std::abs(t.x - here.x) + std::abs(t.y - here.y));
                const char s =
                    FirstStep(here, t, [&](Cell c) { return DungeonOpen(lvl, c, traps, t); });
                // Only treasure with a real path counts, but among those the nearest is chosen by
                // straight distance, which may not be the shortest walk.
                if (s != 0 && dist < best) {
                    best = dist;
                    step = s;
                    goal_cell = t;
                }
            }
            if (step == 0 && stairs) {
                step = FirstStep(here, *stairs,
                                 [&](Cell c) { return DungeonOpen(lvl, c, traps, *stairs); });
                goal_cell = *stairs;
            }
            if (step != 0) break;
        }
        if (step == 0 && stairs && here == *stairs) {
            // Standing on the stairs: off them and back.
            for (char s : {'8', '2', '4', '6'}) {
                if (DungeonOpen(lvl, Next(here, s), false, *stairs)) return Key(s, kStepSeconds);
            }
        }
        if (step == 0) return Fail("no way on level " + std::to_string(lvl));
        const Cell next = Next(here, step);
        // What follows applies to the step that enters the goal itself, not to the steps leading
        // there.
        if (next == goal_cell) {
            const auto kind = d.kinds.find(d.map.At(next));
            // Saves once before using the stairs. The save takes the place of the step, so the
            // next prompt chooses the same step again, and saved_here then lets it pass.
            if (kind != d.kinds.end() && (kind->second == 2 || kind->second == 3) && !saved_here) {
                saved_here = saved_once = true;
                return Key('S', kKeySeconds);
            }
            if (kind != d.kinds.end() && kind->second == 5)
                visited[static_cast<size_t>(lvl)].insert(next);
            // Set here because this exit leads straight to the wilderness. Between levels the
            // number changes when the question about the stairs is answered.
            if (kind != d.kinds.end() && kind->second == 4) dungeon_level = 0;
            if (kind != d.kinds.end() && kind->second == 7) stale = true;
        }
        return Key(step, kStepSeconds);
    }

    // The counterpart of the steps in FirstStep. Any key other than 8, 2 and 4 is taken as a step
    // to the right.
    static Cell Next(Cell c, char step) {
        switch (step) {
            case '8':
                return {c.x, c.y - 1};
            case '2':
                return {c.x, c.y + 1};
            case '4':
                return {c.x - 1, c.y};
            default:
                return {c.x + 1, c.y};
        }
    }

    bool Fight() {
        const std::string line = Row(13);
        const size_t at = line.find("Hit Points: [");
        if (at != std::string::npos) {
            const int before = hp;
            hp = Number(line, at + 13);
            // Compares the hit points with those known before this prompt. A gain, as after a
            // draught, gives a negative number that the maximum ignores.
            worst_round = std::max(worst_round, before - hp);
            const size_t slash = line.find('/', at);
            if (slash != std::string::npos) max_hp = std::max(1, Number(line, slash + 1));
        }
        in_fight = true;
        // Another round like the worst one seen could kill.
        if (hp * 100 < max_hp * 40 || hp <= worst_round) {
            if (draughts > 0) return Key('U', kKeySeconds);
            return Key('F', kKeySeconds);
        }
        return Key('A', kKeySeconds);
    }

    bool Potion() {
        for (int row = 5; row <= 10; ++row) {
            // The list has two columns, starting at 2 and 42.
            for (int column : {2, 42}) {
                const std::string text = VtText(call->screen, column, row, 38);
                if (text.find("Mossbalm") != std::string::npos) {
                    // The two characters after the first one of the entry are its number, which is
                    // typed back followed by Enter.
                    const std::string number = text.substr(1, 2);
                    --draughts;
                    --items;
                    ++run.draughts_drunk;
                    // In a fight the next prompt shows the new hit points; elsewhere they have to
                    // be read from the profile.
                    if (!in_fight) stale = true;
                    return Keys(number + "\r", kKeySeconds);
                }
            }
        }
        // The estimate was too high, as no draught is listed. Setting it to 0 keeps the player
        // from opening this list again at the next prompt.
        draughts = 0;
        return Key('\r', kKeySeconds);
    }

    // The town's shopping, planned from what the character has.
    void PlanTown(int digit) {
        const TownShops& shops = world.towns.at(digit);
        town_plan.clear();
        long g = gold;
        int free = 10 - items;
        if (const char need = NeededTransport(); need != 0) {
            auto it = shops.transports.find(need);
            if (it != shops.transports.end() && it->second.second <= g) {
                // The keys enter the shop, pick the item by its letter, confirm and leave.
                town_plan.push_back(std::string("T") + it->second.first + "yQ");
                g -= it->second.second;
                // Noted at planning time because the profile reader does not look at transports.
                // ReadRecord later replaces it with what the record holds; the weapon and armour
                // values are handled the same way.
                transports.insert(need);
            }
        }
        const int first = std::min<long>({free, 4, g / 100});
        g -= 100L * first;
        free -= first;
        // Picks the best item the remaining gold can pay for. The margin of 0.01 keeps an item
        // equal to the present one from being bought. `g` is captured by reference, so the armour
        // is judged by what the weapon has left.
        auto best = [&](const std::vector<Item>& list, double now) -> const Item* {
            const Item* pick = nullptr;
            for (const Item& item : list)
                if (item.value > now + 0.01 && item.price <= g &&
                    (!pick || item.value > pick->value))
                    pick = &item;
            return pick;
        };
        std::string weapon, armor;
        if (const Item* w = best(shops.weapons, weapon_value)) {
            weapon = std::string("W") + w->letter + "yQ";
            g -= w->price;
            weapon_value = w->value;
        }
        if (const Item* a = best(shops.armor, armor_value)) {
            armor = std::string("A") + a->letter + "yQ";
            g -= a->price;
            armor_value = a->value;
        }
        const int second = std::min<long>(free, g / 100);
        // Both lots are bought in one visit: two draughts give the keys "CAyAyQ". The visit comes
        // before the weapon and the armour, whose prices are already set aside.
        const int draughts_to_buy = first + second;
        if (draughts_to_buy > 0) {
            std::string alchemy = "C";
            for (int i = 0; i < draughts_to_buy; ++i)
                alchemy += "Ay";
            town_plan.push_back(alchemy + "Q");
            run.draughts_bought += draughts_to_buy;
        }
        if (!weapon.empty()) town_plan.push_back(weapon);
        if (!armor.empty()) town_plan.push_back(armor);
        stale = true;
    }

    // Keys at the town menu and in its establishments: the plan's next key.
    bool TownKey() {
        // Gives out one key per call, since Act answers one prompt at a time. When a sequence is
        // used up the next one starts, and after the last the player leaves the town.
        if (shop_keys.empty()) {
            if (town_plan.empty()) {
                in_town = false;
                save_now = true;  // restocked: a save to come back to
                return Key('Q', kKeySeconds);
            }
            shop_keys = town_plan.front();
            town_plan.pop_front();
        }
        const char k = shop_keys.front();
        shop_keys.erase(0, 1);
        return Key(k, kKeySeconds);
    }

    // One key for the screen the program waits on; false when stuck.
    bool Act() {
        // Taken first, so that the decisions below know of damage, finds and new ranks announced
        // since the last key.
        TakeEvents();
        const std::string cursor_row = CursorRow();
        const std::string screen = VtDump(call->screen);
        if (screen == last_screen) {
            // The same screen may return for a while, as when keys have no visible effect, but 200
            // repeats in a row count as stuck.
            if (++same_screen > 200) return Fail("the same screen 200 times");
        } else {
            same_screen = 0;
            last_screen = screen;
        }
        // Looks at the row with the cursor, because words of an earlier prompt may still stand
        // elsewhere on the screen.
        auto has = [&](std::string_view t) { return cursor_row.find(t) != std::string::npos; };
        if (has("Press any key")) {
            // Has to be read before the key is sent, since the key ends the page.
            if (Shows("Character Profile") && Shows("Inventory")) {
                ReadProfile();
            }
            return Key(' ', in_fight ? kKeySeconds : kReadSeconds);
        }
        // Tested before the general command prompts, and the flag is cleared just below, so
        // in_fight holds from one fight prompt to the next. The potion list is the exception it
        // has to survive: Potion is reached after the flag is cleared.
        if (has("[V]iew Opponent") || Row(14).find("[V]iew Opponent") != std::string::npos)
            return Fight();
        in_fight = false;
        if (has("Use which potion?")) return Potion();
        // The same command prompt serves both places; the tracked dungeon level decides which
        // rules apply. Reaching it also means that a town visit is over.
        if (has("[S]ave:")) {
            in_town = town_planned = false;
            return dungeon_level > 0 ? Dungeon() : Wilderness();
        }
        if (has("Would you like to enter this town")) {
            if (want_town) {
                in_town = true;
                const int digit = world.mask.At(here) - '!' + 1;
                (void)digit;
                return Key('Y', kKeySeconds);
            }
            return Key('N', kKeySeconds);
        }
        if (has("Would you like to enter this dungeon")) {
            // Goes in under the conditions that would let it stay, otherwise Dungeon would turn
            // back at once.
            const bool go = !relics[3] && draughts > RestockAt();
            if (go) {
                dungeon_level = 1;
                saved_here = false;
            }
            return Key(go ? 'Y' : 'N', kKeySeconds);
        }
        if (has("Take the ")) {
            const bool down = cursor_row.find("Down") != std::string::npos;
            // True for stairs down on the way in and stairs up on the way out; the other two
            // combinations are declined. The level is counted when the answer is yes.
            const bool go = leaving != down;
            if (go) {
                dungeon_level += down ? 1 : -1;
                saved_here = false;
            }
            return Key(go ? 'Y' : 'N', kKeySeconds);
        }
        if (has("Save position")) return Key('Y', kKeySeconds);
        if (Shows("Population:") && has("Choice:")) {
            if (!in_town) {
                in_town = true;
            }
            // Plans once per visit, and after a look at the profile if the figures are stale,
            // because PlanTown spends the gold it believes the character has.
            if (!town_planned) {
                if (stale) return Key('V', kKeySeconds);
                PlanTown(Shows("Tollhaven") ? 1 : 2);
                town_planned = true;
            }
            return TownKey();
        }
        // Stands before the general yes-or-no answer near the end, which would decline each
        // purchase. While the plan has keys they answer the prompts here; after that the player
        // declines and leaves.
        if (in_town && (Shows("Proprietor:") || has("(Y/[N])") || has("([Y]/N)"))) {
            // A refusal is acknowledged with a key that is not part of the plan.
            if (has("Sorry")) return Key(' ', kKeySeconds);
            if (!shop_keys.empty()) return TownKey();
            return Key(has("(Y") || has("([Y]") ? 'N' : 'Q', kKeySeconds);
        }
        if (Shows("Your character is dead.") && has("Choice:")) {
            ++run.deaths;
            // Adds "B2 " for a death on dungeon level 2 and "W " for one in the wilderness.
            run.death_places +=
                dungeon_level > 0 ? "B" + std::to_string(dungeon_level) + " " : "W ";
            // Treasure may be there again after a return to an earlier state, so all levels are
            // searched anew.
            visited = {};
            stale = true;
            // Back to the last save when there is one; otherwise a resurrection.
            if (saved_once) {
                loaded = true;
                return Key('L', kKeySeconds);
            }
            return Key('R', kKeySeconds);
        }
        if (Shows("[P] Play Game") && has("Choice:")) {
            // Quitting here ends the call, and Play then sees that the goal is reached.
            if (ended || GoalReached()) return Key('Q', kKeySeconds);
            if (loaded) {
                // After a load the character is the one in the save file, so the figures and the
                // dungeon level come from there.
                ReadRecord("USER.SAV");
                loaded = false;
                record_read = true;
            }
            // Read once per call, before play begins, because transports, weapon and armour are
            // learned from the record alone.
            if (!record_read) ReadRecord();
            record_read = true;
            stale = true;
            return Key('P', kKeySeconds);
        }
        if (has("User File does not exist")) return Key('y', kKeySeconds);
        if (has("Create new character?")) return Key('Y', kKeySeconds);
        if (has("Correct?")) return Key('y', kKeySeconds);
        if (Shows("Please input your character's name.")) return Keys("Careful\r", kKeySeconds);
        if (has("[M]ale/[F]emale")) return Key('m', kKeySeconds);
        if (has("Please choose an alignment:")) return Keys("2\r", kKeySeconds);
        if (has("acceptable?")) return Key('y', kKeySeconds);
        // Declines questions that none of the tests above recognised, so a new prompt that needs a
        // yes has to be tested before this line.
        if (has("(Y/[N])") || has("([Y]/N)")) return Key('N', kKeySeconds);
        return Fail("a screen the player does not know");
    }

    // With a goal of 0 relics this is never true, and the run goes on to the end of the quest.
    bool GoalReached() const { return goal.relics > 0 && Relics() >= goal.relics; }

    void Play() {
        game_dir = dir.path;
        // The run plays on its own copy, so the scenario it was given stays unchanged and several
        // runs can use it.
        CopyTree(world_dir, game_dir);
        SetConfigValue(game_dir, "MAXTIME", "32767");
        WriteDorinfo(game_dir, {.user_name = "Careful Player", .minutes = 32767});
        // The player files a SysOp's first local start creates.
        std::string slots;
        // Both player files get 25 blank records, matching the USERS value, so a record's position
        // follows from its slot number.
        for (int i = 0; i < 25; ++i)
            slots.append(reinterpret_cast<const char*>(world.blank.data()), world.blank.size());
        SetConfigValue(game_dir, "USERS", "25");
        WriteFile(JoinPath(game_dir, "USER.STS"), slots);
        WriteFile(JoinPath(game_dir, "USER.SAV"), slots);
        key_log = game_dir + "/keys.log";
        pause_log = game_dir + "/pauses.log";
        while (run.failure.empty()) {
            if (run.calls > 50) {
                run.failure = "more than 50 calls";
                break;
            }
            if (!StartCall()) {
                run.failure = "the program did not start";
                break;
            }
            // Sync ends the loop when the call is over or hangs, Act when it is stuck or a key
            // cannot be sent. The checks after the loop sort these cases out.
            while (Sync()) {
                if (!Act()) break;
                // Checked after every key against the play time, which counts pauses and typing,
                // not the time the run itself takes.
                if (PlayMinutes() > goal.give_up_minutes) {
                    Fail("gave up after " + std::to_string(goal.give_up_minutes) + " minutes");
                    break;
                }
            }
            if (!run.failure.empty()) break;
            if (!call->exited) {
                // The program may still be shutting down after its last key, so it gets a few
                // seconds before this counts as a failure.
                if (WaitForExit(*call, 5000) == -1) {
                    Fail("the call did not end");
                    break;
                }
            }
            if (call->exit_code != 0) {
                Fail("exit code " + std::to_string(call->exit_code) + "\n" + call->stderr_text);
                break;
            }
            // Output sent after the last key has not been looked at by Act, and the end of the
            // quest may stand there.
            TakeEvents();
            // If the goal is not reached the loop starts another call, which continues with the
            // character as stored.
            if (ended || GoalReached()) {
                run.finished = true;
                break;
            }
        }
        // Filled in on every way out of the loop, so a failed run also reports how far it came.
        run.relics = Relics();
        run.level = level;
        run.play_minutes = PlayMinutes();
        const double person = person_seconds / 60.0;
        // The total covers both parts, so what the typing does not explain is the program's
        // pauses.
        run.pause_minutes = run.play_minutes - person;
    }

    std::string world_dir;
};

}  // namespace

// The player refers to the cached knowledge, which outlives it. The scenario directory, goal and
// seed must be set before Play, which copies the files and derives the seeds from them.
CarefulRun PlayCarefully(const std::string& scenario_dir, int seed, const CarefulGoal& goal) {
    const DemoKnowledge& k = Knowledge(scenario_dir);
    auto player = std::make_unique<Player>(k);
    player->goal = goal;
    player->run.seed = seed;
    player->world_dir = scenario_dir;
    player->Play();
    return player->run;
}
