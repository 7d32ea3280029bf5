/*
 * Runs the operations that write the score file, keep the hall of fame and show the user list, and
 * compares the exact bytes on disk or the rendered screen with what is expected. A typical test
 * enters a temporary current directory, fills USER.STS with built records, points a Game at
 * relative file names through SetUpGame and runs one operation in a ScreenSession. The directory
 * has to come first, since the names are resolved against it. Keys are queued before an operation
 * that will stop for one. Locking, disk limits and simultaneous writers need real processes, so
 * those tests fork nodes.
 */
#include "scores/scores.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../character/player_file_helpers.h"
#include "door/screen.h"
#include "game/game.h"
#include "support/forked_node.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

// n must not be negative: converted to the string's unsigned size it would become huge and the
// constructor would throw.
std::string Rep(int n, char c) {
    return std::string(n, c);
}

// Line-drawing characters as single bytes of code page 437, so a count given to Rep is both bytes
// and columns. The user list tests compare rendered text and write the same lines in UTF-8
// instead.
const char kSingle = '\xC4';
const char kDouble = '\xCD';

// The four heading parts of the score file.
std::string ScoreHeading() {
    // The last colour change comes after the final line end, so the first entry follows it
    // directly on the same row. The rule lengths give the columns: a rank takes 4 characters and 2
    // blanks, which is why names start at offset 6 of a score line.
    return "\x1b[2J\x1b[1;37m                                  High Scores\r\n"
           "\x1b[1;31m                                  " +
           Rep(11, kSingle) +
           "\r\n\r\n\r\n"
           "\x1b[1;37mRank  Character Name                            Experience  Level  Gold\r\n"
           "\x1b[34m" +
           Rep(4, kSingle) + "  " + Rep(40, kSingle) + "  " + Rep(10, kSingle) + "  " +
           Rep(5, kSingle) + "  " + Rep(9, kSingle) + "\r\n\x1b[1;37m";
}

// Differs from the score heading in more than the title: there is no rank column, the title has a
// double rule in plain instead of bright red, and the last colour change stands before the line
// end.
std::string HallOfFameHeading() {
    return "\x1b[2J\x1b[1;37m                                  Hall of Fame\r\n"
           "\x1b[0;31m                                  " +
           Rep(12, kDouble) +
           "\r\n\r\n\r\n"
           "\x1b[1;37mCharacter Name                            Experience  Level  Gold\r\n"
           "\x1b[34m" +
           Rep(40, kSingle) + "  " + Rep(10, kSingle) + "  " + Rep(5, kSingle) + "  " +
           Rep(9, kSingle) + "\x1b[37m\r\n";
}

// max_users is the number of slots the operations expect in USER.STS. A test that passes more than
// the file holds provokes a read error on purpose.
void SetUpGame(Game& game, int max_users) {
    game.config.max_users = static_cast<int16_t>(max_users);
    game.config.score_file = "SCORES.ANS";
    game.config.hall_of_fame_file = "HALL.ANS";
}

std::string FileIn(const TempCwd& dir, std::string_view name) {
    return ReadFile(JoinPath(dir.dir.path, name));
}

// The score lines after the heading.
std::vector<std::string> ScoreLines(const std::string& file) {
    // EXPECT is used here because the ASSERT macros return without a value and so don't compile in
    // a function that returns one. After a wrong heading the splitting still goes on, from the
    // offset where the right one would end.
    const std::string heading = ScoreHeading();
    EXPECT_EQ(file.substr(0, heading.size()), heading);
    std::vector<std::string> lines;
    size_t at = heading.size();
    while (at < file.size()) {
        const size_t end = file.find("\r\n", at);
        // Leaving the loop matters: npos + 2 wraps round to 1, which would start the scan again
        // near the top of the file and repeat without end.
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line";
            break;
        }
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A slot reserved by a creation that never finished.
CharacterRecord UnfinishedCreation(const char* caller) {
    // Here the caller's name is already filled in while the character is still named UNUSED. A
    // check of the caller's name alone would take the slot for a finished character, so the lists
    // have to look further to leave it out.
    CharacterRecord record = TestCharacter(caller, "UNUSED", 0, 0, 0);
    record.gender = 'N';
    record.hit_points = 0;
    record.max_hit_points = 0;
    return record;
}

// Sets max_users to the number of records, so the player file is exactly as long as expected. It
// also checks that a successful write sends nothing to the caller. The directory is its own, so
// results of several calls can be compared.
std::string ScoreFileFor(const std::vector<CharacterRecord>& slots) {
    TempCwd dir({{"USER.STS", PlayerFileBytes(slots)}});
    ScreenSession s;
    SetUpGame(s.game, static_cast<int>(slots.size()));
    EXPECT_TRUE(RunOperation(s, [](Game& g) { WriteScoreFile(g); }));
    EXPECT_EQ(SentBytes(s), "");
    return FileIn(dir, "SCORES.ANS");
}

TEST(ScoreFile, SmallSetByteForByte) {
    // Both ghosts have more experience than anyone else and would lead the list if their slots
    // counted as used. A caller name that starts with UNUSED in capitals marks a free slot, even
    // with text after it, while lower-case unused is an ordinary caller. Brand and Tie both have
    // 5000, and Brand's earlier slot puts him first.
    const std::string file = ScoreFileFor({
        TestCharacter("Alice", "Brand", 5000, 3, 120),
        TestCharacter("UNUSED", "Ghost", 99999, 9, 9),
        TestCharacter("unused", "Lowly", 10, 0, 5),
        TestCharacter("Carol", "Morgana", 7000, 4, -20),
        TestCharacter("Dave", "Tie", 5000, 2, 1234567),
        TestCharacter("UNUSED by nobody", "Ghost Two", 88888, 9, 9),
    });
    EXPECT_EQ(
        file,
        ScoreHeading() +
            "  1   Morgana                                         7000     4         -20\r\n"
            "  2   Brand                                           5000     3         120\r\n"
            "  3   Tie                                             5000     2     1234567\r\n"
            "  4   Lowly                                             10     0           5\r\n");
}

TEST(ScoreFile, KeepsTheNineHighestInOrder) {
    // Twelve different values in mixed order for nine places: 12 down to 4 must stay, while 3, 2
    // and 1 drop out.
    const int experiences[] = {5, 12, 3, 8, 1, 11, 7, 2, 10, 6, 4, 9};
    std::vector<CharacterRecord> slots;
    for (int e : experiences) {
        slots.push_back(TestCharacter("C" + std::to_string(e), "N" + std::to_string(e), e * 100));
    }
    const std::string file = ScoreFileFor(slots);
    const std::vector<std::string> lines = ScoreLines(file);
    ASSERT_EQ(lines.size(), 9u) << file;
    for (int rank = 1; rank <= 9; ++rank) {
        const std::string& line = lines[rank - 1];
        // Rank 1 belongs to N12 and rank 9 to N4, so the number in the name is 13 minus the rank.
        const int e = 13 - rank;
        EXPECT_EQ(line.substr(0, 6), "  " + std::to_string(rank) + "   ");
        // The blank after a one-digit number is part of the check: it shows that the name ends
        // there.
        EXPECT_EQ(line.substr(6, 3), "N" + std::to_string(e) + (e < 10 ? " " : ""));
    }

    // Slots in increasing or decreasing order of experience give the same list.
    std::vector<CharacterRecord> sorted = slots;
    // Rising order makes every later slot the new leader, falling order makes the last three slots
    // miss the list. No two experiences are equal, so the unstable std::sort can give just one
    // result.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.experience < b.experience; });
    EXPECT_EQ(ScoreFileFor(sorted), file);
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(ScoreFileFor(sorted), file);
}

TEST(ScoreFile, EqualExperienceKeepsSlotOrder) {
    // S11 has 60 and the other eleven have 50. S11 must move to the top without disturbing the
    // order of the rest, and S9, S10 and S12 find no place left.
    std::vector<CharacterRecord> slots;
    for (int i = 1; i <= 12; ++i) {
        std::string name = "S";
        name += std::to_string(i);  // not "S" + ...: GCC 12's -Wrestrict false positive
        slots.push_back(TestCharacter("C", name, i == 11 ? 60 : 50));
    }
    const std::vector<std::string> lines = ScoreLines(ScoreFileFor(slots));
    ASSERT_EQ(lines.size(), 9u);
    const char* expected[] = {"S11", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"};
    for (size_t i = 0; i < 9; ++i) {
        // Names are compared with their padding, four characters in all. Without it S1 would also
        // match the start of S11.
        EXPECT_EQ(lines[i].substr(6, 4), (std::string(expected[i]) + "    ").substr(0, 4)) << i;
    }
}

TEST(ScoreFile, WideNamesAndNumbers) {
    // A full array without a NUL must be read up to its end and no further. The 41st character
    // takes one blank from the experience column: 40 + 12 and 41 + 11 both make 52, so the later
    // columns stay in line.
    CharacterRecord no_nul = TestCharacter("E", "", 1);
    no_nul.character_name.fill('B');  // 41 characters, no NUL
    const std::string file = ScoreFileFor({
        TestCharacter("D", std::string(40, 'A'), 123, -1, 2147483647),
        no_nul,
    });
    EXPECT_EQ(file, ScoreHeading() + "  1   " + std::string(40, 'A') +
                        "         123    -1  2147483647\r\n"
                        "  2   " +
                        std::string(41, 'B') + "          1     0           0\r\n");
}

TEST(ScoreFile, NoUsedSlotOrNoPlayerFileGivesTheHeadingOnly) {
    EXPECT_EQ(ScoreFileFor({TestCharacter("UNUSED", "UNUSED", 5)}), ScoreHeading());
    EXPECT_EQ(ScoreFileFor({UnfinishedCreation("Dana")}), ScoreHeading());

    // Without a player file the heading is still written and no error is shown. The old text must
    // be gone entirely, with no rest of it behind the heading.
    TempCwd dir({{"SCORES.ANS", "old contents that are longer than nothing"}});
    ScreenSession s;
    SetUpGame(s.game, 3);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteScoreFile(g); }));
    EXPECT_EQ(FileIn(dir, "SCORES.ANS"), ScoreHeading());
    EXPECT_EQ(SentBytes(s), "");
}

// A file made for fewer USERS: the read error is shown, and what was read is listed.
TEST(ScoreFile, ShortPlayerFileIsReportedAndTheRestStillWritten) {
    // One record where three slots are expected: the first read succeeds and a later one meets the
    // end of the file.
    TempCwd dir({{"USER.STS", PlayerFileBytes({TestCharacter("A", "Brand", 5000, 3, 120)})}});
    ScreenSession s;
    SetUpGame(s.game, 3);
    // The error box waits for a key, so one is queued before the operation runs.
    SendKeys(s, " ");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { WriteScoreFile(g); }));
    const VtScreen& screen = Render(s);
    EXPECT_TRUE(VtContains(screen, "Error #100")) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "ERROR: Reading USER.STS.")) << VtDump(screen);
    EXPECT_EQ(
        FileIn(dir, "SCORES.ANS"),
        ScoreHeading() +
            "  1   Brand                                           5000     3         120\r\n");
}

TEST(HallOfFame, CreateWritesTheHeadingOnly) {
    // Creating replaces an existing file instead of adding to it, so old text must not survive
    // before or after the heading.
    TempCwd dir({{"HALL.ANS", "an old hall of fame, to be replaced"}});
    ScreenSession s;
    SetUpGame(s.game, 1);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { CreateHallOfFameFile(g); }));
    EXPECT_EQ(FileIn(dir, "HALL.ANS"), HallOfFameHeading());
    EXPECT_EQ(SentBytes(s), "");
}

TEST(HallOfFame, EachFinishedQuestAddsOneLine) {
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 1);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { CreateHallOfFameFile(g); }));
    // The entry is made from the character in play, not from USER.STS, which doesn't exist in this
    // directory.
    s.game.character = TestCharacter("Carol", "Morgana", 7000, 4, -20);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { AddHallOfFameEntry(g); }));
    EXPECT_EQ(FileIn(dir, "HALL.ANS"),
              HallOfFameHeading() +
                  "Morgana                                         7000     4         -20\r\n");

    // The second append must keep the first line as it is. The name without a NUL takes 41 columns
    // and the experience 11, the same 52 as in the score file.
    s.game.character = TestCharacter("Eve", "", 12345678, 20, 0);
    s.game.character.character_name.fill('B');  // 41 characters, no NUL
    ASSERT_TRUE(RunOperation(s, [](Game& g) { AddHallOfFameEntry(g); }));
    EXPECT_EQ(FileIn(dir, "HALL.ANS"),
              HallOfFameHeading() +
                  "Morgana                                         7000     4         -20\r\n" +
                  std::string(41, 'B') + "   12345678    20           0\r\n");
    EXPECT_EQ(SentBytes(s), "");
}

// A failed append is reported once the file is let go: while the box waits
// for the caller, another node can write the hall of fame.
TEST(HallOfFame, AFailedAppendIsReportedWithTheFileUnlocked) {
    TempCwd dir;
    {
        ScreenSession s;
        SetUpGame(s.game, 1);
        ASSERT_TRUE(RunOperation(s, [](Game& g) { CreateHallOfFameFile(g); }));
    }
    // Serves twice: its size becomes the file-size limit in the node, and its bytes are what the
    // file must still hold at the end.
    const std::string heading = FileIn(dir, "HALL.ANS");
    ForkedNode node;
    ASSERT_TRUE(StartNode(node, "Carol", [&](Game& g) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // the game can report. The signal setting and the limit belong to the node's process, so
        // the test itself can go on writing files.
        signal(SIGXFSZ, SIG_IGN);  // as the program does
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // The limit equals the present size of the file, so not even the first byte of an appended
        // line fits.
        limit.rlim_cur = heading.size();  // no room for one more line
        setrlimit(RLIMIT_FSIZE, &limit);
        SetUpGame(g, 1);
        g.character = TestCharacter("Carol", "Morgana", 7000, 4, -20);
        AddHallOfFameEntry(g);
        return std::to_string(g.last_io_result);
    }));
    // The lock is tried after the prompt has arrived, because then the node is known to be waiting
    // inside its error box. Tried earlier, it could meet the lock of an append still under way.
    ASSERT_TRUE(WaitForNodeOutput(node, "Press any key", 5000));
    EXPECT_NE(node.output.find("Writing Hall of Fame File."), std::string::npos);
    const int fd = open("HALL.ANS", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Zeroed fields matter: start 0 and length 0 cover the whole file, and the F_OFD commands
    // require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK doesn't wait. If the node still held a lock, the call would fail at once and the
    // test would not hang.
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0) << "the hall of fame is still locked";
    close(fd);
    // The key answers the box, which lets the operation return and the node hand back its result.
    SendNodeKeys(node, "x");
    EXPECT_EQ(FinishNode(node, 5000), "0");  // the close went well
    EXPECT_EQ(FileIn(dir, "HALL.ANS"), heading);
}

// Adding an entry needs an existing file. If it created one, the list would start without its
// heading, so the test also checks that nothing was left on disk.
TEST(HallOfFame, MissingFileIsReportedAndNotCreated) {
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 1);
    s.game.character = TestCharacter("Carol", "Morgana", 7000, 4, -20);
    SendKeys(s, " ");
    ASSERT_TRUE(RunOperation(s, [](Game& g) { AddHallOfFameEntry(g); }));
    const VtScreen& screen = Render(s);
    EXPECT_TRUE(VtContains(screen, "Error #2")) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "ERROR: Unable to Open Hall of Fame File.")) << VtDump(screen);
    EXPECT_FALSE(PathExists(JoinPath(dir.dir.path, "HALL.ANS")));
}

// A node: a forked process running `body` until the test ends it, or to its
// end; its exit code is what `body` returns.
struct Node {
    template <typename Body>
    explicit Node(Body body) {
        pid = fork();
        // _exit keeps the child from running the exit handlers and flushing the output buffers
        // copied from the test process. It also stops the child from going on with the rest of the
        // test. Only the low eight bits of the result reach the parent, so the body must return 0
        // to 255.
        if (pid == 0) _exit(body());
    }
    ~Node() {
        // The check on pid is essential: after a failed fork or a finished Wait it is -1, and
        // kill(-1, SIGKILL) would hit every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Gives the exit code, or 128 plus the signal number if a signal ended the node: 137 for
    // SIGKILL, which is 9. The result is -1 if the fork failed or the node was already waited for.
    int Wait() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        // Once reaped, the process number may be given to another process, so it is forgotten here
        // and the destructor leaves it alone.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A copy would hold the same process number, and both destructors would try to kill and reap
    // it.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    pid_t pid = -1;
};

// What a viewer on another node reads: the whole file, without a lock.
std::string ViewFile(const char* name) {
    std::string bytes;
    const int fd = open(name, O_RDONLY);
    // This text can't equal a list, so a moment in which the file is absent counts as a broken
    // view.
    if (fd < 0) return "(missing)";
    char buffer[4096];
    ssize_t got;
    // Reads until the end of the file or an error. An error just shortens the result, which the
    // comparison with the whole list then reveals.
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    close(fd);
    return bytes;
}

// Nodes rewrite the score file again and again while another node views it:
// every view is the whole list, never an empty or a cut one.
TEST(ScoreFile, ViewersOnOtherNodesSeeTheWholeList) {
    // Nine slots fill the list exactly, so the expected file has the heading and all nine lines.
    std::vector<CharacterRecord> slots;
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        slots.push_back(TestCharacter("Caller " + n, "Name " + n, i));
    }
    const std::string whole = ScoreFileFor(slots);
    // SCORES.ANS is there from the start, complete, so even a view before the first rewrite has to
    // match.
    TempCwd dir({{"USER.STS", PlayerFileBytes(slots)}, {"SCORES.ANS", whole}});

    // The pipe is the stop signal and carries no data. When its last write end is closed, poll
    // reports a hang-up to all writers at once.
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    std::vector<std::unique_ptr<Node>> writers;
    for (int n = 0; n < 4; ++n) {
        writers.push_back(std::make_unique<Node>([&stop] {
            // The child must drop its inherited write end. Otherwise its own copy would keep the
            // pipe open, and the parent's close would not be noticed.
            close(stop[1]);
            Game game;
            SetUpGame(game, 9);
            for (;;) {
                pollfd p{stop[0], POLLIN, 0};
                // With a timeout of 0 poll returns immediately: 0 while the pipe is open, so
                // writing goes on, and something else once it is closed.
                if (poll(&p, 1, 0) != 0) return 0;
                WriteScoreFile(game);
                if (game.last_io_result != 0) return 1;
            }
        }));
    }
    // Closed after the last fork, since the children get their read end by inheriting it.
    close(stop[0]);
    int views = 0;
    int broken = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < until) {
        ++views;
        if (ViewFile("SCORES.ANS") != whole) ++broken;
    }
    // This was the last open write end. The writers finish the rewrite in progress and return 0,
    // so the file is complete when it is viewed once more below.
    close(stop[1]);
    for (auto& writer : writers)
        EXPECT_EQ(writer->Wait(), 0);
    EXPECT_EQ(broken, 0) << "of " << views << " views";
    // Guards against an empty success: if the loop had hardly run, finding no broken view would
    // mean little.
    EXPECT_GT(views, 100);
    EXPECT_EQ(ViewFile("SCORES.ANS"), whole);
    // No hidden file may remain in the directory after all the rewrites.
    EXPECT_EQ(HiddenNames("."), std::vector<std::string>{});
}

// A scenario's links and names are never written through: the score file
// and the hall of fame outside the game directory stay as they are, and the
// error box says why.
TEST(ScoreFile, LinkedOrOutsideListingFilesAreRefused) {
    // The game directory lies one level below outer, so files written through a link or a ".."
    // name would show up in outer, where the test looks for them.
    TempDir outer;
    const std::string game_dir = JoinPath(outer.path, "game");
    WriteFile(JoinPath(outer.path, "precious.txt"), "precious");
    WriteFile(JoinPath(game_dir, "USER.STS"), PlayerFileBytes({TestCharacter("A", "Brand", 5)}));
    ScopedChdir cwd(game_dir);
    ASSERT_EQ(symlink("../precious.txt", "SCORES.ANS"), 0);
    ASSERT_EQ(symlink("../precious.txt", "HALL.ANS"), 0);
    // The target doesn't exist. Opening this link to create a file would make created.txt outside,
    // so a check for existing targets alone would not be enough.
    ASSERT_EQ(symlink("../created.txt", "DANGLING.ANS"), 0);
    struct Case {
        std::string score_file;
        std::string hall_of_fame_file;
        void (*operation)(Game&);
        const char* message;
        const char* why;
    } cases[] = {
        {"SCORES.ANS", "", WriteScoreFile, "Score File.", "SCORES.ANS is a symbolic link."},
        {"..\\precious.txt", "", WriteScoreFile, "Score File.",
         "..\\precious.txt is outside the game directory."},
        {"", "HALL.ANS", [](Game& g) { AddHallOfFameEntry(g); }, "Hall of Fame File.",
         "HALL.ANS is a symbolic link."},
        {"", "HALL.ANS", CreateHallOfFameFile, "Hall of Fame File.",
         "HALL.ANS is a symbolic link."},
        {"", "DANGLING.ANS", CreateHallOfFameFile, "Hall of Fame File.",
         "DANGLING.ANS is a symbolic link."},
        {"", "../created.txt", CreateHallOfFameFile, "Hall of Fame File.",
         "../created.txt is outside the game directory."},
    };
    // A fresh session for every row keeps the screen of one error box from being taken for the
    // next. SetUpGame runs first because the row's names replace those it sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScreenSession s;
        SetUpGame(s.game, 1);
        s.game.config.score_file = c.score_file;
        s.game.config.hall_of_fame_file = c.hall_of_fame_file;
        s.game.character = TestCharacter("A", "Brand", 5);
        SendKeys(s, " ");
        ASSERT_TRUE(RunOperation(s, c.operation));
        const VtScreen& screen = Render(s);
        EXPECT_EQ(VtRowText(screen, 1), "Error #5") << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, 2), std::string("ERROR: Unable to Open ") + c.message);
        EXPECT_EQ(VtRowText(screen, 3), c.why);
        EXPECT_EQ(VtRowText(screen, 5), "Please inform SysOp.");
        // Checked after each row, so a write that got through is reported with the case that
        // caused it.
        EXPECT_EQ(ReadFile(JoinPath(outer.path, "precious.txt")), "precious");
        EXPECT_FALSE(PathExists(JoinPath(outer.path, "created.txt")));
    }
}

// A full disk (here the file-size limit) while the hall of fame is created
// leaves no file, so the next start creates it again with its heading.
TEST(HallOfFame, FullDiskLeavesNoFileWithoutItsHeading) {
    TempCwd dir;
    Node node([] {
        signal(SIGXFSZ, SIG_IGN);  // as the program does
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // The heading is longer than 100 bytes, so the write breaks off partway through it and not
        // at the first byte.
        limit.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        Game game;
        SetUpGame(game, 1);
        CreateHallOfFameFile(game);
        // The I/O result travels back as the exit code. The expected 101 fits in its eight bits.
        return static_cast<int>(game.last_io_result);
    });
    EXPECT_EQ(node.Wait(), 101);
    // Neither the file itself nor a hidden leftover may remain. A partial file would look like an
    // existing hall of fame whose heading is cut short.
    EXPECT_FALSE(FileExists("HALL.ANS"));
    EXPECT_EQ(HiddenNames("."), std::vector<std::string>{});

    // The limit ended with the node's process, so creating the file here has room and must give
    // the full heading.
    ScreenSession s;
    SetUpGame(s.game, 1);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { CreateHallOfFameFile(g); }));
    EXPECT_EQ(FileIn(dir, "HALL.ANS"), HallOfFameHeading());
}

TEST(UserList, ListsUsedSlotsInSlotOrder) {
    // Experience plays no part in this order: Lowly with 10 stands before Pipe||Name with 7000.
    // Ghost and Dana's unfinished creation are left out, and both bars of the name must appear on
    // the screen unchanged.
    TempCwd dir({{"USER.STS", PlayerFileBytes({
                                  TestCharacter("Alice", "Brand", 5000, 3, 120),
                                  TestCharacter("UNUSED", "Ghost", 99999, 9, 9),
                                  TestCharacter("unused", "Lowly", 10, 0, 5),
                                  TestCharacter("Carol", "Pipe||Name", 7000, 4, -20),
                                  UnfinishedCreation("Dana"),
                              })}});
    ScreenSession s;
    SetUpGame(s.game, 5);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { ShowUserList(g); }));
    const VtScreen& screen = Render(s);

    EXPECT_EQ(VtRowText(screen, 1), Rep(34, ' ') + "User List") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), Rep(34, ' ') + "═════════") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 3), "");
    EXPECT_EQ(VtRowText(screen, 4), "");
    EXPECT_EQ(VtRowText(screen, 5),
              "Character Name                            Experience  Level  Gold");
    EXPECT_EQ(VtRowText(screen, 6),
              "────────────────────────────────────────  ──────────  "
              "─────  ─────────");
    EXPECT_EQ(VtRowText(screen, 7),
              "Brand                                           5000     3         120");
    EXPECT_EQ(VtRowText(screen, 8),
              "Lowly                                             10     0           5");
    EXPECT_EQ(VtRowText(screen, 9),
              "Pipe||Name                                      7000     4         -20");
    EXPECT_EQ(VtRowText(screen, 10), "");

    // Columns and rows count from 1, so column 35 is the first character after the 34 blanks
    // before the title.
    const VtCell title = VtCellAt(screen, 35, 1);
    EXPECT_TRUE(title.bright);
    EXPECT_EQ(title.fg, 7);
    const VtCell rule = VtCellAt(screen, 35, 2);
    EXPECT_FALSE(rule.bright);
    EXPECT_EQ(rule.fg, 4);
    const VtCell head_rule = VtCellAt(screen, 1, 6);
    EXPECT_TRUE(head_rule.bright);
    EXPECT_EQ(head_rule.fg, 1);
    const VtCell entry = VtCellAt(screen, 1, 7);
    EXPECT_TRUE(entry.bright);
    EXPECT_EQ(entry.fg, 7);
}

// A list longer than a screen stops after each screenful below its heading:
// a yes (or Enter) shows the next entries in their place, a no ends it.
TEST(UserList, PagesAScreenfulAtATimeUntilStopped) {
    std::vector<CharacterRecord> slots;
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "Hero" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        slots.push_back(TestCharacter("Caller " + std::to_string(i), name, i * 10, 1, i));
    }
    // Builds the expected row. Name and experience together fill 52 columns and the name takes 6
    // of them: for entry 7 that leaves 44 blanks before 70. The gold is set to the right in 12
    // columns.
    const auto entry = [](int i) {
        const std::string name = "Hero" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        return name + Rep(52 - 6 - static_cast<int>(std::to_string(i * 10).size()), ' ') +
               std::to_string(i * 10) + "     1" +
               Rep(12 - static_cast<int>(std::to_string(i).size()), ' ') + std::to_string(i);
    };
    // A screenful is 17 entries, on rows 7 to 23, with the question on row 24. The 40 entries
    // therefore come as 1 to 17, 18 to 34 and 35 to 40, and no question follows the last six.
    struct Case {
        const char* keys;
        int first_shown;  // the entry on row 7 at the end
        int last_sent;
        const char* prompt;
    } cases[] = {
        {"N", 1, 17, "More? ([Y]/N) No"},
        {"\rN", 18, 34, "More? ([Y]/N) No"},
        {"yY", 35, 40, ""},
        {"", 1, 17, "More? ([Y]/N)"},  // the call ends at the question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TempCwd dir({{"USER.STS", PlayerFileBytes(slots)}});
        ScreenSession s;
        SetUpGame(s.game, 40);
        SendKeys(s, c.keys);
        // With no key queued the caller hangs up instead, so the question stays unanswered and the
        // list has to end by itself.
        if (c.keys[0] == '\0') HangUp(s);
        ASSERT_TRUE(RunOperation(s, [](Game& g) { ShowUserList(g); }));
        const std::string& sent = SentBytes(s);
        EXPECT_NE(sent.find(entry(c.last_sent)), std::string::npos);
        // The entry after the last expected one must not have been sent at all, not merely be
        // missing from the screen. After entry 40 there is none to look for.
        if (c.last_sent < 40) {
            EXPECT_EQ(sent.find(entry(c.last_sent + 1)), std::string::npos);
        }
        const VtScreen& screen = Render(s);
        EXPECT_EQ(VtRowText(screen, 1), Rep(34, ' ') + "User List") << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, 5),
                  "Character Name                            Experience  Level  Gold");
        // For entries 18 to 34 this is 7 + 16 = 23, the last row of a full screen. For 35 to 40 it
        // is 7 + 5 = 12.
        const int last_row = 7 + std::min(16, c.last_sent - c.first_shown);
        EXPECT_EQ(VtRowText(screen, 7), entry(c.first_shown)) << VtDump(screen);
        EXPECT_EQ(VtRowText(screen, last_row), entry(c.last_sent)) << VtDump(screen);
        // In the case that ends with entry 40, the empty prompt means row 13 must be blank,
        // although the screenful before had an entry there: the old rows have to be cleared.
        EXPECT_EQ(VtRowText(screen, last_row + 1), c.prompt) << VtDump(screen);
    }
}

// Unlike the score file, which gets its heading even without players, the list sends nothing here,
// neither a heading nor an error.
TEST(UserList, NoPlayerFileShowsNothing) {
    TempCwd dir;
    ScreenSession s;
    SetUpGame(s.game, 4);
    ASSERT_TRUE(RunOperation(s, [](Game& g) { ShowUserList(g); }));
    EXPECT_EQ(SentBytes(s), "");
}

}  // namespace
