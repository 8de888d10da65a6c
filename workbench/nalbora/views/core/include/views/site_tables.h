// The atoms and bonds tables of a region of the crystal, shared by the
// density and potential view and the atomic-data view: the sites the
// reader finds in a box spanned from A, two columns per atom, and the pairs
// of sites closer than a cut-off.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glemmar/import_objects.h"

namespace nalbora::views {

using Point3 = std::array<double, 3>;

// The cell ratios b/a and c/a of a density, potential or atomic-data file.
std::array<double, 2> cell_ratios(const std::string& path);
// The sort of every atom (1-based) and the sphere radius of every sort.
struct SortRadii {
    std::vector<int> sort_of_atom;
    std::vector<double> radii;
};
SortRadii sort_radii(const std::string& path);

// The first `count` of the points A, B, C, D from their twelve texts (x in
// units of a, y of b, z of c), scaled to units of a; a text that holds no
// number refuses the build naming its field ("Point B y").
std::array<Point3, 4> read_points(const std::array<std::string, 12>& texts, int count, const std::array<double, 2>& ratios);

// The plane through A along AB and AC turned into a thin box around it:
// A, B, C moved by -N and D = A + N, N of length 0.001 across the plane.
void make_slab(std::array<Point3, 4>& points);

struct SiteTables {
    std::unique_ptr<glemmar::CImportData> atoms, bonds;
    std::array<double, 3> edges{};  // |AB|, |AC|, |AD|
};
// `name` is the data item's text; the tables are "<name>, Atoms" and
// "<name>, Bonds".  With `flat` every site's third coordinate is 0.
SiteTables build_site_tables(const std::string& path, const std::array<Point3, 4>& region, const std::string& name,
                             bool bonds_wanted, double cutoff, bool flat);

std::vector<std::pair<int, int>> find_bonds(const std::vector<Point3>& sites, double length);

}  // namespace nalbora::views
