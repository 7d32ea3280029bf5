// A hang-up at every prompt of the game: the welcome screens, the creation
// dialogue, the main menu and what it shows, the dead character's menu,
// the wilderness, a ruin, a fight, a town and every establishment with its
// questions, the dungeon's question and its prompt. Each prompt is reached
// by its keys from the start of a call on the demo scenario, the caller
// hangs up there, and the call must end within a second with exit code 0,
// the record written (the walk that led there is stored) and nothing made
// by the dialogue that was cut short.
//
// One prompt: WAYFARER_HANGUP_ONLY=<name> (the names are in the table).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "reliability_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 10000;
constexpr int kUsers = 25;
constexpr const char* kWild = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";
constexpr const char* kPressAnyKey = "Press any key to continue...";

// One step of a walk: keys typed, then text awaited on the screen. With
// `repeat` the keys are typed again (up to that many times) until the text
// shows: a walk to and fro until a monster comes.
struct Step {
    std::string keys;
    std::string text;
    int repeat = 0;
    int row = 0;  // the row the text must be on (0: any)
};

enum class Expect {
    kNoCharacter,  // USER.STS as it was: nothing was created
    kStored,       // the character in slot 1 as the walk left it
};

struct Prompt {
    const char* name;
    // The character of slot 1 (Jane Doe's), or none.
    bool character = true;
    std::function<void(CharacterRecord&)> setup{};
    bool through_welcome = true;  // the steps start at the main menu
    std::vector<Step> steps;      // the last one's text is the prompt
    Expect expect = Expect::kStored;
    // What the stored record must show (empty: that it is Ayla's, whole).
    std::function<std::string(const CharacterRecord& before, const CharacterRecord& after)> check{};
};

// Ayla, level 3 with gold to spend, on the road at (30,13).
CharacterRecord Ayla() {
    CharacterRecord r = CharacterVersion("Jane Doe", "Ayla", 0);
    r.map_x = 30;
    r.map_y = 13;
    r.terrain = 1;
    r.dungeon = 0;
    r.dungeon_level = 0;
    r.dungeon_x = r.dungeon_y = 0;
    r.gold = 20000;
    r.level = 3;
    r.max_hit_points = r.hit_points = 40;
    r.minutes_left = 60;
    r.transports.fill(' ');
    r.transports[0] = '0';
    r.relics_found.fill(' ');
    r.relics_delivered.fill(' ');
    return r;
}

std::string SameGold(const CharacterRecord& before, const CharacterRecord& after) {
    return after.gold == before.gold ? "" : "the gold changed: a purchase was half made";
}

std::string At(const CharacterRecord& r, int x, int y) {
    if (r.map_x == x && r.map_y == y) return "";
    return "stored at (" + std::to_string(r.map_x) + "," + std::to_string(r.map_y) + "), not (" +
           std::to_string(x) + "," + std::to_string(y) + ")";
}

// The walk north from the road to the town gate at (30,12), into the town.
const std::vector<Step> kIntoTown = {{"P", kWild},
                                     {"8", "Would you like to enter this town?"},
                                     {"Y", kPressAnyKey},
                                     {" ", "[Q] Quit"}};

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The creation dialogue of a caller without a character, from the start of
// the call: the welcome screens, the question, the introduction, the name,
// the gender, the alignment and the statistics.
const std::vector<Step> kCreation = {{"", kPressAnyKey},
                                     {" ", kPressAnyKey},
                                     {" ", "Create new character?"},
                                     {"Y", "More?"},
                                     {"N", "Please input your character's name. "},
                                     {"Kit\r", "Correct?"},
                                     {"Y", "[M]ale/[F]emale"},
                                     {"M", "Gender: Male"},
                                     {"Y", "Please choose an alignment: "},
                                     {"1\r", "Hearthsworn, Correct?"},
                                     {"Y", "acceptable"}};

// A hang-up after the first `steps` steps of the creation dialogue.
Prompt Creation(const char* name, size_t steps) {
    Prompt prompt;
    prompt.name = name;
    prompt.character = false;
    prompt.through_welcome = false;
    prompt.steps.assign(kCreation.begin(), kCreation.begin() + static_cast<long>(steps));
    prompt.expect = Expect::kNoCharacter;
    return prompt;
}

std::vector<Prompt> Prompts() {
    const auto at_gate = [](const CharacterRecord&, const CharacterRecord& a) {
        return At(a, 30, 12);
    };
    const auto shop = [at_gate](const CharacterRecord& b, const CharacterRecord& a) {
        const std::string where = at_gate(b, a);
        return where.empty() ? SameGold(b, a) : where;
    };
    const auto near_barrow = [](CharacterRecord& r) { r.map_y = 8; };
    const auto dead = [](CharacterRecord& r) { r.hit_points = 0; };
    return {
        // Start-up and the main menu.
        {"welcome screen", true, {}, false, {{"", kPressAnyKey}}},
        {"credits screen", true, {}, false, {{"", kPressAnyKey}, {" ", kPressAnyKey}}},
        {"main menu", true, {}, true, {{"", "Choice:"}}},
        {"history", true, {}, true, {{"A", "More?"}}},
        {"story line", true, {}, true, {{"B", "More?"}}},
        {"rules", true, {}, true, {{"C", "More?"}}},
        {"credits", true, {}, true, {{"D", kPressAnyKey}}},
        {"high scores", true, {}, true, {{"E", kPressAnyKey}}},
        {"hall of fame", true, {}, true, {{"F", kPressAnyKey}}},
        {"list of users", true, {}, true, {{"G", kPressAnyKey}}},
        {"character profile", true, {}, true, {{"H", kPressAnyKey}}},
        {"rename: new name",
         true,
         {},
         true,
         {{"I", "name"}},
         Expect::kStored,
         [](const CharacterRecord& b, const CharacterRecord& a) {
             return FieldText(a.character_name) == FieldText(b.character_name) ? "" : "renamed";
         }},
        {"replace: the question", true, {}, true, {{"J", "Create New Character"}}},
        // Creation: no character yet.
        Creation("creation: create a new one?", 3),
        Creation("creation: the introduction", 4),
        Creation("creation: the name", 5),
        Creation("creation: name correct?", 6),
        Creation("creation: gender", 7),
        Creation("creation: gender correct?", 8),
        Creation("creation: alignment", 9),
        Creation("creation: alignment correct?", 10),
        Creation("creation: statistics acceptable?", 11),
        // The dead character's menu.
        {"dead character's menu",
         true,
         dead,
         false,
         {{"", kPressAnyKey}, {" ", kPressAnyKey}, {" ", "Your character is dead."}}},
        // The wilderness.
        {"wilderness prompt",
         true,
         {},
         true,
         {{"P", kWild}, {"2", kWild}},
         Expect::kStored,
         [](const CharacterRecord&, const CharacterRecord& a) { return At(a, 30, 14); }},
        {"wilderness: view character",
         true,
         {},
         true,
         {{"P", kWild}, {"2", kWild}, {"V", kPressAnyKey}},
         Expect::kStored,
         [](const CharacterRecord&, const CharacterRecord& a) { return At(a, 30, 14); }},
        {"wilderness: use potion", true, {}, true, {{"P", kWild}, {"U", "potion"}}},
        {"fight prompt", true, {}, true, {{"P", kWild}, {"6", "[V]iew Opponent", 400}}},
        // The town and its establishments.
        {"town question",
         true,
         {},
         true,
         {{"P", kWild}, {"8", "Would you like to enter this town?"}},
         Expect::kStored,
         at_gate},
        {"town description",
         true,
         {},
         true,
         {{"P", kWild}, {"8", "Would you like to enter this town?"}, {"Y", kPressAnyKey}},
         Expect::kStored,
         at_gate},
        {"town menu", true, {}, true, kIntoTown, Expect::kStored, at_gate},
        {"weapon shop",
         true,
         {},
         true,
         Then(kIntoTown, {{"W", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"weapon shop: buy?",
         true,
         {},
         true,
         Then(kIntoTown, {{"W", kPressAnyKey}, {" ", "[Q]"}, {"B", "(Y/[N])"}}),
         Expect::kStored,
         shop},
        {"armory",
         true,
         {},
         true,
         Then(kIntoTown, {{"A", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"armory: buy?",
         true,
         {},
         true,
         Then(kIntoTown, {{"A", kPressAnyKey}, {" ", "[Q]"}, {"B", "(Y/[N])"}}),
         Expect::kStored,
         shop},
        {"alchemy shop",
         true,
         {},
         true,
         Then(kIntoTown, {{"C", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"alchemy shop: buy?",
         true,
         {},
         true,
         Then(kIntoTown, {{"C", kPressAnyKey}, {" ", "[Q]"}, {"A", "(Y/[N])"}}),
         Expect::kStored,
         shop},
        {"transport shop",
         true,
         {},
         true,
         Then(kIntoTown, {{"T", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"transport shop: buy?",
         true,
         {},
         true,
         Then(kIntoTown, {{"T", kPressAnyKey}, {" ", "[Q]"}, {"A", "(Y/[N])"}}),
         Expect::kStored,
         shop},
        {"inn",
         true,
         {},
         true,
         Then(kIntoTown, {{"I", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"inn: stay the night?",
         true,
         {},
         true,
         Then(kIntoTown, {{"I", kPressAnyKey}, {" ", "[Q]"}, {"S", "Stay for the night?"}}),
         Expect::kStored,
         shop},
        {"temple",
         true,
         {},
         true,
         Then(kIntoTown, {{"M", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"house",
         true,
         {},
         true,
         Then(kIntoTown, {{"H", kPressAnyKey}, {" ", "[Q]"}}),
         Expect::kStored,
         shop},
        {"weapon shop: sell?", true, [](CharacterRecord& r) { r.weapon = 2; }, true,
         Then(kIntoTown, {{"W", kPressAnyKey}, {" ", "[Q]"}, {"X", "I will give you"}}),
         Expect::kStored, shop},
        {"temple: heal?",
         true,
         {},
         true,
         Then(kIntoTown, {{"M", kPressAnyKey}, {" ", "[Q]"}, {"A", "Perform this healing"}}),
         Expect::kStored,
         shop},
        {"house: hire?",
         true,
         {},
         true,
         Then(kIntoTown, {{"H", kPressAnyKey}, {" ", "[Q]"}, {"A", "Hire this whore"}}),
         Expect::kStored,
         shop},
        {"town: view character",
         true,
         {},
         true,
         Then(kIntoTown, {{"V", kPressAnyKey}}),
         Expect::kStored,
         at_gate},
        // The dungeon under the barrow mouth at (30,7).
        {"dungeon question",
         true,
         near_barrow,
         true,
         {{"P", kWild}, {"8", "Would you like to enter this dungeon?"}},
         Expect::kStored,
         // The question is asked on the barrow mouth.
         [](const CharacterRecord&, const CharacterRecord& a) { return At(a, 30, 7); }},
        {"dungeon prompt",
         true,
         near_barrow,
         true,
         {{"P", kWild}, {"8", "Would you like to enter this dungeon?"}, {"Y", "[S]ave", 0, 20}},
         Expect::kStored,
         [](const CharacterRecord&, const CharacterRecord& a) {
             return a.dungeon == 1 && a.dungeon_level == 1 ? "" : "not stored in the dungeon";
         }},
        {"dungeon: after a step",
         true,
         near_barrow,
         true,
         {{"P", kWild},
          {"8", "Would you like to enter this dungeon?"},
          {"Y", "[S]ave", 0, 20},
          {"2", "[S]ave", 0, 20}},
         Expect::kStored,
         [](const CharacterRecord&, const CharacterRecord& a) {
             return a.dungeon == 1 && (a.dungeon_y != 0) ? "" : "not stored in the dungeon";
         }},
    };
}

struct Outcome {
    std::string failure;  // "" when all held
    long exit_ms = -1;
};

Outcome HangUpAt(const Prompt& prompt) {
    TempDir dir;
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), dir.path);
    SetConfigValue(dir.path, "USERS", std::to_string(kUsers));
    SetConfigValue(dir.path, "WHORES", "yes");
    WriteDorinfo(dir.path, {});
    std::vector<CharacterRecord> slots(kUsers, EmptySlot());
    CharacterRecord before = Ayla();
    if (prompt.setup) prompt.setup(before);
    if (prompt.character) slots[0] = before;
    WriteFile(JoinPath(dir.path, "USER.STS"), PlayerFileBytes(slots));
    WriteFile(JoinPath(dir.path, "USER.SAV"), PlayerFileBytes(std::vector(kUsers, EmptySlot())));
    const std::string stored_before = ReadFile(JoinPath(dir.path, "USER.STS"));

    SpawnOptions options;
    options.directory = dir.path;
    Process p;
    if (!Spawn(p, options)) return {"cannot start the program"};
    std::vector<Step> steps = prompt.steps;
    if (prompt.through_welcome) {
        steps.insert(steps.begin(), {{"", kPressAnyKey}, {" ", kPressAnyKey}, {" ", "Choice:"}});
    }
    for (const Step& step : steps) {
        bool there = false;
        for (int i = 0; i <= step.repeat && !there; ++i) {
            std::string keys = step.keys;
            // To and fro: every other round the way back.
            if (step.repeat > 0 && i % 2 == 1 && keys == "6") keys = "4";
            const size_t from = p.output.size();
            if (!keys.empty() && !Send(p, keys)) break;
            // The text on the screen that the keys brought (the screen before
            // them may show the same words).
            there = WaitForScreen(
                p,
                [&](const VtScreen& screen) {
                    return (keys.empty() || p.output.size() > from) &&
                           VtContains(screen, step.text) &&
                           (step.row == 0 || VtFind(screen, step.text).row == step.row);
                },
                step.repeat > 0 ? 300 : kTimeoutMs);
            if (!there && step.repeat > 0 && VtContains(p.screen, "Choice:")) break;
        }
        if (!there) {
            HangUp(p);
            WaitForExit(p, kTimeoutMs);
            return {"\"" + step.text + "\" never came after \"" + step.keys + "\":\n" +
                    VtDump(p.screen)};
        }
    }
    // The prompt is drawn: the caller hangs up while the game waits.
    const auto cut = Clock::now();
    HangUp(p);
    const int code = WaitForExit(p, kTimeoutMs);
    Outcome out;
    out.exit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cut).count();
    std::string& failure = out.failure;
    if (code != 0) failure += "exit code " + std::to_string(code) + "\n";
    if (out.exit_ms > 1000) failure += "took " + std::to_string(out.exit_ms) + " ms to end\n";
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        if (StderrText(p).find(mark) != std::string::npos) failure += StderrText(p) + "\n";
    }
    const std::string stored = ReadFile(JoinPath(dir.path, "USER.STS"));
    if (stored.size() != stored_before.size()) failure += "USER.STS changed its size\n";
    if (prompt.expect == Expect::kNoCharacter) {
        if (stored != stored_before) failure += "USER.STS changed: the dialogue left a record\n";
        return out;
    }
    if (stored.substr(kCharacterRecordSize) != stored_before.substr(kCharacterRecordSize))
        failure += "another slot changed\n";
    CharacterBytes bytes{};
    const std::string slot = SlotOf(stored, 1);
    std::copy(slot.begin(), slot.end(), bytes.begin());
    const CharacterRecord after = DecodeCharacter(bytes);
    if (FieldText(after.caller_name) != "Jane Doe" || FieldText(after.character_name) != "Ayla")
        failure += "slot 1 no longer holds Ayla\n";
    if (prompt.check) {
        const std::string problem = prompt.check(before, after);
        if (!problem.empty()) failure += problem + "\n";
    }
    return out;
}

TEST(HangUp, AtEveryPromptTheCallEndsWithinASecondAndStoresTheRecord) {
    signal(SIGPIPE, SIG_IGN);
    const char* only = std::getenv("WAYFARER_HANGUP_ONLY");
    int prompts = 0;
    long slowest = 0;
    for (const Prompt& prompt : Prompts()) {
        if (only != nullptr && std::string(only) != prompt.name) continue;
        SCOPED_TRACE(prompt.name);
        const Outcome out = HangUpAt(prompt);
        if (!out.failure.empty()) ADD_FAILURE() << prompt.name << ": " << out.failure;
        ++prompts;
        slowest = std::max(slowest, out.exit_ms);
        std::cout << "[ hang-up ] " << prompt.name << ": " << out.exit_ms << " ms\n";
    }
    std::cout << "[ hang-up ] " << prompts << " prompts, slowest exit " << slowest << " ms\n";
    RecordProperty("prompts", prompts);
    EXPECT_GT(prompts, 0);
}

}  // namespace
