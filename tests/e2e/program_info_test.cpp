// `--version` and `--help` of the program and the scenario tool: answered on
// standard output with exit status 0, before any file, key or terminal is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"

namespace {

std::vector<std::string> AllNames(const std::string& dir) {
    std::vector<std::string> names = ShownNames(dir);
    for (const std::string& hidden : HiddenNames(dir))
        names.push_back(hidden);
    return names;
}

TEST(ProgramInfo, VersionAndHelpPrintAndTouchNothing) {
    const std::string version = "1.0.0";
    struct Case {
        std::string program;
        std::string parameter;
        std::vector<std::string> expected;  // in the output, in this order
    } cases[] = {
        {WF_PROGRAM, "--version", {"wayfarer " + version + "\n", "door"}},
        {WF_PROGRAM,
         "--help",
         {"Usage: wayfarer [COM<n>]", "[CFG:<file>] [UTF8]", "RESETTIME",
          "PLAYERS [CREATE | SHOW <slot>", "--version | --help", "wayfarer(6)", "sysop.md"}},
        {WF_PROGRAM, "-h", {"Usage: wayfarer"}},
        {WF_SCENARIO_TOOL, "--version", {"wayfarer-scenario " + version + "\n"}},
        {WF_SCENARIO_TOOL,
         "--help",
         {"usage: wayfarer-scenario check DIR", "monsters dump BASE", "wayfarer-scenario(6)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.parameter);
        // A game directory with a configuration, a drop file and no player
        // files: a start would read them, and would offer to create USER.STS.
        GameDir g;
        WriteDropFile(g.path, 1, DropInfo{});
        const std::vector<std::string> before = AllNames(g.path);
        SpawnOptions options = g.Options(Connection::kRemotePipes);
        options.program = c.program;
        options.args = {c.parameter};
        Process p;
        ASSERT_TRUE(Spawn(p, options));
        // The caller's side stays open: nothing may wait for a key.
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
        size_t at = 0;
        for (const std::string& text : c.expected) {
            const size_t found = p.output.find(text, at);
            ASSERT_NE(found, std::string::npos) << text << " in\n" << p.output;
            at = found + text.size();
        }
        EXPECT_EQ(p.output.find('\x1b'), std::string::npos) << "no screen control";
        EXPECT_EQ(StderrText(p), "");
        EXPECT_EQ(AllNames(g.path), before);
    }
}

// A full standard output is a failure, not a silent success.
TEST(ProgramInfo, UnwritableOutputFails) {
    for (const char* program : {WF_PROGRAM, WF_SCENARIO_TOOL}) {
        SCOPED_TRACE(program);
        const std::string command = std::string(program) + " --help >/dev/full";
        EXPECT_NE(system(command.c_str()), 0);
    }
}

}  // namespace
