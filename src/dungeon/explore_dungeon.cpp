/*
 * Runs a character's stay in a dungeon: the level is loaded and drawn, then a loop reads a key,
 * moves the character and plays out what the new cell holds, until an exit, a quit, death or the
 * end of the session. Judging cells, planning moves and rolling treasure and traps draw nothing;
 * other functions show and apply the results. The position in the character record and the level
 * in the game are shared by them. A key merely changes the position: the loop then sees that it
 * differs from the remembered one and handles the step before it reads another key.
 */
#include "dungeon/explore_dungeon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "character/load_save.h"
#include "character/profile.h"
#include "combat/death.h"
#include "combat/fight.h"
#include "combat/potions.h"
#include "combat/relics.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "wilderness/encounter.h"
#include "wilderness/explore.h"
#include "world/text_window.h"

namespace {

// What the loop carries from one turn to the next. The previous position is the last one whose
// step was handled, so a difference from the character's position means a step is still to be
// played out.
struct DungeonLoop {
    int previous_x = 0;
    int previous_y = 0;
    // Set by whatever writes over the message row, so that the prompt is written whole; otherwise
    // the cursor just returns to its end.
    bool full_prompt = true;
    // Set when an exit is taken. The position is zero by then, so the loop must test this before
    // it compares positions.
    bool left = false;
};

void BrightWhite(Game& game) {
    DoorSetColor(game.door, 0, 1, 7, 0);
}

// Clears the message row and leaves the cursor at its start.
void ClearMessageRow(Game& game) {
    DoorGotoXY(game.door, 1, MessageRow(game.dungeon));
    DoorClearToEol(game.door);
}

// The key wait used by the events: the prompt lands on the row below the
// message row, which is cleared after it.
void WaitBelowMessage(Game& game) {
    const int row = MessageRow(game.dungeon);
    DoorGotoXY(game.door, 1, row - 1);
    PressAnyKey(game.door, false, game.scenario.primary_color);
    DoorGotoXY(game.door, 1, row + 1);
    DoorClearToEol(game.door);
}

// A position a stored record may hold that no screen cell has is not drawn.
bool OnScreen(int x, int y) {
    return x >= 1 && x <= 80 && y >= 1 && y <= 25;
}

// A relic cell whose mask code is not one of these letters gives nothing.
bool IsRelicLetter(uint8_t code) {
    return code >= 'A' && code <= 'M';
}

// Stops at the ends of the 16-bit range instead of wrapping: 32767 and one more stays 32767.
int16_t Clamp16(int value) {
    return static_cast<int16_t>(value < INT16_MIN   ? INT16_MIN
                                : value > INT16_MAX ? INT16_MAX
                                                    : value);
}

// Back in the wilderness, at the entrance.
void LeaveDungeon(CharacterRecord& character) {
    character.dungeon = 0;
    character.dungeon_level = 0;
    // ExploreDungeon takes a zero coordinate as not yet placed and puts the entry's in its stead,
    // so the next visit starts at the entry.
    character.dungeon_x = 0;
    character.dungeon_y = 0;
}

// Shows the walls of a verdict (unless quiet) and takes an exit.
bool ApplyVerdict(Game& game, const CellVerdict& verdict, bool quiet, bool& full_prompt,
                  bool& left) {
    // One message and one pause for each wall row that has the cell's character. Row numbers start
    // at 1, the table at 0.
    for (int row : verdict.walls) {
        if (quiet) break;
        BrightWhite(game);
        ClearMessageRow(game);
        DoorWrite(game.door,
                  "You can't go through a " + game.world.terrain_types[row - 1].name + ".");
        DoorSleep(game.door, 500);
        full_prompt = true;
    }
    // Outside the loop above, so an exit is taken on a quiet check too.
    if (verdict.exit) {
        LeaveDungeon(game.character);
        left = true;
    }
    return verdict.enter;
}

// Stairs: asks, and on yes writes the explored map and loads the level
// above or below at the same position. True when they were taken.
bool TakeStairs(Game& game, const TerrainType& row, int step, DungeonLoop& loop) {
    BrightWhite(game);
    ClearMessageRow(game);
    DoorWrite(game.door, "Take the " + row.name);
    const bool yes = DoorAskYesNo(game.door, "", 'Y');
    // The question stays on the message row: the prompt is written in full again.
    loop.full_prompt = true;
    if (!yes) return false;
    // The map must be written while the level number and the explored grid still belong to the
    // level being left; loading replaces the grid.
    WriteExploredMap(game);
    CharacterRecord& character = game.character;
    character.dungeon_level = Clamp16(character.dungeon_level + step);
    LoadDungeonLevel(game);
    // Draws the level without the character: HandleStep adds the glyph and reveals the
    // surroundings once the events return.
    DrawDungeon(game, 1);
    return true;
}

// The events of the cell just stepped onto, row by row of the feature table.
void CellEvents(Game& game, DungeonLoop& loop) {
    const CharacterRecord& character = game.character;
    const int x = character.dungeon_x;
    const int y = character.dungeon_y;
    if (!IsLevelCell(game.world, game.dungeon, x, y)) return;
    const uint8_t cell = MapCharAt(game.world, x, y);
    const int count = std::min(game.world.terrain_type_count, kMaxTerrainTypes);
    // Rows are not exclusive: if a trap row and a treasure row share a character, stepping on such
    // a cell for the first time sets off both, in table order.
    for (int i = 0; i < count; ++i) {
        const TerrainType& row = game.world.terrain_types[i];
        if (row.map_char != cell) continue;
        // RevealAround marks the cell visited after these events have run. On the first step the
        // once-only events therefore find it unvisited, and on later steps they are skipped.
        const bool visited = ExploredAt(game.dungeon, x, y) == kVisited;
        switch (row.feature_kind) {
            case kFeatureStairsDown:
                if (TakeStairs(game, row, 1, loop)) return;  // another level: its own rows
                break;
            case kFeatureStairsUp:
                if (TakeStairs(game, row, -1, loop)) return;
                break;
            case kFeatureTreasure:
                if (visited) break;
                FindTreasure(game);
                loop.full_prompt = true;
                break;
            case kFeatureTrap:
                if (visited) break;
                SpringTrap(game);
                loop.full_prompt = true;
                break;
            case kFeatureRelic: {
                if (visited) break;
                const uint8_t letter = MaskCodeAt(game.world, x, y);
                if (!IsRelicLetter(letter)) break;
                FindRelic(game, static_cast<char>(letter));
                // Puts back the rows from the lower window down; the glyph follows in HandleStep.
                DrawDungeon(game, kLowerWindowRow);
                loop.full_prompt = true;
                break;
            }
            default:
                break;
        }
    }
}

// Plays out one step. The order matters: the old cell is redrawn while the map is still that of
// the level it was on, since stairs replace the map, and the surroundings are revealed after the
// events, which need to know whether the cell had been visited before.
void HandleStep(Game& game, DungeonLoop& loop) {
    CharacterRecord& character = game.character;
    DrawDungeonCell(game, loop.previous_x, loop.previous_y);
    CellEvents(game, loop);
    // After the events, because a redraw by one of them leaves the glyph out.
    DrawDungeonGlyph(game);
    RevealAround(game);
    loop.previous_x = character.dungeon_x;
    loop.previous_y = character.dungeon_y;
    DungeonAilmentDamage(game);
    // A character already killed by a trap or an ailment meets no monster; the main loop shows the
    // death screen instead.
    if (RandomInt(game, 100) < kDungeonMonsterChance && character.hit_points > 0 &&
        !DoorMustExit(game.door)) {
        DungeonEncounter(game);
        loop.full_prompt = true;
        DrawDungeonGlyph(game);
        CheckAdvancement(game, static_cast<int16_t>(MessageRow(game.dungeon)));
    }
}

void RedrawLevel(Game& game) {
    DrawDungeon(game, 1);
    DrawDungeonGlyph(game);
}

// The digits follow the numeric keypad, with y growing downward: 7 is up and left, (-1, -1). Moves
// change the position at most, and the cell's events wait for the loop. An unknown key does
// nothing and leaves the prompt standing.
void HandleKey(Game& game, DungeonLoop& loop, uint8_t key, bool& quit) {
    switch (key) {
        case '8':
            MoveInDungeon(game, 0, -1, loop.full_prompt, loop.left);
            break;
        case '2':
            MoveInDungeon(game, 0, 1, loop.full_prompt, loop.left);
            break;
        case '4':
            MoveInDungeon(game, -1, 0, loop.full_prompt, loop.left);
            break;
        case '6':
            MoveInDungeon(game, 1, 0, loop.full_prompt, loop.left);
            break;
        case '7':
            MoveInDungeon(game, -1, -1, loop.full_prompt, loop.left);
            break;
        case '9':
            MoveInDungeon(game, 1, -1, loop.full_prompt, loop.left);
            break;
        case '1':
            MoveInDungeon(game, -1, 1, loop.full_prompt, loop.left);
            break;
        case '3':
            MoveInDungeon(game, 1, 1, loop.full_prompt, loop.left);
            break;
        case 'V':
            ShowProfile(game, true);
            PressAnyKey(game.door, true, game.scenario.primary_color);
            if (!DoorMustExit(game.door)) RedrawLevel(game);
            loop.full_prompt = true;
            break;
        case 'U':
            UsePotion(game);
            if (!DoorMustExit(game.door)) RedrawLevel(game);
            loop.full_prompt = true;
            break;
        case 'S':
            ClearMessageRow(game);
            DoorWrite(game.door, "Saving...");
            // The explored grid has a file of its own, so saving takes both calls.
            WriteExploredMap(game);
            SaveGame(game);
            DoorWrite(game.door, "Done.");
            DoorSleep(game.door, 500);
            loop.full_prompt = true;
            break;
        case 'Q':
            // Set before the question: the answer decides about saving, not about leaving.
            quit = true;
            BrightWhite(game);
            ClearMessageRow(game);
            // A call cut off at the question has not said yes.
            if (DoorAskYesNo(game.door, "Save position", 'Y')) {
                WriteExploredMap(game);
                SaveGame(game);
            }
            break;
        default:
            break;
    }
}

uint8_t UpperCase(uint8_t key) {
    // Lets small letters serve as commands; digits and other bytes pass unchanged.
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace

// Gathers what the feature table says of a cell, without showing or changing anything. Matching
// rows add up: a character listed as wall in row 3 and as floor in row 7 gives walls {3} and may
// still be entered, so the wall is named and the move goes on. A cell outside the level returns
// the untouched verdict.
CellVerdict JudgeCell(const TerrainWorld& world, const DungeonLevel& level, int x, int y) {
    CellVerdict verdict;
    if (!IsLevelCell(world, level, x, y)) return verdict;
    const uint8_t cell = MapCharAt(world, x, y);
    const int count = std::min(world.terrain_type_count, kMaxTerrainTypes);
    bool claimed = false;
    for (int i = 0; i < count; ++i) {
        const TerrainType& row = world.terrain_types[i];
        if (row.map_char != cell) continue;
        claimed = true;
        switch (row.feature_kind) {
            case kFeatureWall:
                verdict.walls.push_back(i + 1);
                break;
            case kFeatureFloor:
            case kFeatureStairsDown:
            case kFeatureStairsUp:
            case kFeatureTreasure:
            case kFeatureTrap:
            case kFeatureRelic:
                verdict.enter = true;
                break;
            case kFeatureExit:
                // An exit does not by itself make the cell enterable: the character leaves instead
                // of standing on it.
                verdict.exit = true;
                break;
            default:
                break;  // cannot be entered, and says nothing
        }
    }
    // A character that no row of the table has is open ground.
    if (!claimed) verdict.enter = true;
    return verdict;
}

// Works out a whole move before anything is applied, keeping the checks in the order in which
// MoveInDungeon must show them.
DungeonMovePlan PlanDungeonMove(const TerrainWorld& world, const DungeonLevel& level, int x, int y,
                                int dx, int dy) {
    DungeonMovePlan plan;
    plan.x = x + dx;
    plan.y = y + dy;
    auto check = [&](int cx, int cy, bool quiet) {
        DungeonMoveCheck c{cx, cy, quiet, JudgeCell(world, level, cx, cy)};
        plan.checks.push_back(c);
        // Once set it stays set, so an exit met in a side check of a diagonal also leaves the
        // dungeon.
        plan.leave = plan.leave || c.verdict.exit;
        return c.verdict.enter;
    };
    bool allowed = check(plan.x, plan.y, false);
    // A diagonal needs its target and at least one of the two cells beside it. From (10, 5) by (1,
    // -1) the target is (11, 4); then (11, 5) is tried quietly, and (10, 4) only if that is
    // closed. So when both sides are closed, the wall named is the one above or below.
    if (allowed && dx != 0 && dy != 0) {
        allowed = check(x + dx, y, true) || check(x, y + dy, false);
    }
    // Leaving rules out moving: the planned position would otherwise overwrite the zeros that
    // LeaveDungeon sets.
    plan.move = allowed && !plan.leave;
    return plan;
}

// The gold range grows with the level passed in: level 3 draws below 2000. The product is taken in
// 64 bits and held between 0 and INT_MAX, so an extreme level cannot overflow it.
TreasureFind RollTreasure(int level, Dice& dice) {
    TreasureFind find;
    const int64_t range = (int64_t{level} + 1) * 500;
    find.gold = dice.below(range > INT_MAX ? INT_MAX : static_cast<int>(range < 0 ? 0 : range));
    find.healing_unit = dice.below(100) < kTreasureHealingUnitChance;
    return find;
}

// Adds the gold, stopping at INT32_MAX, and puts a healing unit in the first empty slot, one
// holding 0. True means the unit was stored; with a full inventory it is lost and the message
// names the gold alone.
bool TakeTreasure(CharacterRecord& character, const TreasureFind& find) {
    const int64_t gold = int64_t{character.gold} + find.gold;
    character.gold = gold > INT32_MAX ? INT32_MAX : static_cast<int32_t>(gold);
    if (!find.healing_unit) return false;
    for (int16_t& slot : character.inventory) {
        if (slot != 0) continue;
        slot = kHealingUnit;
        return true;
    }
    return false;
}

// Rounds a count of tenths to a whole number, ties going to the even one, in integers throughout:
// 26 gives 3, 25 gives 2 and 35 gives 4. For -25 the division gives -2 and -5, adjusted to -3 and
// 5; as -3 is odd, the result is -2.
int32_t RoundTenthsHalfEven(int64_t tenths) {
    int64_t whole = tenths / 10;
    int64_t rest = tenths % 10;
    if (rest < 0) {  // toward minus infinity, so that the rest is 0 .. 9
        rest += 10;
        whole -= 1;
    }
    if (rest > 5 || (rest == 5 && whole % 2 != 0)) whole += 1;
    return static_cast<int32_t>(whole);
}

// Picks a trap at random and works out its outcome without applying it. The row in the result
// counts from 1; a row of 0 means that the level has no traps.
TrapSpring RollTrap(const DungeonLevel& level, const CharacterRecord& character, Dice& dice) {
    TrapSpring spring;
    const int count = std::min(level.trap_count, kMaxTrapTypes);
    if (count <= 0) return spring;
    spring.row = dice.below(count) + 1;
    const TrapType& trap = level.traps[spring.row - 1];
    // With difficulty 60 and skill 20 the roll must be above 40 to disarm. Difficulty 100 is
    // tested first, so no skill helps and no die is rolled.
    spring.disarmed = trap.difficulty != 100 &&
                      int{trap.difficulty} - int{character.disarm_trap} < RollDie(dice, 100);
    if (spring.disarmed) return spring;
    // A maximum of 45 hit points makes 315 tenths, a tie that rounds to the even 32.
    const int32_t fixed = trap.fixed_damage != 0
                              ? trap.fixed_damage
                              : RoundTenthsHalfEven(int64_t{character.max_hit_points} * 7);
    const int32_t per_die = trap.dice_damage != 0
                                ? trap.dice_damage
                                : RoundTenthsHalfEven((int64_t{character.level} + 1) * 4);
    // One roll is multiplied, not several added. With 32 fixed and 2 per die, a roll of 3 gives
    // 38.
    spring.damage = fixed + RollDie(dice, 4) * per_die;
    return spring;
}

// Ailments may cost fractions of a hit point per move, so the damage is saved up in the record and
// its whole part taken off. With 0.75 saved and 0.5 per move, the sum is 1.25: one hit point goes
// and 0.25 stays.
void DungeonAilmentDamage(Game& game) {
    CharacterRecord& character = game.character;
    double damage = Real48ToDouble(character.ailment_damage);
    bool changed = false;
    if (character.ailment > 0) {
        if (const AilmentEntry* ailment =
                TableRow(game.rules.ailments, game.rules.ailment_count, character.ailment)) {
            damage += ailment->damage_per_move;
            changed = true;
        }
    }
    // Infinity or NaN must stop here, before the conversion to a 16-bit integer, which is
    // undefined for such values.
    if (!std::isfinite(damage)) return;
    const double whole = std::trunc(damage);
    if (whole >= 1) {
        const double hit_points = static_cast<double>(character.hit_points) - whole;
        // Only the lower end needs a bound, since at least 1 was subtracted.
        character.hit_points =
            hit_points < INT16_MIN ? INT16_MIN : static_cast<int16_t>(hit_points);
        damage -= whole;
        changed = true;
    }
    // When nothing was added or taken off, the stored value is left as it is rather than converted
    // and written back.
    if (changed) character.ailment_damage = DoubleToReal48(damage);
}

// The dungeon takes a single byte, counted up from the digit 0, while the level is written whole:
// dungeon 2 and level 12 give D2M12, and dungeon 10 gives a colon. A number that fits no byte from
// 1 to 255 returns an empty name, on which DungeonEncounter gives up.
std::string DungeonMonsterBase(const std::string& terrain_directory, int dungeon, int level) {
    const int code = 48 + dungeon;
    if (code < 1 || code > 255) return "";
    std::string base = terrain_directory;
    base += 'D';
    base += static_cast<char>(code);
    base += 'M';
    base += std::to_string(level);
    return base;
}

uint8_t DungeonPrompt(Game& game, bool full) {
    const int row = MessageRow(game.dungeon);
    if (full) {
        BrightWhite(game);
        DoorGotoXY(game.door, 1, row);
        DoorClearToEol(game.door);
        DoorWrite(game.door, "[Q]uit, [V]iew Character, [U]se Potion, [S]ave: ");
    } else {
        // The prompt is 48 characters long, so column 49 is where its cursor stood. Changing the
        // text means changing this number.
        DoorGotoXY(game.door, 49, row);
    }
    return UpperCase(DoorReadKey(game.door));
}

// Judges a single cell and applies the verdict at once: an exit found here already clears the
// character's dungeon and position.
bool CanEnter(Game& game, int x, int y, bool& full_prompt, bool& left, bool quiet) {
    return ApplyVerdict(game, JudgeCell(game.world, game.dungeon, x, y), quiet, full_prompt, left);
}

void MoveInDungeon(Game& game, int dx, int dy, bool& full_prompt, bool& left) {
    CharacterRecord& character = game.character;
    // Planned in full before the verdicts are applied, because taking an exit zeroes the position
    // the plan starts from.
    const DungeonMovePlan plan =
        PlanDungeonMove(game.world, game.dungeon, character.dungeon_x, character.dungeon_y, dx, dy);
    for (const DungeonMoveCheck& check : plan.checks)
        ApplyVerdict(game, check.verdict, check.quiet, full_prompt, left);
    // A blocked move leaves the position alone, so the loop sees no step and runs no events,
    // ailment damage or encounter.
    if (!plan.move) return;
    // Only cells of the level are entered, so both fit.
    character.dungeon_x = static_cast<int16_t>(plan.x);
    character.dungeon_y = static_cast<int16_t>(plan.y);
}

void RevealAround(Game& game) {
    DungeonLevel& level = game.dungeon;
    const int x = game.character.dungeon_x;
    const int y = game.character.dungeon_y;
    // Marked before the loop below, which passes over cells that are no longer unseen. The
    // character's own cell is thus not drawn, and its glyph stays on the screen.
    if (IsLevelCell(game.world, level, x, y)) level.explored[y - 1][x - 1] = kVisited;
    for (int row = y - 1; row <= y + 1; ++row) {
        for (int column = x - 1; column <= x + 1; ++column) {
            // Only cells of the level: past the end of a line lies the message row.
            if (!IsLevelCell(game.world, level, column, row)) continue;
            uint8_t& seen = level.explored[row - 1][column - 1];
            // Keeps a visited cell from falling back to seen, and draws just what is newly
            // revealed.
            if (seen != kUnseen) continue;
            seen = kSeen;
            DrawDungeonCell(game, column, row);
        }
    }
}

void DrawDungeonCell(Game& game, int x, int y) {
    if (OnScreen(x, y)) DrawTerrainCell(game, x, y);
}

void DrawDungeonGlyph(Game& game) {
    const int x = game.character.dungeon_x;
    const int y = game.character.dungeon_y;
    if (!OnScreen(x, y)) return;
    BrightWhite(game);
    DoorGotoXY(game.door, x, y);
    DoorWriteChar(game.door, kCharacterGlyph);
}

void FindTreasure(Game& game) {
    Dice dice = GameDice(game);
    const TreasureFind find = RollTreasure(game.character.level, dice);
    // Taken before the message is built, since the text depends on whether the healing unit found
    // a slot.
    const bool healing_unit = TakeTreasure(game.character, find);
    BrightWhite(game);
    ClearMessageRow(game);
    std::string text = "You found ";
    text += std::to_string(find.gold);
    if (healing_unit) {
        text += " gold pieces and a ";
        text += game.scenario.healing_unit_name;
        text += "!";
    } else {
        text += " gold pieces!";
    }
    DoorWrite(game.door, text);
    WaitBelowMessage(game);
}

void SpringTrap(Game& game) {
    Dice dice = GameDice(game);
    const TrapSpring spring = RollTrap(game.dungeon, game.character, dice);
    if (spring.row == 0) return;  // a level without traps: no row was read
    const TrapType& trap = game.dungeon.traps[spring.row - 1];
    DoorSession& door = game.door;
    BrightWhite(game);
    ClearMessageRow(game);
    if (spring.disarmed) {
        DoorWrite(door, "You have discovered a " + trap.name + " and disarmed it.");
        WaitBelowMessage(game);
        return;
    }
    // The trap's screen is optional. Without it the level stays in view above row 20, and the last
    // line of this function needs to redraw only from there.
    const bool screen = FileExists(trap.screen_file);
    if (screen) {
        DoorClearScreen(door);
        DoorShowFile(door, trap.screen_file, 99);
    }
    ClearLowerScreen(door, 20);
    DoorGotoXY(door, 1, 20);
    DoorWrite(door, trap.message_1 + "||");
    DoorWrite(door, trap.message_2 + "||");
    std::string text = "You receive ";
    text += std::to_string(spring.damage);
    text += " damage.";
    DoorWrite(door, text);
    // Death is not handled here: the main loop checks the hit points after the step.
    game.character.hit_points = LoseHitPoints(game.character.hit_points, spring.damage);
    DoorGotoXY(door, 1, 21);
    PressAnyKey(door, false, game.scenario.primary_color);
    DrawDungeon(game, screen ? 1 : 20);
}

// Draws a monster file near the character's level, picks a monster from it and fights. When the
// set cannot be opened or the monster cannot be read, the step simply goes on without a fight.
void DungeonEncounter(Game& game) {
    DoorSession& door = game.door;
    Randomize(game);
    const bool above = RandomReal(game) > 0.5;
    const int level = EncounterLevel(game.character.level, above, RandomInt(game, 3));
    const std::string base =
        DungeonMonsterBase(game.terrain_directory, game.character.dungeon, level);
    if (base.empty()) return;

    MonsterSet set;
    const MonsterFileMessages& messages = kDungeonMonsterMessages;
    if (OpenMonsterSet(game, base, messages, set) != MonsterSetOpen::kOpen) return;
    MonsterRecord monster;
    // No terrain to fit: one draw, whatever the monster's terrain characters.
    const bool read =
        set.count > 0 && ReadMonster(game, set, RandomInt(game, set.count), messages, monster);
    // The header is done with after the one read and is closed whether or not that read succeeded.
    CloseMonsterHeader(game, set, messages);
    if (!read || !SkipToMonsterDescription(game, set, monster, messages)) {
        CloseMonsterDescription(set);
        return;
    }

    uint16_t close_result = kDosOk;
    const bool surprised = AnnounceMonster(game, set, monster, close_result);
    // A failed close is recorded and reported, but the fight still takes place.
    if (close_result != kDosOk) {
        game.last_io_result = close_result;
        ReportError(door, messages.closing, close_result);
    }

    bool redraw = false;
    Fight(game, monster, surprised, redraw);
    // After a death or a lost session the level is not drawn again; the main loop takes over from
    // there.
    if (game.character.hit_points > 0 && !DoorMustExit(door)) {
        DrawDungeon(game, redraw ? 1 : kLowerWindowRow);
    }
}

void ExploreDungeon(Game& game, bool& quit) {
    CharacterRecord& character = game.character;
    // Must come first: the line count tested below and the entry position are read from the
    // level's files.
    LoadDungeonLevel(game);
    // A level with no map (its file gone, empty or unreadable, as the error
    // boxes said) has nothing to explore and no way out: the character is
    // put back at the entrance rather than shut in at every call.
    if (game.dungeon.dungeon_line_count == 0) {
        LeaveDungeon(character);
        return;
    }
    DrawDungeon(game, 1);
    // Coming in from the wilderness the position is 0: the entry of level 1.
    if (character.dungeon_x == 0) character.dungeon_x = game.dungeon.entry_x;
    if (character.dungeon_y == 0) character.dungeon_y = game.dungeon.entry_y;
    DrawDungeonGlyph(game);
    // The starting cell becomes visited without its events being run, because the remembered
    // position is set equal to it below.
    RevealAround(game);
    DungeonLoop loop;
    loop.previous_x = character.dungeon_x;
    loop.previous_y = character.dungeon_y;

    for (;;) {
        // The one way out of the loop, tested before the positions are compared so that the zeros
        // left by an exit are not taken for a step.
        if (quit || DoorMustExit(game.door) || loop.left) return;
        if (character.dungeon_x != loop.previous_x || character.dungeon_y != loop.previous_y) {
            HandleStep(game, loop);
        }
        // Tested on each turn before a key is read, so it catches deaths by trap, ailment or fight
        // alike.
        if (character.hit_points <= 0) {
            ShowDeathScreen(game);
            quit = true;
        }
        if (quit) continue;
        const uint8_t key = DungeonPrompt(game, loop.full_prompt);
        // Cleared before the key is handled, so that the handler can ask for the full prompt
        // again.
        loop.full_prompt = false;
        HandleKey(game, loop, key, quit);
    }
}
