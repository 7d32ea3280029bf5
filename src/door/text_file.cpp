#include "door/text_file.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxNumberLine = 128;
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
        if (byte == kLineFeed) return;
        if (byte == kCarriageReturn) {
            if (!NextByte(file, io_result, byte) || byte == kLineFeed) return;
        }
    }
}

// The line as a number reader sees it, kept in `line` when given.
std::string ReadNumberLine(DosFile& file, uint16_t& io_result, std::string* line) {
    std::string text = ReadTextLine(file, io_result);
    if (text.size() > kMaxNumberLine) text.resize(kMaxNumberLine);
    if (line != nullptr) *line = text;
    return text;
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
    size_t point = digits_text.find('.');
    if (point != std::string::npos &&
        (point + 1 == digits_text.size() || !IsDigit(digits_text[point + 1]))) {
        digits_text.erase(point, 1);
    }
    double result = 0;
    auto [end, error] =
        std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), result);
    if (error != std::errc() || end != digits_text.data() + digits_text.size() ||
        !std::isfinite(result)) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

bool StartsWithKey(std::string_view text, std::string_view key) {
    if (text.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != key[i]) return false;
    }
    return true;
}

std::string ReadTextLine(DosFile& file, uint16_t& io_result) {
    std::string line;
    int byte = 0;
    while (NextByte(file, io_result, byte)) {
        if (byte == kLineFeed) break;
        if (byte == kCarriageReturn) {
            if (!NextByte(file, io_result, byte) || byte == kLineFeed) break;
            continue;  // CR and the byte after it are both dropped
        }
        if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
    }
    return line;
}

uint8_t ReadCharLine(DosFile& file, uint16_t& io_result) {
    int byte = 0;
    if (!NextByte(file, io_result, byte)) return 0;
    if (byte == kCarriageReturn || byte == kLineFeed) {
        // An empty line reads as code 13, and the line after it is dropped too.
        int next = 0;
        if (byte == kCarriageReturn && !NextByte(file, io_result, next)) return kCarriageReturn;
        byte = kCarriageReturn;
    }
    SkipRestOfLine(file, io_result);
    return static_cast<uint8_t>(byte);
}

int16_t ReadIntLine(DosFile& file, uint16_t& io_result, std::string* line) {
    int32_t value = WholeNumber(ReadNumberLine(file, io_result, line));
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

int32_t ReadLongLine(DosFile& file, uint16_t& io_result, std::string* line) {
    return WholeNumber(ReadNumberLine(file, io_result, line));
}

double ReadRealLine(DosFile& file, uint16_t& io_result, std::string* line) {
    double value = 0;
    return ParseRealNumber(ReadNumberLine(file, io_result, line), value) ? value : 0;
}

void WriteRawText(DosFile& file, uint16_t& io_result, std::string_view text) {
    io_result = DosWrite(file, text.data(), text.size());
}
