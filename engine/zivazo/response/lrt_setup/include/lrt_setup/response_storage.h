#pragma once
// LRT_STORAGE: the file names of the band-mode response run (per plane wave
// of the polarizability and per perturbation, one for every unit) and the
// removal of files of those names left by an earlier run.
//
// A name is the unit's whole scratch path followed by its suffix, so that
// a blank in the path does not cut it, and names of any length stay
// distinct.  Only names that lie in the run's scratch folder are removed:
// a unit path pointing elsewhere never makes the run delete a file outside
// its own folder.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace engine {
class ScratchNames;
}

namespace lrt_setup {

struct ResponseNames {
    int plzmax = 0;
    // plz[(iplz - 1) + plzmax (u - 1)]: unit path + "g" + iplz.
    std::vector<std::string> plz;
    // per_perturbation[u - 1]: unit path + the perturbation letter ("v").
    std::vector<std::string> per_perturbation;
    std::vector<std::string> plzfile, plsfile;  // units 25 and 26 of each plane wave
    std::string drofile, dpsfile, dsvfile, dpvfile;  // the handlers' special names: units 30, 31, 36, 37
    std::string wgtfile;                             // unit 40

    const std::string& plz_name(int iplz, int unit) const {
        return plz[static_cast<std::size_t>((iplz - 1) + plzmax * (unit - 1))];
    }
};

struct StorageInput {
    int scheme = 1;      // LRTFILE scheme: 1 "lrtscf", 2 "phonons", 3 "magnons"
    int plzmax = 30;     // LRTFILE "plzmax"
    std::span<const std::string> unit_paths;  // scratch path of units 1..99
    char letter = 'v';   // the band-mode perturbation's letter
    std::filesystem::path scratch_folder;
};

// Builds the names and removes the files of those names that exist in the
// scratch folder, writing " <name> DELETED !" for each while `report` is
// true; `report` is false afterwards.  Nothing for schemes other than 1.
// More than 999 plane waves stop the run.
ResponseNames LRT_STORAGE(const StorageInput& input, bool& report);

// Whether `name` lies directly in `folder` (compared after making both
// absolute and lexically normal).
bool in_folder(const std::filesystem::path& name, const std::filesystem::path& folder);

// Enters the names that lie in the scratch folder into the run's registry,
// so that the orderly stop removes them: per plane wave with two indices,
// per perturbation with one.
void register_names(const ResponseNames& names, const std::filesystem::path& scratch_folder,
                    engine::ScratchNames& registry);

}  // namespace lrt_setup
