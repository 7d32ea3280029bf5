// Screen tests: a door operation runs on a `Game` whose caller is one end of
// a socket pair; the test types keys on the other end and renders what the
// operation sent through libvterm.
//
//   ScreenSession s;
//   SendKeys(s, "Y\r");
//   ASSERT_TRUE(RunOperation(s, [](Game& g) { answer = DoorAskYesNo(g.door, "Go on", 'N'); }));
//   const VtScreen& screen = Render(s);
//   EXPECT_EQ(VtRowText(screen, 1), "Go on (Y/N)?") << VtDump(screen);
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "game/game.h"
#include "vt_screen.h"

struct ScreenSession {
    // A remote ANSI caller ("Test Caller", node 1, 60 minutes), no local
    // screen (local_fd -1), random seed fixed at 1.
    ScreenSession();
    ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    Game game;
    VtScreen screen;
    int game_fd = -1;  // the door's end
    int test_fd = -1;  // the caller's end

    // Everything the door sent that Render or SentBytes has collected.
    std::string sent;
    size_t rendered = 0;  // bytes of `sent` already fed to `screen`

    // The reader thread drains test_fd into `pending` so a long output never
    // blocks the door; the main thread moves it into `sent`.
    std::mutex mutex;
    std::string pending;
    std::thread reader;
    int wake_pipe[2] = {-1, -1};
};

// Types `keys` as the caller (bytes as they come from a terminal: "\r" for
// Enter, "\x1b[A" for the up arrow).
void SendKeys(ScreenSession& session, std::string_view keys);
// Carrier loss: the door reads end of input; its output is still collected.
void HangUp(ScreenSession& session);
// Runs `operation` on the session's game. If it has not returned after
// `timeout_ms` (it waits for keys that were never sent) the caller hangs up
// so it unwinds; returns false in that case (check it: ASSERT_TRUE).
[[nodiscard]] bool RunOperation(ScreenSession& session, const std::function<void(Game&)>& operation,
                                int timeout_ms = 10000);
// Flushes the door, collects everything it sent and renders it; the screen
// keeps its contents from earlier renders, like a real terminal.
const VtScreen& Render(ScreenSession& session);
// All bytes the door sent so far (CP437 with escape sequences); flushes and
// collects like Render.
const std::string& SentBytes(ScreenSession& session);
