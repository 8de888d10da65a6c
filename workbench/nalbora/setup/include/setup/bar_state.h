#pragma once
// What the set-up bars keep beyond the engine files: the atoms bar's archive
// record, the clearing done before a set-up folder is loaded, and the result
// tables the correlations bar offers.

#include "setup/setup_model.h"

#include "platform/archive.h"

#include <string>
#include <utility>
#include <vector>

namespace nalbora::setup {

// 13 strings (a, b/a, c/a, the nine translation entries vector by vector,
// the temperature), then the check states of "Spin Unrestricted", "LS
// Coupled", "Use Cartesian System" and "Basis of Translations" as int32.
void StoreAtomsBar(platform::Archive& archive, const SetupModel& setup);
// Throws platform::ArchiveError on a short or bad record.
void LoadAtomsBar(platform::Archive& archive, SetupModel& setup);

// Before a set-up folder is read: the atoms bar's texts emptied and its
// boxes reset, the hoppings bar's fields and states emptied, the
// correlations bar's states emptied and its scheme set to "No Correlations".
void ClearSetup(SetupModel& setup);
void ClearFields(SetupModel& setup);
void ResetChoices(SetupModel& setup);

// The correlations bar's result tables: entry and section key.
extern const std::vector<std::pair<std::string, std::string>> kResultTables;

}  // namespace nalbora::setup
