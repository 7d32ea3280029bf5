// The careful player through the real program, briefly: from a new
// character up to the Dawn Tongue, and with a second seed on to the Ember
// Tongue (earning and buying the climbing kit on the way). The whole quest
// over many seeds is the author's tool, wayfarer-careful-player
// (docs/scenario.md, "The whole quest, played carefully").
#include <gtest/gtest.h>

#include "careful_player.h"
#include "support/temp_dir.h"

namespace {

TEST(CarefulPlayer, FindsTheFirstRelicsWithoutGettingStuck) {
    const struct {
        int seed;
        int relics;
    } kRuns[] = {{2, 1}, {1, 2}};
    for (const auto& r : kRuns) {
        CarefulGoal goal;
        goal.relics = r.relics;
        goal.give_up_minutes = 60;
        const CarefulRun run =
            PlayCarefully(JoinPath(WF_SOURCE_DIR, "scenario/demo"), r.seed, goal);
        EXPECT_TRUE(run.finished) << "seed " << r.seed << ": " << run.failure;
        EXPECT_GE(run.relics, r.relics) << "seed " << r.seed;
        EXPECT_LE(run.deaths, 2) << "seed " << r.seed;
        EXPECT_GT(run.pause_minutes, 0) << "the fight pauses count as play time";
    }
}

}  // namespace
