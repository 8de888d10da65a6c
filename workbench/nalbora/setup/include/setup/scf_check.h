#pragma once
// Before a run that continues from a stored self-consistent density: do the
// set-up's atoms, sorts, sort pointers and nuclear charges match the density?

#include "setup/setup_model.h"

#include "platform/prompt.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace nalbora::setup {

// The structure part of a stored density file.
struct StoredDensity {
    int natom = 0, nsort = 0;
    std::vector<int> sort_of_atom;  // natom entries, sorts from 1
    std::vector<double> charge;     // nsort nuclear charges
};

// Reads the structure part of a density file; nullopt when the file holds
// no data section (its counts are then unknown and never used).
using DensityReader = std::function<std::optional<StoredDensity>(const std::filesystem::path&)>;

// 1 when the set-up matches or the user agrees to go on, 0 otherwise.  A
// mismatch is asked about with the finding followed by
// "\nWould you still like to continue?".
int CheckScfConsistency(const SetupModel& setup, const std::filesystem::path& file, const DensityReader& read,
                        platform::Prompt& prompt);

}  // namespace nalbora::setup
