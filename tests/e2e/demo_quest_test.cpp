// The demo's quest can be finished: a wayfarer carrying the four relics
// lands on the isle of Loch Carrow and goes through the drowned belfry, its
// door, its two guardians with their fights and the third without, to
// Maudrin and the hall of fame.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Where a call waits for the caller's key, as the bytes just before the wait.
constexpr std::string_view kKeyWait = "Press any key to continue...";
constexpr std::string_view kFightPrompt = "[V]iew Opponent: ";
constexpr std::string_view kFullPrompt = "[S]ave: ";
constexpr std::string_view kPromptAgain = "\x1b[24;49H";  // the demo map has 23 rows

// The first of `waits` that the program writes after `from`; "" on a time-out.
std::string_view NextWait(Process& p, size_t from, std::initializer_list<std::string_view> waits) {
    std::string_view found;
    WaitForScreen(
        p,
        [&](const VtScreen&) {
            size_t first = std::string::npos;
            for (std::string_view w : waits) {
                const size_t at = p.output.find(w, from);
                if (at < first) {
                    first = at;
                    found = w;
                }
            }
            return first != std::string::npos;
        },
        30000);
    return found;
}

// The demo in a fresh game directory with `r` in slot 1 of 25.
void WriteDemo(const TempDir& dir, const CharacterRecord& r) {
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), dir.path);
    WriteDorinfo(dir.path, {});
    std::vector<CharacterRecord> slots(25, MakeBlankSlot());
    slots[0] = r;
    WritePlayerFiles(dir.path, slots);
}

// Play Game, one step with `key`, every key wait answered (and a wandering
// monster fought) until the prompt is back, then quit: what was sent after
// the step.
std::string StepAndQuit(const TempDir& dir, std::string_view key) {
    Process p;
    SpawnOptions o = InFull(SpawnOptions{});  // the waits are known by their bytes
    o.directory = dir.path;
    if (!StartToMenu(p, o)) return "no menu";
    size_t before = p.output.size();
    if (!Send(p, "P") || NextWait(p, before, {kFullPrompt}) != kFullPrompt) return "no prompt";
    before = p.output.size();
    const size_t step = before;
    if (!Send(p, key)) return "no step";
    for (int i = 0; i < 100; ++i) {
        const std::string_view wait =
            NextWait(p, before, {kKeyWait, kFightPrompt, kFullPrompt, kPromptAgain});
        if (wait.empty()) return "stuck";
        before = p.output.size();
        if (wait != kKeyWait && wait != kFightPrompt) break;
        if (!Send(p, wait == kKeyWait ? " " : "A")) return "no key";
    }
    const std::string sent = p.output.substr(step);
    if (!Send(p, "Q") || !WaitForText(p, "Choice:", kE2eTimeoutMs) || !Send(p, "Q") ||
        WaitForExit(p, kE2eTimeoutMs) != 0) {
        return "no quit";
    }
    return sent;
}

TEST(DemoQuest, TheEmberTongueGivesWardenOrrowsGlaive) {
    TempDir dir;
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.map_x = 30;  // in the vale of Caldhollow, west of the cairn
    r.map_y = 4;
    r.transports[1] = 'K';
    r.weapon = 40;
    r.hit_points = r.max_hit_points = 30000;
    WriteDemo(dir, r);
    const std::string sent = StepAndQuit(dir, "6");
    EXPECT_NE(sent.find("The Ember Tongue"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Orrow's glaive"), std::string::npos);
    const CharacterRecord after = ReadSlot(dir.path, 1);
    EXPECT_EQ(after.relics_found[2], 'C');
    EXPECT_EQ(after.weapon, 83);  // the Bellwarden Glaive, bonus 3
}

TEST(DemoQuest, TheTollHouseShowsTheWayToTheBellRope) {
    TempDir dir;
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.map_x = 63;  // on the moor west of the toll-house
    r.map_y = 21;
    r.hit_points = r.max_hit_points = 30000;
    WriteDemo(dir, r);
    const std::string sent = StepAndQuit(dir, "6");
    const size_t ruin = sent.find("The Wardens' Toll-House");
    ASSERT_NE(ruin, std::string::npos) << sent;
    EXPECT_NE(sent.find("east from the hall of standing stones", ruin), std::string::npos);
    EXPECT_NE(sent.find("the last warden lies with the rope", ruin), std::string::npos);
    EXPECT_EQ(ReadSlot(dir.path, 1).map_x, 64);
}

TEST(DemoQuest, TheTideTongueLiesAmongTheDrownedRoofs) {
    TempDir dir;
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.map_x = 51;  // on the loch west of the ruin
    r.map_y = 14;
    r.transports[1] = 'B';
    r.hit_points = r.max_hit_points = 30000;
    WriteDemo(dir, r);
    const std::string sent = StepAndQuit(dir, "6");
    const size_t ruin = sent.find("The Drowned Roofs of Carrowen");
    ASSERT_NE(ruin, std::string::npos) << sent;
    EXPECT_NE(sent.find("The Tide Tongue", ruin), std::string::npos);
    const CharacterRecord after = ReadSlot(dir.path, 1);
    EXPECT_EQ(after.relics_found[1], 'B');
    EXPECT_EQ(after.map_x, 52);
}

TEST(DemoQuest, TheBelfryLeadsToMaudrinAndTheHallOfFame) {
    TempDir dir;
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.map_x = 46;  // the landing west of the belfry's door
    r.map_y = 11;
    r.transports[1] = 'B';
    r.level = 6;  // two blows a round
    r.experience = 2400;
    r.hit_points = r.max_hit_points = 30000;  // no monster of the walk can end it
    r.dexterity = 20;
    r.weapon = 250;  // the Tolling Hammer
    r.armor = 220;
    for (char letter : {'A', 'B', 'C', 'D'})
        r.relics_found[letter - 'A'] = letter;
    WriteDemo(dir, r);

    Process p;
    SpawnOptions o = InFull(SpawnOptions{});  // the waits are known by their bytes
    o.directory = dir.path;
    ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen) << StderrText(p);
    size_t before = p.output.size();
    ASSERT_TRUE(Send(p, "P"));
    ASSERT_EQ(NextWait(p, before, {kFullPrompt}), kFullPrompt) << VtDump(p.screen);

    // East step by step; every text and fight on the way is answered.
    int steps = 0;
    int fights = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        const std::string_view wait =
            NextWait(p, before, {kKeyWait, kFightPrompt, kFullPrompt, kPromptAgain});
        ASSERT_FALSE(wait.empty()) << VtDump(p.screen);
        const std::string said = p.output.substr(before);
        if (said.find("M A U D R I N") != std::string::npos) ended = true;
        before = p.output.size();
        if (wait == kKeyWait) {
            ASSERT_TRUE(Send(p, " "));
        } else if (wait == kFightPrompt) {
            ++fights;
            ASSERT_TRUE(Send(p, "A"));
        } else {
            ASSERT_LT(++steps, 40) << "the belfry let nobody through\n" << VtDump(p.screen);
            ASSERT_TRUE(Send(p, "6"));
        }
    }
    ASSERT_TRUE(ended) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_GE(fights, 2) << "the Drowned Warden and the Lampless Warden";
    const std::string& all = p.output;
    for (const char* text :
         {"The Drowned Belfry", "The bronze sunburst on the door", "You killed the Drowned Warden.",
          "The drowned warden sinks", "You killed the Lampless Warden.", "The cold fire goes out.",
          "Wardens' Bell-Rope fast to Maudrin's"}) {
        EXPECT_NE(all.find(text), std::string::npos) << text;
    }

    before = p.output.size();
    ASSERT_TRUE(Send(p, "F"));
    ASSERT_EQ(NextWait(p, before, {kKeyWait}), kKeyWait);
    EXPECT_TRUE(VtContains(p.screen, "Hall of Fame"));
    const VtPos at = VtFind(p.screen, "Ayla");
    ASSERT_NE(at.row, 0) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

    const CharacterRecord after = ReadSlot(dir.path, 1);
    EXPECT_EQ(after.caller_name.data(), std::string("UNUSED"));
    EXPECT_EQ(std::string(after.relics_delivered.data(), 13), "ABCD         ");
    EXPECT_EQ(after.map_x, 51);
    EXPECT_EQ(after.map_y, 11);
}

}  // namespace
