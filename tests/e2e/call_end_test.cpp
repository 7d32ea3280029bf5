// How a call ends: the caller's side closing with keys still queued, the
// caller's time used up, and the signals a BBS sends when it closes a node.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

constexpr const char* kPlayPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";
constexpr const char* kTimeUsedUp = "Your time for today is used up.";

// The program's whole output for `keys` sent at once on a pipe that is then
// closed, as a script or a BBS that sends its keys and closes its side does;
// every screen in full, as drawn, since its texts are looked for.
std::string OutputForKeys(const std::string& keys) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    EXPECT_TRUE(Spawn(p, InFull(g.Options())));
    EXPECT_TRUE(Send(p, keys));
    CloseInput(p);
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
    return OutputBytes(p);
}

TEST(CallEnd, KeysQueuedBeforeTheInputEndsStillGetTheirScreens) {
    // Save (a half-second pause after it), high scores, quit.
    const std::string menu = OutputForKeys("  S E Q");
    const size_t saved = menu.find("Saving...Done.");
    ASSERT_NE(saved, std::string::npos) << menu;
    const size_t scores = menu.find("View High Scores", saved);
    EXPECT_NE(scores, std::string::npos) << menu.substr(saved);
    EXPECT_NE(menu.find("Press any key to continue...", scores), std::string::npos)
        << menu.substr(saved);
    EXPECT_NE(menu.find("Quit Game\r\n", scores), std::string::npos) << menu.substr(saved);

    // Play Game: two steps right, a refused step into water (its message
    // pauses), then four steps down and right, each one redrawn.
    const std::string play = OutputForKeys("  P6662666QQ");
    const size_t refused = play.find("Non-Traversable Terrain.");
    ASSERT_NE(refused, std::string::npos) << play;
    // The character glyph (CP437 234) drawn once for each step.
    EXPECT_GE(std::count(play.begin() + static_cast<std::ptrdiff_t>(refused), play.end(), '\xea'),
              4)
        << play.substr(refused);
    EXPECT_NE(play.find("Quit Game\r\n", refused), std::string::npos) << play.substr(refused);
}

// A character whose minutes ran out on an earlier call, before the daily
// reset: the call ends right after the search, with the reason.
TEST(CallEnd, NoMinutesLeftAtLogOnIsToldBeforeTheCallEnds) {
    GameDir g;
    WriteDorinfo(g.path, {});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.minutes_left = 0;
    WritePlayerFiles(g.path, {r, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
    const std::string& out = OutputBytes(p);
    const size_t found = out.find("Found.");
    ASSERT_NE(found, std::string::npos) << out;
    EXPECT_NE(out.find(kTimeUsedUp, found), std::string::npos) << out.substr(found);
    EXPECT_NE(out.find("daily time reset", found), std::string::npos) << out.substr(found);
    EXPECT_EQ(out.find("Choice:"), std::string::npos);
    EXPECT_TRUE(VtContains(p.screen, kTimeUsedUp)) << VtDump(p.screen);
    CharacterRecord after = ReadSlot(g.path, 1);
    EXPECT_STREQ(after.character_name.data(), "Ayla");
    EXPECT_EQ(after.minutes_left, 0);
}

// A BBS closing a node sends SIGHUP and then SIGTERM, perhaps more: however
// many come, in whatever order, the walked position is written and the exit
// code is 0; a local terminal is restored.
TEST(CallEnd, TerminationSignalsInARowStillWriteTheCharacter) {
    struct Case {
        Connection connection;
        std::vector<int> signals;
    };
    const Case cases[] = {
        {Connection::kRemotePipes, {SIGHUP, SIGTERM}},
        {Connection::kRemotePipes, {SIGTERM, SIGHUP}},
        {Connection::kRemotePipes, {SIGHUP, SIGHUP, SIGTERM, SIGTERM, SIGHUP}},
        {Connection::kLocalPty, {SIGHUP, SIGTERM}},
    };
    for (const Case& c : cases) {
        const bool local = c.connection == Connection::kLocalPty;
        SCOPED_TRACE(std::string(local ? "pty" : "pipes") + ", " +
                     std::to_string(c.signals.size()) + " signals from " +
                     std::to_string(c.signals.front()));
        GameDir g;
        WriteDorinfo(g.path, {.local = local});
        WriteAylaOnly(g.path);
        Process p;
        ASSERT_TRUE(StartToMenu(p, local ? g.Options(Connection::kLocalPty) : g.Options()))
            << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "P"));
        ASSERT_TRUE(WaitForText(p, kPlayPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "6"));
        ASSERT_TRUE(WaitForScreen(
            p, [](const VtScreen& s) { return PlayerAt(s, 4, 3); }, kE2eTimeoutMs))
            << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, kPlayPrompt, kE2eTimeoutMs));
        for (int sig : c.signals)
            kill(p.pid, sig);
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
        CharacterRecord r = ReadSlot(g.path, 1);
        EXPECT_EQ(r.map_x, 4);
        EXPECT_EQ(r.map_y, 3);
        if (local) {
            termios after{};
            ASSERT_EQ(tcgetattr(p.in_fd, &after), 0);
            EXPECT_EQ(after.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
        }
    }
}

// A ^C, ^\ or ^Z typed on a terminal in cooked mode (the BBS's pty before the
// door sets raw mode, or one a BBS switched back) neither kills the door nor
// ends the call.
TEST(CallEnd, InterruptAndQuitKeysOnACookedTerminalAreIgnored) {
    GameDir g;
    WriteDorinfo(g.path, {.local = true});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options(Connection::kLocalPty))) << VtDump(p.screen);
    termios t{};
    ASSERT_EQ(tcgetattr(p.in_fd, &t), 0);
    t.c_lflag |= ISIG;  // the terminal sends SIGINT, SIGQUIT, SIGTSTP for ^C, ^\, ^Z again
    ASSERT_EQ(tcsetattr(p.in_fd, TCSANOW, &t), 0);
    ASSERT_TRUE(Send(p, "\x03\x1c\x1a\x03"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Send(p, "H"));
    EXPECT_TRUE(WaitForText(p, "Character Profile", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

}  // namespace
