// The demo's dungeon read and walked with the game's own loader and move
// rules: its levels load without an error, their stairs meet, and every
// stair, treasure, trap, relic and the way out can be reached on foot.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "door/screen.h"
#include "dungeon/explore_dungeon.h"
#include "dungeon_helpers.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

using Cell = std::pair<int, int>;

constexpr int kLevels = 3;

struct DemoLevel {
    TerrainWorld world;
    DungeonLevel level;
    std::vector<std::string> errors;
};

// The demo's terrain directory in a fresh current directory, and a session.
struct DemoCopy {
    DemoCopy() {
        CopyTree(std::string(WF_SOURCE_DIR) + "/scenario/demo/TERRAIN1",
                 JoinPath(dir.path, "TERRAIN1"));
    }
    TempDir dir;
    ScopedChdir cwd{dir.path};
    ScreenSession session;
};

// Loads level `n` of dungeon 1 from a copy of the demo.
DemoLevel LoadDemoLevel(ScreenSession& session, int n) {
    Game& g = session.game;
    SetUpDelver(g);
    g.character.dungeon_level = static_cast<int16_t>(n);
    const size_t before = SentBytes(session).size();
    SendKeys(session, std::string(8, 'x'));
    EXPECT_TRUE(RunOperation(session, [](Game& game) { LoadDungeonLevel(game); }));
    return {g.world, g.dungeon, ErrorMessages(SentBytes(session).substr(before))};
}

std::vector<Cell> Find(const DemoLevel& l, uint8_t ch) {
    std::vector<Cell> cells;
    for (int y = 1; y <= l.level.dungeon_line_count; ++y) {
        for (int x = 1; x <= kMaxMapLineLength; ++x) {
            if (IsLevelCell(l.world, l.level, x, y) && MapCharAt(l.world, x, y) == ch)
                cells.emplace_back(x, y);
        }
    }
    return cells;
}

struct Walk {
    std::set<Cell> reached;
    bool leaves = false;  // some move from a reached cell takes the exit
};

// Every cell reached from `start` without stepping onto a cell drawn `avoid`.
Walk WalkFrom(const DemoLevel& l, Cell start, uint8_t avoid = 0) {
    Walk walk;
    std::vector<Cell> todo{start};
    walk.reached.insert(start);
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx == 0 && dy == 0) continue;
                const DungeonMovePlan plan = PlanDungeonMove(l.world, l.level, x, y, dx, dy);
                walk.leaves = walk.leaves || plan.leave;
                if (avoid != 0 && MapCharAt(l.world, plan.x, plan.y) == avoid) continue;
                if (plan.move && walk.reached.insert({plan.x, plan.y}).second)
                    todo.emplace_back(plan.x, plan.y);
            }
        }
    }
    return walk;
}

TEST(DemoDungeon, LevelsMeetAndEverythingCanBeReached) {
    DemoCopy demo;
    ScreenSession& session = demo.session;
    std::vector<DemoLevel> levels;
    for (int n = 1; n <= kLevels; ++n) {
        SCOPED_TRACE(n);
        levels.push_back(LoadDemoLevel(session, n));
        EXPECT_TRUE(levels.back().errors.empty()) << levels.back().errors.front();
        // Nineteen rows: the trap messages and their key wait fit below.
        EXPECT_EQ(levels.back().level.dungeon_line_count, 19);
    }
    EXPECT_TRUE(Find(levels[kLevels - 1], '>').empty()) << "stairs down from the last level";

    std::vector<std::vector<Cell>> arrivals(kLevels);
    arrivals[0].emplace_back(levels[0].level.entry_x, levels[0].level.entry_y);
    for (int n = 0; n + 1 < kLevels; ++n) {
        const std::vector<Cell> down = Find(levels[n], '>');
        ASSERT_FALSE(down.empty()) << "level " << n + 1;
        // Stairs keep the position: each way down lands on a way up.
        EXPECT_EQ(down, Find(levels[n + 1], '<')) << "levels " << n + 1 << " and " << n + 2;
        arrivals[n + 1] = down;
        arrivals[n].insert(arrivals[n].end(), down.begin(), down.end());
    }

    int relics = 0;
    for (int n = 0; n < kLevels; ++n) {
        SCOPED_TRACE(n + 1);
        const DemoLevel& l = levels[n];
        const Walk walk = WalkFrom(l, arrivals[n].front());
        for (const Cell& c : arrivals[n])
            EXPECT_TRUE(walk.reached.count(c)) << c.first << "," << c.second;
        for (uint8_t ch : {'<', '>', '$', '^', '*'}) {
            for (const Cell& c : Find(l, ch)) {
                EXPECT_TRUE(walk.reached.count(c))
                    << ch << " at " << c.first << "," << c.second << " cannot be reached";
            }
        }
        for (const Cell& c : Find(l, '*')) {
            EXPECT_EQ(MaskCodeAt(l.world, c.first, c.second), 'D');
            ++relics;
        }
        EXPECT_EQ(walk.leaves, n == 0) << "the way out is on level 1 only";
        if (!Find(l, '^').empty()) {
            EXPECT_GT(l.level.trap_count, 0);
        }
    }
    EXPECT_EQ(relics, 1);
    EXPECT_TRUE(Find(levels[0], '*').empty() && Find(levels[1], '*').empty())
        << "the relic lies deep";
}

// The wardens' plan on the wall of their toll-house: on the lowest level a
// passage runs east from the hall of standing stones to a bronze door, and
// the bier with the Bell-Rope lies beyond it.
TEST(DemoDungeon, TheTollHousePlanLeadsToTheBellRope) {
    DemoCopy demo;
    ScreenSession& session = demo.session;
    const DemoLevel l = LoadDemoLevel(session, kLevels);
    const std::vector<Cell> bier = Find(l, '*');
    const std::vector<Cell> doors = Find(l, '+');
    const std::vector<Cell> stones = Find(l, 'O');
    ASSERT_EQ(bier.size(), 1u);
    ASSERT_EQ(doors.size(), 1u);
    ASSERT_FALSE(stones.empty());
    for (const Cell& stone : stones)
        EXPECT_LT(stone.first, doors[0].first) << "a stone east of the door";
    EXPECT_LT(doors[0].first, bier[0].first) << "the bier lies west of the door";
    const Cell stair = Find(l, '<').front();
    EXPECT_TRUE(WalkFrom(l, stair).reached.count(bier[0]));
    EXPECT_FALSE(WalkFrom(l, stair, '+').reached.count(bier[0])) << "a way round the door";
}

// The kinds of trap the demo promises: one with a screen, one that is never
// disarmed, one of the zero defaults.
TEST(DemoDungeon, TrapsOfEveryKind) {
    DemoCopy demo;
    ScreenSession& session = demo.session;
    bool screen = false, never = false, defaults = false;
    for (int n = 1; n <= kLevels; ++n) {
        const DemoLevel l = LoadDemoLevel(session, n);
        for (int i = 0; i < l.level.trap_count; ++i) {
            const TrapType& t = l.level.traps[i];
            if (!t.screen_file.empty()) {
                EXPECT_TRUE(FileExists(t.screen_file)) << t.screen_file;
                screen = true;
            }
            never = never || t.difficulty == 100;
            defaults = defaults || (t.fixed_damage == 0 && t.dice_damage == 0);
            EXPECT_FALSE(t.message_1.empty()) << t.name;
        }
    }
    EXPECT_TRUE(screen);
    EXPECT_TRUE(never);
    EXPECT_TRUE(defaults);
}

}  // namespace
