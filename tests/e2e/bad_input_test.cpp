// Damaged set-up and scenario files never crash the program: each ends in
// its set-up message or is read as far as it makes sense, and the call goes on.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

std::string Garbage(unsigned seed, size_t size) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    // Some line ends, so readers see many short lines as well as long ones.
    for (size_t i = 37; i < size; i += 97)
        bytes.replace(i, 2, "\r\n");
    return bytes;
}

TEST(BadInput, GarbageInAnyFileEndsInOrderNeverInACrash) {
    const char* files[] = {"GAME.CFG",     "SCENARIO.CTL", "DORINFO1.DEF", "ALIGNMNT.STS",
                           "ARMOR.STS",    "WEAPON.STS",   "AILMENT.STS",  "EXPER.STS",
                           "FIGHTER.MTX",  "USER.STS",     "WELCOME.ANS",  "TERRAIN1.ASC",
                           "TERRAIN1.MSK", "TERRAIN1.STS", "TRANS1.STS"};
    struct Run {
        std::string what;
        GameDir game;
        Process process;
    };
    // All runs at once: each gets its keys, then a hang-up ends whatever
    // screen it waits at.
    std::vector<std::unique_ptr<Run>> runs;
    unsigned seed = 1;
    for (const char* file : files) {
        for (size_t size : {size_t{3}, size_t{700}, size_t{5000}}) {
            auto run = std::make_unique<Run>();
            run->what = std::string(file) + " of " + std::to_string(size) + " bytes";
            const std::string& dir = run->game.path;
            WriteDorinfo(dir, {});
            WriteAylaOnly(dir);
            WriteFile(JoinPath(dir, file), Garbage(seed++, size));
            SpawnOptions o;
            o.directory = dir;
            ASSERT_TRUE(Spawn(run->process, o)) << run->what;
            runs.push_back(std::move(run));
        }
    }
    // Keys enough for the welcome screens, any error boxes, the menu, a walk
    // on the map and the way out.
    for (auto& run : runs)
        Send(run->process, std::string(12, ' ') + "P6622Q Q");
    for (auto& run : runs)
        WaitForBytes(run->process, "never sent", 20);
    WaitForBytes(runs.front()->process, "never sent", 500);
    for (auto& run : runs)
        HangUp(run->process);
    for (auto& run : runs) {
        SCOPED_TRACE(run->what);
        Process& p = run->process;
        // In order: 0, or a set-up error's own status with its message.
        const int code = WaitForExit(p, kE2eTimeoutMs);
        if (StderrText(p).find("Please check your setup.") != std::string::npos) {
            EXPECT_TRUE(code >= 1 && code <= 103) << code << StderrText(p);
        } else {
            EXPECT_EQ(code, 0) << StderrText(p) << VtDump(p.screen);
        }
        EXPECT_EQ(StderrText(p).find("Sanitizer"), std::string::npos) << StderrText(p);
        EXPECT_EQ(StderrText(p).find("runtime error"), std::string::npos) << StderrText(p);
    }
}

TEST(BadInput, LongLinesAndMissingLineEnds) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    // A 600-character BBS name, and a file that ends without CR LF.
    WriteFile(JoinPath(g.path, "GAME.CFG"),
              "BBS " + std::string(600, 'B') +
                  "\r\nUSERS 4\r\nHALL HALL.ANS\r\nMAXTIME 60\r\nDROPTYPE 1");
    Process p;
    SpawnOptions o;
    o.directory = g.path;
    ASSERT_TRUE(StartToMenu(p, o)) << StderrText(p) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    // The name is cut to its field's 61 characters on the echo.
    EXPECT_NE(StderrText(p).find("BBS Name = " + std::string(61, 'B') + "\r\n"), std::string::npos);
}

}  // namespace
