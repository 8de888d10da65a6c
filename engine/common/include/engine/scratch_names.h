#pragma once
// SCRATCH_NAMES: the registries of scratch files that a run may create.  The
// routines that open scratch files enter every full file name they may
// create; the orderly stop deletes those that exist, so no run leaves its
// scratch behind, whichever way it ends.

#include <array>
#include <string>
#include <vector>

namespace engine {

class ScratchNames {
public:
    // The four registries hold names with one, two, three or four indices;
    // `indices` picks the registry (1 to 4).  Blank names are kept but skipped.
    void add(int indices, std::string full_name);
    const std::vector<std::string>& registry(int indices) const;
    void clear();

private:
    std::array<std::vector<std::string>, 4> lists_;
};

// Deletes every registered file that exists, registry by registry in the
// order of entry, writing " <name> DELETED !" for each on the output unit.
// A name that was registered but never created is passed over silently.
void delete_scratch_files(const ScratchNames& names);

}  // namespace engine
