// The kit's model of the caller's screen in compact output: only what
// differs from what the caller's screen shows goes out, and the screen ends
// up as the full form (every colour, move and cell sent as drawn) leaves it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "door_peer.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// A session whose colour is known, as the game's always is before it draws.
void Begin(DoorPeer& peer, bool compact) {
    peer.door.link.compact = compact;
    DoorSetColor(peer.door, 0, 1, 7, 0);
    DoorClearScreen(peer.door);
    DoorWrite(peer.door, "");
}

// A menu-like screen: a title, rows of key letters and labels, a prompt.
void DrawMenu(DoorSession& d, const std::string& third_label) {
    DoorClearScreen(d);
    DoorSetColor(d, 0, 1, 7, 0);
    DoorGotoXY(d, 38, 1);
    DoorWrite(d, "Main||");
    const char* labels[] = {"View History", "View Story Line", third_label.c_str()};
    for (int i = 0; i < 3; ++i) {
        DoorGotoXY(d, 3, 4 + i);
        DoorSetColor(d, 0, 0, 1, 0);
        DoorWrite(d, "[");
        DoorSetColor(d, 0, 1, 7, 0);
        DoorWriteChar(d, static_cast<uint8_t>('A' + i));
        DoorSetColor(d, 0, 0, 1, 0);
        DoorWrite(d, "] ");
        DoorSetColor(d, 0, 1, 2, 0);
        DoorWrite(d, labels[i]);
    }
    DoorGotoXY(d, 3, 20);
    DoorSetColor(d, 0, 1, 7, 0);
    DoorWrite(d, "Choice: ");
}

TEST(DoorScreen, AScreenDrawnTwiceSendsNothingTheSecondTime) {
    DoorPeer peer;
    Begin(peer, true);
    DrawMenu(peer.door, "View Rules");
    const std::string first = peer.Received();
    EXPECT_NE(first.find("History"), std::string::npos) << first;
    DrawMenu(peer.door, "View Rules");
    EXPECT_EQ(peer.Received(), "");
    // A cell written again as it stands costs nothing either.
    DoorGotoXY(peer.door, 4, 4);
    DoorWrite(peer.door, "A");
    DoorGotoXY(peer.door, 11, 20);
    EXPECT_EQ(peer.Received(), "");
}

// The redraw after a clear sends the changed cells only; the screen is the
// one the full form gives.
TEST(DoorScreen, ARedrawAfterAClearSendsOnlyTheChangedCells) {
    std::string sent[2];
    for (const bool compact : {false, true}) {
        DoorPeer peer;
        Begin(peer, compact);
        DrawMenu(peer.door, "View Rules");
        sent[compact] = peer.Received();
        DrawMenu(peer.door, "View Runes");
        const std::string again = peer.Received();
        sent[compact] += again;
        if (!compact) continue;
        EXPECT_LT(again.size(), 32u) << again;  // the cell, then cursor and colour back
        EXPECT_NE(again.find('n'), std::string::npos) << again;
        EXPECT_EQ(again.find("View"), std::string::npos) << again;
    }
    VtScreen full, compact;
    VtFeed(full, sent[0]);
    VtFeed(compact, sent[1]);
    EXPECT_EQ(VtDifference(full, compact), "") << VtDump(compact);
    EXPECT_EQ(VtRowText(compact, 6), "  [C] View Runes");
}

// Random drawing of every kind the kit knows, some of it ending the model
// (a shown file's own sequences, the last column, a lone line feed) and
// some of it scrolling the screen: at each flush the screen the compact
// output gives is the screen of the full form, in fewer bytes in all.
TEST(DoorScreen, RandomDrawingLooksAsInFull) {
    TempCwd cwd({{"ART.ANS", "\x1b[2J\x1b[1;33mart\x1b[5;5Hx"}});
    size_t total[2] = {0, 0};
    for (int round = 0; round < 120; ++round) {
        std::mt19937 random(static_cast<unsigned>(round));
        const int steps = 20 + static_cast<int>(random() % 60);
        std::vector<std::function<void(DoorSession&)>> ops;
        std::vector<bool> look;  // the screens are compared after this step
        for (int i = 0; i < steps; ++i) {
            look.push_back(i + 1 == steps || random() % 5 == 0);
            const unsigned kind = random() % 12;
            const int column = 1 + static_cast<int>(random() % 80);
            const int row = 1 + static_cast<int>(random() % 25);
            const int bright = static_cast<int>(random() % 2);
            const int fg = static_cast<int>(random() % 8);
            const int bg = random() % 4 == 0 ? static_cast<int>(random() % 8) : 0;
            const std::string text(1 + random() % 12, static_cast<char>('a' + random() % 26));
            switch (kind) {
                case 0:
                    ops.push_back([](DoorSession& d) { DoorClearScreen(d); });
                    break;
                case 1:
                case 2:
                    ops.push_back([=](DoorSession& d) { DoorSetColor(d, 0, bright, fg, bg); });
                    break;
                case 3:
                case 4:
                    ops.push_back([=](DoorSession& d) { DoorGotoXY(d, column, row); });
                    break;
                case 5:
                case 6:
                    ops.push_back([=](DoorSession& d) { DoorWrite(d, text); });
                    break;
                case 7:
                    ops.push_back([=](DoorSession& d) { DoorWrite(d, text + "||"); });
                    break;
                case 8:
                    ops.push_back([](DoorSession& d) { DoorClearToEol(d); });
                    break;
                case 9: {
                    std::vector<DoorCell> cells(1 + random() % 30);
                    for (DoorCell& c : cells) {
                        c.code = static_cast<uint8_t>(0xB0 + random() % 4);
                        c.bright = static_cast<uint8_t>(random() % 2);
                        c.foreground = static_cast<uint8_t>(random() % 8);
                    }
                    ops.push_back(
                        [=](DoorSession& d) { DoorWriteCells(d, cells.data(), cells.size()); });
                    break;
                }
                case 10:
                    ops.push_back([](DoorSession& d) { DoorWrite(d, "ab\b\b \b"); });
                    break;
                default:
                    if (random() % 4 == 0) {
                        ops.push_back([](DoorSession& d) { DoorShowFile(d, "ART.ANS", 99); });
                    } else {
                        ops.push_back([](DoorSession& d) { DoorFlush(d); });
                    }
                    break;
            }
        }
        std::string sent[2];
        std::vector<size_t> flushes[2];
        for (const bool compact : {false, true}) {
            DoorPeer peer;
            Begin(peer, compact);
            for (size_t i = 0; i < ops.size(); ++i) {
                ops[i](peer.door);
                if (!look[i]) continue;
                sent[compact] += peer.Received();
                flushes[compact].push_back(sent[compact].size());
            }
        }
        ASSERT_EQ(flushes[0].size(), flushes[1].size());
        VtScreen full, compact;
        size_t from[2] = {0, 0};
        for (size_t i = 0; i < flushes[0].size(); ++i) {
            VtFeed(full, sent[0].substr(from[0], flushes[0][i] - from[0]));
            VtFeed(compact, sent[1].substr(from[1], flushes[1][i] - from[1]));
            from[0] = flushes[0][i];
            from[1] = flushes[1][i];
            ASSERT_EQ(VtDifference(full, compact), "")
                << "round " << round << ", step " << i << "\nfull:\n"
                << VtDump(full) << "compact:\n"
                << VtDump(compact) << "sent in full:\n"
                << sent[0].substr(0, flushes[0][i]) << "\nsent compact:\n"
                << sent[1].substr(0, flushes[1][i]);
        }
        total[0] += sent[0].size();
        total[1] += sent[1].size();
    }
    EXPECT_LT(total[1], total[0]);
}

// The idle warning on row 25 and its removal are part of the model: the
// screen drawn again afterwards is right, row 25 included.
TEST(DoorScreen, TheIdleWarningStaysRightBetweenScreens) {
    setenv("WAYFARER_IDLE_SECONDS", "0.5", 1);
    DoorPeer peer;
    unsetenv("WAYFARER_IDLE_SECONDS");
    Begin(peer, true);
    auto draw = [&](const std::string& last_row) {
        DoorClearScreen(peer.door);
        for (int row = 1; row <= 24; ++row) {
            DoorGotoXY(peer.door, 1, row);
            DoorWrite(peer.door, "row " + std::to_string(row));
        }
        DoorGotoXY(peer.door, 1, 25);
        DoorWrite(peer.door, last_row);
        DoorGotoXY(peer.door, 3, 24);
        DoorWrite(peer.door, "Choice: ");
    };
    draw("");
    VtScreen screen;
    VtFeed(screen, peer.Received());
    int key = -1;
    std::jthread reader([&] { key = DoorReadKey(peer.door); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (VtRowText(screen, 25).rfind("Idle for ", 0) != 0 &&
           std::chrono::steady_clock::now() < give_up) {
        pollfd pfd{peer.peer_fd, POLLIN, 0};
        char buffer[512];
        if (poll(&pfd, 1, 20) != 1) continue;
        const ssize_t n = recv(peer.peer_fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        VtFeed(screen, std::string_view(buffer, static_cast<size_t>(n)));
    }
    EXPECT_EQ(VtRowText(screen, 25).rfind("Idle for ", 0), 0u) << VtDump(screen);
    peer.Send("k");
    reader.join();
    EXPECT_EQ(key, 'k');
    VtFeed(screen, peer.Received());
    EXPECT_EQ(VtRowText(screen, 25), "") << VtDump(screen);
    // The same screen again, now with a text on row 25.
    draw("Done.");
    VtFeed(screen, peer.Received());
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(VtRowText(screen, row), "row " + std::to_string(row)) << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 24), "roChoice:") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 25), "Done.") << VtDump(screen);
    EXPECT_EQ(VtCursor(screen), (VtPos{11, 24}));
}

}  // namespace
