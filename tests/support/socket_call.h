// A caller on a real loopback TCP connection to the program, started the way
// a BBS starts a socket door: the BBS accepts the caller, writes DOOR32.SYS
// with the accepted socket's descriptor number (comm type 2) and starts the
// program with that descriptor inherited. The test plays the caller's telnet
// client: what it sends is raw (negotiations included), what it receives is
// telnet-decoded (negotiations taken out, IAC IAC made one 0xFF) before it is
// rendered.
//
//   SocketCall call;
//   ASSERT_TRUE(StartSocketCall(call, {.directory = game_dir, .drop_dir = game_dir}));
//   ASSERT_TRUE(WaitForText(call, "Press any key", 5000)) << VtDump(call.screen);
//   SendRaw(call, "\xff\xfd\x01 ");  // DO ECHO, then a key
//   HangUp(call);
//   EXPECT_EQ(WaitForExit(call, 3000), 0);
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process_harness.h"
#include "vt_screen.h"

struct SocketCallOptions {
    std::string program = WF_PROGRAM;
    std::vector<std::string> args;  // argv[1..]
    std::string directory;          // working directory (the game directory)
    // DOOR32.SYS is written here under `drop_name` with the descriptor's number
    // on line 2; no drop file when `drop_dir` is empty.
    std::string drop_dir;
    std::string drop_name = "DOOR32.SYS";
    std::string line_end = "\r\n";
    DropInfo drop;  // name, minutes, ANSI, node and rate (0 writes a rate of 0)
    // Line 2 of the drop file instead of the descriptor's number (not empty).
    std::string handle_text;
    // The environment: PATH, HOME, the sanitizer options, WAYFARER_SEED, then
    // `env` (an empty value removes the variable).
    std::string seed = "1";
    std::vector<std::pair<std::string, std::string>> env;
    // The program's standard input, output and error are the BBS's own, here
    // /dev/null and a log pipe. With `socket_on_stdio` the socket is also the
    // program's standard input and output (as inetd and socat give it), and
    // standard error stays the log.
    bool socket_on_stdio = false;
    bool utf8_screen = false;  // the caller's terminal decodes UTF-8, not CP437
};

struct SocketCall {
    SocketCall() = default;
    ~SocketCall();  // kills the program's process group if still running
    SocketCall(const SocketCall&) = delete;
    SocketCall& operator=(const SocketCall&) = delete;

    pid_t pid = -1;
    int pidfd = -1;
    int client_fd = -1;  // the caller's end of the TCP connection
    int log_fd = -1;     // the program's standard output and error
    int door_fd = -1;    // the descriptor number the program was given
    bool client_eof = false;
    bool log_eof = false;
    bool exited = false;
    int exit_code = -1;

    VtScreen screen;
    bool utf8 = false;
    std::string raw;           // every byte received, as sent
    std::string data;          // received bytes after telnet decoding
    std::string negotiations;  // IAC WILL/WONT/DO/DONT triples received, in order
    std::string log;           // the program's standard output and error

    int telnet_state = 0;
};

// Listens on 127.0.0.1, connects as the caller, accepts, writes the drop file
// and starts the program. False (and a test failure) when that fails.
bool StartSocketCall(SocketCall& call, const SocketCallOptions& options);
// Only the caller's side, for a listener the test does not own (socat):
// connects to 127.0.0.1:`port`, retrying until `timeout_ms` while it starts.
bool ConnectToListener(SocketCall& call, int port, int timeout_ms, bool utf8_screen = false);
// A port on 127.0.0.1 that was free a moment ago (0 when none could be had).
int FreeLoopbackPort();
// Sends bytes exactly as given, reading the program's output meanwhile.
bool SendRaw(SocketCall& call, std::string_view bytes, int timeout_ms = 5000);
// Reads until `done(screen)` holds; false on time-out or when the connection ended.
bool WaitForScreen(SocketCall& call, const std::function<bool(const VtScreen&)>& done,
                   int timeout_ms);
bool WaitForText(SocketCall& call, std::string_view text, int timeout_ms);
// Reads until decoded `bytes` arrive at or after offset `from` of `call.data`.
bool WaitForData(SocketCall& call, std::string_view bytes, int timeout_ms, size_t from = 0);
// Waits for the program to end: its exit code (128 + signal), or -1 on
// time-out, after which it is killed.
int WaitForExit(SocketCall& call, int timeout_ms);
// The caller hangs up: the client's socket is closed.
void HangUp(SocketCall& call);

// Client-side telnet decoding of one chunk: data bytes to `call.data` and the
// screen, negotiations to `call.negotiations`, sub-negotiations dropped.
void TelnetDecode(SocketCall& call, std::string_view bytes);
