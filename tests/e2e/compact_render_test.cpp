// The door kit sends a colour or a cursor move only when the caller's screen
// does not show it already. Whole sessions through every screen are played
// twice with the same keys, once with every colour and move sent in full
// (WAYFARER_FULL_ANSI=1, the byte stream as it always was) and once compact:
// at every key read the two screens are the same, cell for cell, colours,
// attributes and the cursor included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

struct Recording {
    std::string output;         // every byte sent to the caller
    std::vector<size_t> reads;  // bytes sent before each key read
    int exit_code = -1;
};

std::vector<size_t> ReadOffsets(const std::string& path) {
    std::vector<size_t> offsets;
    const std::string text = ReadFile(path);
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        offsets.push_back(std::stoull(text.substr(from, end - from)));
        from = end + 1;
    }
    return offsets;
}

// Plays `keys` (typed ahead, then the input ends) in a copy of the demo
// world with a few players; `full` sends every colour and move in full.
Recording Play(const std::string& keys, bool full, bool utf8 = false, int16_t map_y = 13) {
    TempDir dir;
    CopyTree(JoinPath(WF_SOURCE_DIR, "scenario/demo"), dir.path);
    WriteDorinfo(dir.path, {});
    CharacterRecord ayla = MakeCharacter("Jane Doe", "Ayla");
    ayla.map_x = 30;  // the demo's start, on the road south of the town
    ayla.map_y = map_y;
    ayla.inventory = {255, 255, 1, 0, 0, 0, 0, 0, 0, 0};
    ayla.experience = 420;
    std::vector<CharacterRecord> slots(25, MakeBlankSlot());
    slots[0] = ayla;
    const char* names[] = {"Brann", "Cora", "Dunstan", "Elspeth"};
    for (int i = 0; i < 4; ++i) {
        CharacterRecord other = MakeCharacter("Caller " + std::to_string(i), names[i]);
        other.experience = 100 * (i + 1);
        other.level = static_cast<int16_t>(i);
        slots[2 + 3 * i] = other;
    }
    WritePlayerFiles(dir.path, slots);

    const std::string log = JoinPath(dir.path, "keys.log");
    Process p;
    SpawnOptions o;
    o.directory = dir.path;
    if (utf8) o.args = {"UTF8"};
    o.env = {{"WAYFARER_KEY_LOG", log}, {"WAYFARER_FULL_ANSI", full ? "1" : ""}};
    Recording r;
    if (!Spawn(p, o)) return r;
    EXPECT_TRUE(Send(p, keys));
    CloseInput(p);
    r.exit_code = WaitForExit(p, 4 * kE2eTimeoutMs);
    r.output = OutputBytes(p);
    r.reads = ReadOffsets(log);
    return r;
}

void Feed(VtScreen& screen, std::string_view bytes, bool utf8) {
    if (utf8) {
        VtFeedUtf8(screen, bytes);
    } else {
        VtFeed(screen, bytes);
    }
}

// Both recordings read the same keys; the screens at each read and at the
// end are the same. Returns the compact screens' texts, one per read.
std::vector<std::string> ExpectSameScreens(const Recording& full, const Recording& compact,
                                           bool utf8) {
    std::vector<std::string> shown;
    EXPECT_EQ(full.exit_code, 0);
    EXPECT_EQ(compact.exit_code, 0);
    EXPECT_EQ(full.reads.size(), compact.reads.size());
    EXPECT_GT(full.reads.size(), 5u);
    VtScreen a, b;
    size_t fa = 0, fb = 0;
    const size_t reads = std::min(full.reads.size(), compact.reads.size());
    for (size_t i = 0; i <= reads; ++i) {
        const size_t ea = i < reads ? full.reads[i] : full.output.size();
        const size_t eb = i < reads ? compact.reads[i] : compact.output.size();
        if (ea > full.output.size() || eb > compact.output.size() || ea < fa || eb < fb) {
            ADD_FAILURE() << "key read " << i << " past the output";
            break;
        }
        Feed(a, std::string_view(full.output).substr(fa, ea - fa), utf8);
        Feed(b, std::string_view(compact.output).substr(fb, eb - fb), utf8);
        fa = ea;
        fb = eb;
        const std::string difference = VtDifference(a, b);
        if (!difference.empty()) {
            ADD_FAILURE() << "at key read " << i << ": " << difference << "\nfull:\n"
                          << VtDump(a) << "compact:\n"
                          << VtDump(b);
            break;
        }
        std::string text;
        for (int row = 1; row <= kVtRows; ++row)
            text += VtRowText(b, row) + "\n";
        shown.push_back(text);
    }
    return shown;
}

bool AnyShows(const std::vector<std::string>& screens, std::string_view text) {
    for (const std::string& s : screens) {
        if (s.find(text) != std::string::npos) return true;
    }
    return false;
}

// Every menu entry: the text screens, credits, high scores, hall of fame,
// player list, profile, renaming, saving and loading, a new character's
// whole dialogue; then the map, steps in every direction, the profile with
// the inventory, the potions, and the fight that the steps run into.
constexpr const char* kEveryScreen =
    "  "                            // welcome and credits
    "A Y Y B Y C YYYYYY D E F G H"  // text screens (paged), credits, listings, profile
    "x"                             // a key the menu does not know
    "IBo\rY"                        // rename
    "S L "                          // save, load
    "JYAnn\rYfY1\rN3\rYNYY "        // a new character: its dialogue
    "H "                            // its profile
    "P2266448839711V U1 "           // play: steps, profile, potions
    "AAAAAAAAAA AAAAA "             // the fight
    "QQ";

TEST(CompactOutput, EveryScreenLooksTheSameOnPipes) {
    const Recording full = Play(kEveryScreen, true);
    const Recording compact = Play(kEveryScreen, false);
    const std::vector<std::string> screens = ExpectSameScreens(full, compact, false);
    for (const char* text : {"Choice:", "High Scores", "Hall of Fame", "User List", "Dunstan",
                             "[Q]uit, [V]iew Character", "Please input your character's name",
                             "Are these statistics acceptable"}) {
        EXPECT_TRUE(AnyShows(screens, text)) << "no screen showed " << text;
    }
    std::cout << "every screen: " << full.output.size() << " bytes in full, "
              << compact.output.size() << " compact\n";
    EXPECT_LT(compact.output.size() * 10, full.output.size() * 8);
}

// The town north of the start with every establishment, a purchase in
// each, and back out; then the barrow from the road below its mouth.
TEST(CompactOutput, TownAndDungeonLookTheSame) {
    const char* town = "  P8Y  W AY Q A CY Q C AY  Q I SY  M AY Q T AY Q Q QQ";
    const std::vector<std::string> in_town =
        ExpectSameScreens(Play(town, true), Play(town, false), false);
    for (const char* text : {"Tollhaven", "Orrin's Forge", "Meg Thorrow's Stall", "Thank you.",
                             "Enjoy your stay.", "Chapel of the Silent Bell", "Drovers' Yard"}) {
        EXPECT_TRUE(AnyShows(in_town, text)) << "no screen showed " << text;
    }
    const char* barrow = "  P8Y2266Q Q";
    const std::vector<std::string> below =
        ExpectSameScreens(Play(barrow, true, false, 8), Play(barrow, false, false, 8), false);
    EXPECT_TRUE(AnyShows(below, "█∩█")) << "no screen showed the barrow";
}

// A caller whose terminal takes UTF-8: the glyphs are translated, the
// moves and colours the same.
TEST(CompactOutput, MapAndProfileLookTheSameInUtf8) {
    const char* keys = "  H P2266V Q Q";
    const Recording full = Play(keys, true, true);
    const Recording compact = Play(keys, false, true);
    ExpectSameScreens(full, compact, true);
}

}  // namespace
