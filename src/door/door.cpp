#include "door/door.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "door/door_link.h"
#include "platform/dos_file.h"

namespace {

constexpr int kNoKey = -1;      // the call must end
constexpr int kSwallowed = -2;  // an escape sequence that is not a key
constexpr int kEsc = 27;
constexpr int kCr = 13;
constexpr auto kEscapeWait = std::chrono::milliseconds(50);

struct Key {
    int code = kNoKey;
    bool cursor = false;  // a cursor or paging key, given as its keypad digit
};

bool DescriptorOpen(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool ReadsAndWrites(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) == O_RDWR;
}

// The same terminal, socket, pipe or file.
bool SameFile(int a, int b) {
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What is wrong with the DOOR32.SYS handle, for the SysOp.
std::string HandleProblem(int handle) {
    return "DOOR32.SYS line 2: descriptor " + std::to_string(handle) +
           (DescriptorOpen(handle) ? " is not open for reading and writing."
                                   : " is not open in this program.");
}

// Tells the SysOp why the call cannot start; the caller of DoorStart then
// ends the program with its set-up message.
bool StartRefused(DoorSession& door, const std::string& why) {
    LocalWrite(door, "\r\n" + why + "\r\n");
    return false;
}

bool LocaleIsUtf8() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        value = std::getenv(name);
        if (value != nullptr && *value != '\0') break;
        value = nullptr;
    }
    if (value == nullptr) return false;
    std::string lower;
    for (const char* p = value; *p != '\0'; ++p) {
        lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

int IdleLimitFromEnvironment(int fallback_ms) {
    const char* text = std::getenv("WAYFARER_IDLE_SECONDS");
    if (text == nullptr || *text == '\0') return fallback_ms;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
        return fallback_ms;
    }
    return std::max(1, static_cast<int>(std::lround(seconds * 1000)));
}

bool FullAnsiFromEnvironment() {
    const char* text = std::getenv("WAYFARER_FULL_ANSI");
    return text != nullptr && text[0] == '1' && text[1] == '\0';
}

// Pending output is sent once it reaches this size (and before every wait).
constexpr size_t kFlushSize = 16384;

// The reasons to stop sending that need no clock: the call's end once seen,
// a dead line, a signal, the keys used up. The time and inactivity limits
// are looked at by DoorMustExit, at every flush and every wait.
bool OutputStopped(const DoorSession& door) {
    const DoorLink& link = door.link;
    return !link.started || link.end != DoorEnd::kNone || link.carrier_lost || link.input_used_up ||
           DoorSignalCount() != link.signal_base;
}

// Appends bytes without the "||" rule (echoes, file contents).
void WriteBytes(DoorSession& door, std::string_view bytes) {
    if (OutputStopped(door)) return;
    DoorAppendOutput(door.link, bytes);
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
}

// Appends one of the kit's escape sequences after what is held back.
bool SendSequence(DoorSession& door, std::string_view sequence) {
    if (!door.ansi || OutputStopped(door)) return false;
    DoorSendPending(door.link);
    DoorAppendRaw(door.link, sequence);
    door.link.after_cr = false;
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
    return true;
}

// The next byte of input; with `peek` it stays in the queue. Waits until
// `deadline`; -1 when none came, the input has ended or the call must end.
int TakeByte(DoorSession& door, DoorClock::time_point deadline, bool peek = false) {
    DoorLink& link = door.link;
    for (;;) {
        if (!link.input.empty()) {
            const int b = static_cast<unsigned char>(link.input.front());
            if (peek) return b;
            link.input.erase(0, 1);
            if (link.idle_warning_shown) DoorRemoveIdleWarning(door);
            // A terminal that echoes typed keys itself has moved its cursor:
            // the first cursor move after a key is absolute.
            link.cursor.believed = link.cursor.known || link.cursor.believed;
            link.cursor.known = false;
            return b;
        }
        if (!link.started || DoorMustExit(door) || link.input_ended) return -1;
        if (DoorClock::now() >= deadline) return -1;
        DoorWaitForInput(door, deadline);
    }
}

Key MapCsi(const std::string& params, int final_byte) {
    switch (final_byte) {
        case 'A':
            return {'8', true};
        case 'B':
            return {'2', true};
        case 'C':
            return {'6', true};
        case 'D':
            return {'4', true};
        case 'H':
            return {'7', true};
        case 'F':
            return {'1', true};
        case 'K':
            return {'1', true};  // End on ANSI-BBS terminals
        case '~': {
            switch (std::atoi(params.c_str())) {
                case 1:
                case 7:
                    return {'7', true};
                case 4:
                case 8:
                    return {'1', true};
                case 5:
                    return {'9', true};
                case 6:
                    return {'3', true};
                default:
                    return {kSwallowed};
            }
        }
        default:
            return {kSwallowed};
    }
}

// After an ESC: a cursor or paging key, a lone ESC (nothing follows within
// the wait, or a byte that starts no sequence), or a swallowed sequence.
Key DecodeEscape(DoorSession& door) {
    const auto deadline = DoorClock::now() + kEscapeWait;
    const int intro = TakeByte(door, deadline, true);
    if (intro != '[' && intro != 'O') return {kEsc};
    TakeByte(door, deadline);

    if (intro == 'O') {
        const int c = TakeByte(door, deadline, true);
        if (c < 0x40 || c > 0x7E) return {kSwallowed};
        TakeByte(door, deadline);
        switch (c) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'H':
            case 'F':
                return MapCsi("", c);
            default:
                return {kSwallowed};
        }
    }

    std::string params;
    for (;;) {
        const int c = TakeByte(door, deadline, true);
        if (c < 0) return {kSwallowed};
        if (c >= 0x20 && c <= 0x3F) {
            TakeByte(door, deadline);
            params += static_cast<char>(c);
            if (params.size() > 32) return {kSwallowed};
            continue;
        }
        if (c < 0x40 || c > 0x7E) return {kSwallowed};  // a control byte: left as a key
        TakeByte(door, deadline);
        if (c == '[' && params.empty()) {
            // Linux console function keys: ESC [ [ A .. E.
            const int f = TakeByte(door, deadline, true);
            if (f >= 0x40 && f <= 0x7E) TakeByte(door, deadline);
            return {kSwallowed};
        }
        return MapCsi(params, c);
    }
}

Key NextKey(DoorSession& door) {
    DoorLink& link = door.link;
    // What the caller sees while a key is read: the colour and the move held
    // back go out, even when the key was typed ahead.
    DoorSendPending(link);
    if (link.key_log_fd >= 0) {
        const std::string line = std::to_string(link.bytes_flushed + link.output.size()) + "\n";
        [[maybe_unused]] const ssize_t n = write(link.key_log_fd, line.data(), line.size());
    }
    for (;;) {
        if (!link.started || DoorMustExit(door)) return {};
        const int b = TakeByte(door, DoorClock::time_point::max());
        if (b < 0) {
            // Every key sent before the input ended has been taken: the
            // call ends here, and only here, so that the screens of those
            // keys are all written.
            if (link.input_ended && link.input.empty()) link.input_used_up = true;
            return {};
        }
        const bool after_cr = link.last_was_cr;
        link.last_was_cr = false;
        if (b == 0 || (after_cr && b == '\n')) continue;  // CR LF, CR NUL, stray NUL
        if (b == kCr) {
            link.last_was_cr = true;
            return {kCr};
        }
        if (b == kEsc) {
            const Key key = DecodeEscape(door);
            if (key.code == kSwallowed) continue;
            if (DoorMustExit(door)) return {};
            return key;
        }
        return {b};
    }
}

}  // namespace

void DoorWriteLastRow(DoorSession& door, std::string_view text) {
    DoorLink& link = door.link;
    if (!door.ansi || OutputStopped(door)) return;
    DoorSendPending(link);
    const DoorCursor back = link.cursor;
    const bool placed = back.known || back.believed;
    // ESC [ s and ESC [ u as ANSI.SYS has them, only where nothing else can
    // find the way back.
    if (!placed) DoorAppendRaw(link, "\x1b[s");
    DoorAppendRaw(link, DoorCursorMove({}, 1, kDoorRows, false) + "\x1b[K");
    DoorAppendText(link, text);
    DoorAppendRaw(link, placed ? DoorCursorMove({}, back.column, back.row, false) : "\x1b[u");
    link.cursor = back;
    link.after_cr = false;
    DoorScreenLastRowWritten(link, text);
}

void DoorInit(DoorSession& door) {
    DoorInstallSignalHandlers();
    door = DoorSession{};
    door.link.signal_base = DoorSignalCount();
}

void DoorAttach(DoorSession& door, int in_fd, int out_fd) {
    DoorInstallSignalHandlers();
    DoorLink& link = door.link;
    link.in_fd = in_fd;
    link.out_fd = out_fd;
    struct stat st {};
    link.out_is_socket = fstat(out_fd, &st) == 0 && S_ISSOCK(st.st_mode);
    link.carrier_lost = false;
    link.input_ended = false;
    link.input_used_up = false;
    link.end = DoorEnd::kNone;
    link.warned_idle = false;
    link.idle_warning_shown = false;
    link.last_was_cr = false;
    link.telnet_state = 0;
    link.telnet_command = 0;
    link.telnet_sb_length = 0;
    link.telnet_options = {};
    link.output.clear();
    link.input.clear();
    link.utf8_input = Utf8Decoder{};
    link.compact = !FullAnsiFromEnvironment();
    if (link.key_log_fd < 0) {
        const char* key_log = std::getenv("WAYFARER_KEY_LOG");
        if (key_log != nullptr && *key_log != '\0') {
            link.key_log_fd =
                open(key_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        }
    }
    link.pen = DoorPen{};
    link.cursor = DoorCursor{};
    link.pen_pending = false;
    link.move_pending = false;
    link.after_cr = false;
    link.screen.active = false;
    link.screen.shown.fill(DoorScreenCell{});
    if (!link.raw_mode) {
        if (!DoorEnterRawMode(link, in_fd) && out_fd != in_fd) DoorEnterRawMode(link, out_fd);
    }
    link.idle_limit_ms = IdleLimitFromEnvironment(link.idle_limit_ms);
    link.start_time = DoorClock::now();
    link.last_key_time = link.start_time;
    link.started = true;
}

bool DoorStart(DoorSession& door) {
    DoorLink& link = door.link;
    if (link.started) return true;
    int in_fd = STDIN_FILENO;
    int out_fd = STDOUT_FILENO;
    // A negative handle names no descriptor: the BBS has the caller on
    // standard input and output and does telnet itself (ENiGMA writes -1).
    const int handle = door.comm_handle;
    const bool telnet = door.drop_kind == 5 && door.comm_type == 2 && handle >= 0;
    if (telnet) {
        if (!DescriptorOpen(handle) || !ReadsAndWrites(handle)) {
            return StartRefused(door, HandleProblem(handle));
        }
        in_fd = out_fd = handle;
    } else if (door.drop_kind == 5 && door.comm_type == 1 && handle >= 0) {
        // One descriptor for both directions; handle 0 or 1 opened one way
        // only means the caller is on standard input and output.
        if (DescriptorOpen(handle) && ReadsAndWrites(handle)) {
            in_fd = out_fd = handle;
        } else if (handle != STDIN_FILENO && handle != STDOUT_FILENO) {
            return StartRefused(door, HandleProblem(handle));
        }
    }
    if (!DescriptorOpen(in_fd) || !DescriptorOpen(out_fd)) {
        return StartRefused(door, "Standard input or output is not open.");
    }

    DoorAttach(door, in_fd, out_fd);
    link.telnet = telnet;
    if (telnet) {
        // The kit echoes, the client sends every key at once; both send 8 bits.
        DoorAppendRaw(link, TelnetRequest(link.telnet_options, kTelnetWill, kTelnetEcho));
        DoorAppendRaw(link,
                      TelnetRequest(link.telnet_options, kTelnetWill, kTelnetSuppressGoAhead));
        DoorAppendRaw(link, TelnetRequest(link.telnet_options, kTelnetWill, kTelnetBinary));
        DoorAppendRaw(link, TelnetRequest(link.telnet_options, kTelnetDo, kTelnetBinary));
    }
    link.utf8 = door.utf8_requested || (door.local && LocaleIsUtf8());
    if (!door.local && link.local_fd >= 0 &&
        (!DescriptorOpen(link.local_fd) || SameFile(link.local_fd, in_fd) ||
         SameFile(link.local_fd, out_fd))) {
        link.local_fd = -1;  // the local screen would be the caller's own
    }
    DoorClearScreen(door);
    DoorFlush(door);
    return true;
}

void DoorWrite(DoorSession& door, std::string_view text) {
    if (OutputStopped(door)) return;
    size_t from = 0;
    for (size_t bar = text.find("||"); bar != std::string_view::npos; bar = text.find("||", from)) {
        DoorAppendOutput(door.link, text.substr(from, bar - from));
        DoorAppendOutput(door.link, "\r\n");
        from = bar + 2;
    }
    DoorAppendOutput(door.link, text.substr(from));
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
}

void DoorWriteChar(DoorSession& door, uint8_t code) {
    const char c = static_cast<char>(code);
    WriteBytes(door, std::string_view(&c, 1));
}

void DoorGotoXY(DoorSession& door, int column, int row) {
    if (!door.ansi || OutputStopped(door)) return;
    DoorQueueMove(door.link, std::max(column, 1), std::max(row, 1));
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
}

void DoorClearScreen(DoorSession& door) {
    if (!door.ansi) {
        DoorWrite(door, "\f");
        return;
    }
    if (OutputStopped(door)) return;
    // In compact output the clear is drawn in the screen model, and only
    // what then differs from the screen before it goes out.
    if (DoorScreenClear(door.link)) return;
    // The erase takes the current background colour; the cursor goes home,
    // so a move held back is not needed.
    door.link.move_pending = false;
    if (SendSequence(door, "\x1b[2J\x1b[H")) door.link.cursor = {door.link.compact, 1, 1, true};
}

void DoorClearToEol(DoorSession& door) {
    if (!door.ansi || OutputStopped(door)) return;
    if (door.link.screen.active && !door.link.screen.wrap_pending) {
        DoorScreenClearToEol(door.link);
        return;
    }
    DoorScreenEnd(door.link);
    SendSequence(door, "\x1b[K");
}

void DoorSetColor(DoorSession& door, int attribute, int bright, int foreground, int background) {
    if (!door.ansi || OutputStopped(door)) return;
    DoorQueueColor(door.link, std::max(attribute, 0), std::max(bright, 0), foreground & 7,
                   background & 7);
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
}

void DoorWriteCells(DoorSession& door, const DoorCell* cells, size_t count) {
    if (OutputStopped(door)) return;
    // The screen model takes cells one by one and finds their order itself.
    if (!door.ansi || door.link.screen.active || !DoorAppendCells(door.link, cells, count)) {
        for (size_t i = 0; i < count; ++i) {
            DoorSetColor(door, 0, cells[i].bright, cells[i].foreground, cells[i].background);
            DoorWriteChar(door, cells[i].code);
        }
        return;
    }
    if (door.link.output.size() >= kFlushSize) DoorFlush(door);
}

uint8_t DoorReadKey(DoorSession& door) {
    const Key key = NextKey(door);
    return key.code < 0 ? 0 : static_cast<uint8_t>(key.code);
}

std::string DoorReadLine(DoorSession& door, int max, bool upper, bool mask) {
    const size_t limit = max <= 0 ? 255 : static_cast<size_t>(max);
    std::string line;
    for (;;) {
        const Key key = NextKey(door);
        if (key.code < 0) return line;
        if (key.cursor) continue;
        if (key.code == kCr) {
            DoorWrite(door, "\r\n");
            return line;
        }
        if (key.code == 8 || key.code == 127) {
            if (!line.empty()) {
                line.pop_back();
                WriteBytes(door, "\b \b");
            }
            continue;
        }
        // Printable ASCII, and on a UTF-8 link the CP437 letters and signs
        // its decoder made of whole typed characters. Elsewhere a byte above
        // 0x7E could be a piece of UTF-8 from a terminal set up wrongly.
        const bool printable = (key.code >= 0x20 && key.code <= 0x7E) ||
                               (key.code >= 0x80 && key.code <= 0xFF && door.link.utf8);
        if (!printable || line.size() >= limit) continue;
        // "||" is a line break wherever the line is written again (names
        // shown to other callers): a second '|' in a row is not taken.
        if (key.code == '|' && !mask && !line.empty() && line.back() == '|') continue;
        char c = static_cast<char>(key.code);
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        line += c;
        DoorWriteChar(door, mask ? '*' : static_cast<uint8_t>(c));
    }
}

bool DoorAskYesNo(DoorSession& door, std::string_view question, char default_answer) {
    const bool default_yes = default_answer != 'N' && default_answer != 'n';
    DoorWrite(door, question);
    DoorWrite(door, "? ");
    DoorWrite(door, default_yes ? "([Y]/N) " : "(Y/[N]) ");
    bool yes = default_yes;
    for (;;) {
        const Key key = NextKey(door);
        if (key.code < 0) {
            yes = false;  // cut off by the end of the call: no action is taken
            break;
        }
        if (key.code == kCr) break;
        if (key.cursor) continue;
        if (key.code == 'Y' || key.code == 'y') {
            yes = true;
            break;
        }
        if (key.code == 'N' || key.code == 'n') {
            yes = false;
            break;
        }
    }
    DoorWrite(door, yes ? "Yes||" : "No||");
    return yes;
}

void DoorShowFile(DoorSession& door, std::string_view name, int page) {
    if (!door.link.started || DoorMustExit(door)) return;
    const int fd = DosOpenForReading(name);  // a FIFO or a device is not a file
    if (fd < 0) return;
    struct stat st {};
    std::string data;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        constexpr size_t kMaxShown = 16u << 20;
        char buffer[65536];
        while (data.size() < kMaxShown) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            data.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // A DOS text file ends at Ctrl-Z; what follows (a SAUCE record) is not shown.
    data.resize(std::min(data.size(), data.find('\x1a')));
    // A file saved by a Linux editor ends its lines with LF alone: sent as CR LF.
    if (data.find('\n') != std::string::npos) {
        std::string lines;
        lines.reserve(data.size() + data.size() / 16);
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) lines.push_back('\r');
            lines.push_back(data[i]);
        }
        data = std::move(lines);
    }

    // Shows one piece; an ESC[2J gets an ESC[H so every terminal homes the cursor.
    auto show = [&](std::string_view piece) {
        static constexpr std::string_view kClear = "\x1b[2J";
        for (size_t at = piece.find(kClear); at != std::string_view::npos;
             at = piece.find(kClear)) {
            WriteBytes(door, piece.substr(0, at + kClear.size()));
            WriteBytes(door, "\x1b[H");
            piece.remove_prefix(at + kClear.size());
        }
        WriteBytes(door, piece);
    };

    std::string_view rest = data;
    int lines = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\n' || page <= 0 || ++lines < page || i + 1 == rest.size()) continue;
        show(rest.substr(0, i + 1));
        rest.remove_prefix(i + 1);
        i = static_cast<size_t>(-1);
        lines = 0;
        if (!DoorAskYesNo(door, "||More", 'Y') || DoorMustExit(door)) return;
    }
    show(rest);
}

bool DoorCompactOutput(const DoorSession& door) {
    return door.link.compact;
}

bool DoorMustExit(DoorSession& door) {
    DoorLink& link = door.link;
    if (link.end != DoorEnd::kNone) return true;
    DoorEnd end = DoorEnd::kNone;
    if (DoorSignalCount() != link.signal_base) {
        end = DoorEnd::kSignal;
    } else if (link.started) {
        if (link.carrier_lost) {
            end = DoorEnd::kCarrierLost;
        } else if (DoorMinutesLeft(door) <= 0) {
            end = DoorEnd::kTimeUp;
        } else if (DoorClock::now() >= DoorIdleDeadline(door)) {
            end = DoorEnd::kIdle;
        } else if (link.input_used_up) {
            end = DoorEnd::kInputEnded;
        }
    }
    if (end == DoorEnd::kNone) return false;
    link.end = end;
    if (end == DoorEnd::kTimeUp) DoorSayTimeUsedUp(door);
    if (end == DoorEnd::kIdle) DoorSayIdleEnded(door);
    return true;
}

int DoorMinutesLeft(const DoorSession& door) {
    if (!door.link.started) return door.minutes_allowed;
    const auto used =
        std::chrono::duration_cast<std::chrono::minutes>(DoorClock::now() - door.link.start_time);
    return door.minutes_allowed - static_cast<int>(used.count());
}

void DoorShowStatusLine(DoorSession& door, bool show) {
    door.status_line = show;
}

void LocalWrite(DoorSession& door, std::string_view text) {
    DoorLink& link = door.link;
    if (link.started && door.local) {
        // The local screen is the caller's terminal: the same output stream.
        if (link.carrier_lost) return;
        DoorAppendOutput(link, text);
        DoorFlush(door);
        return;
    }
    if (link.local_fd < 0) return;
    while (!text.empty()) {
        const ssize_t n = write(link.local_fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{link.local_fd, POLLOUT, 0};
            if (poll(&pfd, 1, 1000) <= 0) return;
        } else {
            return;
        }
    }
}

int LocalReadKey(DoorSession& door) {
    DoorLink& link = door.link;
    if (link.started) {
        if (!door.local) return -1;  // no local keyboard in a remote call
        const Key key = NextKey(door);
        return key.code < 0 ? -1 : key.code;
    }
    // A drop file that names a remote call leaves no local keyboard: standard
    // input is then the caller's line (a BBS's pseudo-terminal).
    if (door.drop_kind != 0 && !door.local) return -1;
    if (!isatty(STDIN_FILENO)) return -1;
    DoorInstallSignalHandlers();
    DoorLink console;
    const bool raw = DoorEnterRawMode(console, STDIN_FILENO);
    int key = -1;
    while (DoorSignalCount() == link.signal_base) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {DoorSignalPipe(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) DoorDrainSignalPipe();
        if (fds[0].revents & POLLNVAL) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            unsigned char c = 0;
            const ssize_t n = read(STDIN_FILENO, &c, 1);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n == 1) key = c;
            break;
        }
    }
    if (raw) DoorLeaveRawMode(console);
    return key;
}
