/*
 * Turns the bytes of an open file into lines, and lines into characters and numbers; text that
 * does not convert reads as 0 and is no error. The number readers go through ReadNumberLine and
 * ReadTextLine, which pull single bytes by way of NextByte and advance file.line at each LF that
 * ends a line. io_result is overwritten by every byte read, so it tells of the latest read only.
 * The one shared state is g_read_notes: while it is set, the readers also append to its list what
 * they dropped or could not convert.
 */
#include "door/text_file.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Not owned: the list has to outlive its use here, or be switched off with nullptr first. One
// pointer serves the whole program, without locking.
ReadNotes* g_read_notes = nullptr;

constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxNumberLine = 128;
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;

// A plain range test, unlike std::isdigit, is defined for bytes above 127, which are negative
// where char is signed.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the space counts as a blank, so a number behind a tab does not convert.
size_t SkipBlanks(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

// Reads one byte into `byte` (-1 at the end of the file); false when the
// line must end here (end of file or a failed read).
bool NextByte(DosFile& file, uint16_t& io_result, int& byte) {
    io_result = DosReadByte(file, byte);
    return io_result == kDosOk && byte >= 0;
}

// Drops bytes up to and including the next line end. A CR followed by a byte
// other than LF loses that byte too.
void SkipRestOfLine(DosFile& file, uint16_t& io_result) {
    int byte = 0;
    while (NextByte(file, io_result, byte)) {
        if (byte == kLineFeed) {
            ++file.line;
            return;
        }
        if (byte == kCarriageReturn) {
            if (!NextByte(file, io_result, byte)) return;
            if (byte == kLineFeed) {
                ++file.line;
                return;
            }
        }
    }
}

// The line as a number reader sees it, kept in `line` when given.
std::string ReadNumberLine(DosFile& file, uint16_t& io_result, std::string* line) {
    std::string text = ReadTextLine(file, io_result);
    // The cut comes after the whole line has been consumed, so the next read still starts on the
    // next line; characters past the 128th take no part in the conversion.
    if (text.size() > kMaxNumberLine) text.resize(kMaxNumberLine);
    if (line != nullptr) *line = text;
    return text;
}

// A number line that holds text but no number reads as 0.
void NoteNotANumber(const DosFile& file, int32_t line, const std::string& text, bool converts) {
    // An empty line, or the end of the file, also gives 0 but is not noted.
    if (g_read_notes == nullptr || converts || text.empty()) return;
    NoteRead(file, line, "\"" + text + "\" is not a number: the game reads 0");
}

}  // namespace

bool ParseWholeNumber(std::string_view text, int32_t& value) {
    value = 0;
    size_t pos = SkipBlanks(text);
    if (pos == text.size()) return false;
    int64_t result = 0;
    if (text[pos] == '$') {
        ++pos;
        if (pos == text.size()) return false;
        for (; pos < text.size(); ++pos) {
            int digit = HexValue(text[pos]);
            if (digit < 0) return false;
            result = result * 16 + digit;
            // Testing after each digit stops the sum long before 64 bits could overflow, while
            // leading zeros may run on at will.
            if (result > 0xFFFFFFFFLL) return false;
        }
        // Eight hexadecimal digits are the 32-bit pattern, as $FFFFFFFF = -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(result));
        return true;
    }
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) return false;
    // The negative range reaches one further: -2147483648 converts, 2147483648 does not. The sum
    // is kept in 64 bits, so negating it cannot overflow.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; pos < text.size(); ++pos) {
        if (!IsDigit(text[pos])) return false;
        result = result * 10 + (text[pos] - '0');
        if (result > limit) return false;
    }
    value = static_cast<int32_t>(negative ? -result : result);
    return true;
}

int32_t WholeNumber(std::string_view text) {
    int32_t value = 0;
    return ParseWholeNumber(text, value) ? value : 0;
}

bool ParseRealNumber(std::string_view text, double& value) {
    value = 0;
    size_t start = SkipBlanks(text);
    size_t pos = start;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t number = pos;
    size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos, ++digits;
    // A digit has to stand before the point: 0.5 converts, .5 does not.
    if (digits == 0) return false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos]))
            ++pos;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        size_t exponent_digits = 0;
        while (pos < text.size() && IsDigit(text[pos]))
            ++pos, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    if (pos != text.size()) return false;

    // from_chars takes no '+' and no trailing '.', and ignores the locale.
    std::string digits_text(text.substr(number, pos - number));
    // A point without a digit behind it is taken out: 5. becomes 5 and 1.e3 becomes 1e3, while
    // 2.5e3 stays as it is.
    size_t point = digits_text.find('.');
    if (point != std::string::npos &&
        (point + 1 == digits_text.size() || !IsDigit(digits_text[point + 1]))) {
        digits_text.erase(point, 1);
    }
    double result = 0;
    auto [end, error] =
        std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), result);
    // A number too large for a double, such as 1e400, comes back as out of range and ends here,
    // with value still 0 from the top.
    if (error != std::errc() || end != digits_text.data() + digits_text.size() ||
        !std::isfinite(result)) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

// Only text is folded to upper case, so a lower-case letter in key matches nothing; an empty key
// matches every text.
bool StartsWithKey(std::string_view text, std::string_view key) {
    if (text.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != key[i]) return false;
    }
    return true;
}

// The result does not tell an empty line from the end of the file: both give an empty string with
// io_result 0. Bytes past the 255th are still read and counted, so the next call starts on the
// next line. A failed read returns the characters gathered so far.
std::string ReadTextLine(DosFile& file, uint16_t& io_result) {
    const int32_t line_number = file.line;
    std::string line;
    size_t length = 0;
    bool lone_cr = false;
    int byte = 0;
    while (NextByte(file, io_result, byte)) {
        if (byte == kLineFeed) {
            ++file.line;
            break;
        }
        if (byte == kCarriageReturn) {
            if (!NextByte(file, io_result, byte)) break;
            if (byte == kLineFeed) {
                ++file.line;
                break;
            }
            lone_cr = true;
            continue;  // CR and the byte after it are both dropped
        }
        ++length;
        if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
    }
    if (g_read_notes != nullptr) {
        if (lone_cr) {
            NoteRead(file, line_number,
                     "a CR without LF: the game drops it and the character after it");
        }
        if (length > kMaxLineLength) {
            NoteRead(file, line_number,
                     std::to_string(length) + " characters: the game keeps the first 255");
        }
    }
    return line;
}

uint8_t ReadCharLine(DosFile& file, uint16_t& io_result) {
    const int32_t line_number = file.line;
    int byte = 0;
    // At the end of the file the result is 0, where an empty line gives 13.
    if (!NextByte(file, io_result, byte)) return 0;
    // Traced on CR LF X CR LF: the first CR and LF are taken here, byte becomes 13, and
    // SkipRestOfLine then takes X and its line end. A CR that is the last byte of the file returns
    // at once, with nothing left to skip.
    if (byte == kCarriageReturn || byte == kLineFeed) {
        // An empty line reads as code 13, and the line after it is dropped too.
        int next = 0;
        if (byte == kCarriageReturn && !NextByte(file, io_result, next)) return kCarriageReturn;
        if (byte == kLineFeed || next == kLineFeed) ++file.line;
        byte = kCarriageReturn;
        if (g_read_notes != nullptr) {
            NoteRead(file, line_number,
                     "an empty line where a character is read: the game reads code 13 and "
                     "skips the line after it too");
        }
    }
    SkipRestOfLine(file, io_result);
    return static_cast<uint8_t>(byte);
}

int16_t ReadIntLine(DosFile& file, uint16_t& io_result, std::string* line) {
    const int32_t line_number = file.line;
    const std::string text = ReadNumberLine(file, io_result, line);
    int32_t value = 0;
    // The conversion runs as an argument, so value is filled in even when the note function
    // returns at once because notes are off.
    NoteNotANumber(file, line_number, text, ParseWholeNumber(text, value));
    if (g_read_notes != nullptr && (value < INT16_MIN || value > INT16_MAX)) {
        NoteRead(file, line_number,
                 text + " does not fit 16 bits: the game reads " +
                     std::to_string(static_cast<int16_t>(static_cast<uint16_t>(value))));
    }
    // Values wider than 16 bits keep their low 16: 40000 becomes -25536 and 70000 becomes 4464.
    // Beyond 32 bits the conversion has failed already and the result is 0.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

int32_t ReadLongLine(DosFile& file, uint16_t& io_result, std::string* line) {
    const int32_t line_number = file.line;
    const std::string text = ReadNumberLine(file, io_result, line);
    int32_t value = 0;
    NoteNotANumber(file, line_number, text, ParseWholeNumber(text, value));
    return value;
}

double ReadRealLine(DosFile& file, uint16_t& io_result, std::string* line) {
    const int32_t line_number = file.line;
    const std::string text = ReadNumberLine(file, io_result, line);
    double value = 0;
    const bool converts = ParseRealNumber(text, value);
    NoteNotANumber(file, line_number, text, converts);
    return converts ? value : 0;
}

void WriteRawText(DosFile& file, uint16_t& io_result, std::string_view text) {
    io_result = DosWrite(file, text.data(), text.size());
}

void SetReadNotes(ReadNotes* notes) {
    g_read_notes = notes;
}

bool ReadNotesOn() {
    return g_read_notes != nullptr;
}

void NoteRead(const DosFile& file, int32_t line, std::string message) {
    NoteRead(file.name, line, std::move(message));
}

void NoteRead(std::string_view file, int32_t line, std::string message) {
    if (g_read_notes == nullptr) return;
    g_read_notes->notes.push_back(ReadNote{std::string(file), line, std::move(message), false});
}

std::string NegativePriceText(std::string_view what, int64_t value) {
    return std::string(what) + " " + std::to_string(value) +
           " is negative: the game does not sell it";
}

void NoteNegativePrice(const DosFile& file, int32_t line, std::string_view what, int64_t value) {
    if (g_read_notes == nullptr || value >= 0) return;
    NoteRead(file, line, NegativePriceText(what, value));
}

void NoteErrorBox(std::string_view message, uint16_t code) {
    if (g_read_notes == nullptr) return;
    g_read_notes->notes.push_back(
        ReadNote{g_read_notes->context, 0,
                 "the game shows the error box \"ERROR: " + std::string(message) + "\" (error " +
                     std::to_string(code) + ")",
                 true});
}

std::string LineRange(int32_t first, int32_t last) {
    if (first == last) return "line " + std::to_string(first);
    return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

void NoteUnreadLines(DosFile& file, std::string_view reason) {
    if (g_read_notes == nullptr || !DosIsOpen(file)) return;
    // Notes are off while the rest is read: the lines are not the game's.
    ReadNotes* notes = g_read_notes;
    g_read_notes = nullptr;
    int32_t first = 0;
    int32_t last = 0;
    uint16_t result = kDosOk;
    while (result == kDosOk && !DosAtEnd(file)) {
        const int32_t line = file.line;
        if (!ReadTextLine(file, result).empty()) {
            if (first == 0) first = line;
            last = line;
        }
    }
    // The list goes back before the NoteRead below, which does nothing while the pointer is null.
    g_read_notes = notes;
    if (first != 0) {
        NoteRead(file, first,
                 "the game never reads " + LineRange(first, last) + ", " + std::string(reason));
    }
}
