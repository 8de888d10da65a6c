// The density-of-states type views: the density of states (kind 2), the
// local Green function (kind 10) and the hybridisation function (kind 11)
// of one result file.  Loading fills the tree's orbital model and the
// energy window; the builders turn the tree, the options and what the
// readers return into the data table and the plot pages.
#pragma once

#include <string>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/energy_controls.h"
#include "views/view_tree.h"

namespace nalbora::views {

// Reads the file's head and orbitals into the tree's model, fills the
// energy window (the unit in force kept) and rebuilds the tree.  Empty on
// success, else the message naming the file and what is wrong (the tree is
// then left empty).
std::string load_dos_results(const std::string& path, ResultViewTree& tree, EnergyControls& controls);

// The factor of the density-type values of a kind in a unit.
double dos_value_factor(int kind, int unit);

Built<glemmar::CImportData> build_dos_table(const ResultViewTree& tree, const EnergyControls& controls,
                                            const std::string& path, const Evaluator& evaluate);
Built<glemmar::CImportPage> build_dos_page(const ResultViewTree& tree, const EnergyControls& controls,
                                           const glemmar::CImportData& table, const ViewPalette& palette);

// The number in a cell of a table just built (0 for an empty cell).
double cell_number(const glemmar::CImportData& table, int row, int column, int item = 0);

}  // namespace nalbora::views
