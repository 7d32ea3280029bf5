/*
 * Checks how text files are split into lines and how those lines become numbers. The parsers work
 * on a string alone; the line readers take an open DosFile and move through it, so expected values
 * must stand in file order. A reader returns its value and puts the I/O result in a separate
 * variable, since an empty line, bad text and the end of the file can give the same value. Fixture
 * supplies an ordinary file; the tests of failed reads and of writing open their own.
 */
#include "door/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "failing_files.h"
#include "platform/dos_file.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// An open read-only DosFile on a temporary file holding `bytes`.
struct Fixture {
    explicit Fixture(std::string_view bytes) {
        path = JoinPath(dir.path, "LINES.TXT");
        WriteFile(path, bytes);
        // EXPECT, because gtest's fatal ASSERT cannot be used in a constructor.
        EXPECT_EQ(DosOpen(file, path, DosShare::kReadDenyNone), kDosOk);
    }
    ~Fixture() {
        if (DosIsOpen(file)) DosClose(file);
    }

    // Declared before the file and so destroyed after it; the destructor has closed the file by
    // then.
    TempDir dir;
    std::string path;
    DosFile file;
    uint16_t io = kDosOk;     // the readers' last I/O result
    std::string line_buffer;  // the number readers' line
};

TEST(WholeNumber, Rules) {
    // Blanks may stand before the number but not after it. Then come decimal digits with an
    // optional sign, or $ with hexadecimal digits and no sign. $FFFFFFFF is taken as the 32 bits
    // of -1, while decimal 2147483648 is one too many and fails.
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {" 42", true, 42},
        {"   -5", true, -5},
        {"+7", true, 7},
        {"007", true, 7},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"70000", true, 70000},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"42 ", false, 0},
        {"4x", false, 0},
        {"1 2", false, 0},
        {"$", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"-$5", false, 0},
        {"$ 5", false, 0},
        {"$1G", false, 0},
        {"0x1F", false, 0},
        {"\t5", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$100000000", false, 0},
    };
    for (const Case& c : cases) {
        // Not 0, so the check shows that a failed parse sets the value to 0 and does not leave it
        // alone.
        int32_t value = 12345;
        EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(WholeNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(RealNumber, Rules) {
    // A digit has to come before the point, so "1." is accepted and ".5" is not. An exponent needs
    // digits, and 1e999 fails because it is too large for a double.
    struct Case {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},     {" -2.25", true, -2.25}, {"+3", true, 3},     {"1e3", true, 1000},
        {"2.5E-1", true, 0.25}, {"1.", true, 1},         {"0", true, 0},      {".5", false, 0},
        {"1.5x", false, 0},     {"1.5 ", false, 0},      {"", false, 0},      {"e5", false, 0},
        {"1e", false, 0},       {"1e+", false, 0},       {"-", false, 0},     {"1e999", false, 0},
        {"1,5", false, 0},      {"$10", false, 0},       {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        double value = 99;
        EXPECT_EQ(ParseRealNumber(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(ReadTextLine, SplitsBytesIntoLines) {
    const std::string a300(300, 'a');
    // A CR is dropped together with the byte after it, and the line ends when an LF is met,
    // dropped or not. In the ABD case the first CR takes the C with it; with two CRs in a row both
    // go, and the LF that follows ends the line.
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> lines;  // then "" at the end of the file
    } cases[] = {
        {"CR LF ends lines", "AB\r\nCD\r\n", {"AB", "CD"}},
        {"lone LF ends lines", "AB\nCD\n", {"AB", "CD"}},
        {"LF and CR LF mixed", "AB\nCD\r\n\nE\n", {"AB", "CD", "", "E"}},
        {"CR drops the byte after it", "AB\rC\r\n", {"AB"}},
        {"CR drops only one byte", "AB\rCD\r\nE\r\n", {"ABD", "E"}},
        {"CR CR drops both, LF ends the line", "AB\r\r\nX\r\n", {"AB", "X"}},
        {"CR at the end of the file", "AB\r", {"AB"}},
        {"long line cut to 255", a300 + "\r\nB\r\n", {std::string(255, 'a'), "B"}},
        {"no final CR LF", "abc\r\nlast", {"abc", "last"}},
        {"0x1A kept",
         "a\x1a"
         "b\r\n",
         {"a\x1a"
          "b"}},
        {"binary bytes kept", "\x00\xff\x80\x01\r\n"s, {"\x00\xff\x80\x01"s}},
        {"empty lines", "\r\n\r\nX\r\n", {"", "", "X"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.bytes);
        for (const std::string& expected : c.lines) {
            EXPECT_EQ(ReadTextLine(f.file, f.io), expected);
            EXPECT_EQ(f.io, kDosOk);
        }
        EXPECT_EQ(ReadTextLine(f.file, f.io), "");
        // Reading again past the end is allowed: it gives another empty line and no error, so the
        // text alone cannot show that the file is over.
        EXPECT_EQ(ReadTextLine(f.file, f.io), "");
        EXPECT_EQ(f.io, kDosOk);
    }
}

TEST(ReadCharLine, FirstByteThenRestOfLineDropped) {
    // The first byte is the result, then bytes are skipped to the end of a line. For an empty line
    // the line end itself is taken as that byte, so 13 is returned and the skip runs through the
    // next line: the A is lost and B comes next.
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<int> chars;  // then 0 at the end of the file
    } cases[] = {
        {"one letter per line", "Y\r\nN\r\n", {'Y', 'N'}},
        {"rest of the line dropped", "Yes\r\nNo\r\n", {'Y', 'N'}},
        {"empty line gives 13 and eats the next line", "\r\nA\r\nB\r\n", {13, 'B'}},
        {"CR rule while skipping", "X\rZ\r\nW\r\n", {'X', 'W'}},
        {"lone LF ends the line", "X\nY\r\nW\n", {'X', 'Y', 'W'}},
        {"empty LF line gives 13 and eats the next line", "\nA\nB\n", {13, 'B'}},
        {"no final CR LF", "X", {'X'}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.bytes);
        for (int expected : c.chars)
            EXPECT_EQ(ReadCharLine(f.file, f.io), expected);
        EXPECT_EQ(ReadCharLine(f.file, f.io), 0);
        EXPECT_EQ(f.io, kDosOk);
    }
}

TEST(ReadNumberLines, ConvertTheLineAndKeepItInLineBuffer) {
    Fixture f(
        " 42\r\n42 \r\n4x\r\n$1F\r\n70000\r\n-5\r\n+7\r\n$FFFF\r\n\r\n"
        "70000\r\n$1F\r\n4x\r\n"
        "0.5\r\n-1.25e1\r\nabc\r\n\r\n");
    // The integer reader keeps 16 bits: 70000 - 65536 = 4464, and $FFFF is -1. Text that is no
    // number, such as "42 " with its blank, gives 0.
    for (int expected : {42, 0, 0, 31, 4464, -5, 7, -1, 0}) {
        EXPECT_EQ(ReadIntLine(f.file, f.io, &f.line_buffer), expected)
            << "line_buffer \"" << f.line_buffer << '"';
    }
    EXPECT_EQ(f.line_buffer, "");
    EXPECT_EQ(ReadLongLine(f.file, f.io, &f.line_buffer), 70000);
    EXPECT_EQ(f.line_buffer, "70000");
    EXPECT_EQ(ReadLongLine(f.file, f.io, &f.line_buffer), 31);
    EXPECT_EQ(ReadLongLine(f.file, f.io, &f.line_buffer), 0);
    // The value is 0, but the buffer keeps the text, so bad text can be told from an empty line.
    EXPECT_EQ(f.line_buffer, "4x");
    EXPECT_DOUBLE_EQ(ReadRealLine(f.file, f.io, &f.line_buffer), 0.5);
    EXPECT_DOUBLE_EQ(ReadRealLine(f.file, f.io, &f.line_buffer), -12.5);
    EXPECT_DOUBLE_EQ(ReadRealLine(f.file, f.io, &f.line_buffer), 0);
    EXPECT_DOUBLE_EQ(ReadRealLine(f.file, f.io, &f.line_buffer), 0);
    EXPECT_EQ(ReadIntLine(f.file, f.io, &f.line_buffer), 0);  // end of the file
    EXPECT_EQ(f.io, kDosOk);
}

TEST(ReadNumberLines, LineBufferIsCutTo128Characters) {
    // 126 blanks, then "42x": the cut leaves " ...42", a number.
    Fixture f(std::string(126, ' ') + "42x\r\n" + std::string(200, '7') + "\r\n");
    EXPECT_EQ(ReadIntLine(f.file, f.io, &f.line_buffer), 42);
    EXPECT_EQ(f.line_buffer.size(), 128u);
    EXPECT_EQ(ReadLongLine(f.file, f.io, &f.line_buffer), 0);  // 128 digits do not fit
    EXPECT_EQ(f.line_buffer, std::string(128, '7'));
}

TEST(ReadTextLine, FailedReadEndsTheLineAndSetsTheResult) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TempDir dir;
    const std::string path = JoinPath(dir.path, "BAD.TXT");
    ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
    uint16_t io = kDosOk;
    DosFile file;
    ASSERT_EQ(DosOpen(file, path, DosShare::kReadDenyNone), kDosOk);
    EXPECT_EQ(ReadTextLine(file, io), "");
    EXPECT_EQ(io, kDosReadError);
    // Set back, so the next check shows that ReadCharLine reports the failure itself.
    io = kDosOk;
    EXPECT_EQ(ReadCharLine(file, io), 0);
    EXPECT_EQ(io, kDosReadError);
    DosClose(file);
}

TEST(WriteRawText, WritesTheBytesWithoutLineEnd) {
    TempCwd dir;  // the program writes only inside its directory
    const std::string path = "OUT.TXT";
    uint16_t io = kDosOk;
    DosFile file;
    ASSERT_EQ(DosCreate(file, path, DosShare::kWriteDenyWrite), kDosOk);
    WriteRawText(file, io, "AB\r\n");
    EXPECT_EQ(io, kDosOk);
    WriteRawText(file, io, "C\xe9"s);
    WriteRawText(file, io, "");
    EXPECT_EQ(io, kDosOk);
    ASSERT_EQ(DosClose(file), kDosOk);
    EXPECT_EQ(ReadFile(path), "AB\r\nC\xe9");

    WriteRawText(file, io, "late");  // closed
    EXPECT_NE(io, kDosOk);
}

}  // namespace
