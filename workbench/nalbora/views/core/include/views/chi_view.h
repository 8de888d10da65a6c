// The susceptibility view (kind 5): chi(q,w) of one q-vector and one pair of
// spin components, resolved into transitions between orbitals of one atom.
// It hands over a data table only.
#pragma once

#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/view_tree.h"

namespace nalbora::views {

// An entry of the component list: its name and the codes of its letters
// ("n" 2, "m" 0, "+" 1, "-" -1).
struct ChiComponent {
    std::string name;
    int first = 2, second = 2;
};
// "nn"; with two spins "mm", "+-", "-+"; with a spinor calculation the
// twelve mixed ones.
std::vector<ChiComponent> chi_components(int spin_count, int spin_coupling);

struct ChiOptions {
    int qvector = -1;    // index into the list, -1 none selected
    int component = -1;  // index into chi_components, -1 none
    bool real = false;   // "Re" or "Im"
    int unit = 0;        // 0 "1/Ry", 1 "1/eV"
};

struct ChiLoaded {
    std::vector<std::string> qvectors;  // "(qx,qy,qz)"
    std::vector<ChiComponent> components;
};

std::string load_chi_results(const std::string& path, ResultViewTree& tree, ChiOptions& options, ChiLoaded& loaded);

Built<glemmar::CImportData> build_chi_table(const ResultViewTree& tree, const ChiOptions& options,
                                            const ChiLoaded& loaded, const std::string& path,
                                            const Evaluator& evaluate);

}  // namespace nalbora::views
