// The Fermi-surface view (kind 8): band energies and Fermi velocities on a
// grid of k-points.  The table holds the grid and, per graph of the tree,
// the energies of the bands that cross the Fermi level (and their
// velocities); the scene draws the level surface E(k) = EF of every graph.
#pragma once

#include <array>
#include <string>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/view_tree.h"

namespace nalbora::views {

struct FrsOptions {
    std::string fermi_level;  // as typed, in the unit
    int unit = 0;             // 0 Ry, 1 eV
    int spin = 0;             // 0 both, 1 up, 2 down
    bool by_colour = false, by_symbols = false, by_vectors = false;
    bool velocities() const { return by_colour || by_symbols || by_vectors; }
    int file_spins = 1;  // spin channels of the loaded file: the spin choice needs 2
};

// What the table build leaves for the scene.
struct FrsExtent {
    std::array<double, 6> bounds{};  // x0, x1, y0, y1, z0, z1
    double speed_min = 0, speed_max = 0;
};

// Reads the head; the file's spin count goes into the model (1 or 2).
// "Fermi surface file does not contain data." and the reason on failure.
std::string load_frs_results(const std::string& path, ResultViewTree& tree, FrsOptions& options);
// The Fermi-level edit converted into the other unit; refused (nothing
// changes) when it holds no number.
std::string switch_frs_unit(FrsOptions& options, int unit);

Built<glemmar::CImportData> build_frs_table(const ResultViewTree& tree, const FrsOptions& options,
                                            const std::string& path, FrsExtent& extent);
Built<glemmar::CImportScene> build_frs_scene(const ResultViewTree& tree, const FrsOptions& options,
                                             const glemmar::CImportData& table, const FrsExtent& extent,
                                             const ViewPalette& palette, const std::string& app_dir);

}  // namespace nalbora::views
