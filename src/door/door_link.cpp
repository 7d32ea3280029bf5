#include "door/door_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "door/cp437.h"

namespace {

// The one piece of global state: what the signal handler and the exit hook
// need. The handler only counts and wakes poll through the self-pipe: however
// many hang-up and terminate signals arrive, the program unwinds, writes the
// character and exits in order.
struct KitSignalState {
    bool installed = false;
    int pipe_read = -1;
    int pipe_write = -1;
    volatile sig_atomic_t count = 0;
    volatile sig_atomic_t tty_fd = -1;  // terminal to restore, -1 = none
    struct termios tty_saved {};
};

KitSignalState g_kit;

void RestoreSavedTerminal() {
    const int fd = g_kit.tty_fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &g_kit.tty_saved);
}

void OnSignal(int) {
    const int saved_errno = errno;
    g_kit.count = g_kit.count + 1;
    if (g_kit.pipe_write >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(g_kit.pipe_write, &byte, 1);
    }
    errno = saved_errno;
}

void RestoreAtExit() {
    RestoreSavedTerminal();
}

constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

enum TelnetState { kData = 0, kGotIac, kGotCommand, kInSub, kInSubIac };
constexpr int kMaxSubNegotiation = 1024;

// Poll time-out in milliseconds from now until `deadline`; -1 for none.
int TimeoutUntil(DoorClock::time_point now, DoorClock::time_point deadline) {
    if (deadline == DoorClock::time_point::max()) return -1;
    if (deadline <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

// The caller's screen side is gone too: a pipe nobody reads, a socket closed
// both ways, a terminal whose other end closed.
bool OutputClosed(const DoorLink& link) {
    if (link.out_fd < 0) return true;
    pollfd pfd{link.out_fd, POLLOUT, 0};
    return poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Reads what the caller has sent; notes end of input and errors. The end of
// input with the output still taken is no hang-up: whoever sent the keys may
// still be reading their screens.
void ReadAvailable(DoorLink& link) {
    unsigned char buffer[4096];
    const ssize_t n = read(link.in_fd, buffer, sizeof buffer);
    if (n > 0) {
        const size_t before = link.input.size();
        DoorTakeInput(link, buffer, static_cast<size_t>(n));
        if (link.input.size() != before) {
            link.last_key_time = DoorClock::now();
            link.warned_idle = false;
        }
    } else if (n == 0) {
        link.input_ended = true;
        if (OutputClosed(link)) link.carrier_lost = true;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        link.carrier_lost = true;
    }
}

// One wait of the input loops: polls `in_fd` (-1: none) and the signal pipe
// until `wake`, drains the pipe and reads what came in; a fault on the input
// is carrier loss. False when the poll itself failed (an interrupt is no
// failure: the caller looks again).
bool WaitForInputOrSignal(DoorLink& link, int in_fd, DoorClock::time_point now,
                          DoorClock::time_point wake) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {DoorSignalPipe(), POLLIN, 0}};
    if (poll(fds, 2, TimeoutUntil(now, wake)) < 0) return errno == EINTR;
    if (fds[1].revents != 0) DoorDrainSignalPipe();
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
        link.carrier_lost = true;
    } else if (fds[0].revents & (POLLIN | POLLHUP)) {
        ReadAvailable(link);
    }
    return true;
}

std::string NumberWords(long long n) {
    static const char* const kWords[] = {"zero", "one",   "two",   "three", "four", "five",
                                         "six",  "seven", "eight", "nine",  "ten"};
    return n >= 0 && n <= 10 ? kWords[n] : std::to_string(n);
}

std::string DurationText(long long ms) {
    if (ms >= 60000 && ms % 60000 == 0) {
        const long long m = ms / 60000;
        return NumberWords(m) + (m == 1 ? " minute" : " minutes");
    }
    if (ms % 1000 == 0) {
        const long long s = ms / 1000;
        return NumberWords(s) + (s == 1 ? " second" : " seconds");
    }
    return std::to_string(ms) + " milliseconds";
}

long long IdleWarningLeadMs(const DoorLink& link) {
    return link.idle_limit_ms >= 120000 ? 60000 : link.idle_limit_ms / 2;
}

// One row, never the last column: written there it cannot scroll the screen.
std::string IdleWarningText(const DoorLink& link) {
    const long long lead = IdleWarningLeadMs(link);
    std::string text = "Idle for " + DurationText(link.idle_limit_ms - lead) +
                       ": press a key, or the call ends in " + DurationText(lead) + ".";
    if (text.size() > 79) text.resize(79);
    return text;
}

// On row 25 with the cursor put back, so it neither scrolls nor overwrites
// the screen (no ESC 7 and ESC 8: ANSI.SYS-era terminals show them).
void ShowIdleWarning(DoorSession& door) {
    DoorLink& link = door.link;
    const std::string text = IdleWarningText(link);
    if (!door.ansi) {
        DoorWrite(door, "||" + text + "||");
        return;
    }
    DoorWriteLastRow(door, text);
    link.idle_warning_shown = true;
}

}  // namespace

void DoorInstallSignalHandlers() {
    if (g_kit.installed) return;
    g_kit.installed = true;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        g_kit.pipe_read = fds[0];
        g_kit.pipe_write = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP, SIGTERM})
        sigaction(sig, &action, nullptr);
    // A ^C, ^\ or ^Z on a terminal the BBS left in cooked mode is not the
    // caller leaving (nor a reason to stop the node); a closed line is a
    // failed write, not a signal.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE})
        signal(sig, SIG_IGN);
    std::atexit(RestoreAtExit);
}

int DoorSignalCount() {
    return g_kit.count;
}

int DoorSignalPipe() {
    return g_kit.pipe_read;
}

void DoorDrainSignalPipe() {
    if (g_kit.pipe_read < 0) return;
    char buffer[64];
    while (read(g_kit.pipe_read, buffer, sizeof buffer) > 0) {
    }
}

bool DoorEnterRawMode(DoorLink& link, int fd) {
    struct termios saved {};
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return false;
    link.saved_termios = saved;
    g_kit.tty_fd = -1;
    g_kit.tty_saved = saved;
    g_kit.tty_fd = fd;

    struct termios raw = saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        g_kit.tty_fd = -1;
        return false;
    }
    link.raw_mode = true;
    link.raw_fd = fd;
    return true;
}

void DoorLeaveRawMode(DoorLink& link) {
    if (!link.raw_mode) return;
    tcsetattr(link.raw_fd, TCSANOW, &link.saved_termios);
    if (g_kit.tty_fd == link.raw_fd) g_kit.tty_fd = -1;
    link.raw_mode = false;
    link.raw_fd = -1;
}

void DoorAppendOutput(DoorLink& link, std::string_view bytes) {
    if (link.screen.active) {
        const size_t taken = DoorScreenTake(link, bytes);
        if (taken == bytes.size()) return;
        DoorScreenEnd(link);
        bytes.remove_prefix(taken);
    }
    DoorSendPendingMove(link);
    if (DoorTextShowsColor(link, bytes)) DoorSendPendingColor(link);
    DoorTrackText(link, bytes);
    DoorAppendText(link, bytes);
}

void DoorAppendText(DoorLink& link, std::string_view bytes) {
    for (char ch : bytes) {
        const auto code = static_cast<unsigned char>(ch);
        if (link.utf8 && code >= 0x80) {
            AppendUtf8(link.output, Cp437ToUnicode(code));
        } else if (link.telnet && code == kTelnetIac) {
            link.output += "\xff\xff";
        } else {
            link.output += ch;
        }
    }
}

void DoorAppendRaw(DoorLink& link, std::string_view bytes) {
    link.output.append(bytes);
}

namespace {

// The caller's data bytes into `link.input`: on a telnet link without the
// negotiations, which are answered.
void TakeData(DoorLink& link, const unsigned char* data, size_t size) {
    if (!link.telnet) {
        link.input.append(reinterpret_cast<const char*>(data), size);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        switch (link.telnet_state) {
            case kData:
                if (b == kTelnetIac) {
                    link.telnet_state = kGotIac;
                } else {
                    link.input += static_cast<char>(b);
                }
                break;
            case kGotIac:
                if (b == kTelnetIac) {
                    link.input += static_cast<char>(b);
                    link.telnet_state = kData;
                } else if (b >= kTelnetWill && b <= kTelnetDont) {
                    link.telnet_command = b;
                    link.telnet_state = kGotCommand;
                } else if (b == kSb) {
                    link.telnet_sb_length = 0;
                    link.telnet_state = kInSub;
                } else {
                    link.telnet_state = kData;  // NOP, GA, AYT and the rest: dropped
                }
                break;
            case kGotCommand:
                DoorAppendRaw(link, TelnetAnswer(link.telnet_options,
                                                 static_cast<uint8_t>(link.telnet_command), b));
                link.telnet_state = kData;
                break;
            case kInSub:
                if (b == kTelnetIac) {
                    link.telnet_state = kInSubIac;
                } else if (++link.telnet_sb_length > kMaxSubNegotiation) {
                    link.telnet_state = kData;  // never ended: give up on it
                }
                break;
            case kInSubIac:
                link.telnet_state = b == kSe ? kData : kInSub;
                break;
            default:
                link.telnet_state = kData;
                break;
        }
    }
}

}  // namespace

void DoorTakeInput(DoorLink& link, const unsigned char* data, size_t size) {
    const size_t before = link.input.size();
    TakeData(link, data, size);
    if (!link.utf8 || link.input.size() == before) return;
    const std::string typed = link.input.substr(before);
    link.input.resize(before);
    DecodeUtf8ToCp437(link.utf8_input, typed, link.input);
}

DoorClock::time_point DoorTimeDeadline(const DoorSession& door) {
    const int minutes = std::max<int>(door.minutes_allowed, 0);
    return door.link.start_time + std::chrono::minutes(minutes);
}

DoorClock::time_point DoorIdleDeadline(const DoorSession& door) {
    return door.link.last_key_time + std::chrono::milliseconds(door.link.idle_limit_ms);
}

DoorClock::time_point DoorIdleWarningTime(const DoorSession& door) {
    return DoorIdleDeadline(door) - std::chrono::milliseconds(IdleWarningLeadMs(door.link));
}

void DoorWaitForInput(DoorSession& door, DoorClock::time_point deadline) {
    DoorLink& link = door.link;
    DoorFlush(door);
    for (;;) {
        if (!link.input.empty() || link.input_ended || DoorMustExit(door)) return;
        const auto now = DoorClock::now();
        if (now >= deadline) return;
        if (!link.warned_idle && now >= DoorIdleWarningTime(door)) {
            link.warned_idle = true;
            ShowIdleWarning(door);
            DoorFlush(door);
            continue;
        }
        auto wake = std::min({deadline, DoorTimeDeadline(door), DoorIdleDeadline(door)});
        if (!link.warned_idle) wake = std::min(wake, DoorIdleWarningTime(door));

        if (!WaitForInputOrSignal(link, link.in_fd, now, wake)) {
            link.carrier_lost = true;
            return;
        }
        if (link.idle_warning_shown && !link.input.empty()) DoorRemoveIdleWarning(door);
        if (!link.output.empty()) DoorFlush(door);  // answers to negotiations, the warning gone
    }
}

void DoorFlush(DoorSession& door) {
    DoorLink& link = door.link;
    // The caller's screen shows the colour and the cursor asked for last.
    if (link.started) DoorSendPending(link);
    if (!link.started || link.carrier_lost || link.out_fd < 0) {
        link.bytes_flushed += link.output.size();
        link.output.clear();
        return;
    }
    // Once a signal, the time or inactivity has ended the call, a caller
    // that does not take its output gets a short grace (long enough for the
    // kit's last words); otherwise the wait lasts at most until the time is
    // up and that grace after it (a hang-up or terminate signal shortens it
    // to the grace from then). The end of the caller's input is no reason
    // to drop output: whoever closed that side may still be reading. A line
    // that takes no byte for the inactivity limit has no caller on it.
    constexpr auto kGrace = std::chrono::seconds(2);
    const auto stall_limit = std::chrono::milliseconds(link.idle_limit_ms);
    const auto start = DoorClock::now();
    auto deadline = std::max(DoorTimeDeadline(door), start) + kGrace;
    auto stall_deadline = start + stall_limit;
    bool grace = false;
    auto begin_grace = [&] {
        if (!grace) deadline = std::min(deadline, DoorClock::now() + kGrace);
        grace = true;
    };
    if (DoorMustExit(door) && link.end != DoorEnd::kInputEnded) begin_grace();

    // A socket is sent to without blocking and polled only once it is full.
    // A terminal or a pipe is written once poll reports room, 4 KiB at a
    // time: a pipe with room takes that much without blocking.
    constexpr size_t kWritePiece = 4096;
    size_t pos = 0;
    bool wait_first = !link.out_is_socket;
    while (pos < link.output.size()) {
        if (wait_first) {
            pollfd fds[2] = {{link.out_fd, POLLOUT, 0}, {DoorSignalPipe(), POLLIN, 0}};
            const int ready =
                poll(fds, 2, TimeoutUntil(DoorClock::now(), std::min(deadline, stall_deadline)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                link.carrier_lost = true;
                break;
            }
            if (ready == 0) {
                // The caller takes nothing: the output is dropped, and a line
                // stalled for the inactivity limit is a lost carrier.
                if (stall_deadline < deadline) link.carrier_lost = true;
                break;
            }
            if (fds[1].revents != 0) {
                DoorDrainSignalPipe();
                begin_grace();
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                link.carrier_lost = true;
                break;
            }
            if (!(fds[0].revents & POLLOUT)) continue;
        }

        const char* data = link.output.data() + pos;
        const size_t left = link.output.size() - pos;
        const ssize_t n = link.out_is_socket
                              ? send(link.out_fd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(link.out_fd, data, std::min(left, kWritePiece));
        if (n > 0) {
            pos += static_cast<size_t>(n);
            stall_deadline = DoorClock::now() + stall_limit;
            wait_first = !link.out_is_socket;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_first = true;
        } else {
            link.carrier_lost = true;
            break;
        }
    }
    link.bytes_flushed += link.output.size();
    link.output.clear();
}

void DoorRemoveIdleWarning(DoorSession& door) {
    door.link.idle_warning_shown = false;
    DoorWriteLastRow(door, "");
}

void DoorSayTimeUsedUp(DoorSession& door) {
    DoorLink& link = door.link;
    if (!link.started) return;
    if (door.ansi) DoorAppendOutput(link, "\x1b[0;1;37;40m");
    DoorAppendOutput(link,
                     "\r\n\r\nYour time for today is used up.\r\n"
                     "You get new minutes after the SysOp's daily time reset, normally "
                     "tomorrow.\r\n");
}

void DoorSayIdleEnded(DoorSession& door) {
    DoorLink& link = door.link;
    if (!link.started) return;
    const std::string text =
        "No key was pressed for " + DurationText(link.idle_limit_ms) + ": the call ends.";
    // In place of the warning on row 25; otherwise on a line of its own.
    DoorAppendOutput(link, door.ansi ? "\x1b[0;1;37;40m\x1b[25H\x1b[K" + text : "\r\n" + text);
}

void DoorSleep(DoorSession& door, int ms) {
    DoorLink& link = door.link;
    const auto deadline = DoorClock::now() + std::chrono::milliseconds(std::max(ms, 0));
    if (link.started) DoorFlush(door);
    constexpr size_t kTypeAheadLimit = 65536;
    for (;;) {
        if (link.started && DoorMustExit(door)) return;
        const auto now = DoorClock::now();
        if (now >= deadline) return;
        const bool watch = link.started && !link.input_ended && !link.carrier_lost &&
                           link.input.size() < kTypeAheadLimit;
        if (!WaitForInputOrSignal(link, watch ? link.in_fd : -1, now, deadline)) return;
    }
}

void DoorShutdown(DoorSession& door) {
    DoorLink& link = door.link;
    // The caller's terminal gets its colours back and a fresh line, so a
    // shell prompt after a local game starts plain at column 1. Once only;
    // the screen drawn goes out before, as it is.
    DoorScreenEnd(link);
    if (link.started) DoorAppendOutput(link, door.ansi ? "\x1b[0m\r\n" : "\r\n");
    DoorFlush(door);
    link.started = false;
    DoorLeaveRawMode(link);
}
