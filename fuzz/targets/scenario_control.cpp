// SCENARIO.CTL, the scenario's control file.
// Parts: the file.
#include <string>

#include "config/config.h"
#include "fuzz_support.h"

namespace {

// Stores the input as SCENARIO.CTL, parses it into a ScenarioConfig and checks that the names keep
// their length limits and both colors belong to the accepted set.
void Seeds(SeedWriter& seeds) {
    AddSeed(seeds, {RepoFile("scenario/demo/SCENARIO.CTL")});
    AddSeed(seeds, {RepoFile("tests/fixtures/e2e/SCENARIO.CTL")});
    // Malformed on purpose: STARTX ends in a letter O, and the 300-character GHEAL text exceeds
    // the limit of 51 checked in Run.
    AddSeed(seeds,
            {"GNAME x\nSTARTX 1O\nGCOLOR red\nGSHADE Magentas\nGHEAL " + std::string(300, 'h')});
}

// Accepts 0 to 7 without 3 and 6.
bool IsColor(int color) {
    return color == 0 || color == 7 || color == 1 || color == 4 || color == 2 || color == 5;
}

void Run(const FuzzInput& input) {
    PutFile("SCENARIO.CTL", input.Part(0));
    DoorSession door;
    QuietDoor(door);
    ScenarioConfig s;
    // When setup stops early, the config may be incomplete, so nothing is checked.
    if (!RunSetup([&] { ReadScenarioControl(door, s); })) return;
    FUZZ_CHECK(s.scenario_name.size() <= 127 && s.scenario_creator.size() <= 61);
    FUZZ_CHECK(s.healing_unit_name.size() <= 51);
    for (const std::string* name :
         {&s.inn_name, &s.temple_name, &s.medical_shop_name, &s.armory_name, &s.weapon_shop_name,
          &s.transport_shop_name, &s.whore_house_name}) {
        FUZZ_CHECK(name->size() <= 61);
    }
    FUZZ_CHECK(IsColor(s.primary_color) && IsColor(s.secondary_color));
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
