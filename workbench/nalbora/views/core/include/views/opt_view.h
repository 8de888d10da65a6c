// The optics view (kind 4): the dielectric tensor and the functions made
// from it (Im and Re of eps(w), the conductivity, the reflectivity and the
// loss function) for the ticked tensor components.
#pragma once

#include <array>
#include <string>

#include "glemmar/import_objects.h"
#include "views/build_support.h"
#include "views/view_tree.h"

namespace nalbora::views {

struct OptOptions {
    int unit = 0;  // 0 Ry, 1 eV
    std::string wmin, wmax, cutoff, gamma;
    std::array<std::string, 9> omega;  // row by row: xx, xy, xz, yx, ...
    std::array<bool, 9> ticked{};      // the same order
};

// The five functions of the table, in its column order.
inline constexpr int kOpticsFunctions = 5;
const char* optics_function(int f);  // "Im[eps(w)]", "Sigma(w)", "Re[eps(w)]", "R(w)", "L(w)"
const char* optics_component(int c);  // "xx", "xy", "xz", "yx", ...

// The function ranges the table build leaves for the page (shown unit).
struct OptRanges {
    std::array<double, kOpticsFunctions> low{}, high{};
};

std::string load_opt_results(const std::string& path, ResultViewTree& tree, OptOptions& options);
// The thirteen number edits converted; refused when one holds no number.
std::string switch_opt_unit(OptOptions& options, int unit);

Built<glemmar::CImportData> build_opt_table(const ResultViewTree& tree, const OptOptions& options,
                                            const std::string& path, OptRanges& ranges);
Built<glemmar::CImportPage> build_opt_page(const ResultViewTree& tree, const OptOptions& options,
                                           const glemmar::CImportData& table, const OptRanges& ranges,
                                           const ViewPalette& palette);

}  // namespace nalbora::views
