// The fat-band view (kind 1): band energies along a path of k-points, with
// the weights of chosen orbitals drawn as bands whose width follows the
// weight.  Loading fills the orbital model, the path's labels and the energy
// window; the builders make the table (one row per k-point, lists of band
// values in the cells) and the page (one layer per curve).
#pragma once

#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/energy_controls.h"
#include "views/view_tree.h"

namespace nalbora::views {

struct FatLoaded {
    std::vector<std::string> labels;  // the path's corner letters, one each
    int kpoints = 0;
};

// Empty on success, else the message naming the file.
std::string load_fat_results(const std::string& path, ResultViewTree& tree, EnergyControls& controls,
                             FatLoaded& loaded);

Built<glemmar::CImportData> build_fat_table(const ResultViewTree& tree, const EnergyControls& controls,
                                            const std::string& path, const Evaluator& evaluate);
Built<glemmar::CImportPage> build_fat_page(const ResultViewTree& tree, const EnergyControls& controls,
                                           const FatLoaded& loaded, const glemmar::CImportData& table,
                                           const ViewPalette& palette);

// The positions on the path (0..1) where a k-point repeats its neighbour:
// the joints of the path's segments.
std::vector<double> path_breaks(const glemmar::CImportData& table);

}  // namespace nalbora::views
