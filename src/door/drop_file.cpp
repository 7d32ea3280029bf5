// Drop-file readers: DORINFO1.DEF, PCBOARD.SYS, DOOR.SYS, CHAIN.TXT and
// DOOR32.SYS as BBS packages actually write them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t kMaxDropFile = 65536;  // far more than any drop file holds
constexpr size_t kMaxUserName = 50;

// Appends to `data`, so callers pass an empty string. On false it may already hold part of the
// file. An empty regular file returns true, and the readers then refuse it for having too few
// lines or bytes.
bool ReadWholeFile(std::string_view name, std::string& data) {
    const int fd = DosOpenForReading(name);  // a FIFO or a device is not a file
    if (fd < 0) return false;
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that is read below. A
    // failure skips the loop but still reaches the close.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    // The size is tested before each read, so a longer file is cut, not refused, and the last read
    // may pass the limit by up to 4095 bytes.
    while (ok && data.size() < kMaxDropFile) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again. This test must come before the next one,
        // which counts every negative result as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

// Lines ended by LF or CR LF; trailing CR, blanks and Ctrl-Z removed. A
// final line without its end counts; the empty piece after a last LF does not.
std::vector<std::string> SplitLines(std::string_view data) {
    // Goes first so that a Ctrl-Z after the last LF makes no line of its own: "A", LF, Ctrl-Z
    // gives one line, not two.
    while (!data.empty() && data.back() == '\x1a')
        data.remove_suffix(1);
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < data.size()) {
        size_t end = data.find('\n', from);
        if (end == std::string_view::npos) end = data.size();
        std::string_view line = data.substr(from, end - from);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\x1a')) {
            line.remove_suffix(1);
        }
        // Empty lines are kept, because the readers find their fields by line number.
        lines.emplace_back(line);
        // Without a final LF `end` is the data size, so `from` lands one past it and the loop
        // stops.
        from = end + 1;
    }
    return lines;
}

// Printable characters only: control codes, DEL and ESC go, CP437 glyphs
// stay; blanks trimmed at both ends.
std::string CleanText(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Where char is signed, a CP437 byte from 0x80 up would be negative and fail the test for
        // 0x20.
        const auto c = static_cast<unsigned char>(ch);
        // Only the ESC byte of a colour sequence is dropped; its printable rest stays, so ESC
        // "[1mBob" becomes "[1mBob".
        if (c >= 0x20 && c != 0x7F) out += ch;
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The leading integer: blanks skipped, optional sign, digits. False when
// there are no digits.
bool ParseLeadingInteger(std::string_view text, long long& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits = i;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap of 2^40 keeps the next multiplication by ten within 64 bits however many digits
        // follow. It lies above the 32-bit limits, so the clamps in the callers still see such a
        // number as too large.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 40);
    }
    if (negative) value = -value;
    // Text after the digits is ignored: "2400 BAUD" gives 2400. A sign alone gives false, with
    // `value` 0.
    return i > digits;
}

long long LeadingInteger(std::string_view text) {
    long long value = 0;
    return ParseLeadingInteger(text, value) ? value : 0;
}

// Tells a written 0 from text without a number, which LeadingInteger returns as 0 alike.
bool IsNumber(std::string_view text) {
    long long value = 0;
    return ParseLeadingInteger(text, value);
}

// Only `text` is folded to upper case, so `prefix` must be given in upper case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Clamped before the cast, so a negative rate becomes 0 and one too large becomes the 32-bit
// maximum instead of wrapping.
uint32_t Baud(long long value) {
    return static_cast<uint32_t>(std::clamp<long long>(value, 0, UINT32_MAX));
}

int16_t Minutes(long long value) {
    return static_cast<int16_t>(std::clamp<long long>(value, 0, 32767));
}

// A port number read from a file, however large, kept from wrapping into 1-4.
uint16_t PortAddress(long long port) {
    // Everything above 4 becomes 5, for which ComPortAddress returns 0. Without the clamp
    // 4294967297 would be cut to 32 bits and pass for port 1.
    return ComPortAddress(static_cast<int>(std::clamp<long long>(port, 0, 5)));
}

// "COM1", "COM1:", "com2" or a plain number: the port number. False when
// the text is neither (not a drop file of this kind).
bool ParsePort(std::string_view text, long long& port) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    if (StartsWithNoCase(t, "COM")) t.remove_prefix(3);
    // Port 0 is accepted, and the DORINFO1.DEF and DOOR.SYS readers take it as a local session.
    // "COM" without digits and a negative number are refused.
    return ParseLeadingInteger(t, port) && port >= 0;
}

// Line `n` (from 1), empty when the file is shorter.
const std::string& Line(const std::vector<std::string>& lines, size_t n) {
    // A static string, so the returned reference stays valid for a missing line too. Readers rely
    // on this for optional lines past the count they demand; for a present line the reference
    // lasts as long as `lines`.
    static const std::string kEmpty;
    return n >= 1 && n <= lines.size() ? lines[n - 1] : kEmpty;
}

// Blanks trimmed at both ends, also where the 50-character cut leaves one.
bool SetUserName(DoorSession& door, std::string_view name) {
    auto trim = [](std::string_view& text) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
    };
    trim(name);
    name = name.substr(0, kMaxUserName);
    trim(name);
    // A drop file without a usable name is refused by each of the readers through this result.
    if (name.empty()) return false;
    // Copied, since callers pass views of temporary strings.
    door.user_name = std::string(name);
    return true;
}

bool ReadDorinfo(DoorSession& door, const std::vector<std::string>& lines) {
    if (lines.size() < 12) return false;
    const std::string first = CleanText(Line(lines, 7));
    const std::string last = CleanText(Line(lines, 8));
    // The joining blank is trimmed again when one part is missing, so an empty first name and
    // "Smith" give "Smith".
    if (!SetUserName(door, first + " " + last)) return false;  // either may be empty
    long long port_number = 0;
    if (!ParsePort(Line(lines, 4), port_number)) return false;
    door.local = port_number == 0;
    door.port_address = PortAddress(port_number);
    door.connect_baud = door.local ? 0 : Baud(LeadingInteger(Line(lines, 5)));
    door.locked_baud = 0;
    door.ansi = LeadingInteger(Line(lines, 10)) != 0;
    door.minutes_allowed = Minutes(LeadingInteger(Line(lines, 12)));
    door.node = 1;  // DORINFO1
    return true;
}

bool ReadDoorSys(DoorSession& door, const std::vector<std::string>& lines) {
    if (lines.size() < 19) return false;
    long long port_number = 0;
    // The "COM" is required here, while ReadDorinfo also takes a bare number. A first line holding
    // only digits is therefore not accepted as DOOR.SYS.
    if (!StartsWithNoCase(Line(lines, 1), "COM") || !ParsePort(Line(lines, 1), port_number)) {
        return false;
    }
    if (!SetUserName(door, CleanText(Line(lines, 10)))) return false;
    door.local = port_number == 0;
    door.port_address = PortAddress(port_number);
    door.connect_baud = door.local ? 0 : Baud(LeadingInteger(Line(lines, 2)));
    const std::string locked = CleanText(Line(lines, 5));
    if (locked == "Y" || locked == "y") {
        door.locked_baud = 19200;  // the old "locked at 19200" flag
    } else {
        // Text without a number, such as "N", gives 0, which means no locked rate.
        door.locked_baud = Baud(LeadingInteger(locked));
    }
    door.node = static_cast<int>(std::clamp<long long>(LeadingInteger(Line(lines, 4)), 0, 65535));
    door.minutes_allowed = Minutes(LeadingInteger(Line(lines, 19)));
    const std::string graphics = CleanText(Line(lines, 20));
    door.ansi = StartsWithNoCase(graphics, "G") || StartsWithNoCase(graphics, "RIP");
    return true;
}

bool ReadChainTxt(DoorSession& door, const std::vector<std::string>& lines) {
    if (lines.size() < 16 || !IsNumber(Line(lines, 1))) return false;  // line 1: user number
    std::string name = CleanText(Line(lines, 2));
    if (name.empty()) name = CleanText(Line(lines, 3));
    if (!SetUserName(door, name)) return false;
    const std::string baud = CleanText(Line(lines, 20));
    door.local = LeadingInteger(Line(lines, 15)) == 0 || StartsWithNoCase(baud, "KB");
    door.connect_baud = door.local ? 0 : Baud(LeadingInteger(baud));
    door.locked_baud = Baud(LeadingInteger(Line(lines, 31)));
    door.port_address = PortAddress(LeadingInteger(Line(lines, 21)));
    door.ansi = LeadingInteger(Line(lines, 14)) == 1;
    // The file gives seconds: 3600 becomes 60 minutes, and a remainder below a full minute is
    // dropped.
    door.minutes_allowed = Minutes(LeadingInteger(Line(lines, 16)) / 60);
    door.node = 0;
    return true;
}

bool ReadDoor32(DoorSession& door, const std::vector<std::string>& lines) {
    if (lines.size() < 9 || !IsNumber(Line(lines, 1))) return false;  // line 1: comm type
    std::string name = CleanText(Line(lines, 6));
    if (name.empty()) name = CleanText(Line(lines, 7));
    if (!SetUserName(door, name)) return false;
    door.comm_type = static_cast<int>(std::clamp<long long>(LeadingInteger(Line(lines, 1)), -1, 9));
    long long handle = -1;
    // A failed parse leaves 0 in `handle`, and 0 is a valid descriptor (standard input), so it
    // must be set back to -1.
    if (!ParseLeadingInteger(Line(lines, 2), handle)) handle = -1;  // not a descriptor
    // Negative handles all become -1, and larger ones are held within an int.
    door.comm_handle = static_cast<int>(std::clamp<long long>(handle, -1, INT32_MAX));
    door.connect_baud = Baud(LeadingInteger(Line(lines, 3)));
    door.locked_baud = 0;
    // A telnet socket is always a caller elsewhere, whatever rate is written.
    door.local = door.connect_baud == 0 && door.comm_type != 2;
    door.port_address = 0;
    long long minutes = LeadingInteger(Line(lines, 9));
    // No day has more than 1440 minutes, so a larger figure is taken as seconds: 5400 becomes 90,
    // while 1440 stays as it is.
    if (minutes > 1440) minutes /= 60;  // written in seconds (WWIV)
    door.minutes_allowed = Minutes(minutes);
    door.ansi = LeadingInteger(Line(lines, 10)) != 0;
    door.node = static_cast<int>(std::clamp<long long>(LeadingInteger(Line(lines, 11)), 0, 65535));
    return true;
}

// PCBoard 14.x/15.x: the 128-byte block, text fields space padded.
struct PcboardSys {
    // The members are all single bytes or byte arrays, so the compiler adds no padding and file
    // bytes can be copied straight over the struct. Numbers of two bytes stay as arrays and are
    // put together by Int16At; a wider member type could shift the fields after it.
    char display[2];
    char printer[2];
    char page_bell[2];
    char caller_alarm[2];
    char sysop_flag;
    char error_corrected[2];
    char graphics;
    char node_chat;
    char dte_speed[5];
    char connect_speed[5];
    uint8_t record_number[2];
    char first_name[15];
    char password[12];
    uint8_t logon_minute[2];
    uint8_t used_today[2];
    char logon_time[5];
    uint8_t allowed_today[2];
    uint8_t download_limit[2];
    uint8_t conference;
    uint8_t joined[5];
    uint8_t scanned[5];
    uint8_t add_time[2];
    uint8_t credit_minutes[2];
    char language[4];
    char full_name[25];
    uint8_t minutes_left[2];
    uint8_t node;
    char next_event[5];
    char event_active[2];
    char reserved_slide[2];
    uint8_t last_message[4];
    uint8_t com_port;
    uint8_t reserved;
    uint8_t flags;
};
// These checks tie the struct to the file layout: a field added, resized or moved ahead of one of
// these offsets stops the build.
static_assert(sizeof(PcboardSys) == 128);
static_assert(offsetof(PcboardSys, graphics) == 11);
static_assert(offsetof(PcboardSys, dte_speed) == 13);
static_assert(offsetof(PcboardSys, connect_speed) == 18);
static_assert(offsetof(PcboardSys, full_name) == 84);
static_assert(offsetof(PcboardSys, minutes_left) == 109);
static_assert(offsetof(PcboardSys, node) == 111);
static_assert(offsetof(PcboardSys, com_port) == 125);

// The first byte after the struct, so it is taken from the file data and not from `sys`.
constexpr size_t kPcboardUseAnsi = 128;                        // 14.5 and later
constexpr size_t kPcboardNeeded = offsetof(PcboardSys, node);  // through the minutes

// Puts the low byte first whatever the host's byte order or the alignment of `p`. The value is
// signed: FF FF is -1, which Minutes turns into 0.
int Int16At(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

bool ReadPcboard(DoorSession& door, const std::string& data) {
    if (data.size() < kPcboardNeeded) return false;
    PcboardSys sys;
    // A file may end anywhere from byte 111 on. Filling with blanks first gives the fields it
    // lacks a defined value, which the code below treats as not set.
    std::fill_n(reinterpret_cast<char*>(&sys), sizeof sys, ' ');
    std::copy_n(data.data(), std::min(data.size(), sizeof sys), reinterpret_cast<char*>(&sys));

    // The 14.x signature: a "-1" / " 0" flag at 9 or the graphics letter at
    // 11. A file blanked by a hang-up, or garbage, has neither.
    const std::string_view corrected(sys.error_corrected, 2);
    if (corrected != "-1" && corrected != " 0" && sys.graphics != 'Y' && sys.graphics != 'N' &&
        sys.graphics != '7') {
        return false;
    }
    // The field has no terminating zero, so its length must be passed along; CleanText removes the
    // padding.
    if (!SetUserName(door, CleanText(std::string_view(sys.full_name, sizeof sys.full_name)))) {
        return false;
    }
    const std::string_view connect(sys.connect_speed, sizeof sys.connect_speed);
    const std::string_view dte(sys.dte_speed, sizeof sys.dte_speed);
    door.local = StartsWithNoCase(connect, "LOCAL");
    door.locked_baud = Baud(LeadingInteger(dte));
    // When the connect speed holds no number, the DTE speed stands in for it.
    door.connect_baud = door.local ? 0 : Baud(LeadingInteger(IsNumber(connect) ? connect : dte));
    door.minutes_allowed = Minutes(Int16At(sys.minutes_left));

    // A file that ends before this byte leaves `node` as the caller had it.
    if (data.size() > offsetof(PcboardSys, node)) {
        int node = sys.node == ' ' ? 0 : sys.node;
        // 255 marks a node number too large for one byte; it then stands in the last two bytes of
        // the file, low byte first, so 2C 01 is 300. The size of 130 makes sure these two lie
        // beyond the 128-byte block.
        if (sys.node == 255 && data.size() >= 130) {
            const auto* tail = reinterpret_cast<const uint8_t*>(data.data() + data.size() - 2);
            node = tail[0] | tail[1] << 8;
        }
        door.node = node;
    }
    const uint8_t port = sys.com_port;
    // The port may be the binary value 1 or the digit '1'. A blank is 32, which PortAddress maps
    // to 0.
    door.port_address = PortAddress(port >= '0' && port <= '9' ? port - '0' : port);

    // A file without this byte yields a blank, which matches neither flag below, so the graphics
    // letter decides.
    const uint8_t use_ansi =
        data.size() > kPcboardUseAnsi ? static_cast<uint8_t>(data[kPcboardUseAnsi]) : ' ';
    if (use_ansi == 1 || use_ansi == '1') {
        door.ansi = true;
    } else if (use_ansi == 0 || use_ansi == '0') {
        door.ansi = false;
    } else {
        door.ansi = sys.graphics == 'Y';
    }
    return true;
}

}  // namespace

// The usual PC base addresses of COM1 to COM4. The 0 for other numbers also covers local sessions,
// whose port is 0.
uint16_t ComPortAddress(int port) {
    switch (port) {
        case 1:
            return 0x3F8;
        case 2:
            return 0x2F8;
        case 3:
            return 0x3E8;
        case 4:
            return 0x2E8;
        default:
            return 0;
    }
}

bool DoorReadDropFile(DoorSession& door, int kind) {
    // Indexed by `kind` - 1, so the order must match the cases of the switch below.
    static constexpr std::string_view kNames[] = {"DORINFO1.DEF", "PCBOARD.SYS", "DOOR.SYS",
                                                  "CHAIN.TXT", "DOOR32.SYS"};
    if (kind < 1 || kind > 5) return false;
    std::string data;
    if (!ReadWholeFile(kNames[kind - 1], data)) return false;

    // The readers fill in fields before they are done and may still fail, so they work on a copy.
    // On false the caller's session is unchanged.
    DoorSession parsed = door;
    // Only ReadDoor32 sets these two, so values from an earlier drop file must not carry over to
    // the other kinds.
    parsed.comm_type = 0;
    parsed.comm_handle = -1;
    bool ok = false;
    switch (kind) {
        case 1:
            ok = ReadDorinfo(parsed, SplitLines(data));
            break;
        case 2:
            // Gets the raw bytes: this format is binary, and splitting at LF would break it
            // wherever a number contains the byte 10.
            ok = ReadPcboard(parsed, data);
            break;
        case 3:
            ok = ReadDoorSys(parsed, SplitLines(data));
            break;
        case 4:
            ok = ReadChainTxt(parsed, SplitLines(data));
            break;
        case 5:
            ok = ReadDoor32(parsed, SplitLines(data));
            break;
    }
    if (!ok) return false;
    parsed.drop_kind = kind;
    door = std::move(parsed);
    return true;
}
