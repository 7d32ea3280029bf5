// Where the program may write, what it opens at all, and files replaced whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "support/temp_dir.h"

namespace {

// Runs `body` in a forked process and gives what it returns, or "hung" when
// it has not finished within `timeout_ms`, or "signal N" when one killed it.
std::string InChild(const std::function<std::string()>& body, int timeout_ms = 5000) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string report = body();
        const ssize_t ignored = write(fds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    bool ended = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        char chunk[256];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) {
            ended = true;
            break;
        }
        report.append(chunk, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended) return "hung";
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return report;
}

// Adds a DOS code to a report of codes separated by blanks.
void AddCode(std::string& codes, uint16_t code) {
    if (!codes.empty()) codes += ' ';
    codes += std::to_string(code);
}

// Every way the program writes a file, each giving its DOS code.
std::string WriteCodes(const std::string& name) {
    DosFile file;
    std::string codes;
    AddCode(codes, DosCreate(file, name, DosShare::kReadWriteDenyWrite));
    DosClose(file);
    AddCode(codes, DosOpen(file, name, DosShare::kReadWriteDenyWrite));
    DosClose(file);
    AddCode(codes, DosTryOpen(file, name, DosShare::kWriteDenyWrite));
    DosClose(file);
    AddCode(codes, DosDeleteFile(name));
    DosReplacement replacement;
    AddCode(codes, DosBeginReplace(replacement, name));
    DosAbandonReplace(replacement);
    return codes;
}

bool IsSymlink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The hidden temporary files of a replacement left in the current directory.
std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    for (const std::string& name : DosListDirectoryAt(dir)) {
        if (name[0] == '.' && name.ends_with(".tmp")) found.push_back(name);
    }
    close(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// outer/precious.txt, outer/outside.txt and outer/elsewhere/U1.2L1 lie
// outside the game directory outer/game, which is the current directory.
struct OuterAndGame {
    OuterAndGame()
        : game(JoinPath(outer.path, "game")),
          made((WriteFile(JoinPath(outer.path, "precious.txt"), "precious"),
                WriteFile(JoinPath(outer.path, "outside.txt"), "outside"),
                WriteFile(JoinPath(outer.path, "elsewhere/U1.2L1"), "map"),
                WriteFile(JoinPath(game, "TERRAIN2/USER/U2.1L1"), "own map"), true)),
          cwd(game) {}
    std::string Outer(std::string_view name) const { return JoinPath(outer.path, name); }

    TempDir outer;
    std::string game;
    bool made;
    ScopedChdir cwd;
};

TEST(WriteRules, NamesLeadingOutOfTheGameDirectoryAreRefused) {
    OuterAndGame dirs;
    const std::string absolute = dirs.Outer("precious.txt");
    struct Case {
        std::string name;
        std::string refusal;
    } cases[] = {
        {"..\\precious.txt", "..\\precious.txt is outside the game directory"},
        {"../precious.txt", "../precious.txt is outside the game directory"},
        {"TERRAIN2\\..\\..\\precious.txt",
         "TERRAIN2\\..\\..\\precious.txt is outside the game directory"},
        {absolute, absolute + " is outside the game directory"},
        {"\\precious.txt", "\\precious.txt is outside the game directory"},
        {"C:\\BBS\\precious.txt", "C:\\BBS\\precious.txt is outside the game directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteCodes(c.name), "5 5 5 5 5") << c.name;
        EXPECT_EQ(DosWriteRefusal(c.name), c.refusal);
    }
    EXPECT_EQ(ReadFile(absolute), "precious");

    // Reading stays as it was: a drop file or CFG: may be anywhere.
    DosFile file;
    EXPECT_EQ(DosOpen(file, absolute, DosShare::kReadDenyNone), kDosOk);
    EXPECT_EQ(DosOpen(file, "..\\precious.txt", DosShare::kReadDenyNone), kDosOk);
    DosClose(file);

    // Inside the game directory everything is allowed, missing files too.
    EXPECT_EQ(DosWriteRefusal("SCORES.ANS"), "");
    EXPECT_EQ(DosWriteRefusal(".\\terrain2\\user\\U2.1L1"), "");
    EXPECT_EQ(WriteCodes(".\\terrain2\\user\\U2.1L1"), "0 0 0 0 0");
}

TEST(WriteRules, SymbolicLinksAreNeverFollowedForAWrite) {
    OuterAndGame dirs;
    ASSERT_EQ(symlink("../outside.txt", "SCORES.ANS"), 0);
    ASSERT_EQ(symlink("../created-outside.txt", "HALL.ANS"), 0);  // dangling
    ASSERT_EQ(mkdir("TERRAIN1", 0777), 0);
    ASSERT_EQ(symlink("../../elsewhere", "TERRAIN1/USER"), 0);
    ASSERT_EQ(symlink("../../../outside.txt", "TERRAIN2/USER/U1.2L1"), 0);
    ASSERT_EQ(mkfifo("TERRAIN2/USER/U3.2L1", 0666), 0);
    struct Case {
        const char* name;
        const char* refusal;
    } cases[] = {
        {"SCORES.ANS", "SCORES.ANS is a symbolic link"},
        {"hall.ans", "hall.ans is a symbolic link"},
        {"TERRAIN1\\USER\\U1.2L1", "TERRAIN1\\USER is a symbolic link"},
        {"terrain1\\user\\NEW.DAT", "TERRAIN1\\USER is a symbolic link"},
        {"TERRAIN2\\USER\\U1.2L1", "TERRAIN2\\USER\\U1.2L1 is a symbolic link"},
        {"TERRAIN2\\USER\\U3.2L1", "TERRAIN2\\USER\\U3.2L1 is not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteCodes(c.name), "5 5 5 5 5") << c.name;
        EXPECT_EQ(DosWriteRefusal(c.name), c.refusal);
    }
    EXPECT_EQ(ReadFile(dirs.Outer("outside.txt")), "outside");
    EXPECT_FALSE(PathExists(dirs.Outer("created-outside.txt")));
    EXPECT_EQ(ReadFile(dirs.Outer("elsewhere/U1.2L1")), "map");
    EXPECT_FALSE(PathExists(dirs.Outer("elsewhere/NEW.DAT")));
    for (const char* link : {"SCORES.ANS", "HALL.ANS", "TERRAIN1/USER", "TERRAIN2/USER/U1.2L1"})
        EXPECT_TRUE(IsSymlink(link)) << link;

    // Reading follows the links as before.
    DosFile file;
    EXPECT_EQ(DosOpen(file, "scores.ans", DosShare::kReadDenyNone), kDosOk);
    DosClose(file);
    EXPECT_EQ(DosFindFiles("TERRAIN1\\USER\\U1.*"),
              std::vector<std::string>{"TERRAIN1/USER/U1.2L1"});
}

// A FIFO or a device where a file should be: a reading open that waited for
// a writer would hold the node through a hang-up.
TEST(WriteRules, OnlyRegularFilesOpenAndNoOpenWaits) {
    TempCwd cwd;
    ASSERT_EQ(mkfifo("WELCOME.ANS", 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", "ZERO.DAT"), 0);
    const std::string report = InChild([] {
        DosFile file;
        std::string codes;
        for (const char* name : {"welcome.ans", "ZERO.DAT"}) {
            AddCode(codes, DosOpen(file, name, DosShare::kReadDenyNone));
            const int fd = DosOpenForReading(name);
            codes += fd < 0 && errno == ENOENT ? " none" : " opened";
        }
        codes += ' ';
        return codes + WriteCodes("WELCOME.ANS");
    });
    EXPECT_EQ(report, "2 none 2 none 5 5 5 5 5");
    EXPECT_FALSE(DosFileExists("WELCOME.ANS"));
}

// A write that would pass the file-size limit (RLIMIT_FSIZE) writes nothing:
// without the check the kernel writes a part, and the next write raises
// SIGXFSZ (or fails), leaving a record half new.
TEST(DosWrite, PastTheFileSizeLimitWritesNothing) {
    for (bool ignore_signal : {false, true}) {
        SCOPED_TRACE(ignore_signal ? "SIGXFSZ ignored" : "SIGXFSZ default");
        const std::string old_bytes(3 * 227, 'o');
        TempCwd cwd({{"USER.STS", old_bytes}});
        const std::string report = InChild([ignore_signal] {
            if (ignore_signal) signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 2 * 227 + 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::string record(227, 'n');
            DosFile file;
            std::string codes;
            AddCode(codes, DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite));
            AddCode(codes, DosSeek(file, 2 * 227));
            AddCode(codes, DosWrite(file, record.data(), record.size()));
            AddCode(codes, DosSeek(file, 0));
            AddCode(codes, DosWrite(file, record.data(), record.size()));
            AddCode(codes, DosClose(file));
            return codes;
        });
        EXPECT_EQ(report, "0 0 101 0 0 0");
        EXPECT_EQ(ReadFile("USER.STS"), std::string(227, 'n') + std::string(2 * 227, 'o'));
    }
}

TEST(DosReplace, ReadersSeeTheOldFileUntilTheNewOneIsInPlace) {
    TempCwd cwd({{"Scores.Ans", "old list"}});
    chmod("Scores.Ans", 0640);
    DosReplacement replacement;
    ASSERT_EQ(DosBeginReplace(replacement, "SCORES.ANS"), kDosOk);
    ASSERT_EQ(DosWrite(replacement.file, "new list", 8), kDosOk);
    EXPECT_EQ(ReadFile("Scores.Ans"), "old list");
    EXPECT_EQ(Temporaries().size(), 1u);
    EXPECT_FALSE(DosFileExists("*.tmp"));  // hidden from find-first
    DosAbandonReplace(replacement);
    EXPECT_EQ(ReadFile("Scores.Ans"), "old list");
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});

    ASSERT_EQ(DosBeginReplace(replacement, "SCORES.ANS"), kDosOk);
    ASSERT_EQ(DosWrite(replacement.file, "new list", 8), kDosOk);
    EXPECT_EQ(DosCommitReplace(replacement), kDosOk);
    // The existing spelling and permissions are kept.
    EXPECT_EQ(ReadFile("Scores.Ans"), "new list");
    EXPECT_FALSE(PathExists("SCORES.ANS"));
    struct stat st;
    ASSERT_EQ(stat("Scores.Ans", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    EXPECT_EQ(DosCommitReplace(replacement), kDosFileNotOpen);

    // A new file takes the program's spelling.
    ASSERT_EQ(DosBeginReplace(replacement, "HALL.ANS"), kDosOk);
    EXPECT_EQ(DosCommitReplace(replacement), kDosOk);
    EXPECT_EQ(ReadFile("HALL.ANS"), "");

    // A file nobody may write is not replaced either (root writes anything).
    chmod("Scores.Ans", 0444);
    if (geteuid() != 0) {
        EXPECT_EQ(DosBeginReplace(replacement, "SCORES.ANS"), kDosAccessDenied);
    }
    EXPECT_EQ(DosBeginReplace(replacement, "NODIR\\SCORES.ANS"), kDosPathNotFound);
}

// A process killed while it wrote a temporary file leaves it behind; the next
// replacement of that file removes it once nobody holds it and it has not
// been written for a minute.
TEST(DosReplace, TemporariesOfDeadProcessesAreRemoved) {
    TempCwd cwd({{"SCORES.ANS", "old"},
                 {".SCORES.ANS.1-1.tmp", "stale"},
                 {".SCORES.ANS.2-1.tmp", "being written"},
                 {".SCORES.ANS.3-1.tmp", "fresh"},
                 {".HALL.ANS.4-1.tmp", "another file's"}});
    const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* name : {".SCORES.ANS.1-1.tmp", ".SCORES.ANS.2-1.tmp", ".HALL.ANS.4-1.tmp"})
        ASSERT_EQ(utimensat(AT_FDCWD, name, hour_ago, 0), 0);
    // Another node still writing .2-1 holds its lock.
    DosFile holder;
    ASSERT_EQ(DosOpen(holder, ".SCORES.ANS.2-1.tmp", DosShare::kReadWriteDenyWrite), kDosOk);
    const std::string report = InChild([] {
        DosReplacement replacement;
        std::string codes = std::to_string(DosBeginReplace(replacement, "SCORES.ANS"));
        DosAbandonReplace(replacement);
        return codes;
    });
    EXPECT_EQ(report, "0");
    EXPECT_EQ(Temporaries(), (std::vector<std::string>{".HALL.ANS.4-1.tmp", ".SCORES.ANS.2-1.tmp",
                                                       ".SCORES.ANS.3-1.tmp"}));
    DosClose(holder);
}

}  // namespace
