#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "door_peer.h"
#include "support/vt_screen.h"

using namespace std::string_literals;

namespace {

// Sends `bytes` as the caller after `ms` milliseconds; joined when it goes
// out of scope (declare it after the peer).
std::jthread SendLater(DoorPeer& peer, std::string bytes, int ms) {
    return std::jthread([&peer, bytes, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        peer.Send(bytes);
    });
}

long long ThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

}  // namespace

TEST(DoorKeys, SequencesAndPairsBecomeOneKeyEach) {
    struct Case {
        std::string input;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"\x1b[A", {'8'}},
        {"\x1b[B", {'2'}},
        {"\x1b[C", {'6'}},
        {"\x1b[D", {'4'}},
        {"\x1bOA", {'8'}},
        {"\x1bOB", {'2'}},
        {"\x1bOC", {'6'}},
        {"\x1bOD", {'4'}},
        {"\x1b[H", {'7'}},
        {"\x1b[F", {'1'}},
        {"\x1bOH", {'7'}},
        {"\x1bOF", {'1'}},
        {"\x1b[1~", {'7'}},
        {"\x1b[4~", {'1'}},
        {"\x1b[5~", {'9'}},
        {"\x1b[6~", {'3'}},
        {"\x1b[7~", {'7'}},
        {"\x1b[8~", {'1'}},
        {"\x1b[K", {'1'}},
        {"\x1b[1;5A", {'8'}},
        // Unknown sequences vanish whole: Insert, F5, F1 in both forms.
        {"\x1b[2~", {}},
        {"\x1b[15~", {}},
        {"\x1bOP", {}},
        {"\x1b[[A", {}},
        // ESC not starting a sequence stays ESC; the next byte is a key.
        {"\x1bx", {27, 'x'}},
        {"\x1b\x1b[A", {27, '8'}},
        {"\r\n", {13}},
        {"\r\0"s, {13}},
        {"\rx", {13, 'x'}},
        {"\r\r\n", {13, 13}},
        {"\n", {10}},
        {"a\0b"s, {'a', 'b'}},
        {"8", {'8'}},
    };
    for (const Case& c : cases) {
        DoorPeer peer;
        peer.Send(c.input + "z");
        for (int key : c.keys)
            EXPECT_EQ(DoorReadKey(peer.door), key) << testing::PrintToString(c.input);
        EXPECT_EQ(DoorReadKey(peer.door), 'z') << testing::PrintToString(c.input);
    }
}

TEST(DoorKeys, LoneEscapeArrivesAfterAShortWait) {
    DoorPeer peer;
    peer.Send("\x1b");
    int key = -1;
    const long long ms = ElapsedMs([&] { key = DoorReadKey(peer.door); });
    EXPECT_EQ(key, 27);
    EXPECT_GE(ms, 40);
    EXPECT_LT(ms, 1000);
    EXPECT_FALSE(DoorMustExit(peer.door));
}

TEST(DoorKeys, SequenceSplitAcrossReadsIsStillOneKey) {
    DoorPeer peer;
    peer.Send("\x1b");
    auto sender = SendLater(peer, "[B", 5);
    EXPECT_EQ(DoorReadKey(peer.door), '2');
}

TEST(DoorReadLine, KeepsPrintableTextOnly) {
    struct Case {
        std::string input;
        int max;
        bool upper;
        bool mask;
        std::string line;
        std::string echo;
    };
    const Case cases[] = {
        {"Jane\r", 0, false, false, "Jane", "Jane\r\n"},
        {"ab\bc\r", 0, false, false, "ac", "ab\b \bc\r\n"},
        {"ab\x7f\x7f\x7f\r", 0, false, false, "", "ab\b \b\b \b\r\n"},
        {"a\x01\tb\x1b[Ac\x1b[5~\x1bOD\r", 0, false, false, "abc", "abc\r\n"},
        {"a\x1b"
         "b\xe9\x82\r",
         0, false, false, "ab", "ab\r\n"},
        {"abcdef\r", 3, false, false, "abc", "abc\r\n"},
        {"jane doe\r", 0, true, false, "JANE DOE", "JANE DOE\r\n"},
        {"pw\r\n", 0, false, true, "pw", "**\r\n"},
        {std::string(300, 'x') + "\r", 0, false, false, std::string(255, 'x'),
         std::string(255, 'x') + "\r\n"},
        // No "||" in a line: it would be a line break where the line is written.
        {"a||b|||c|\r", 0, false, false, "a|b|c|", "a|b|c|\r\n"},
        {"a|\b|\r", 0, false, false, "a|", "a|\b \b|\r\n"},
        {"p||w\r", 0, false, true, "p||w", "****\r\n"},
    };
    for (const Case& c : cases) {
        DoorPeer peer;
        peer.Send(c.input);
        EXPECT_EQ(DoorReadLine(peer.door, c.max, c.upper, c.mask), c.line)
            << testing::PrintToString(c.input);
        EXPECT_EQ(peer.Received(), c.echo) << testing::PrintToString(c.input);
    }
}

TEST(DoorReadLine, ReturnsWhatWasTypedWhenTheCallEnds) {
    DoorPeer peer;
    peer.Send("ab");
    peer.HangUp();
    EXPECT_EQ(DoorReadLine(peer.door, 10, false, false), "ab");
    EXPECT_TRUE(DoorMustExit(peer.door));
}

// A UTF-8 caller's typing reaches the game as CP437, also when a character
// is split between reads or comes through telnet; the echo is UTF-8 again.
TEST(DoorReadLine, TakesTypedUtf8AsCp437OnAUtf8Link) {
    struct Case {
        const char* what;
        bool telnet;
        std::vector<std::string> reads;
        std::string line;
        std::string echo;
    } cases[] = {
        {"a name", false, {"Zo\xC3\xAB\r"}, "Zo\x89", "Zo\xC3\xAB\r\n"},
        {"split between reads", false, {"Zo\xC3", "\xAB\r"}, "Zo\x89", "Zo\xC3\xAB\r\n"},
        {"signs CP437 has, and lacks",
         false,
         {"\xC2\xAB\xCE\xA9\xC2\xBB\xE2\x82\xAC!\r"},
         "\xAE\xEA\xAF!",
         "\xC2\xAB\xCE\xA9\xC2\xBB!\r\n"},
        {"erased as one letter",
         false,
         {"Zo\xC3\xAB\x7f\xC3\xA9\r"},
         "Zo\x82",
         "Zo\xC3\xAB\b \b\xC3\xA9\r\n"},
        {"through telnet",
         true,
         {"\xC3\x9C\xff\xfd\x18", "nter\r\0"s},
         "\x9Anter",
         "\xC3\x9Cnter\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorPeer peer;
        if (c.telnet) {
            ASSERT_TRUE(peer.StartTelnet());
            peer.Received();
        }
        peer.door.link.utf8 = true;
        std::vector<std::jthread> senders;
        for (size_t i = 0; i < c.reads.size(); ++i)
            senders.push_back(SendLater(peer, c.reads[i], 20 * static_cast<int>(i)));
        EXPECT_EQ(DoorReadLine(peer.door, 0, false, false), c.line);
        std::string echo = peer.Received();
        if (c.telnet) echo.erase(0, 3);  // WONT TERMINAL-TYPE
        EXPECT_EQ(echo, c.echo);
    }
}

TEST(DoorKeys, ATypedUtf8LetterIsOneCp437Key) {
    DoorPeer peer;
    peer.door.link.utf8 = true;
    peer.Send("\xC3\xAB\xE2\x82\xAC\x1b[A");
    EXPECT_EQ(DoorReadKey(peer.door), 0x89);
    EXPECT_EQ(DoorReadKey(peer.door), '8');
}

TEST(DoorAskYesNo, AnswersAndDefaults) {
    struct Case {
        char def;
        std::string input;
        bool answer;
        std::string shown;
    };
    const Case cases[] = {
        {'N', "\r", false, "Go on? (Y/[N]) No\r\n"},
        {'Y', "\r", true, "Go on? ([Y]/N) Yes\r\n"},
        {'N', "y", true, "Go on? (Y/[N]) Yes\r\n"},
        {'Y', "n", false, "Go on? ([Y]/N) No\r\n"},
        {'N', "q \x1b[AY", true, "Go on? (Y/[N]) Yes\r\n"},
    };
    for (const Case& c : cases) {
        DoorPeer peer;
        peer.Send(c.input);
        EXPECT_EQ(DoorAskYesNo(peer.door, "Go on", c.def), c.answer) << c.def << c.input;
        EXPECT_EQ(peer.Received(), c.shown) << c.def << c.input;
    }
    // A question cut off by the end of the call takes no action, whatever
    // its default; an answer typed before the hang-up still counts.
    for (char def : {'Y', 'N'}) {
        DoorPeer peer;
        peer.HangUp();
        EXPECT_FALSE(DoorAskYesNo(peer.door, "Go on", def)) << def;
        DoorPeer answered;
        answered.Send("y");
        shutdown(answered.peer_fd, SHUT_WR);  // end of input after the key
        EXPECT_TRUE(DoorAskYesNo(answered.door, "Go on", def)) << def;
    }
}

TEST(DoorTelnet, NegotiationsNeverReachTheGame) {
    DoorPeer peer;
    DoorSession& door = peer.door;
    ASSERT_TRUE(peer.StartTelnet());
    EXPECT_EQ(peer.Received(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\x1b[2J\x1b[H"s);

    peer.Send(
        "\xff\xfd\x01\xff\xfd\x03"              // DO ECHO, DO SGA: our own offers accepted
        "a\xff\xfd\x18"                         // DO TERMINAL-TYPE
        "b\xff\xfb\x1f"                         // WILL NAWS
        "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"  // SB NAWS 80x24 SE
        "\xff\xff"                              // a data byte 0xFF
        "\xff\xf1\xff\xfd\x18"                  // NOP, DO TERMINAL-TYPE again
        "c\r\0"s);
    for (int key : std::vector<int>{'a', 'b', 0xFF, 'c', 13})
        EXPECT_EQ(DoorReadKey(door), key);
    EXPECT_EQ(peer.Received(), "\xff\xfc\x18\xff\xfe\x1f");  // WONT TTYPE, DONT NAWS, once each

    // A command split across reads.
    peer.Send("d\xff");
    EXPECT_EQ(DoorReadKey(door), 'd');
    peer.Send(
        "\xfe\x05"
        "e");
    EXPECT_EQ(DoorReadKey(door), 'e');

    DoorWriteChar(door, 0xFF);
    DoorWrite(door, "x\xffy");
    EXPECT_EQ(peer.Received(),
              "\xff\xff"
              "x\xff\xffy");
}

// The kit offers WILL ECHO, WILL SGA, WILL BINARY and DO BINARY; what the
// client sends then gets an answer only where it changes an option, in the
// direction it is about, and never without end.
TEST(DoorTelnet, EveryOptionIsAnsweredOncePerDirection) {
    const std::string will = "\xff\xfb", wont = "\xff\xfc", do_ = "\xff\xfd", dont = "\xff\xfe";
    const std::string binary = "\x00"s, echo = "\x01", sga = "\x03", ttype = "\x18", naws = "\x1f";
    std::string flipping = do_ + echo;
    for (int i = 0; i < 100; ++i)
        flipping += dont + echo + do_ + echo;
    std::string flipped;
    for (int i = 0; i < kTelnetMaxAnswers / 2; ++i)
        flipped += wont + echo + will + echo;
    struct Case {
        const char* what;
        std::string sent;
        std::string answered;
        std::string kit_on;     // options on at the kit's side afterwards
        std::string client_on;  // and at the client's
    } cases[] = {
        {"agrees to every offer", do_ + echo + do_ + sga + do_ + binary + will + binary, "",
         binary + echo + sga, binary},
        {"offers BINARY and SGA both ways as the kit's offers cross",
         will + binary + do_ + binary + will + sga + do_ + sga, do_ + sga, binary + sga,
         binary + sga},
        {"offers an option twice", will + sga + will + sga + do_ + echo + do_ + echo, do_ + sga,
         echo, sga},
        {"offers refused options again",
         will + naws + do_ + ttype + will + ttype + will + naws + do_ + ttype + will + ttype,
         dont + naws + wont + ttype + dont + ttype, "", ""},
        {"declines the kit's offers, then asks for one of them",
         dont + echo + dont + binary + wont + binary + do_ + echo, will + echo, echo, ""},
        {"turns BINARY off in both directions",
         do_ + binary + will + binary + dont + binary + wont + binary + wont + binary,
         wont + binary + dont + binary, "", ""},
        {"turns ECHO off and on without end", flipping, flipped, echo, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorPeer peer;
        ASSERT_TRUE(peer.StartTelnet());
        peer.Received();
        peer.Send(c.sent + "k");
        EXPECT_EQ(DoorReadKey(peer.door), 'k');
        EXPECT_EQ(peer.Received(), c.answered);
        std::string kit_on, client_on;
        for (int option = 0; option < 256; ++option) {
            const TelnetOptions& o = peer.door.link.telnet_options;
            if (o.kit[option].state == TelnetState::kYes) kit_on += static_cast<char>(option);
            if (o.client[option].state == TelnetState::kYes) client_on += static_cast<char>(option);
        }
        EXPECT_EQ(kit_on, c.kit_on);
        EXPECT_EQ(client_on, c.client_on);
    }
}

TEST(DoorStartTransport, DescriptorThatIsNotOpenFails) {
    DoorSession door;
    DoorInit(door);
    door.drop_kind = 5;
    door.comm_handle = 1000;
    ASSERT_EQ(fcntl(1000, F_GETFD), -1);
    for (int type : {1, 2}) {
        door.comm_type = type;
        EXPECT_FALSE(DoorStart(door)) << type;
        EXPECT_FALSE(door.link.started);
    }
}

TEST(DoorStartTransport, Door32SerialHandleServesBothDirections) {
    DoorPeer peer;
    DoorInit(peer.door);
    peer.door.drop_kind = 5;
    peer.door.comm_type = 1;
    peer.door.comm_handle = peer.door_fd;
    peer.door.minutes_allowed = 60;
    peer.door.connect_baud = 38400;
    peer.door.link.local_fd = -1;
    ASSERT_TRUE(DoorStart(peer.door));
    EXPECT_EQ(peer.door.link.in_fd, peer.door_fd);
    EXPECT_EQ(peer.door.link.out_fd, peer.door_fd);
    EXPECT_FALSE(peer.door.link.telnet);
    EXPECT_EQ(peer.Received(), "\f");  // no ANSI: a form feed clears the screen
    peer.Send("\xff");
    EXPECT_EQ(DoorReadKey(peer.door), 0xFF);
}

TEST(DoorLocalScreen, DroppedWhenItIsTheCallersOwn) {
    int fds[2], log[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ASSERT_EQ(pipe(log), 0);
    for (bool same : {true, false}) {
        DoorSession door;
        DoorInit(door);
        door.drop_kind = 5;
        door.comm_type = 2;
        door.comm_handle = fds[0];
        door.minutes_allowed = 60;
        door.connect_baud = 38400;
        const int local = same ? dup(fds[0]) : log[1];
        door.link.local_fd = local;
        ASSERT_TRUE(DoorStart(door));
        EXPECT_EQ(door.link.local_fd, same ? -1 : log[1]);
        EXPECT_EQ(LocalReadKey(door), -1);  // no local keyboard in a remote call
        DoorShutdown(door);
        if (same) close(local);
    }
    for (int fd : {fds[0], fds[1], log[0], log[1]})
        close(fd);
}

TEST(DoorLocalScreen, LocalCallSharesTheCallersOutput) {
    DoorPeer peer;
    peer.door.local = true;
    DoorWrite(peer.door, "a");
    LocalWrite(peer.door, "b||\r\n");
    DoorWrite(peer.door, "c");
    EXPECT_EQ(peer.Received(), "ab||\r\nc");
    peer.Send("k");
    EXPECT_EQ(LocalReadKey(peer.door), 'k');
}

TEST(DoorCarrier, PeerClosingEndsTheCall) {
    DoorPeer peer;
    peer.Send("ab");
    peer.HangUp();
    EXPECT_EQ(DoorReadKey(peer.door), 'a');  // what arrived before the hang-up is taken first
    EXPECT_EQ(DoorReadKey(peer.door), 'b');
    int key = -1;
    EXPECT_LT(ElapsedMs([&] { key = DoorReadKey(peer.door); }), 1000);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
    DoorWrite(peer.door, "lost");
    EXPECT_TRUE(peer.door.link.output.empty());
}

// The caller's side closing its input is not a hang-up: the keys it sent
// before are acted on and every screen they produce is sent; the call ends
// when a key is wanted and none is left.
TEST(DoorCarrier, EndOfInputKeepsTheOutputOfQueuedKeys) {
    DoorPeer peer;
    peer.Send("ab");
    shutdown(peer.peer_fd, SHUT_WR);
    EXPECT_EQ(DoorReadKey(peer.door), 'a');
    DoorWrite(peer.door, "one ");
    DoorSleep(peer.door, 20);  // notices the end of input
    EXPECT_FALSE(DoorMustExit(peer.door));
    EXPECT_EQ(DoorReadKey(peer.door), 'b');
    EXPECT_FALSE(DoorMustExit(peer.door));
    DoorWrite(peer.door, "two");
    EXPECT_EQ(DoorReadKey(peer.door), 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
    DoorWrite(peer.door, " three");
    DoorShutdown(peer.door);
    // " three" came after the end; the end of the call still resets the colours.
    EXPECT_EQ(peer.Received(), "one two\x1b[0m\r\n");
}

TEST(DoorCarrier, HangUpDuringAWait) {
    DoorPeer peer;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shutdown(peer.peer_fd, SHUT_RDWR);
    });
    int key = -1;
    EXPECT_LT(ElapsedMs([&] { key = DoorReadKey(peer.door); }), 1000);
    closer.join();
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
}

TEST(DoorCarrier, FailedWriteIsCarrierLoss) {
    DoorPeer peer;
    peer.HangUp();
    DoorWrite(peer.door, "hello");
    DoorFlush(peer.door);  // EPIPE, not a SIGPIPE
    EXPECT_TRUE(DoorMustExit(peer.door));
    EXPECT_EQ(DoorReadKey(peer.door), 0);
}

// A caller whose line takes no output for the inactivity limit is gone,
// whether the line is a socket or a pipe; one that keeps taking it slowly
// stays, however long the whole output takes.
TEST(DoorCarrier, StalledOutputIsCarrierLossAfterTheIdleLimit) {
    for (bool pipe_out : {false, true}) {
        SCOPED_TRACE(pipe_out ? "pipe" : "socket");
        DoorPeer peer(true, 1);
        int out[2] = {-1, -1};
        if (pipe_out) {
            ASSERT_EQ(pipe(out), 0);
            setenv("WAYFARER_IDLE_SECONDS", "0.3", 1);
            DoorAttach(peer.door, peer.door_fd, out[1]);
        } else {
            setenv("WAYFARER_IDLE_SECONDS", "0.3", 1);
            DoorAttach(peer.door, peer.door_fd, peer.door_fd);
        }
        unsetenv("WAYFARER_IDLE_SECONDS");
        const long long ms = ElapsedMs([&] {
            DoorWrite(peer.door, std::string(1 << 20, 'x'));  // far more than the line holds
            DoorFlush(peer.door);
        });
        EXPECT_GE(ms, 250);
        EXPECT_LT(ms, 3000);
        EXPECT_TRUE(DoorMustExit(peer.door));
        DoorWrite(peer.door, "more");
        EXPECT_TRUE(peer.door.link.output.empty());
        if (pipe_out) {
            close(out[0]);
            close(out[1]);
        }
    }

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(fcntl(out[1], F_SETPIPE_SZ, 65536), 65536);
    DoorPeer peer(true, 1);
    setenv("WAYFARER_IDLE_SECONDS", "0.3", 1);
    DoorAttach(peer.door, peer.door_fd, out[1]);
    unsetenv("WAYFARER_IDLE_SECONDS");
    constexpr size_t kTotal = 4 * 65536;
    std::string received;
    std::jthread reader([&] {
        char buffer[65536];
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, static_cast<size_t>(n));
        }
    });
    EXPECT_GE(ElapsedMs([&] {
                  DoorWrite(peer.door, std::string(kTotal, 'y'));
                  DoorFlush(peer.door);
              }),
              450);
    EXPECT_FALSE(peer.door.link.carrier_lost);
    close(out[1]);
    reader.join();
    close(out[0]);
    // Every byte, then the word that no key came for the inactivity limit
    // (the last flush found the call ended by it).
    EXPECT_EQ(received.substr(0, kTotal), std::string(kTotal, 'y'));
    EXPECT_EQ(
        received.substr(kTotal),
        "\x1b[0;1;37;40m\x1b[25H\x1b[KNo key was pressed for 300 milliseconds: the call ends.");
}

// The warning goes on row 25 with the cursor kept, so it neither scrolls nor
// overwrites the screen; the next key takes it away and nothing else is drawn.
// The cursor is found again with the kit's own moves, never ESC 7 and ESC 8
// (which ANSI.SYS-era terminals show as "7" and "8"), and the call ends
// with the reason in place of the warning.
TEST(DoorLimits, IdleCallerIsWarnedOnTheLastRowThenDropped) {
    setenv("WAYFARER_IDLE_SECONDS", "0.6", 1);
    DoorPeer peer;
    unsetenv("WAYFARER_IDLE_SECONDS");
    for (int row = 1; row <= 24; ++row) {
        DoorGotoXY(peer.door, 1, row);
        DoorWrite(peer.door, "row " + std::to_string(row));
    }
    DoorGotoXY(peer.door, 3, 24);
    DoorWrite(peer.door, "Choice: ");
    VtScreen screen;
    VtFeed(screen, peer.Received());
    const VtPos cursor = VtCursor(screen);
    auto texts_kept = [&] {
        for (int row = 1; row <= 24; ++row) {
            const std::string want = row == 24 ? "roChoice:" : "row " + std::to_string(row);
            if (VtRowText(screen, row) != want) return false;
        }
        return true;
    };
    auto rows_kept = [&] { return texts_kept() && VtCursor(screen) == cursor; };
    ASSERT_TRUE(rows_kept()) << VtDump(screen);

    // Reads until the warning stands on row 25 and the cursor is back.
    std::string shown;
    auto read_warning = [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < give_up) {
            const std::string row = VtRowText(screen, 25);
            if (row.rfind("Idle for ", 0) == 0 && row.back() == '.' && VtCursor(screen) == cursor)
                return;
            pollfd pfd{peer.peer_fd, POLLIN, 0};
            char buffer[512];
            if (poll(&pfd, 1, 20) == 1) {
                const ssize_t n = recv(peer.peer_fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                shown.append(buffer, static_cast<size_t>(n));
                VtFeed(screen, std::string_view(buffer, static_cast<size_t>(n)));
            }
        }
    };
    auto no_dec_sequences = [&](const std::string& bytes) {
        return bytes.find(
                   "\x1b"
                   "7") == std::string::npos &&
               bytes.find(
                   "\x1b"
                   "8") == std::string::npos;
    };

    int key = -1;
    std::jthread reader([&] { key = DoorReadKey(peer.door); });
    read_warning();
    const std::string warning = VtRowText(screen, 25);
    EXPECT_EQ(warning.rfind("Idle for ", 0), 0u) << VtDump(screen);
    EXPECT_NE(warning.find("press a key"), std::string::npos) << warning;
    EXPECT_LE(warning.size(), 79u);
    EXPECT_EQ(VtCellAt(screen, 80, 25).ch, U' ');
    EXPECT_TRUE(rows_kept()) << VtDump(screen);
    EXPECT_TRUE(no_dec_sequences(shown)) << shown;

    // A key after the warning keeps the call going and clears the row.
    peer.Send("k");
    reader.join();
    EXPECT_EQ(key, 'k');
    EXPECT_FALSE(DoorMustExit(peer.door));
    shown = peer.Received();
    VtFeed(screen, shown);
    EXPECT_EQ(VtRowText(screen, 25), "") << VtDump(screen);
    EXPECT_TRUE(rows_kept()) << VtDump(screen);
    EXPECT_TRUE(no_dec_sequences(shown)) << shown;

    // Warned again after that key, and then the call ends.
    long long ms = 0;
    shown.clear();
    std::jthread idler([&] { ms = ElapsedMs([&] { key = DoorReadKey(peer.door); }); });
    read_warning();
    EXPECT_EQ(VtRowText(screen, 25).rfind("Idle for ", 0), 0u) << VtDump(screen);
    EXPECT_TRUE(rows_kept()) << VtDump(screen);
    idler.join();
    EXPECT_EQ(key, 0);
    EXPECT_GE(ms, 550);
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(DoorMustExit(peer.door));
    const std::string end = peer.Received();
    shown += end;
    VtFeed(screen, end);
    const std::string kEnded = "No key was pressed for 600 milliseconds: the call ends.";
    EXPECT_EQ(VtRowText(screen, 25), kEnded) << VtDump(screen);
    EXPECT_TRUE(texts_kept()) << VtDump(screen);
    EXPECT_TRUE(no_dec_sequences(shown)) << shown;
    EXPECT_TRUE(shown.ends_with(kEnded)) << shown;
}

// Wherever the cursor stands, the warning finds the way back without ESC 7
// and ESC 8: with the kit's own move where it knows or believes the position
// (full output too), with ANSI.SYS's ESC [ s and ESC [ u where it does not.
TEST(DoorLimits, IdleWarningFindsTheCursorWithoutDecSequences) {
    struct Case {
        const char* what;
        bool full;
        std::string text;
        std::string before;  // what comes before the move to row 25
        std::string back;    // and after the warning's text
    } cases[] = {
        {"compact output", false, "Choice: ", "Choice: ", "\x1b[24;11H"},
        {"full output", true, "Choice: ", "Choice: ", "\x1b[24;11H"},
        {"text with a sequence of its own", false, "\x1b[1mChoice: ", "\x1b[s", "\x1b[u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("WAYFARER_IDLE_SECONDS", "0.4", 1);
        if (c.full) setenv("WAYFARER_FULL_ANSI", "1", 1);
        DoorPeer peer;
        unsetenv("WAYFARER_IDLE_SECONDS");
        unsetenv("WAYFARER_FULL_ANSI");
        DoorGotoXY(peer.door, 3, 24);
        DoorWrite(peer.door, c.text);
        EXPECT_EQ(DoorReadKey(peer.door), 0);
        const std::string shown = peer.Received();
        EXPECT_NE(shown.find(c.before + "\x1b[25H\x1b[KIdle for "), std::string::npos) << shown;
        EXPECT_NE(shown.find("milliseconds." + c.back), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\x1b"
                             "7"),
                  std::string::npos);
        EXPECT_EQ(shown.find("\x1b"
                             "8"),
                  std::string::npos);
        EXPECT_TRUE(
            shown.ends_with("\x1b[25H\x1b[KNo key was pressed for 400 milliseconds: "
                            "the call ends."))
            << shown;
    }
}

constexpr const char* kTimeUsedUp = "Your time for today is used up.";

TEST(DoorLimits, NoMinutesLeftEndsTheCallAtOnceWithAWord) {
    DoorPeer peer(true, 0);
    EXPECT_EQ(DoorMinutesLeft(peer.door), 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
    peer.Send("x");
    int key = -1;
    EXPECT_LT(ElapsedMs([&] { key = DoorReadKey(peer.door); }), 100);
    EXPECT_EQ(key, 0);
    DoorWrite(peer.door, "text");
    const std::string shown = peer.Received();
    EXPECT_NE(shown.find(kTimeUsedUp), std::string::npos) << shown;
    EXPECT_NE(shown.find("daily time reset"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kTimeUsedUp), shown.rfind(kTimeUsedUp)) << "said once: " << shown;
    EXPECT_EQ(shown.find("text"), std::string::npos) << shown;

    DoorPeer other(true, 5);
    EXPECT_EQ(DoorMinutesLeft(other.door), 5);
    EXPECT_FALSE(DoorMustExit(other.door));
}

// The time runs out while a key is awaited: the wait ends then (not at the
// inactivity limit), and the caller is told why.
TEST(DoorLimits, TimeRunningOutDuringAKeyWaitEndsTheCall) {
    setenv("WAYFARER_IDLE_SECONDS", "5", 1);
    DoorPeer peer(true, 1);
    unsetenv("WAYFARER_IDLE_SECONDS");
    peer.door.link.start_time -= std::chrono::milliseconds(60000 - 300);
    ASSERT_EQ(DoorMinutesLeft(peer.door), 1);
    ASSERT_FALSE(DoorMustExit(peer.door));
    int key = -1;
    const long long ms = ElapsedMs([&] { key = DoorReadKey(peer.door); });
    EXPECT_EQ(key, 0);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(DoorMinutesLeft(peer.door), 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
    DoorWrite(peer.door, "late");
    const std::string shown = peer.Received();
    EXPECT_NE(shown.find(kTimeUsedUp), std::string::npos) << shown;
    EXPECT_EQ(shown.find("late"), std::string::npos) << shown;
}

TEST(DoorWaiting, UsesNoCpu) {
    DoorPeer peer;
    auto sender = SendLater(peer, "k", 300);
    long long cpu = ThreadCpuMs();
    int key = -1;
    EXPECT_GE(ElapsedMs([&] { key = DoorReadKey(peer.door); }), 250);
    EXPECT_EQ(key, 'k');
    EXPECT_LT(ThreadCpuMs() - cpu, 50);

    cpu = ThreadCpuMs();
    EXPECT_GE(ElapsedMs([&] { DoorSleep(peer.door, 300); }), 295);
    EXPECT_LT(ThreadCpuMs() - cpu, 50);
}

TEST(DoorWaiting, SleepEndsEarlyOnCarrierLoss) {
    DoorPeer peer;
    peer.HangUp();
    EXPECT_LT(ElapsedMs([&] { DoorSleep(peer.door, 2000); }), 1000);
    EXPECT_TRUE(DoorMustExit(peer.door));
}

TEST(DoorTerminal, RawWhileAttachedRestoredAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    {
        DoorSession door;
        DoorInit(door);
        door.ansi = true;
        door.minutes_allowed = 60;
        DoorAttach(door, slave, slave);
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);

        ASSERT_EQ(write(master, "x\r", 2), 2);
        EXPECT_EQ(DoorReadKey(door), 'x');
        EXPECT_EQ(DoorReadKey(door), 13);
        DoorWrite(door, "a||b");
        DoorFlush(door);
        char buffer[64];
        pollfd pfd{master, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 1000), 1);
        const ssize_t n = read(master, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "a\r\nb");  // no echo, no ONLCR
        DoorShutdown(door);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);

    // The far side of the terminal going away is carrier loss.
    DoorSession door;
    DoorInit(door);
    door.minutes_allowed = 60;
    DoorAttach(door, slave, slave);
    close(master);
    int key = -1;
    EXPECT_LT(ElapsedMs([&] { key = DoorReadKey(door); }), 1000);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(DoorMustExit(door));
    DoorShutdown(door);
    close(slave);
}

TEST(DoorSignals, TerminateEndsTheCallAndWakesAWait) {
    DoorPeer peer;
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(getpid(), SIGTERM);
    });
    int key = -1;
    EXPECT_LT(ElapsedMs([&] { key = DoorReadKey(peer.door); }), 1000);
    signaller.join();
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(DoorMustExit(peer.door));
    DoorPeer later;  // a session begun after the signal is not affected
    EXPECT_FALSE(DoorMustExit(later.door));
}

// LocalReadKey before the call starts reads standard input only when it is a
// terminal; the test puts a pty or a pipe there for a moment.
TEST(DoorLocalKeyboard, BeforeStartWaitsOnlyOnATerminal) {
    const int saved_stdin = dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin, 0);
    auto with_stdin = [&](int fd, const std::function<void()>& body) {
        ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        body();
        dup2(saved_stdin, STDIN_FILENO);
    };
    DoorSession door;
    DoorInit(door);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "k", 1), 1);
    with_stdin(pipe_fds[0], [&] { EXPECT_EQ(LocalReadKey(door), -1); });  // never waits
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_EQ(write(master, "q", 1), 1);  // one key, no Enter: raw while waiting
    // Once the drop file says the call is remote, that terminal is the
    // caller's: the key waiting there is not taken.
    door.drop_kind = 1;
    with_stdin(slave, [&] { EXPECT_EQ(LocalReadKey(door), -1); });
    door.local = true;
    with_stdin(slave, [&] { EXPECT_EQ(LocalReadKey(door), 'q'); });
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);

    std::jthread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(master);
    });
    with_stdin(slave, [&] {
        int key = 0;
        EXPECT_LT(ElapsedMs([&] { key = LocalReadKey(door); }), 1000);
        EXPECT_EQ(key, -1);  // hang-up ends the wait
    });
    closer.join();
    close(slave);
    close(saved_stdin);
}
