// Wandering monsters through the whole program on pipes with a fixed seed:
// walking until one is met, winning the fight, and dying in one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "character/character_record.h"
#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"
#include "world/monsters.h"

namespace {

constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";
constexpr std::string_view kKeyWait = "Press any key to continue...";
constexpr std::string_view kFightPrompt = "[V]iew Opponent: ";
// The wilderness prompt row of the fixture's five-line map, where the cursor
// waits for the next key after a plain step.
constexpr std::string_view kAfterStep = "\x1b[6;49H";

// A monster of the fixture's grass, in T1M1 and T1M2 (a level 0 character
// meets levels 1 and 2).
void WriteMonsterSets(const std::string& dir, MonsterRecord monster) {
    // `monster` is a copy, so the caller's record keeps its own terrain and description fields.
    SetFieldText(monster.terrain_chars, ".");
    monster.description_line = 1;
    monster.description_line_count = 2;
    const MonsterBytes bytes = EncodeMonster(monster);
    // Both sets hold the same record, so the test meets the same monster whichever one is picked.
    for (const char* base : {"T1M1", "T1M2"}) {
        WriteFile(JoinPath(dir, std::string(base) + ".HDR"),
                  std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        WriteFile(JoinPath(dir, std::string(base) + ".TXT"),
                  "1\r\nA thing of the test fixture.\r\nIt does not blink.\r\n");
    }
}

// Searches the raw output from offset `from`, not the screen, so text left over from an earlier
// prompt does not count.
bool Arrived(const Process& p, size_t from, std::string_view text) {
    return p.output.find(text, from) != std::string::npos;
}

// Walks east and west on the grass until a monster is met; true when its
// description is on the screen waiting for a key.
bool WalkUntilAMonster(Process& p) {
    // Even steps send "6" and odd steps "4", so the character goes back and forth between two
    // squares instead of wandering off the grass.
    for (int step = 0; step < 300; ++step) {
        const size_t before = p.output.size();
        if (!Send(p, step % 2 == 0 ? "6" : "4")) return false;
        if (!WaitForScreen(
                p,
                [&](const VtScreen&) {
                    // Each key ends in one of two ways: a meeting or a plain step. "a monster."
                    // fits both the "encounter" and the "surprised by" message. The cursor move is
                    // matched byte for byte, which is why the callers start the program with
                    // InFull.
                    return Arrived(p, before, "a monster.") || Arrived(p, before, kAfterStep);
                },
                kE2eTimeoutMs)) {
            return false;
        }
        if (Arrived(p, before, "a monster.")) {
            return WaitForBytes(p, kKeyWait, kE2eTimeoutMs, before);
        }
    }
    // Records the reason; the false result then stops the caller through its ASSERT.
    ADD_FAILURE() << "no monster in 300 steps";
    return false;
}

// The number written after `before` on the row that holds `before`.
int NumberAfter(const VtScreen& screen, std::string_view before) {
    VtPos at = VtFind(screen, before);
    // Row 0 means the text was not found. The -1 lies below the lower bounds the test checks, so a
    // missing line fails there.
    if (at.row == 0) return -1;
    // Columns count from 1, hence the - 1. With "You find " at column 1, the substring starts at
    // index 9, and atoi stops at the first character after the digits.
    return std::atoi(VtRowText(screen, at.row).substr(at.column - 1 + before.size()).c_str());
}

TEST(Fight, WalkUntilAFightWinItAndKeepTheSpoils) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    MonsterRecord sprite;
    SetFieldText(sprite.name, "Mud Sprite");
    sprite.level = 1;
    // With a base of one hit point and no attacks, the sprite should fall within the 40 rounds
    // allowed below.
    sprite.hit_points_base = 1;
    sprite.armor_class = 1;
    sprite.attacks = 0;  // it never hurts, so the fight is won
    sprite.experience_base = 150;
    sprite.experience_range = 10;
    WriteMonsterSets(g.path, sprite);

    Process p;
    ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "P"));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WalkUntilAMonster(p)) << VtDump(p.screen);
    EXPECT_TRUE(VtRowText(p.screen, 13) == "You encounter a monster." ||
                VtRowText(p.screen, 13) == "You have been surprised by a monster.")
        << VtDump(p.screen);
    EXPECT_EQ(VtRowText(p.screen, 15), "A thing of the test fixture.");
    EXPECT_EQ(VtRowText(p.screen, 16), "It does not blink.");

    // Attack until the sprite falls.
    size_t before = p.output.size();
    ASSERT_TRUE(Send(p, " "));
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(WaitForScreen(
            p,
            [&](const VtScreen&) {
                return Arrived(p, before, kFightPrompt) || Arrived(p, before, "You killed the");
            },
            kE2eTimeoutMs))
            << VtDump(p.screen);
        // Checked before attacking again, since the kill message ends the fight and no further
        // fight prompt is due.
        if (Arrived(p, before, "You killed the")) break;
        EXPECT_EQ(VtRowText(p.screen, 14), "[B]erserk, [U]se Potion, [V]iew Opponent:");
        // Moving the mark past the answered prompt makes the next round wait for a new one. It has
        // to happen before the key is sent, or a fast reply could fall before the mark.
        before = p.output.size();
        ASSERT_TRUE(Send(p, "A"));
    }
    // If 40 rounds pass without a kill, this wait runs out and fails the test.
    ASSERT_TRUE(WaitForText(p, "experience points.", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, std::string(kKeyWait), kE2eTimeoutMs));
    EXPECT_EQ(VtRowText(p.screen, 13), "You killed the Mud Sprite.");
    // Both numbers must be read before the next key replaces this screen; they are compared with
    // the saved record at the end.
    const int gold = NumberAfter(p.screen, "You find ");
    const int experience = NumberAfter(p.screen, "You earn ");
    EXPECT_GE(gold, 1);
    EXPECT_LE(gold, 100);
    // The bounds are the base of 150 plus 1 to 10 from the range.
    EXPECT_GE(experience, 151);
    EXPECT_LE(experience, 160);

    // Back on the map, the experience raises the rank on the prompt row.
    before = p.output.size();
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "You have attained the rank of Rank 1.", kE2eTimeoutMs))
        << VtDump(p.screen);
    EXPECT_EQ(VtFind(p.screen, "You have attained").row, 6);
    // The spoils screen ended with the same words, so only bytes sent after the last key are
    // searched.
    ASSERT_TRUE(WaitForBytes(p, kKeyWait, kE2eTimeoutMs, before));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_EQ(VtRowText(p.screen, 1), "^^^^^^^^^^");  // the map is back
    ASSERT_TRUE(Send(p, "Q"));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);

    // Read only after the program has exited, when it can no longer change the file.
    CharacterRecord r = ReadSlot(g.path, 1);
    EXPECT_EQ(r.gold, 1000 + gold);
    // The character began without experience, so the saved total equals this one award.
    EXPECT_EQ(r.experience, experience);
    EXPECT_EQ(r.level, 1);
    // The character started with a maximum of 10, so a higher value shows that the new rank added
    // hit points.
    EXPECT_GT(r.max_hit_points, 10);
    EXPECT_GT(r.hit_points, 0);
}

TEST(Fight, ADeadlyMonsterKillsAndTheNextCallOpensInTheDeadMenu) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    MonsterRecord king;
    SetFieldText(king.name, "Barrow King");
    king.level = 100;
    // Far more hit points than five rounds of attacks by this character could remove, so the fight
    // can end only in the character's death.
    king.hit_points_base = 30000;
    king.armor_class = 20;
    king.attacks = 3;
    king.damage_dice = 50;
    SetFieldText(king.attack_lines[0], "The Barrow King's sword falls.");
    SetFieldText(king.attack_lines[1], "Cold reaches your heart.");
    WriteMonsterSets(g.path, king);
    {
        Process p;
        ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "P"));
        ASSERT_TRUE(WaitForText(p, kPrompt, kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(WalkUntilAMonster(p)) << VtDump(p.screen);
        size_t before = p.output.size();
        ASSERT_TRUE(Send(p, " "));
        // Unless it struck first, one attack of the character, then its blows.
        for (int round = 0; round < 5 && !Arrived(p, before, "Cold reaches your heart."); ++round) {
            ASSERT_TRUE(WaitForScreen(
                p,
                [&](const VtScreen&) {
                    return Arrived(p, before, kFightPrompt) ||
                           Arrived(p, before, "Cold reaches your heart.");
                },
                kE2eTimeoutMs))
                << VtDump(p.screen);
            if (Arrived(p, before, kFightPrompt)) {
                // Moved only when an attack is sent, so after the loop `before` still marks the
                // last key, and the key wait below is looked for among the blows that followed it.
                before = p.output.size();
                ASSERT_TRUE(Send(p, "A"));
            }
        }
        ASSERT_TRUE(WaitForText(p, "hit points damage.", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForBytes(p, kKeyWait, kE2eTimeoutMs, before));
        EXPECT_EQ(VtRowText(p.screen, 13), "The Barrow King's sword falls.") << VtDump(p.screen);
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(WaitForText(p, "YOU HAVE DIED", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, std::string(kKeyWait), kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, " "));
        // The process ends by itself after the death screen, without passing the main menu, and
        // the record is read only then.
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << VtDump(p.screen);
    }
    CharacterRecord dead = ReadSlot(g.path, 1);
    // Death is stored as hit points of zero or less; the gold is left as it was.
    EXPECT_LE(dead.hit_points, 0);
    EXPECT_EQ(dead.gold, 1000);

    Process p;
    // A second call in the same directory, so it finds the dead character's record. Only screen
    // text is checked here, so InFull is not needed.
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Your character is dead.", kE2eTimeoutMs)) << VtDump(p.screen);
    // The caller drops the line in the dead menu instead of choosing from it, and the program must
    // still exit with 0.
    HangUp(p);
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

}  // namespace
