// The density and potential view (kinds 6 and 7): the self-consistent
// charge density and magnetisation, or the full potential and magnetic
// field, sampled along lines ("2D Plot"), on a plane ("3D Plot") or in a box
// ("3D Cross") of the crystal, with the atoms and bonds of the region.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/site_tables.h"
#include "views/view_tree.h"

namespace nalbora::views {

enum ScfMode { kLines = 0, kPlane = 1, kBox = 2 };

struct ScfOptions {
    int unit = 0;  // 0 Ry or 1/a.u.^3, 1 eV or 1/A^3
    int mode = kPlane;
    std::string first_limit, second_limit;
    std::array<std::string, 12> points;  // A x, y, z, B, C, D
    std::array<std::string, 3> divisions{"10", "10", "10"};
    bool by_colour = false, by_symbols = false, by_vectors = false;
    bool bonds = true;
    std::string bond_length = "0.8", atom_size = "0.25", bond_thickness = "1.0";
};

// The unit factor t of a kind in a unit: 1, 1/0.529^3 for the density,
// 13.6058 for the potential.
double scf_unit_factor(int kind, int unit);
// The quantity index 0..4 of a graph's name (first three letters, case not
// counting); -1 when it names none.
int scf_quantity(int kind, const std::string& graph_name);
std::string scf_quantity_name(int kind, int q);

// Reads the file's counts; fills the defaults of the options (the unit in
// force kept) and rebuilds the tree.
std::string load_scf_results(const std::string& path, ResultViewTree& tree, ScfOptions& options);
// The two limits converted into the other unit; refused when an edit holds
// no number.
std::string switch_scf_unit(int kind, ScfOptions& options, int unit);

// What a table build leaves for the page and scene builds.
struct ScfRecorded {
    int mode = kPlane;
    int m = 0, n = 0, k = 0;
    std::array<double, 6> extent{};  // x0, x1, y0, y1, z0, z1
    std::array<double, 5> low{}, high{}, vector_low{}, vector_high{};
    bool vectors = false;
};

// The sampled values: the line, plane or box table by the mode.
Built<glemmar::CImportData> build_scf_grid(const ResultViewTree& tree, const ScfOptions& options,
                                           const std::string& path, ScfRecorded& recorded);
// The sites of the plane or box and the bonds between them; the second
// record is null when no bond was found or bonds are off.
using ScfStructure = SiteTables;
Built<ScfStructure> build_scf_structure(const ResultViewTree& tree, const ScfOptions& options,
                                        const std::string& path);
Built<glemmar::CImportPage> build_scf_page(const ResultViewTree& tree, const ScfOptions& options,
                                           const glemmar::CImportData& lines, const ScfRecorded& recorded);
Built<glemmar::CImportScene> build_scf_scene(const ResultViewTree& tree, const ScfOptions& options,
                                             const glemmar::CImportData& grid, const ScfRecorded& recorded,
                                             const ScfStructure& structure, const std::string& path,
                                             const ViewPalette& palette, const std::string& app_dir);

}  // namespace nalbora::views
