/*
 * Runs the walk over the terrain map: a loop that prompts for a key, lets the command change the
 * character's position, and on its next pass treats a changed position as a step. Moves are
 * planned against the set of map characters the carried transports allow, and the mask code of a
 * cell tells what stands there. A step draws the character, applies its ailment and then tries the
 * end of the quest, a town, a dungeon, a relic and a wandering monster in turn. WildernessState
 * carries the last handled position and the prompt's state between passes.
 */
#include "wilderness/explore.h"

#include <cmath>
#include <string>

#include "character/character_record.h"
#include "character/load_save.h"
#include "character/profile.h"
#include "combat/death.h"
#include "combat/potions.h"
#include "combat/relics.h"
#include "door/door.h"
#include "door/screen.h"
#include "dungeon/explore_dungeon.h"
#include "game/game.h"
#include "town/town.h"
#include "wilderness/encounter.h"
#include "wilderness/end_of_quest.h"
#include "wilderness/ruins.h"

namespace {

// The previous position is that of the last handled step; a character standing elsewhere has a
// step waiting. `traversable` must be rebuilt when the transports change, and `full_prompt` is set
// by whatever writes over the prompt row.
struct WildernessState {
    int previous_x = 0;
    int previous_y = 0;
    bool full_prompt = true;
    bool death_shown = false;
    std::string traversable;
};

void RedrawWholeMap(Game& game) {
    DrawTerrainMap(game, true);
    DrawCharacter(game);
}

void WritePromptRowMessage(Game& game, std::string_view text) {
    DoorGotoXY(game.door, 1, PromptRow(game.world));
    DoorClearToEol(game.door);
    DoorWrite(game.door, text);
}

// After a town visit: the whole map again, and what was bought may open
// new terrain.
void AfterTownVisit(Game& game, WildernessState& state) {
    RedrawWholeMap(game);
    state.traversable = BuildTraversableSet(game);
}

// A town visit that did not end normally (the call was cut off) resumes first.
void ResumeTownVisit(Game& game, WildernessState& state, bool& quit) {
    // ExploreWilderness has just recorded the position as handled, so the visit resumes without
    // the question TownStep asks.
    if (game.character.town == 0) return;
    EnterTown(game, game.character.town, quit);
    AfterTownVisit(game, state);
}

// Events of the cell just stepped onto, each checked in this order on the
// same step. Dungeons take their place below when they exist; until then
// their mask codes are plain ground.
void EndOfQuestStep(Game& game, WildernessState&, bool& quit) {
    const CharacterRecord& character = game.character;
    if (MaskCodeAt(game.world, character.map_x, character.map_y) != kEndOfQuestCode) return;
    EndOfQuest(game);
    quit = true;
}

void TownStep(Game& game, WildernessState& state, bool& quit) {
    CharacterRecord& character = game.character;
    const int town = TownOfMaskCode(MaskCodeAt(game.world, character.map_x, character.map_y));
    if (town == 0) return;
    DoorGotoXY(game.door, 1, PromptRow(game.world));
    DoorClearToEol(game.door);
    // A call cut off at the question has not said yes.
    if (DoorAskYesNo(game.door, "Would you like to enter this town", 'Y') &&
        !DoorMustExit(game.door)) {
        // Set before the visit so that a call cut off inside the town leaves the number for
        // ResumeTownVisit. Code '#', 0x23, gives town 3.
        character.town = static_cast<int16_t>(town);
        EnterTown(game, character.town, quit);
        AfterTownVisit(game, state);
    }
    state.full_prompt = true;
}

// False when the step ends here: a dungeon left by the end of the play or
// of the call still holds the map's place, so nothing more of this cell
// may be looked up.
bool DungeonStep(Game& game, WildernessState& state, bool& quit) {
    CharacterRecord& character = game.character;
    const uint8_t code = MaskCodeAt(game.world, character.map_x, character.map_y);
    if (code < '1' || code > '9') return true;
    bool terrain_back = true;
    DoorGotoXY(game.door, 1, PromptRow(game.world));
    DoorClearToEol(game.door);
    if (DoorAskYesNo(game.door, "Would you like to enter this dungeon", 'Y') &&
        !DoorMustExit(game.door)) {
        // '4' becomes dungeon 4. A number still set after the return ends the loop in
        // ExploreWilderness.
        character.dungeon = static_cast<int16_t>(code - '0');
        ExploreDungeon(game, quit);
        // The dungeon's death screen has been shown: not again here.
        state.death_shown = game.character.hit_points <= 0;
        terrain_back = !quit && !DoorMustExit(game.door);
        if (terrain_back) {
            LoadTerrain(game);  // the level took the places of the map and its terrain types
            RedrawWholeMap(game);
        }
    }
    state.full_prompt = true;
    return terrain_back;
}

void RelicStep(Game& game, WildernessState& state, bool&) {
    const CharacterRecord& character = game.character;
    const uint8_t code = MaskCodeAt(game.world, character.map_x, character.map_y);
    if (!IsRelicCode(code)) return;
    FindRelic(game, static_cast<char>(code));
    state.full_prompt = true;
}

// About one step in seven meets a monster of the terrain under the character.
void WanderingMonsterStep(Game& game, WildernessState& state, bool& quit) {
    // RandomInt gives 0 to 99, so values 0 to 14 pass: 15 steps in 100.
    if (RandomInt(game, 100) >= kWanderingMonsterChance || quit || DoorMustExit(game.door)) return;
    const CharacterRecord& character = game.character;
    TerrainEncounter(game, MapCharAt(game.world, character.map_x, character.map_y));
    state.full_prompt = true;
    DrawCharacter(game);
    CheckAdvancement(game, static_cast<int16_t>(PromptRow(game.world)));
}

void HandleStep(Game& game, WildernessState& state, bool& quit) {
    // The old cell is drawn first to wipe the character's glyph from it; once the new position is
    // recorded below, the old one is gone.
    DrawTerrainCell(game, state.previous_x, state.previous_y);
    DrawCharacter(game);
    state.previous_x = game.character.map_x;
    state.previous_y = game.character.map_y;

    ApplyAilmentDamage(game);
    EndOfQuestStep(game, state, quit);
    TownStep(game, state, quit);
    if (!DungeonStep(game, state, quit)) return;
    RelicStep(game, state, quit);
    WanderingMonsterStep(game, state, quit);
}

void RefuseMove(Game& game, WildernessState& state) {
    WritePromptRowMessage(game, "Non-Traversable Terrain.");
    DoorSleep(game.door, 500);
    state.full_prompt = true;
}

// Positions come from cells of the grids, so both fit.
void MoveTo(CharacterRecord& character, int x, int y) {
    character.map_x = static_cast<int16_t>(x);
    character.map_y = static_cast<int16_t>(y);
}

bool EnterRuin(Game& game, uint8_t code) {
    return VisitRuin(game, RuinNumber(code));
}

// The guardian lets the character by, and the map is drawn again when it asks.
bool PassGuardian(Game& game, uint8_t code) {
    bool redraw = false;
    const bool pass = PassRelicGuardian(game, static_cast<char>(code), redraw,
                                        [&] { DrawTerrainMap(game, true); });
    if (pass && redraw) DrawTerrainMap(game, true);
    return pass;
}

// A ruin or guardian refused: the character is drawn again where it stands
// (a ruin redrew the map without it; a guardian's text stays below).
void RunChecks(Game& game, int dx, int dy, bool (*is_kind)(uint8_t), bool (*pass)(Game&, uint8_t)) {
    CharacterRecord& character = game.character;
    int x = character.map_x;
    int y = character.map_y;
    RunDiagonalChecks(game.world, x, y, dx, dy, is_kind, [&](uint8_t code) {
        // `x` and `y` advance inside RunDiagonalChecks; the character is moved there before each
        // check, so the ruin or guardian finds it at the last place reached.
        MoveTo(character, x, y);
        const bool passed = pass(game, code);
        if (!passed) DrawCharacter(game);
        return passed;
    });
    // A passed check advances `x` and `y` after the callback has run, so the final place is stored
    // here.
    MoveTo(character, x, y);
}

// Carries out what PlanMove decided. It changes the position and leaves the events of the new cell
// to the loop, which sees the difference on its next pass; a refused ruin or guardian on a
// straight move leaves the position alone, so no step follows.
void Move(Game& game, WildernessState& state, int dx, int dy) {
    CharacterRecord& character = game.character;
    MovePlan plan =
        PlanMove(game.world, state.traversable, character.map_x, character.map_y, dx, dy);
    const uint8_t code = MaskCodeAt(game.world, plan.x, plan.y);
    switch (plan.outcome) {
        case MoveOutcome::kRefuse:
            RefuseMove(game, state);
            break;
        case MoveOutcome::kMove:
            MoveTo(character, plan.x, plan.y);
            break;
        case MoveOutcome::kRuin:
        case MoveOutcome::kGuardian: {
            const bool ruin = plan.outcome == MoveOutcome::kRuin;
            if (ruin ? EnterRuin(game, code) : PassGuardian(game, code)) {
                MoveTo(character, plan.x, plan.y);
            } else {
                DrawCharacter(game);
            }
            state.full_prompt = true;
            break;
        }
        case MoveOutcome::kRuinChecks:
            RunChecks(game, dx, dy, IsRuinCode, EnterRuin);
            state.full_prompt = true;
            break;
        case MoveOutcome::kGuardianChecks:
            RunChecks(game, dx, dy, IsGuardianCode, PassGuardian);
            state.full_prompt = true;
            break;
    }
}

uint8_t UpperCase(uint8_t key) {
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// Digits steer as on a numeric keypad, with y growing down the screen, so '8' is dy -1.
void HandleCommand(Game& game, WildernessState& state, uint8_t key, bool& quit) {
    switch (key) {
        case '8':
            Move(game, state, 0, -1);
            break;
        case '2':
            Move(game, state, 0, 1);
            break;
        case '4':
            Move(game, state, -1, 0);
            break;
        case '6':
            Move(game, state, 1, 0);
            break;
        case '7':
            Move(game, state, -1, -1);
            break;
        case '9':
            Move(game, state, 1, -1);
            break;
        case '1':
            Move(game, state, -1, 1);
            break;
        case '3':
            Move(game, state, 1, 1);
            break;
        case 'V':
            ShowProfile(game, true);
            PressAnyKey(game.door, true, game.scenario.primary_color);
            if (!DoorMustExit(game.door)) RedrawWholeMap(game);
            state.full_prompt = true;
            break;
        case 'S':
            WritePromptRowMessage(game, "Saving...");
            SaveGame(game);
            DoorWrite(game.door, "done.");
            DoorSleep(game.door, 500);
            state.full_prompt = true;
            break;
        case 'U':
            UsePotion(game);
            if (!DoorMustExit(game.door)) RedrawWholeMap(game);
            state.full_prompt = true;
            break;
        case 'Q':
            quit = true;
            break;
        default:
            break;
    }
}

}  // namespace

// Joins the terrain characters of every type whose code is carried. Types sharing a code all
// count, unlike in the shop, where the last one sets the price. Repeated characters do not disturb
// the search but use up room under the limit.
std::string BuildTraversableSet(const Game& game) {
    const TerrainWorld& world = game.world;
    std::string set;
    int count = world.transport_type_count;
    if (count > kMaxTransportTypes) count = kMaxTransportTypes;
    for (int i = 0; i < count; ++i) {
        const TransportType& type = world.transport_types[i];
        for (char slot : game.character.transports) {
            // A blank slot is empty, whatever codes the table holds.
            if (slot == ' ' || static_cast<uint8_t>(slot) != type.code) continue;
            set += type.terrain_chars;
        }
    }
    // The table's order decides what is lost here: characters of later types go first.
    if (set.size() > kMaxTraversableSet) set.resize(kMaxTraversableSet);
    return set;
}

// The bounds are tested before the map is read. With an empty set no cell can be entered.
bool IsEnterable(const TerrainWorld& world, const std::string& traversable, int x, int y) {
    if (!IsLoadedMapCell(world, x, y)) return false;
    return traversable.find(static_cast<char>(MapCharAt(world, x, y))) != std::string::npos;
}

// Changes nothing; a refusal returns the starting position. The target must be enterable in every
// case, and a diagonal also needs one of the two cells beside it: from (10, 10) to (11, 11) that
// is (10, 11) or (11, 10).
MovePlan PlanMove(const TerrainWorld& world, const std::string& traversable, int x, int y, int dx,
                  int dy) {
    const MovePlan refuse{MoveOutcome::kRefuse, x, y};
    const int tx = x + dx;
    const int ty = y + dy;
    if (!IsEnterable(world, traversable, tx, ty)) return refuse;
    const uint8_t target = MaskCodeAt(world, tx, ty);
    if (dx == 0 || dy == 0) {
        if (IsRuinCode(target)) return {MoveOutcome::kRuin, tx, ty};
        if (IsGuardianCode(target)) return {MoveOutcome::kGuardian, tx, ty};
        return {MoveOutcome::kMove, tx, ty};
    }
    const bool vertical = IsEnterable(world, traversable, x, ty);
    const bool horizontal = IsEnterable(world, traversable, tx, y);
    if (!vertical && !horizontal) return refuse;
    // A ruin or guardian beside the way counts only when the other side is
    // blocked, so that the diagonal has to pass it.
    const uint8_t v = MaskCodeAt(world, x, ty);
    const uint8_t h = MaskCodeAt(world, tx, y);
    // Going from (10, 10) to (11, 11) with a ruin at (10, 11), an enterable (11, 10) lets the
    // character by without a check; if that is blocked, the ruin counts. A ruin on the target
    // counts either way.
    const auto on_the_way = [&](bool (*is_kind)(uint8_t)) {
        return (is_kind(v) && !horizontal) || (is_kind(h) && !vertical) || is_kind(target);
    };
    // Ruins are asked about first, and RunChecks handles one kind: with both on the way the
    // guardian is not checked on this move.
    if (on_the_way(IsRuinCode)) return {MoveOutcome::kRuinChecks, tx, ty};
    if (on_the_way(IsGuardianCode)) return {MoveOutcome::kGuardianChecks, tx, ty};
    return {MoveOutcome::kMove, tx, ty};
}

// Tries the vertical cell, the horizontal one and the diagonal, each counted from the place
// reached so far. From (10, 10) with dx and dy of 1, a passed ruin at (10, 11) makes the next look
// fall on (11, 11). A cell of another kind or a refused check moves nothing, and the later cells
// are still tried.
void RunDiagonalChecks(const TerrainWorld& world, int& x, int& y, int dx, int dy,
                       bool (*is_kind)(uint8_t), const std::function<bool(uint8_t code)>& pass) {
    const int offsets[3][2] = {{0, dy}, {dx, 0}, {dx, dy}};
    for (const auto& offset : offsets) {
        const uint8_t code = MaskCodeAt(world, x + offset[0], y + offset[1]);
        if (!is_kind(code) || !pass(code)) continue;
        x += offset[0];
        y += offset[1];
    }
}

// Adds a step's damage to the fraction carried over and takes the whole part off the hit points. A
// carried 0.75 and 1.5 per move make 2.25: 2 points are lost and 0.25 is kept, so a rate below 1
// tells after several steps.
void ApplyAilmentDamage(Game& game) {
    CharacterRecord& character = game.character;
    if (character.ailment <= 0) return;
    const AilmentEntry* ailment =
        TableRow(game.rules.ailments, game.rules.ailment_count, character.ailment);
    if (ailment == nullptr) return;
    double damage = Real48ToDouble(character.ailment_damage) + ailment->damage_per_move;
    // A damage that is infinite or not a number is dropped before it can reach the integer
    // conversion or the record.
    if (!std::isfinite(damage)) return;
    double whole = std::trunc(damage);
    if (whole >= 1) {
        // Subtracting as doubles lets a huge damage stop at the 16-bit minimum instead of
        // wrapping; zero and below count as death in the loop.
        double hit_points = static_cast<double>(character.hit_points) - whole;
        character.hit_points =
            hit_points < INT16_MIN ? INT16_MIN : static_cast<int16_t>(hit_points);
        damage -= whole;
    }
    character.ailment_damage = DoubleToReal48(damage);
}

void DrawCharacter(Game& game) {
    DoorSetColor(game.door, 0, 1, 7, 0);
    DoorGotoXY(game.door, game.character.map_x, game.character.map_y);
    DoorWriteChar(game.door, kCharacterGlyph);
}

uint8_t WildernessPrompt(Game& game, bool full) {
    int row = PromptRow(game.world);
    if (full) {
        DoorGotoXY(game.door, 1, row);
        DoorClearToEol(game.door);
        DoorWrite(game.door, "[Q]uit, [V]iew Character, [U]se Potion, [S]ave: ");
    } else {
        // The full prompt is 48 characters long, so column 49 is where its cursor stood.
        DoorGotoXY(game.door, 49, row);
    }
    return DoorReadKey(game.door);
}

void ExploreWilderness(Game& game, bool& quit) {
    Randomize(game);
    // The terrain has to be loaded before the map is drawn and the traversable set built, as both
    // come from it.
    LoadTerrain(game);
    DrawTerrainMap(game, true);
    WildernessState state;
    state.traversable = BuildTraversableSet(game);
    DrawCharacter(game);
    // Equal positions mean no step is waiting, so the events of the starting cell stay quiet until
    // the character moves.
    state.previous_x = game.character.map_x;
    state.previous_y = game.character.map_y;
    state.full_prompt = true;
    ResumeTownVisit(game, state, quit);

    while (!quit && !DoorMustExit(game.door)) {
        if (game.character.map_x != state.previous_x || game.character.map_y != state.previous_y) {
            HandleStep(game, state, quit);
        }
        // Checked before the prompt, so a character killed by the step gets no further command;
        // after a death in a dungeon the screen is not shown twice.
        if (game.character.hit_points <= 0) {
            if (!state.death_shown) ShowDeathScreen(game);
            quit = true;
        }
        // A dungeon left unfinished (dungeon not 0) ends this loop too,
        // without a prompt: Play Game goes on in the dungeon.
        if (quit || DoorMustExit(game.door) || game.character.dungeon != 0) break;
        uint8_t key = UpperCase(WildernessPrompt(game, state.full_prompt));
        // Cleared before the command runs, because commands that write over the row set it again.
        state.full_prompt = false;
        HandleCommand(game, state, key, quit);
    }
}
