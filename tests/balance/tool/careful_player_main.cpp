// wayfarer-careful-player [SEEDS [FIRST [SCENARIO]]]: the careful player plays the whole
// demo quest once per seed (20 by default, from 1), several at a time, and
// prints one row per run and the figures the demo's balance is held to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../careful_player.h"
#include "support/temp_dir.h"

// Worker threads draw run indices from one shared counter, and each result goes into the element
// of its index, so the rows come out in seed order whichever run ends first. The figures are taken
// only after every thread is joined. Deaths and failures go to stderr, apart from the table, and
// the exit status is 0 only when all three targets are met.
int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int first = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::string demo = argc > 3 ? argv[3] : JoinPath(WF_SOURCE_DIR, "scenario/demo");
    // Sized before the threads start, so no element moves while workers write to their own ones
    // without the lock.
    std::vector<CarefulRun> runs(static_cast<size_t>(seeds));
    std::mutex mutex;
    int next = 0;
    auto work = [&] {
        for (;;) {
            int i;
            {
                // Held only while an index is taken; held during the play, it would make the runs
                // go one after another.
                std::lock_guard lock(mutex);
                if (next >= seeds) return;
                i = next++;
            }
            runs[static_cast<size_t>(i)] = PlayCarefully(demo, first + i, CarefulGoal{});
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency() may return 0 when the count is unknown; the outer max still gives one
    // worker. 6 gives 3 workers, 32 gives 8.
    const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();

    std::printf(
        "| seed | finished | play minutes | of it pauses | deaths | fights | fled | level | "
        "draughts bought | most gold |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<double> minutes;
    int few_deaths = 0, finished = 0;
    for (const CarefulRun& r : runs) {
        std::printf("| %d | %s | %.0f | %.0f | %d | %d | %d | %d | %d | %ld |\n", r.seed,
                    r.finished ? "yes" : "no", r.play_minutes, r.pause_minutes, r.deaths, r.fights,
                    r.fled, r.level, r.draughts_bought, r.most_gold);
        minutes.push_back(r.play_minutes);
        if (r.deaths <= 2) ++few_deaths;
        if (r.finished) ++finished;
    }
    std::sort(minutes.begin(), minutes.end());
    // Unfinished runs count too. With 20 seeds this is the mean of elements 9 and 10.
    const double median = minutes.size() % 2 == 1
                              ? minutes[minutes.size() / 2]
                              : (minutes[minutes.size() / 2 - 1] + minutes[minutes.size() / 2]) / 2;
    std::printf(
        "\nfinished %d of %d; median play time %.0f minutes; at most 2 deaths in %d%% of the "
        "runs\n",
        finished, seeds, median, few_deaths * 100 / seeds);
    for (const CarefulRun& r : runs)
        if (!r.death_places.empty())
            std::fprintf(stderr, "seed %d died: %s\n", r.seed, r.death_places.c_str());
    for (const CarefulRun& r : runs)
        if (!r.finished) std::fprintf(stderr, "seed %d: %s\n", r.seed, r.failure.c_str());
    // Multiplied out to avoid the rounding of the printed percentage: of 20 seeds, 16 pass (160 >=
    // 160) and 15 do not.
    return finished == seeds && median <= 60 && few_deaths * 10 >= seeds * 8 ? 0 : 1;
}
