/*
 * Plays the remote end of a program's TCP connection: it forks the program with an accepted
 * loopback socket, then services that socket, the log pipe and the child's pidfd from one poll
 * step. StartSocketCall or ConnectToListener fills the SocketCall first; SendRaw and the Wait
 * functions then drive PollOnce, through which received bytes enter the call's state. Client bytes
 * pass through TelnetDecode, which keeps its position in the SocketCall between chunks and feeds
 * both the data string and the screen. No thread is started here, so output is collected only
 * while one of these calls runs.
 */
#include "socket_call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "temp_dir.h"
#include "wait_loop.h"

namespace {

// Telnet command bytes. WILL, WONT, DO and DONT are the consecutive values 251 to 254, so a single
// range test from kWill to kDont covers all four.
constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

// Stored as an int in SocketCall::telnet_state, whose initial 0 must stay kData so that a new call
// starts in plain data. kCommand waits for the option byte, and kSubIac has seen an IAC inside a
// sub-negotiation.
enum TelnetState { kData = 0, kIacSeen, kCommand, kSub, kSubIac };

// A connected pair over 127.0.0.1: the caller's end and the accepted socket,
// both close-on-exec.
bool ConnectLoopback(int& client, int& accepted) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port; getsockname then writes the chosen one into
    // addr, which the connect below uses.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok) {
        // The listen backlog completes the connection, so one thread can connect first and accept
        // afterwards.
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (ok) {
        // accept4 has no timeout of its own, so poll limits the wait to five seconds.
        pollfd pfd{listener, POLLIN, 0};
        ok = poll(&pfd, 1, 5000) == 1;
    }
    if (ok) {
        accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ok = accepted >= 0;
    }
    close(listener);
    // accept4 is the last step that can fail, so on failure there is no accepted socket to
    // release.
    if (!ok) CloseFd(client);
    return ok;
}

// The client socket is non-blocking; end of stream is the program closing
// the connection, or a reset.
void ReadClient(SocketCall& call) {
    ReadAvailable(call.client_fd, call.client_eof,
                  [&](std::string_view bytes) { TelnetDecode(call, bytes); });
}

void ReadLog(SocketCall& call) {
    ReadAvailable(call.log_fd, call.log_eof,
                  [&](std::string_view bytes) { call.log.append(bytes); });
}

bool ClientOpen(const SocketCall& call) {
    return call.client_fd >= 0 && !call.client_eof;
}

// One round of waiting on the connection, the log and the program's end.
// Returns the revents of the client socket.
short PollOnce(SocketCall& call, int timeout_ms, bool want_write) {
    pollfd fds[3];
    int n = 0, client_i = -1, log_i = -1, pid_i = -1;
    // A writer still polls the client after end of stream, since a peer that closed only its
    // sending side can take data. POLLIN is then left out: an ended stream is always readable and
    // would make every poll return at once.
    if (ClientOpen(call) || (want_write && call.client_fd >= 0)) {
        client_i = n;
        fds[n++] = {call.client_fd,
                    static_cast<short>((call.client_eof ? 0 : POLLIN) | (want_write ? POLLOUT : 0)),
                    0};
    }
    if (call.log_fd >= 0 && !call.log_eof) {
        log_i = n;
        fds[n++] = {call.log_fd, POLLIN, 0};
    }
    if (!call.exited && call.pidfd >= 0) {
        pid_i = n;
        fds[n++] = {call.pidfd, POLLIN, 0};
    }
    // Without a pidfd the program's exit cannot wake poll. The wait is cut to at most 20 ms, and
    // ReapChild below checks for the exit in each round.
    if (!call.exited && call.pidfd < 0 && timeout_ms > 20) timeout_ms = 20;
    if (poll(fds, n, timeout_ms) < 0) return 0;
    // Hang-up and error events also lead to a read, because the read is what notices the end of
    // the stream.
    if (client_i >= 0 && !call.client_eof &&
        (fds[client_i].revents & (POLLIN | POLLHUP | POLLERR))) {
        ReadClient(call);
    }
    if (log_i >= 0 && fds[log_i].revents != 0) ReadLog(call);
    if (pid_i >= 0 && fds[pid_i].revents != 0) ReapChild(call, false);
    if (call.pidfd < 0) ReapChild(call, false);
    return client_i >= 0 ? fds[client_i].revents : 0;
}

// The child inherits the socket under the same number, so the parent's descriptor number can be
// written here before the fork. The last line gets a line end too.
std::string DropFileText(const SocketCallOptions& o, int fd) {
    const DropInfo& d = o.drop;
    const std::string lines[] = {"2",
                                 o.handle_text.empty() ? std::to_string(fd) : o.handle_text,
                                 std::to_string(d.baud),
                                 "TestBBS 1.0",
                                 "17",
                                 d.user_name,
                                 d.user_name,
                                 "30",
                                 std::to_string(d.minutes),
                                 d.ansi ? "1" : "0",
                                 std::to_string(d.node)};
    std::string text;
    for (const std::string& line : lines)
        text += line + o.line_end;
    return text;
}

}  // namespace

SocketCall::~SocketCall() {
    KillChild(*this);
    CloseFd(client_fd);
    CloseFd(log_fd);
    CloseFd(pidfd);
}

// The state outlives the chunk, so a sequence split between two reads decodes the same: FF FB
// ending one chunk and 01 41 starting the next add FF FB 01 to the negotiations and "A" to the
// data.
void TelnetDecode(SocketCall& call, std::string_view bytes) {
    call.raw.append(bytes);
    std::string data;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (call.telnet_state) {
            case kData:
                if (b == kIac) {
                    call.telnet_state = kIacSeen;
                } else {
                    data += ch;
                }
                break;
            case kIacSeen:
                if (b == kIac) {
                    data += ch;
                    call.telnet_state = kData;
                } else if (b >= kWill && b <= kDont) {
                    call.negotiations += static_cast<char>(kIac);
                    call.negotiations += ch;
                    call.telnet_state = kCommand;
                } else {
                    // Other commands, such as NOP, have no option byte and are dropped whole; only
                    // SB opens a body to skip.
                    call.telnet_state = b == kSb ? kSub : kData;
                }
                break;
            case kCommand:
                call.negotiations += ch;
                call.telnet_state = kData;
                break;
            case kSub:
                if (b == kIac) call.telnet_state = kSubIac;
                break;
            case kSubIac:
                // Only IAC SE ends the body. An IAC followed by another byte, a doubled IAC
                // included, goes back to skipping.
                call.telnet_state = b == kSe ? kData : kSub;
                break;
        }
    }
    call.data += data;
    if (call.utf8) {
        VtFeedUtf8(call.screen, data);
    } else {
        VtFeed(call.screen, data);
    }
}

// The order of steps matters: the socket's final number must be settled before the drop file is
// written, and the file must be complete before the fork, since the program may read it at once.
bool StartSocketCall(SocketCall& call, const SocketCallOptions& options) {
    if (call.pid > 0) {
        ADD_FAILURE() << "StartSocketCall: this SocketCall is already in use";
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // The child changes directory before execve, so a relative program path would be looked up
    // from the wrong place.
    const std::string program = fs::absolute(options.program, ec).string();
    const std::string directory =
        options.directory.empty() ? fs::current_path(ec).string() : options.directory;

    int client = -1, accepted = -1;
    if (!ConnectLoopback(client, accepted)) {
        ADD_FAILURE() << "loopback connection failed: " << std::strerror(errno);
        return false;
    }
    // This happens when the test itself runs with one of descriptors 0 to 2 closed. The copy takes
    // the lowest free number from 10 up.
    if (accepted <= STDERR_FILENO) {
        // Keep it clear of the standard descriptors the child sets up.
        const int moved = fcntl(accepted, F_DUPFD_CLOEXEC, 10);
        close(accepted);
        accepted = moved;
    }
    if (!options.drop_dir.empty()) {
        WriteFile(JoinPath(options.drop_dir, options.drop_name), DropFileText(options, accepted));
    }

    int log[2] = {-1, -1};
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0 || pipe2(log, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
        close(client);
        close(accepted);
        if (null_fd >= 0) close(null_fd);
        return false;
    }

    // The argument and environment arrays are built before the fork: the child must not allocate,
    // as another thread may have held the allocator's lock at that moment.
    std::vector<std::string> arg_strings = {program};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings =
        ChildEnvironment(directory, options.seed, {}, options.env);
    std::vector<char*> argv = ArgvPointers(arg_strings);
    std::vector<char*> envp = ArgvPointers(env_strings);

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        ResetSignalsForExec();
        const int in = options.socket_on_stdio ? accepted : null_fd;
        // A dup2 copy does not take over close-on-exec, so the new standard descriptors survive
        // the exec although their sources were opened with that flag.
        dup2(in, 0);
        dup2(options.socket_on_stdio ? accepted : log[1], 1);
        dup2(log[1], 2);
        // The socket is inherited across exec, everything else is closed.
        fcntl(accepted, F_SETFD, 0);
        // With the socket on 12, the two ranges are 3 to 11 and 13 upwards. With the socket on 3
        // the first would run from 3 to 2, so it is skipped.
        if (accepted > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(accepted - 1), 0u);
        syscall(SYS_close_range, static_cast<unsigned>(accepted + 1), ~0u, 0u);
        // Status 127 is what a shell gives for a command it cannot run. _exit avoids running the
        // test process's exit handlers in the child.
        if (chdir(directory.c_str()) != 0) _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        static const char kMessage[] = "socket call: cannot execute the program\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        _exit(127);
    }
    // The parent must drop its copies: the log and the connection reach end of stream only when
    // the last descriptor for the other end is closed.
    close(null_fd);
    close(log[1]);
    close(accepted);
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        close(client);
        close(log[0]);
        return false;
    }
    // A read with nothing waiting must return at once instead of stalling PollOnce. The flag
    // belongs to the client's end only; the program's socket stays blocking.
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    fcntl(log[0], F_SETFL, fcntl(log[0], F_GETFL) | O_NONBLOCK);
    call.pid = pid;
    call.client_fd = client;
    call.log_fd = log[0];
    // Only the number is kept for tests to compare; the parent has already closed this descriptor
    // and must not use it.
    call.door_fd = accepted;
    call.utf8 = options.utf8_screen;
    // Where the kernel lacks this call the result is -1, and PollOnce falls back to its short
    // waits.
    call.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (call.pidfd >= 0) fcntl(call.pidfd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool ConnectToListener(SocketCall& call, int port, int timeout_ms, bool utf8_screen) {
    const auto deadline = DeadlineAfter(timeout_ms);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        // Each attempt takes a new socket, because the state of one whose connect failed is
        // unspecified.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            call.client_fd = fd;
            // This also spares PollOnce its 20 ms limit, as there is no pidfd here.
            call.exited = true;  // no program of ours to wait for
            call.utf8 = utf8_screen;
            return true;
        }
        close(fd);
        // Checked after the attempt, so even a timeout of 0 tries once. The pauses run 5, 10, 20,
        // 40, 80 and then 100 ms.
        if (MillisecondsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    // The zeroed sin_port asks for any free port. The socket never connects, so closing it
    // releases the port at once.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

bool SendRaw(SocketCall& call, std::string_view bytes, int timeout_ms) {
    // Waiting for room also reads, otherwise a program blocked on its own output and a caller
    // blocked on sending would wait for each other.
    return WriteAll(
        bytes, timeout_ms, [&] { return call.client_fd >= 0; },
        [&](const char* data, size_t size) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            return send(call.client_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        },
        [&](int left) { return (PollOnce(call, left, true) & (POLLERR | POLLNVAL)) == 0; });
}

bool WaitForScreen(SocketCall& call, const std::function<bool(const VtScreen&)>& done,
                   int timeout_ms) {
    return WaitUntil(
        timeout_ms, [&] { return done(call.screen); }, [&] { return ClientOpen(call); },
        [&](int left) { PollOnce(call, left, false); });
}

bool WaitForText(SocketCall& call, std::string_view text, int timeout_ms) {
    // The search goes row by row, so a phrase wrapped over two rows is not found.
    return WaitForScreen(
        call, [&](const VtScreen& screen) { return VtContains(screen, text); }, timeout_ms);
}

// Unlike the screen, the data keeps text that was later overwritten or scrolled away. Passing the
// data's length from before a key was sent as `from` finds only what came after.
bool WaitForData(SocketCall& call, std::string_view bytes, int timeout_ms, size_t from) {
    return WaitUntil(
        timeout_ms, [&] { return FoundFrom(call.data, bytes, from); },
        [&] { return ClientOpen(call); }, [&](int left) { PollOnce(call, left, false); });
}

int WaitForExit(SocketCall& call, int timeout_ms) {
    if (call.pid <= 0) return -1;
    // The go-on test is always true, since a closed connection does not mean that the program has
    // ended.
    if (!WaitUntil(
            timeout_ms, [&] { return call.exited; }, [] { return true; },
            [&](int left) { PollOnce(call, left, false); })) {
        KillChild(call);
        return -1;
    }
    // The exit may be noticed before the last output was read; what the kernel still holds is
    // collected here.
    if (ClientOpen(call)) ReadClient(call);
    if (call.log_fd >= 0 && !call.log_eof) ReadLog(call);
    return call.exit_code;
}

void HangUp(SocketCall& call) {
    CloseFd(call.client_fd);
    // Set by hand because no read will report it; waits on the connection then end, while the log
    // and the exit can still be followed.
    call.client_eof = true;
}
