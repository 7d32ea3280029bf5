// The careful player through the real program, briefly: two seeds play the
// demo from a new character until they carry the Dawn Tongue. The whole
// quest over many seeds is the author's tool, wayfarer-careful-player
// (docs/scenario.md, "Balance").
#include <gtest/gtest.h>

#include "careful_player.h"
#include "support/temp_dir.h"

namespace {

TEST(CarefulPlayer, FindsTheFirstRelicWithoutGettingStuck) {
    for (int seed : {1, 2}) {
        CarefulGoal goal;
        goal.relics = 1;
        goal.give_up_minutes = 60;
        const CarefulRun run = PlayCarefully(JoinPath(WF_SOURCE_DIR, "scenario/demo"), seed, goal);
        EXPECT_TRUE(run.finished) << "seed " << seed << ": " << run.failure;
        EXPECT_GE(run.relics, 1) << "seed " << seed;
        EXPECT_LE(run.deaths, 2) << "seed " << seed;
        EXPECT_GT(run.pause_minutes, 0) << "the fight pauses count as play time";
    }
}

}  // namespace
