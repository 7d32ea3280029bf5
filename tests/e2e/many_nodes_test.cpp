// Many nodes logging on at once to one player file of many slots: callers
// with a character find it, new callers each get a slot of their own, and
// USER.STS keeps every record whole.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "character/character_record.h"
#include "e2e_util.h"
#include "support/process_harness.h"

namespace {

constexpr int kSlots = 2000;
constexpr int kNodes = 64;
constexpr int kNewCallers = 16;  // the last nodes' callers have no character yet

std::string CallerName(int node) {
    return "Caller " + std::to_string(node);
}

// The slot of an old caller's character: near the end of the file, where
// the search reads longest.
int SlotOf(int node) {
    return kSlots - 3 * node;
}

TEST(ManyNodes, SixtyFourLogOnsAtOnceLeaveThePlayerFileWhole) {
    GameDir g;
    std::vector<CharacterRecord> slots(kSlots, MakeBlankSlot());
    for (int node = 1; node <= kNodes - kNewCallers; ++node) {
        CharacterRecord r = MakeCharacter(CallerName(node), "Hero " + std::to_string(node));
        r.gold = node;
        slots[SlotOf(node) - 1] = r;
    }
    WritePlayerFiles(g.path, slots);
    const std::string before = ReadFile(JoinPath(g.path, "USER.STS"));
    std::string config = ReadFile(JoinPath(g.path, "GAME.CFG"));
    config.replace(config.find("USERS 4"), 7, "USERS " + std::to_string(kSlots));

    // Each node reads its own drop file, named by its own configuration.
    std::vector<std::unique_ptr<Process>> nodes;
    const auto start = std::chrono::steady_clock::now();
    for (int node = 1; node <= kNodes; ++node) {
        const std::string dir = "NODE" + std::to_string(node);
        WriteDorinfo(JoinPath(g.path, dir), {.user_name = CallerName(node), .node = node});
        WriteFile(JoinPath(g.path, dir + ".CFG"), config + "DROPFILE " + dir + "\r\n");
        auto p = std::make_unique<Process>();
        SpawnOptions o;
        o.directory = g.path;
        o.args = {"CFG:" + dir + ".CFG"};
        ASSERT_TRUE(Spawn(*p, o));
        const bool creates = node > kNodes - kNewCallers;
        // Welcome and credits; a new caller creates a character (name,
        // gender, alignment, statistics, the character); quit.
        const std::string keys = creates ? "  YN" + std::to_string(node) + "\rYfY1\rYYY Q" : "  Q";
        ASSERT_TRUE(Send(*p, keys));
        CloseInput(*p);
        nodes.push_back(std::move(p));
    }
    for (auto& p : nodes)
        EXPECT_EQ(WaitForExit(*p, 6 * kE2eTimeoutMs), 0) << StderrText(*p);
    const auto took = std::chrono::steady_clock::now() - start;
    std::cout << kNodes << " log-ons at " << kSlots
              << " slots: " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms\n";

    const std::string after = ReadFile(JoinPath(g.path, "USER.STS"));
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> new_owners;
    int changed = 0;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const size_t at = static_cast<size_t>(slot - 1) * kCharacterRecordSize;
        if (after.compare(at, kCharacterRecordSize, before, at, kCharacterRecordSize) == 0)
            continue;
        ++changed;
        const CharacterRecord r = ReadSlot(g.path, slot);
        const std::string owner = FieldText(r.caller_name);
        int node = 0;
        for (int n = 1; n <= kNodes; ++n) {
            if (owner == CallerName(n)) node = n;
        }
        ASSERT_NE(node, 0) << "slot " << slot << " holds " << owner;
        if (node <= kNodes - kNewCallers) {
            // The old character, written back with its minutes.
            EXPECT_EQ(slot, SlotOf(node));
            EXPECT_EQ(r.gold, node);
            EXPECT_EQ(FieldText(r.character_name), "Hero " + std::to_string(node));
        } else {
            EXPECT_TRUE(new_owners.insert(owner).second) << owner << " got two slots";
            EXPECT_EQ(FieldText(r.character_name), "N" + std::to_string(node));
            EXPECT_GT(r.max_hit_points, 0) << "slot " << slot;
        }
    }
    // Every new caller has one slot; an old character's record is rewritten
    // only where its minutes changed.
    EXPECT_EQ(new_owners.size(), static_cast<size_t>(kNewCallers));
    EXPECT_GE(changed, kNewCallers);
}

}  // namespace
