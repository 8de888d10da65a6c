/*
 * Resets a run's file tables to their starting state and numbers its units.
 */
#include "control/older_files.h"

namespace devuzu6 {

void ENGINE_DEFAULTS(zivazo::RunState& run, OlderTables& tables) {
    run.files.groups.clear();
    run.files.groups.push_back({"main", std::vector<std::string>(FILE_CODES.begin(), FILE_CODES.end())});
    run.files.CODE_LENGTH = 3;
    tables.unit_numbers.fill(0);
    for (auto& name : tables.scratch_names) name.clear();
}

void SET_UNIT_NUMBERS(OlderTables& tables) {
    struct Run {
        int count;
        int first;
    };
    // Each pair is count, then first number: slots 0-2 get 101-103, then come 1-37, 39-49 and
    // 51-62, so 38 and 50 are skipped.
    constexpr std::array<Run, 4> runs{{{3, 101}, {37, 1}, {11, 39}, {12, 51}}};
    std::size_t at = 0;
    for (const Run& r : runs)
        for (int i = 0; i < r.count; ++i) tables.unit_numbers[at++] = r.first + i;
}

}  // namespace devuzu6
