/*
 * Checks opening, locking, reading, writing and error codes of the DOS-style file calls against
 * real files in a temporary current directory. The sharing tests need a second process, so Node
 * forks one, runs a function in it and carries the returned text back through a pipe. The test
 * usually holds a lock, confirms with Silent that the node is blocked, releases the lock and then
 * reads codes and timings with Report. The DosFile tests run in one process and follow a single
 * file position through mixed calls.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds a blank and `item` to a node's report.
void AddToReport(std::string& report, std::string_view item) {
    report += ' ';
    report += item;
}

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// User and system time of the whole process so far, so callers take the difference of two
// readings. Time spent asleep does not count, which is what tells a sleeping wait from a busy one.
long long CpuMicros() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Another node: a forked process that runs `body` and sends back the text it
// returns. It is killed if it has not finished when the test ends.
struct Node {
    // The child never returns from this constructor: it runs the body, writes the report and
    // exits. The parent keeps only the read end. If the pipe cannot be made, pid and fd stay -1
    // and the destructor has nothing to do.
    explicit Node(const std::function<std::string()>& body) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid = fork();
        if (pid == 0) {
            // A node shares no open file with the test: an inherited copy of
            // a descriptor would keep the test's locks alive.
            for (int other = 3; other < 1024; ++other) {
                if (other != fds[1]) close(other);
            }
            std::string report = body();
            ssize_t ignored = write(fds[1], report.data(), report.size());
            (void)ignored;
            // _exit skips exit handlers and the flushing of stdio buffers copied from the test
            // process, and keeps the child from running on into the rest of the tests.
            _exit(0);
        }
        // The child must hold the last write end, so that its exit shows up as end of file in
        // Report.
        close(fds[1]);
        fd = fds[0];
    }
    ~Node() {
        // The check matters: kill with a pid of -1 would signal every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // True when the node reported within `timeout_ms`; the report in `text`.
    bool Report(int timeout_ms, std::string& text) {
        // One deadline covers all the reads, so a report arriving in pieces cannot stretch the
        // timeout.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        char chunk[256];
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return false;
            ssize_t got = read(fd, chunk, sizeof chunk);
            // End of file, not the first data, completes the report: it means the node has closed
            // its end by exiting.
            if (got <= 0) break;
            text.append(chunk, static_cast<size_t>(got));
        }
        waitpid(pid, nullptr, 0);
        // The process has been reaped and its number may be reused, so the destructor must not
        // signal it.
        pid = -1;
        return true;
    }

    // True when the node has sent nothing and not ended within `ms`.
    bool Silent(int ms) {
        pollfd p{fd, POLLIN, 0};
        // Only a timeout gives 0. Data and a closed write end both make poll return 1, so a node
        // that died early is not taken for a waiting one.
        return poll(&p, 1, ms) == 0;
    }

    pid_t pid = -1;
    int fd = -1;
};

// A node that opens (or creates) `name` for writing and reports
// "<code> <milliseconds waited> <CPU microseconds spent>".
std::function<std::string()> OpenForWriting(const char* name, bool create) {
    return [name, create] {
        DosFile file;
        const long long cpu = CpuMicros();
        const auto start = Clock::now();
        uint16_t code = create ? DosCreate(file, name, DosShare::kReadWriteDenyWrite)
                               : DosOpen(file, name, DosShare::kReadWriteDenyWrite);
        // Both readings are taken before the write, so they cover the open alone. The reported
        // code is that of the write once the open has succeeded.
        const long long waited = MillisSince(start);
        const long long spent = CpuMicros() - cpu;
        if (code == kDosOk) code = DosWrite(file, "new", 3);
        DosClose(file);
        return std::to_string(code) + " " + std::to_string(waited) + " " + std::to_string(spent);
    };
}

// The -1 defaults remain for fields that could not be parsed, so an empty or broken report fails
// the checks on the code and the waiting time.
struct OpenReport {
    int code = -1;
    long long waited_ms = -1;
    long long cpu_us = -1;
};

OpenReport ParseReport(const std::string& text) {
    OpenReport r;
    std::sscanf(text.c_str(), "%d %lld %lld", &r.code, &r.waited_ms, &r.cpu_us);
    return r;
}

constexpr int kHoldMs = 300;

TEST(DosShare, WriterWaitsForWriterWithoutUsingCpu) {
    for (bool create : {false, true}) {
        SCOPED_TRACE(create ? "create" : "open");
        TempCwd cwd({{"USER.STS", "holder data"}});
        DosFile holder;
        ASSERT_EQ(DosOpen(holder, "user.sts", DosShare::kReadWriteDenyWrite), kDosOk);
        // The second open is in the same process and is still refused, so the lock has to belong
        // to the open file, not to the process. DosTryOpen reports the conflict at once where
        // DosOpen would wait.
        DosFile second;
        EXPECT_EQ(DosTryOpen(second, "user.sts", DosShare::kWriteDenyWrite), kDosAccessDenied);

        Node other(OpenForWriting("USER.STS", create));
        // This check also serves as the holding time: it lasts the full 300 ms when the node stays
        // blocked.
        EXPECT_TRUE(other.Silent(kHoldMs));
        // A waiting create has not truncated the holder's file.
        EXPECT_EQ(ReadFile("USER.STS"), "holder data");

        const auto closed = Clock::now();
        ASSERT_EQ(DosClose(holder), kDosOk);
        std::string text;
        ASSERT_TRUE(other.Report(5000, text));
        const long long latency = MillisSince(closed);
        OpenReport r = ParseReport(text);
        EXPECT_EQ(r.code, kDosOk);
        // The node starts its clock some time after the fork, so it may measure a little less than
        // the holding time; 50 ms is allowed for that.
        EXPECT_GE(r.waited_ms, kHoldMs - 50);
        EXPECT_LT(latency, 500);  // sleeps stay short: it goes on as soon as the file is free
        // The limit is a twentieth of the waiting time: after 300 ms the node may have used less
        // than 15000 microseconds.
        EXPECT_LT(r.cpu_us, r.waited_ms * 1000 / 20) << "waited " << r.waited_ms << " ms";
        // An open leaves the old bytes in place, so "new" replaces just "hol" of "holder data" and
        // gives "newder data"; a create empties the file first.
        EXPECT_EQ(ReadFile("USER.STS"), create ? "new" : "newder data");
    }
}

// A long wait: the waiting node keeps its descriptor and tries the lock
// again after pauses that double up to 500 ms, so it wakes about twice a
// second and spends next to no CPU.
TEST(DosShare, ALongWaitWakesRarely) {
    TempCwd cwd({{"USER.STS", "holder data"}});
    DosFile holder;
    ASSERT_EQ(DosOpen(holder, "USER.STS", DosShare::kReadWriteDenyWrite), kDosOk);
    Node other([] {
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        const long long cpu = CpuMicros();
        const auto start = Clock::now();
        DosFile file;
        const uint16_t code = DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite);
        const long long waited = MillisSince(start);
        const long long spent = CpuMicros() - cpu;
        // ru_nvcsw counts voluntary context switches. Each sleep gives up the processor once, so
        // the difference approximates the number of pauses.
        getrusage(RUSAGE_SELF, &after);
        DosClose(file);
        return std::to_string(code) + " " + std::to_string(waited) + " " + std::to_string(spent) +
               " " + std::to_string(after.ru_nvcsw - before.ru_nvcsw);
    });
    // With a hold of 1200 ms the pauses end at 511, 1011 and 1511 ms, about 11 in all, which
    // leaves room below the limit of 20.
    EXPECT_TRUE(other.Silent(1200));
    ASSERT_EQ(DosClose(holder), kDosOk);
    std::string text;
    ASSERT_TRUE(other.Report(5000, text));
    OpenReport r = ParseReport(text);
    long long wakeups = -1;
    // ParseReport stops after three numbers; here those three are skipped to reach the fourth, the
    // switch count.
    std::sscanf(text.c_str(), "%*d %*d %*d %lld", &wakeups);
    EXPECT_EQ(r.code, kDosOk);
    EXPECT_GE(r.waited_ms, 1150);
    // 1 + 2 + ... + 256 ms in 9 pauses, then one each 500 ms (the old 20 ms
    // pauses woke 60 times in this wait).
    EXPECT_LT(wakeups, 20) << text;
    EXPECT_LT(r.cpu_us, 5000) << text;
}

TEST(DosShare, ReaderNeverWaitsAndOtherWritersAreDenied) {
    TempCwd cwd({{"USER.STS", "holder data"}});
    DosFile holder;
    ASSERT_EQ(DosOpen(holder, "USER.STS", DosShare::kReadWriteDenyWrite), kDosOk);

    Node other([] {
        std::string report;
        DosFile file;
        // Both writing modes are tried while the test holds the file, and each must give 5. The
        // same DosFile then opens for reading, so a refused open must leave it usable.
        report += std::to_string(DosTryOpen(file, "user.sts", DosShare::kReadWriteDenyWrite));
        AddToReport(report,
                    std::to_string(DosTryOpen(file, "user.sts", DosShare::kWriteDenyWrite)));
        AddToReport(report, std::to_string(DosOpen(file, "user.sts", DosShare::kReadDenyNone)));
        // Exactly the 11 bytes of "holder data", with no terminator, which is why the length is
        // passed when the string is built.
        char data[11];
        AddToReport(report, std::to_string(DosReadRecord(file, data, sizeof data)));
        AddToReport(report, std::string(data, sizeof data));
        DosClose(file);
        return report;
    });
    std::string text;
    ASSERT_TRUE(other.Report(5000, text));
    EXPECT_EQ(text, "5 5 0 0 holder data");
    EXPECT_EQ(DosClose(holder), kDosOk);
}

TEST(DosShare, LockEndsWithTheHoldingProcess) {
    TempCwd cwd({{"SCORES.DAT", "x"}});
    Node holder([] {
        DosFile file;
        if (DosOpen(file, "SCORES.DAT", DosShare::kWriteDenyWrite) != kDosOk) return std::string();
        pause();  // killed by the test
        return std::string();
    });
    DosFile file;
    const auto start = Clock::now();
    // Success here means the node has no lock yet, so the file is closed again at once to let it
    // in. If the node meets this brief lock, its DosOpen waits instead of failing.
    while (DosTryOpen(file, "SCORES.DAT", DosShare::kReadWriteDenyWrite) == kDosOk) {
        DosClose(file);
        ASSERT_LT(MillisSince(start), 5000) << "the node never took the lock";
        usleep(5000);
    }
    kill(holder.pid, SIGKILL);
    // Once waitpid returns, the dead process has no open files left, so the next attempt may
    // demand success without retrying.
    waitpid(holder.pid, nullptr, 0);
    holder.pid = -1;
    EXPECT_EQ(DosTryOpen(file, "SCORES.DAT", DosShare::kReadWriteDenyWrite), kDosOk);
    EXPECT_EQ(DosClose(file), kDosOk);
}

TEST(DosShare, PermissionDeniedIsNotWaitedOut) {
    // The entry below TERRAIN1 makes that name a directory, which cannot be opened as a file.
    TempCwd cwd({{"TERRAIN1/X", ""}, {"LOCKED.DAT", "x"}});
    chmod("LOCKED.DAT", 0444);
    const bool root = geteuid() == 0;  // root writes read-only files
    Node other([root] {
        DosFile file;
        std::string report =
            std::to_string(DosOpen(file, "terrain1", DosShare::kReadWriteDenyWrite));
        AddToReport(report,
                    std::to_string(DosCreate(file, "terrain1", DosShare::kReadWriteDenyWrite)));
        AddToReport(report, std::to_string(DosOpen(file, "terrain1", DosShare::kReadDenyNone)));
        if (!root)
            AddToReport(report,
                        std::to_string(DosOpen(file, "locked.dat", DosShare::kWriteDenyWrite)));
        return report;
    });
    std::string text;
    // A lock conflict and a lasting refusal share code 5, so the code alone cannot show the
    // difference. The time limit does: an open that kept retrying would send no report.
    ASSERT_TRUE(other.Report(2000, text)) << "an open that can never succeed was repeated";
    EXPECT_EQ(text, root ? "5 5 5" : "5 5 5 5");
}

TEST(DosFile, ErrorCodes) {
    TempCwd cwd({{"GAME.CFG", "0123456789"}});
    DosFile file;
    struct Case {
        const char* name;
        uint16_t code;
    } opens[] = {
        {"MISSING.CFG", kDosFileNotFound},
        {"NODIR\\GAME.CFG", kDosPathNotFound},
        {"GAME.CFG\\X", kDosPathNotFound},
    };
    for (const Case& c : opens) {
        EXPECT_EQ(DosOpen(file, c.name, DosShare::kReadDenyNone), c.code) << c.name;
        // A failed open must not leave the file marked as open.
        EXPECT_FALSE(DosIsOpen(file));
    }
    EXPECT_EQ(DosCreate(file, "NODIR\\NEW.DAT", DosShare::kReadWriteDenyWrite), kDosPathNotFound);

    ASSERT_EQ(DosOpen(file, "game.cfg", DosShare::kReadDenyNone), kDosOk);
    // The file has 10 bytes: two records of 4 use 8, and the third finds only 2, which is an error
    // and not a short success.
    char record[4];
    EXPECT_EQ(DosReadRecord(file, record, 4), kDosOk);
    EXPECT_EQ(DosReadRecord(file, record, 4), kDosOk);
    EXPECT_EQ(DosReadRecord(file, record, 4), kDosReadError);  // two bytes left
    EXPECT_EQ(DosWrite(file, "x", 1), kDosWriteError);         // opened read-only
    EXPECT_EQ(DosClose(file), kDosOk);

    int byte = 0;
    // With the file closed, each call reports that instead of an I/O error; DosFileSize has no
    // code to return and gives -1.
    EXPECT_EQ(DosReadByte(file, byte), kDosFileNotOpen);
    EXPECT_EQ(DosReadRecord(file, record, 4), kDosFileNotOpen);
    EXPECT_EQ(DosWrite(file, "x", 1), kDosFileNotOpen);
    EXPECT_EQ(DosSeek(file, 0), kDosFileNotOpen);
    EXPECT_EQ(DosFileSize(file), -1);
    EXPECT_EQ(DosClose(file), kDosFileNotOpen);

    struct Errno {
        int error;
        uint16_t code;
    } errors[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
                  {EPERM, 5},  {EROFS, 5},   {EBADF, 6},  {ENOSPC, 101}};
    for (const Errno& e : errors)
        EXPECT_EQ(DosErrorFromErrno(e.error), e.code) << e.error;
}

TEST(DosFile, BufferedBytesMixWithRecordsSeeksAndWrites) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // The tail holds the bytes a text mode would alter or stop at: CR, LF and the DOS end-of-file
    // mark 0x1A.
    std::string big = all + std::string(5000, 'z') + "\r\n\x1a";
    TempCwd cwd({{"BYTES.DAT", big}, {"REC.DAT", "ABCDEFGH"}});

    // Byte-wise reads see every byte untranslated, across buffer refills.
    DosFile file;
    ASSERT_EQ(DosOpen(file, "bytes.dat", DosShare::kReadDenyNone), kDosOk);
    std::string read;
    int byte = 0;
    // The end of the file is no error: the code stays kDosOk and the byte becomes -1. Byte 0xFF
    // must therefore arrive as 255, or the loop would stop early.
    while (DosReadByte(file, byte) == kDosOk && byte >= 0)
        read += static_cast<char>(byte);
    EXPECT_EQ(read, big);
    EXPECT_EQ(DosReadByte(file, byte), kDosOk);
    EXPECT_EQ(byte, -1);
    EXPECT_EQ(DosClose(file), kDosOk);

    ASSERT_EQ(DosOpen(file, "REC.DAT", DosShare::kReadWriteDenyWrite), kDosOk);
    // From here each step depends on the position left by the one before. This read moves it to 1,
    // whatever has been buffered ahead; the write then replaces "BC", and the next byte is 'D' at
    // position 3.
    ASSERT_EQ(DosReadByte(file, byte), kDosOk);
    EXPECT_EQ(byte, 'A');
    EXPECT_EQ(DosWrite(file, "xy", 2), kDosOk);  // at the position after 'A'
    ASSERT_EQ(DosReadByte(file, byte), kDosOk);
    EXPECT_EQ(byte, 'D');
    char record[3];
    EXPECT_EQ(DosReadRecord(file, record, 3), kDosOk);
    EXPECT_EQ(std::string(record, 3), "EFG");
    EXPECT_EQ(DosSeek(file, 2), kDosOk);
    ASSERT_EQ(DosReadByte(file, byte), kDosOk);
    EXPECT_EQ(byte, 'y');
    // A position of -1 means the end of the file, so "IJ" is appended and the size grows from 8 to
    // 10.
    EXPECT_EQ(DosSeek(file, -1), kDosOk);
    EXPECT_EQ(DosWrite(file, "IJ", 2), kDosOk);
    EXPECT_EQ(DosFileSize(file), 10);
    EXPECT_EQ(DosSeek(file, 7), kDosOk);
    EXPECT_EQ(DosReadRecord(file, record, 3), kDosOk);
    EXPECT_EQ(std::string(record, 3), "HIJ");
    EXPECT_EQ(DosClose(file), kDosOk);
    EXPECT_EQ(ReadFile("REC.DAT"), "AxyDEFGHIJ");
}

TEST(DosFile, CreateTruncatesAndKeepsTheProgramsSpelling) {
    TempCwd cwd({{"TERRAIN1/USER/U3.2L1", "old contents"}});
    DosFile file;
    // The lower-case name must find the existing upper-case file and empty it, not make a second
    // file beside it.
    ASSERT_EQ(DosCreate(file, "terrain1\\user\\u3.2l1", DosShare::kWriteDenyWrite), kDosOk);
    EXPECT_EQ(DosFileSize(file), 0);
    EXPECT_EQ(DosWrite(file, "new", 3), kDosOk);
    EXPECT_EQ(DosClose(file), kDosOk);
    EXPECT_EQ(ReadFile("TERRAIN1/USER/U3.2L1"), "new");

    ASSERT_EQ(DosCreate(file, "terrain1\\user\\U5.1l1", DosShare::kReadWriteDenyWrite), kDosOk);
    EXPECT_EQ(DosClose(file), kDosOk);
    struct stat st;
    ASSERT_EQ(stat("TERRAIN1/USER/U5.1l1", &st), 0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022, for
    // example, makes the expected mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
