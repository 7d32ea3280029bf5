/*
 * Reads drop files of five kinds into a DoorSession and compares the resulting fields with known
 * values. The reader is given only a session and a kind number, no path, so each test first makes
 * the directory with the file current, then runs DoorInit, then DoorReadDropFile. Inputs are
 * either fixture directories or small files written into a temporary directory when an edge case
 * needs exact bytes. One test goes on to DoorStart, to show that reading a handle and using it are
 * separate steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "support/temp_dir.h"

namespace {

// The table rows fill this by position. ansi and local, or baud and locked, could be swapped here
// without a compile error, so keep the order in step with the rows.
struct Expected {
    std::string name;
    int minutes;
    bool ansi;
    bool local;
    // Each row with local set expects 0 here, and each remote row a nonzero rate.
    uint32_t baud;
    uint32_t locked;
    // Not a sign of a local call: the local rows of kind 4 still expect 0x3F8.
    uint16_t port;
    int node;
};

struct Case {
    const char* dir;
    int kind;
    bool ok;
    Expected want;
    // The defaults 0 and -1 are what the kinds without a comm type and handle must leave in the
    // session; only the kind 5 rows spell them out.
    int comm_type = 0;
    int comm_handle = -1;
};

std::string FixtureDir(const char* dir) {
    return std::string(WF_FIXTURE_DIR) + "/dropfiles/" + dir;
}

}  // namespace

TEST(DoorReadDropFile, AllKinds) {
    // 40 + 1 + 9 = 50 characters, exactly the longest name kept, so the cut falls inside the last
    // name.
    const std::string kLong = std::string(40, 'A') + " " + std::string(9, 'B');
    // door32_local and door32_wwiv share comm type 0 and handle 0 yet differ in local, which goes
    // with the rate of 0 against 38400. door32_telnet reads as kind 5 but must be refused as 1, 6
    // and 0: the requested kind decides, not whichever file is present.
    const Case cases[] = {
        {"dorinfo_remote", 1, true, {"Jane Doe", 60, true, false, 38400, 0, 0x3F8, 1}},
        {"dorinfo_local", 1, true, {"Jane Doe", 60, true, true, 0, 0, 0, 1}},
        {"dorinfo_lf", 1, true, {"NIGHTSHADE", 60, true, true, 0, 0, 0, 1}},
        {"dorinfo_controls", 1, true, {"Ja[2Jne Doe", 0, false, false, 2400, 0, 0x2F8, 1}},
        {"dorinfo_long", 1, true, {kLong, 60, true, false, 38400, 0, 0x3F8, 1}},
        {"doorsys_remote", 3, true, {"Jane Doe", 60, true, false, 38400, 57600, 0x3F8, 1}},
        {"doorsys_local", 3, true, {"Jane Doe", 60, true, true, 0, 57600, 0, 1}},
        {"doorsys_old", 3, true, {"Jane Doe", 45, true, false, 38400, 19200, 0x2F8, 3}},
        {"doorsys_plain", 3, true, {"Jane Doe", 60, false, false, 38400, 57600, 0x3F8, 1}},
        {"chain_remote", 4, true, {"NIGHTSHADE", 60, true, false, 38400, 57600, 0x3F8, 0}},
        {"chain_local", 4, true, {"NIGHTSHADE", 60, true, true, 0, 57600, 0x3F8, 0}},
        {"chain_sync_local", 4, true, {"Jane Doe", 30, false, true, 0, 0, 0x3F8, 0}},
        {"chain_kb", 4, true, {"NIGHTSHADE", 60, true, true, 0, 57600, 0x3F8, 0}},
        {"door32_telnet", 5, true, {"Jane Doe", 60, true, false, 38400, 0, 0, 1}, 2, 5},
        {"door32_local", 5, true, {"Jane Doe", 60, true, true, 0, 0, 0, 1}, 0, 0},
        {"door32_stdio", 5, true, {"Jane Doe", 60, true, false, 38400, 0, 0, 1}, 0, -1},
        {"door32_wwiv", 5, true, {"Nightshade", 60, false, false, 38400, 0, 0, 3}, 0, 0},
        {"door32_mbse", 5, true, {"Jane Doe", 60, true, false, 38400, 0, 0, 1}, 1, 1},
        {"door32_closed_fd", 5, true, {"Jane Doe", 32767, true, false, 38400, 0, 0, 1}, 2, 1000},
        {"pcboard_remote", 2, true, {"Jane Doe", 60, true, false, 38400, 57600, 0x3F8, 1}},
        {"pcboard_local", 2, true, {"Jane Doe", 60, true, true, 0, 57600, 0, 1}},
        {"pcboard_145_ansi", 2, true, {"Jane Doe", 60, true, false, 38400, 57600, 0x2F8, 1}},
        {"pcboard_145_plain", 2, true, {"Jane Doe", 60, false, false, 57600, 57600, 0x3F8, 1}},
        // Too short to hold the name or the time, blanked, garbage, empty, missing.
        {"dorinfo_short", 1, false, {}},
        {"doorsys_short", 3, false, {}},
        {"chain_short", 4, false, {}},
        {"door32_short", 5, false, {}},
        {"pcboard_short", 2, false, {}},
        {"pcboard_blank", 2, false, {}},
        {"door32_telnet", 1, false, {}},
        {"door32_telnet", 6, false, {}},
        {"door32_telnet", 0, false, {}},
    };
    // A failed ASSERT leaves only this lambda, so the remaining cases still run.
    auto check = [](const Case& c) {
        ScopedChdir cwd(FixtureDir(c.dir));
        DoorSession door;
        DoorInit(door);
        // A marker value: a refused file must leave it alone, and an accepted one must replace it.
        door.user_name = "Before";
        const std::string what = std::string(c.dir) + " kind " + std::to_string(c.kind);
        ASSERT_EQ(DoorReadDropFile(door, c.kind), c.ok) << what;
        if (!c.ok) {
            EXPECT_EQ(door.user_name, "Before") << what << ": unchanged on failure";
            EXPECT_EQ(door.drop_kind, 0) << what;
            return;
        }
        EXPECT_EQ(door.user_name, c.want.name) << what;
        EXPECT_EQ(door.minutes_allowed, c.want.minutes) << what;
        EXPECT_EQ(door.ansi, c.want.ansi) << what;
        EXPECT_EQ(door.local, c.want.local) << what;
        EXPECT_EQ(door.connect_baud, c.want.baud) << what;
        EXPECT_EQ(door.locked_baud, c.want.locked) << what;
        EXPECT_EQ(door.port_address, c.want.port) << what;
        EXPECT_EQ(door.node, c.want.node) << what;
        EXPECT_EQ(door.comm_type, c.comm_type) << what;
        EXPECT_EQ(door.comm_handle, c.comm_handle) << what;
        EXPECT_EQ(door.drop_kind, c.kind) << what;
    };
    for (const Case& c : cases)
        check(c);
    // Neither directory may be accepted as any of the five kinds, which adds ten refusals to the
    // table.
    for (const char* dir : {"garbage", "empty"}) {
        for (int kind = 1; kind <= 5; ++kind)
            check({dir, kind, false, {}});
    }
}

TEST(DoorReadDropFile, Door32HandleThatIsNotOpenFailsTheStart) {
    ScopedChdir cwd(FixtureDir("door32_closed_fd"));
    DoorSession door;
    DoorInit(door);
    // The read succeeds because it only records the handle, 1000 here; the start is what has to
    // notice that no such descriptor is open.
    ASSERT_TRUE(DoorReadDropFile(door, 5));
    EXPECT_FALSE(DoorStart(door));
}

TEST(ComPortAddress, FourPortsAndNothingElse) {
    // 65537 is 65536 + 1, so cutting it to 16 bits would give 1 and wrongly yield 0x3F8.
    const std::pair<int, uint16_t> cases[] = {{1, 0x3F8}, {2, 0x2F8}, {3, 0x3E8}, {4, 0x2E8},
                                              {0, 0},     {5, 0},     {-1, 0},    {65537, 0}};
    for (const auto& [port, address] : cases)
        EXPECT_EQ(ComPortAddress(port), address) << port;
}

// The user name is the first and last name of DORINFO1.DEF with no blank
// at either end, whichever of them is empty.
TEST(DoorReadDropFile, DorinfoUserNameIsTrimmed) {
    struct Case {
        std::string first, last;
        std::string name;  // "" = no name: the drop file is refused
    };
    // With "Doe" the joined name has 53 characters, and its first 50 are the 49 letters and the
    // blank. Trimming must therefore also happen after the cut.
    const std::string kFortyNine(49, 'A');
    const Case cases[] = {
        {"", "Doe", "Doe"},
        {"  ", "Doe", "Doe"},
        {"Jane", "", "Jane"},
        {"Jane", " ", "Jane"},
        {" Jane ", " Doe ", "Jane Doe"},
        {kFortyNine, "Doe", kFortyNine},  // the 50-character cut leaves no blank
        {"", "  ", ""},
    };
    for (const Case& c : cases) {
        const std::string what = "[" + c.first + "] [" + c.last + "]";
        // The names under test are the seventh and eighth lines; the rest stays fixed, so only
        // they can cause a refusal.
        TempCwd cwd(
            {{"DORINFO1.DEF", "BBS\r\nSam\r\nPorter\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" +
                                  c.first + "\r\n" + c.last + "\r\nTown\r\n1\r\n30\r\n60\r\n"}});
        DoorSession door;
        DoorInit(door);
        ASSERT_EQ(DoorReadDropFile(door, 1), !c.name.empty()) << what;
        if (!c.name.empty()) {
            EXPECT_EQ(door.user_name, c.name) << what;
        }
    }
}

// A port number too large for an int does not wrap around into COM1-COM4.
TEST(DoorReadDropFile, HugePortNumberIsNoPort) {
    // 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits. The call must still count as
    // remote, though its address is 0.
    TempCwd cwd(
        {{"DORINFO1.DEF",
          "BBS\r\nSam\r\nPorter\r\nCOM4294967297\r\n38400 BAUD,N,8,1\r\n0\r\nJane\r\nDoe\r\n"
          "Town\r\n1\r\n30\r\n60\r\n"}});
    DoorSession door;
    DoorInit(door);
    ASSERT_TRUE(DoorReadDropFile(door, 1));
    EXPECT_FALSE(door.local);
    EXPECT_EQ(door.port_address, 0);
}

// Every text drop file reads the same with LF line ends as with CR LF.
TEST(DoorReadDropFile, LfLineEndsReadLikeCrLf) {
    // Kind 2 is absent because this covers the text formats only. The expected values of these
    // fixtures are checked in AllKinds, so comparing the two reads is enough here.
    const std::pair<const char*, int> cases[] = {
        {"dorinfo_remote", 1},   {"doorsys_remote", 3}, {"chain_remote", 4},
        {"chain_sync_local", 4}, {"door32_telnet", 5},  {"door32_local", 5},
    };
    // Indexed by kind; slots 0 and 2 are fillers that no case uses.
    static constexpr const char* kNames[] = {"",         "DORINFO1.DEF", "",
                                             "DOOR.SYS", "CHAIN.TXT",    "DOOR32.SYS"};
    for (const auto& [dir, kind] : cases) {
        SCOPED_TRACE(dir);
        DoorSession crlf;
        DoorInit(crlf);
        {
            ScopedChdir cwd(FixtureDir(dir));
            ASSERT_TRUE(DoorReadDropFile(crlf, kind));
        }
        std::string bytes;
        {
            ScopedChdir cwd(FixtureDir(dir));
            // The kind's own name is tried first, then the lower-case spelling a chain fixture may
            // have.
            for (const char* name : {kNames[kind], "chain.txt"}) {
                if (PathExists(name)) {
                    bytes = ReadFile(name);
                    break;
                }
            }
        }
        // A fixture already stored with bare LF would make both reads identical and the comparison
        // worthless.
        ASSERT_NE(bytes.find("\r\n"), std::string::npos);
        std::erase(bytes, '\r');
        // Holds nothing but the stripped copy, so the second read cannot pick up the CR LF
        // fixture.
        TempCwd cwd;
        WriteFile(kNames[kind], bytes);
        DoorSession lf;
        DoorInit(lf);
        ASSERT_TRUE(DoorReadDropFile(lf, kind));
        EXPECT_EQ(lf.user_name, crlf.user_name);
        EXPECT_EQ(lf.minutes_allowed, crlf.minutes_allowed);
        EXPECT_EQ(lf.ansi, crlf.ansi);
        EXPECT_EQ(lf.local, crlf.local);
        EXPECT_EQ(lf.connect_baud, crlf.connect_baud);
        EXPECT_EQ(lf.locked_baud, crlf.locked_baud);
        EXPECT_EQ(lf.port_address, crlf.port_address);
        EXPECT_EQ(lf.node, crlf.node);
        EXPECT_EQ(lf.comm_type, crlf.comm_type);
        EXPECT_EQ(lf.comm_handle, crlf.comm_handle);
    }
}
