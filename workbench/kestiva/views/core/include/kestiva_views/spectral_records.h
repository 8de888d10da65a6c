// What a spectral-function dialog hands to the scene workbench, built
// without widgets: the nine-column data table of a data pass and the plot
// pages its drawing-options tree describes, one graph per function.
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "kestiva_readers/spectral_readers.h"

namespace kestiva::views {

// 1: imaginary axis (IMWFILE), 2: real axis (REWFILE).
enum class ResultKind { imw = 1, rew = 2 };

// "Frequency", then Im and Re of Gff, Gcc, Del and Sig with "(iw)" or "(w)".
const std::array<std::string, 9>& column_titles(ResultKind kind);

// The pages and graphs of the tree's "Plot Pages" root and the text of the
// "Data Table" item.
struct SpectralTree {
    std::string table_name;
    struct Page {
        std::string name;
        std::vector<std::string> graphs;
    };
    std::vector<Page> pages;
};
// The tree of a newly loaded result: the table "ImW Data of " (or "ReW Data
// of ") + the set-up name and one page, "ImW Page of " (or "ReW Page of ")
// + the set-up name, with the graphs Im Gff 01 and Re Gff 02.
SpectralTree default_tree(ResultKind kind, const std::string& setup_name);

// The smallest and largest value of each of the eight functions, a flat
// one widened upwards by one.
using FunctionRanges = std::array<std::array<double, 2>, 8>;

// The nine columns of `sums` over points 0..nlast, cells as
// DblVal_to_CString writes them.
std::unique_ptr<glemmar::CImportData> build_spectral_table(const readers::SpectralSums& sums, int nlast,
                                                           ResultKind kind, const std::string& table_name,
                                                           FunctionRanges& ranges);

// The rows and columns the scene workbench divides a portrait A4 page
// into for this many graphs (one graph: 1 by 1; four: 2 by 2).
std::pair<int, int> page_grid(int graphs);

// The plot pages of the tree.  The Wmin and Wmax texts are the x range;
// one that is not a number gives no page and `message` ("Syntax error:
// From:" or "Syntax error: To:").  A graph whose text begins (six
// characters, any case) with none of the functions' titles gets axes but no
// curve.  Each function axis holds its function's range with a twentieth
// of room at both ends, and an imaginary part, which keeps one sign, the
// zero as well (a gap reads as zero, not as the frame's edge).  `states`
// is how many states the data pass summed with their weights (the
// degeneracies, the spins): above one, each graph's label says so.  The
// labels stand a twelfth of a graph per row of the page below each graph
// (the frequency) and inside its top (the title), at 20 points over the
// page's columns.
std::unique_ptr<glemmar::CImportPage> build_spectral_pages(const SpectralTree& tree, ResultKind kind,
                                                           const FunctionRanges& ranges, const std::string& wmin,
                                                           const std::string& wmax, std::string& message,
                                                           double states = 1.0);

// The function axis's range of a function (0..7) of range `range`.
std::array<double, 2> function_axis_range(int function, const std::array<double, 2>& range);

// The function (0..7, in table order after the frequency) a graph's text
// names, or -1.
int function_of_graph(const std::string& text, ResultKind kind);

}  // namespace kestiva::views
