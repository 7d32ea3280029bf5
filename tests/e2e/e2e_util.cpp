/*
 * Builds binary player records and drives the running program through its opening screens. Records
 * start as blank slots, are encoded one after another into USER.STS, and are decoded again by slot
 * number once a test is done. The dialogue helpers alternate between waiting for a prompt and
 * sending its key, so a key goes out only after its question has been seen.
 */
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

void SetText(char* field, size_t size, std::string_view text) {
    // Clearing first removes the longer old text: "Ayla" over "UNUSED" would otherwise read
    // "AylaED". Copying at most size - 1 bytes keeps a closing zero, so size must be at least 1.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

CharacterRecord MakeBlankSlot() {
    CharacterRecord r{};
    SetText(r.caller_name.data(), r.caller_name.size(), "UNUSED");
    SetText(r.character_name.data(), r.character_name.size(), "UNUSED");
    r.gender = 'N';
    r.transports.fill(' ');
    r.transports[0] = '0';
    r.terrain = 1;
    r.map_x = 3;
    r.map_y = 3;
    r.relics_found.fill(' ');
    r.relics_delivered.fill(' ');
    return r;
}

CharacterRecord MakeCharacter(std::string_view caller, std::string_view name) {
    // Position, terrain and transports come from the blank slot. The fight tests compare against
    // the 1000 gold and 10 hit points set here.
    CharacterRecord r = MakeBlankSlot();
    SetText(r.caller_name.data(), r.caller_name.size(), caller);
    SetText(r.character_name.data(), r.character_name.size(), name);
    r.gender = 'F';
    r.gold = 1000;
    r.max_hit_points = 10;
    r.hit_points = 10;
    r.strength = 12;
    r.dexterity = 13;
    r.constitution = 14;
    r.disarm_trap = 40;
    r.alignment = 1;
    r.minutes_left = 45;
    return r;
}

void WritePlayerFiles(const std::string& dir, const std::vector<CharacterRecord>& slots) {
    std::string sts, sav;
    for (const CharacterRecord& r : slots) {
        CharacterBytes b = EncodeCharacter(r);
        sts.append(reinterpret_cast<const char*>(b.data()), b.size());
        // One blank per slot keeps both files the same length.
        CharacterBytes blank = EncodeCharacter(MakeBlankSlot());
        sav.append(reinterpret_cast<const char*>(blank.data()), blank.size());
    }
    WriteFile(JoinPath(dir, "USER.STS"), sts);
    WriteFile(JoinPath(dir, "USER.SAV"), sav);
}

void WriteAylaOnly(const std::string& dir) {
    WritePlayerFiles(dir, {MakeCharacter("Jane Doe", "Ayla"), MakeBlankSlot(), MakeBlankSlot(),
                           MakeBlankSlot()});
}

CharacterRecord ReadSlot(const std::string& dir, int slot) {
    std::string sts = ReadFile(JoinPath(dir, "USER.STS"));
    CharacterBytes b{};
    // Slots count from 1. With records of 227 bytes, slot 4 starts at 3 * 227 = 681.
    size_t offset = static_cast<size_t>(slot - 1) * kCharacterRecordSize;
    // A short file records a failure but does not stop the test; the zeroed buffer is then decoded
    // instead of reading past the end.
    EXPECT_GE(sts.size(), offset + kCharacterRecordSize);
    if (sts.size() >= offset + kCharacterRecordSize) {
        std::memcpy(b.data(), sts.data() + offset, b.size());
    }
    return DecodeCharacter(b);
}

// `dir` is declared before `path`, so its directory name is ready when `path` copies it.
GameDir::GameDir() : path(dir.path) {
    CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e"), path);
}

SpawnOptions GameDir::Options(Connection connection) const {
    SpawnOptions o;
    o.directory = path;
    o.connection = connection;
    return o;
}

bool PassWelcomeScreens(Process& proc) {
    for (int i = 0; i < 2; ++i) {
        if (!WaitForText(proc, "Press any key to continue...", kE2eTimeoutMs)) return false;
        // Taken before the key is sent, so a quick reply still counts as new output. The first
        // prompt may still be on the screen, and without this mark the second round could answer
        // it twice.
        size_t before = proc.output.size();
        if (!Send(proc, " ")) return false;
        // Wait until the screen has moved on before looking for the next prompt.
        if (!WaitForBytes(proc, "\x1b[", kE2eTimeoutMs, before)) return false;
    }
    return true;
}

bool StartToMenu(Process& proc, const SpawnOptions& options) {
    return Spawn(proc, options) && PassWelcomeScreens(proc) &&
           WaitForText(proc, "Choice:", kE2eTimeoutMs);
}

bool Step(Process& proc, std::string_view keys, std::string_view text) {
    return Send(proc, keys) && WaitForText(proc, text, kE2eTimeoutMs);
}

bool PlayerAt(const VtScreen& screen, int column, int row) {
    const VtCell c = VtCellAt(screen, column, row);
    return c.ch == U'Ω' && c.fg == 7 && c.bright;
}

void CreateInDialogue(Process& p, const std::string& name, std::string_view gender,
                      std::string_view second_alignment) {
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_TRUE(WaitForText(p, "Please input your character's name.", kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(Send(p, name + "\r"));
    ASSERT_TRUE(WaitForText(p, "Correct?", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "[M]ale/[F]emale", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, gender));
    ASSERT_TRUE(WaitForText(p, "Correct?", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "Please choose an alignment:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "2\r"));
    ASSERT_TRUE(WaitForText(p, std::string(second_alignment) + ", Correct?", kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "Are these statistics acceptable?", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "y"));
    ASSERT_TRUE(WaitForText(p, "Is this character acceptable?", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, "y"));
}
