// The atomic-data view (kind 12): the atoms of a box or a plane of the
// crystal, the bonds between them and the angular shapes of chosen
// orbitals on their atoms, as two tables and a 3D scene.
#pragma once

#include <array>
#include <string>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/site_tables.h"
#include "views/view_tree.h"

namespace nalbora::views {

struct AtmOptions {
    int mode = 0;  // 0 "Cube", 1 "Plane"
    std::array<std::string, 12> points;
    bool bonds = true;
    std::string cluster = "0.8", spheres = "0.25", tubes = "1.0";
    bool mags = false;
    bool mags_enabled = false;
};

std::string load_atm_results(const std::string& path, ResultViewTree& tree, AtmOptions& options);
// One press of the harmonics button: the next harmonics, the tree rebuilt,
// "Mags" ticked and enabled for the spinor forms, cleared and disabled else.
void next_atm_harmonics(ResultViewTree& tree, AtmOptions& options);

Built<SiteTables> build_atm_tables(const ResultViewTree& tree, const AtmOptions& options, const std::string& path);
Built<glemmar::CImportScene> build_atm_scene(const ResultViewTree& tree, const AtmOptions& options,
                                             const SiteTables& tables, const std::string& path,
                                             const ViewPalette& palette, const std::string& app_dir);

// The file name (without folder and ".pol") of an orbital shape: harmonics,
// l, the magnetic slot m (-l..l) and the spin c (1, 2).
std::string orbital_shape_label(int harmonics, int l, int m, int c);
// The relativistic state (twice j, twice mj) of a spinor slot.
std::pair<int, int> spinor_state(int l, int m, int c);

}  // namespace nalbora::views
