// Bytes on the caller's line for the demo world: a full map draw and a plain
// step. Prints the figures (run this test alone to read them).
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

TEST(LineBytes, DemoMapDrawAndPlainStep) {
    TempDir dir;
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), dir.path);
    WriteDorinfo(dir.path, {});
    CharacterRecord r = MakeCharacter("Jane Doe", "Ayla");
    r.map_x = 30;  // the demo's start, on the road south of the town
    r.map_y = 13;
    std::vector<CharacterRecord> slots(25, MakeBlankSlot());
    slots[0] = r;
    WritePlayerFiles(dir.path, slots);

    Process p;
    SpawnOptions o;
    o.directory = dir.path;
    ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen) << StderrText(p);

    size_t before = p.output.size();
    ASSERT_TRUE(Send(p, "P"));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
    size_t draw = p.output.size() - before;

    before = p.output.size();
    ASSERT_TRUE(Send(p, "2"));  // south along the road
    ASSERT_TRUE(WaitForScreen(
        p, [](const VtScreen& s) { return VtCellAt(s, 30, 14).ch == U'Ω'; }, kE2eTimeoutMs))
        << VtDump(p.screen);
    // Let the step's output finish before counting it.
    WaitForBytes(p, "never sent", 200, before);
    size_t step = p.output.size() - before;

    std::cout << "full map draw (Play Game to its prompt): " << draw << " bytes\n"
              << "one plain step: " << step << " bytes\n";
    RecordProperty("map_draw_bytes", static_cast<int>(draw));
    RecordProperty("step_bytes", static_cast<int>(step));
    // Two cells and the cursor back to the prompt: 50 bytes with every
    // colour and move in full, 39 sending only what changes (the road's
    // normal brown after the bright character needs a reset and both colours).
    EXPECT_LE(step, 40u);
    // 23 rows of 79 cells with their colours: 5,582 bytes in full.
    EXPECT_LE(draw, 5582u * 3 / 4);

    ASSERT_TRUE(Send(p, "Q"));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

}  // namespace
