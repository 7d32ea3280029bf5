// The explored map under a node that is killed while it writes: whatever
// the moment, the file is one whole map, the old one or the new one.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "dungeon/dungeon_level.h"
#include "dungeon_helpers.h"
#include "platform/dos_path.h"
#include "support/forked_node.h"

namespace {

// Writes the map of 24 rows over and over, every cell `first` or `second`
// by turns; with `once` a single write of `first`.
std::string Writer(Game& g, char first, char second, bool once) {
    SetUpDelver(g);
    g.dungeon.dungeon_line_count = kMaxMapLines;
    for (bool which = false;; which = !which) {
        g.dungeon.explored = FilledGrid(static_cast<uint8_t>(which ? second : first));
        WriteExploredMap(g);
        if (once || g.last_io_result != kDosOk) return std::to_string(g.last_io_result);
    }
}

TEST(WriteExploredMap, IsWholeWheneverTheWriterIsKilled) {
    DungeonDir d;
    const std::string ones = ExploredRows(kMaxMapLines, '1');
    const std::string twos = ExploredRows(kMaxMapLines, '2');
    {
        ForkedNode first;
        ASSERT_TRUE(
            StartNode(first, "Test Caller", [](Game& g) { return Writer(g, '1', '2', true); }));
        ASSERT_EQ(FinishNode(first, 5000), "0");
        ASSERT_EQ(d.Explored(1), ones);
    }
    std::mt19937 rng(20240611);
    int changed = 0;
    std::string last = ones;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ForkedNode node;
        ASSERT_TRUE(
            StartNode(node, "Test Caller", [](Game& g) { return Writer(g, '2', '1', false); }));
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 9000));
        KillNode(node);
        EXPECT_EQ(FinishNode(node, 5000), "");
        const std::string now = d.Explored(1);
        ASSERT_TRUE(now == ones || now == twos) << now.size() << " bytes";
        changed += now != last;
        last = now;
    }
    // The kills fell at different moments of the writing.
    EXPECT_GT(changed, 0);
    // Find-first sees the map alone: what a killed writer left is hidden.
    EXPECT_EQ(DosFindFiles("TERRAIN1\\USER\\*.*").size(), 1u);
}

}  // namespace
