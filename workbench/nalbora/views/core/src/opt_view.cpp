/*
 * Takes optical spectra from a result file to a data table and a page of graphs. load_opt_results
 * fills the edit texts and the tree, switch_opt_unit converts the texts between Ry and eV,
 * build_opt_table computes five functions for the ticked tensor components, and build_opt_page
 * draws them. The texts hold numbers in the shown unit, while the reader works in Ry. The page
 * needs the ranges the table builder filled and the same options, because its curves find their
 * columns by title.
 */
#include "views/opt_view.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "readers/opt_readers.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

constexpr std::int64_t kMaxFrequencies = 1'000'000;
const char* const kFunctions[kOpticsFunctions] = {"Im[eps(w)]", "Sigma(w)", "Re[eps(w)]", "R(w)", "L(w)"};
const char* const kComponents[9] = {"xx", "xy", "xz", "yx", "yy", "yz", "zx", "zy", "zz"};

// The function of a graph's name (first three letters, case not counting):
// 0..4 in the table's order, -1 for none.
int function_of(const std::string& name) {
    // Three letters are enough to tell the five names apart: "Re[" and "R(w" already differ in the
    // second. A text shorter than three letters matches nothing. The cast to unsigned char is
    // needed because tolower is undefined for negative values.
    const auto lower3 = [](std::string s) {
        s = s.substr(0, 3);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (int f = 0; f < kOpticsFunctions; ++f)
        if (lower3(name) == lower3(kFunctions[f])) return f;
    return -1;
}

// The thirteen edits in the order of the unit switch.
std::array<std::string*, 13> number_edits(OptOptions& o) {
    // Positions 0 and 1 are the frequency limits, 2 to 10 the omegas, 11 the cutoff and 12 gamma.
    // edit_name and the values array in build_opt_table rely on this order. The pointers lead into
    // o and must not outlive it.
    std::array<std::string*, 13> e{&o.wmin, &o.wmax};
    for (int i = 0; i < 9; ++i) e[static_cast<std::size_t>(2 + i)] = &o.omega[static_cast<std::size_t>(i)];
    e[11] = &o.cutoff;
    e[12] = &o.gamma;
    return e;
}

const char* edit_name(std::size_t i) {
    static const char* const kNames[13] = {"Wmin:", "Wmax:", "omega xx", "omega xy", "omega xz", "omega yx", "omega yy",
                                           "omega yz", "omega zx", "omega zy", "omega zz", "Kramers-Kronig cutoff",
                                           "Drude relax. rate"};
    return kNames[i];
}

}  // namespace

// An index out of range gives the nearest entry, so 7 returns "L(w)".
const char* optics_function(int f) { return kFunctions[std::clamp(f, 0, kOpticsFunctions - 1)]; }
const char* optics_component(int c) { return kComponents[std::clamp(c, 0, 8)]; }

std::string load_opt_results(const std::string& path, ResultViewTree& tree, OptOptions& o) {
    int npts = 0, error = 0;
    double first = 0, last = 0;
    rd::Tensor9 omega{};
    std::string why;
    rd::VIZ_OPTINFO(npts, first, last, omega, error, path, &why);
    // A file that reads without error but has no interval is turned into an error here, so both
    // cases share the exit below.
    if (error == 0 && npts < 1) error = 1, why = "The file " + path + " holds no frequency interval.";
    if (error != 0) {
        // On failure the tree is emptied, but the options keep their earlier contents.
        tree.tree().Clear();
        return why;
    }
    // The file's energies are in Ry, and this factor brings them to the unit now chosen. The
    // default gamma of 0.001 Ry thus shows as about 0.0136 in eV.
    const double f = o.unit == 1 ? kEvPerRy : 1.0;
    o.wmin = number_text(first * f);
    o.wmax = number_text(last * f);
    o.cutoff = o.wmax;
    for (std::size_t i = 0; i < 9; ++i) o.omega[i] = number_text(omega[i] * f);
    o.gamma = number_text(0.001 * f);
    // Only xx starts ticked; with no tick at all build_opt_table would refuse.
    o.ticked = {};
    o.ticked[0] = true;
    tree.model() = OrbitalModel{};
    tree.BuildTree();
    return {};
}

std::string switch_opt_unit(OptOptions& o, int unit) {
    // An unchanged or unknown unit does nothing and returns the same empty text as success.
    if (unit == o.unit || (unit != 0 && unit != 1)) return {};
    const auto edits = number_edits(o);
    // All thirteen edits are read before the first is written. One unreadable text therefore
    // leaves every edit and the unit as they were, never a mix of Ry and eV.
    std::array<double, 13> values{};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        try {
            values[i] = read_number(*edits[i], "");
        } catch (const Refusal&) {
            return std::string(edit_name(i)) + " does not hold a number; the unit stays as it is.";
        }
    }
    const double factor = unit == 1 ? kEvPerRy : 1.0 / kEvPerRy;
    for (std::size_t i = 0; i < edits.size(); ++i) *edits[i] = number_text(values[i] * factor);
    o.unit = unit;
    return {};
}

Built<glemmar::CImportData> build_opt_table(const ResultViewTree& tree, const OptOptions& options,
                                            const std::string& path, OptRanges& ranges) {
    return build_guarded<glemmar::CImportData>([&] {
        // number_edits hands out pointers to non-const strings, so it works on a copy of the const
        // options.
        OptOptions o = options;
        const double f = o.unit == 1 ? kEvPerRy : 1.0;
        std::array<double, 13> values{};
        const auto edits = number_edits(o);
        // Dividing by f brings the texts back to Ry, whatever unit is shown.
        for (std::size_t i = 0; i < edits.size(); ++i)
            values[i] = read_number(*edits[i], std::string(edit_name(i)) + " does not hold a number.") / f;
        std::vector<int> ticked;
        for (int c = 0; c < 9; ++c)
            if (o.ticked[static_cast<std::size_t>(c)]) ticked.push_back(c);
        if (ticked.empty()) throw Refusal("No tensor component is ticked: tick at least one to draw.");
        int npts = 0, error = 0;
        double first = 0, last = 0;
        rd::Tensor9 omega{};
        std::string why;
        rd::VIZ_OPTINFO(npts, first, last, omega, error, path, &why);
        if (error != 0) throw Refusal(why);
        // The point count is checked before the size arithmetic and before the work arrays are
        // allocated.
        check_sample_count(npts, kMaxFrequencies, "The frequency mesh of " + path);
        // The omegas in the edits replace those just read from the file; that first reader call
        // matters here for npts and its error.
        for (std::size_t i = 0; i < 9; ++i) omega[i] = values[2 + i];
        double cutoff = values[11];
        const double gamma = values[12];
        // npts counts intervals, so there is one more point than that.
        const std::int64_t rows = static_cast<std::int64_t>(npts) + 1;
        // Two ticked components give 1 + 5 * 2 = 11 columns.
        const std::int64_t columns = 1 + kOpticsFunctions * static_cast<std::int64_t>(ticked.size());
        check_table_size(rows, columns, "The data table " + tree.DataName());
        const auto n = static_cast<std::size_t>(rows);
        // Each tensor quantity holds nine blocks of n values, one block per component, while w has
        // a single block.
        std::vector<double> w(n), dim(9 * n), dre(9 * n), iim(9 * n), ire(9 * n), sigma(9 * n), refl(9 * n), loss(9 * n);
        rd::VIZ_OPTDATA(npts, omega, gamma, cutoff, {w, dim, dre, iim, ire, sigma, refl, loss}, error, path, &why);
        if (error != 0) throw Refusal(why);
        // The file's rows of component c (row by row) at point k.
        const auto at = [&](std::size_t k, int c) { return k + n * static_cast<std::size_t>(c / 3 + 3 * (c % 3)); };
        const auto value = [&](int function, std::size_t k, int c) {
            // The index swaps row and column: xy (c = 1) lies in block 0 + 3 * 1 = 3 and yx (c =
            // 3) in block 1. With n = 101, point 5 of xy is at 5 + 303 = 308.
            const std::size_t i = at(k, c);
            switch (function) {
                case 0: return dim[i] + iim[i];
                // The conductivity is the only one of the five functions that scales with the
                // energy unit.
                case 1: return sigma[i] * f;
                case 2: return dre[i] + ire[i];
                case 3: return refl[i];
                default: return loss[i];
            }
        };
        ranges = OptRanges{};
        // Entries follow the function order, so -5 and 1 belong to the real part. The lower limits
        // stay fixed; the upper ones are starting values that the loop below can only raise.
        ranges.low = {0, 0, -5, 0, 0};
        ranges.high = {0, 0, 1, 0, 0};
        auto table = new_table(tree.DataName(), rows, columns);
        set_column(*table, 1, "Frequency", 1, glemmar::kImportArgument);
        for (std::size_t k = 0; k < n; ++k) table->Cells->SetVal(static_cast<int>(k), 1, number_text(w[k] * f));
        int column = 1;
        // Columns are grouped by function, then by component. With xx and zz ticked, columns 2 and
        // 3 hold the imaginary part and 4 and 5 the conductivity.
        for (int function = 0; function < kOpticsFunctions; ++function)
            for (int c : ticked) {
                // build_opt_page puts together the same title to find this column, so the two must
                // change together.
                set_column(*table, ++column, std::string(kFunctions[function]) + kComponents[c], 1, glemmar::kImportFunction);
                for (std::size_t k = 0; k < n; ++k) {
                    const double v = value(function, k, c);
                    table->Cells->SetVal(static_cast<int>(k), column, number_text(v));
                    // The imaginary part's axis follows the interband part.
                    const double ranged = function == 0 ? iim[at(k, c)] : v;
                    // The order of the arguments matters: std::max keeps its first one when the
                    // second is not a number, so a NaN can't become the limit.
                    ranges.high[static_cast<std::size_t>(function)] = std::max(ranges.high[static_cast<std::size_t>(function)], ranged);
                }
            }
        for (int function = 0; function < kOpticsFunctions; ++function) {
            auto& high = ranges.high[static_cast<std::size_t>(function)];
            // A function that never rises above zero would get an axis of no length, so its upper
            // limit is moved up by 1.
            if (std::fabs(high - ranges.low[static_cast<std::size_t>(function)]) <= 1e-10) high += 1.0;
        }
        return table;
    });
}

Built<glemmar::CImportPage> build_opt_page(const ResultViewTree& tree, const OptOptions& o,
                                           const glemmar::CImportData& table, const OptRanges& ranges,
                                           const ViewPalette& palette) {
    return build_guarded<glemmar::CImportPage>([&] {
        // The limits stay in the shown unit, with no division by f, because the table's frequency
        // column has been scaled the same way.
        double wmin = read_number(o.wmin, "Syntax error: From:");
        double wmax = read_number(o.wmax, "Syntax error: To:");
        widen_empty_range(wmin, wmax);
        std::vector<int> ticked;
        for (int c = 0; c < 9; ++c)
            if (o.ticked[static_cast<std::size_t>(c)]) ticked.push_back(c);
        const PageCounts counts = count_pages(tree);
        const int m = counts.largest_graphs;
        auto page = std::make_unique<glemmar::CImportPage>();
        page->PageLayout = 1;
        // The page is sized for the largest graph count of any page. The lower bound of 1 keeps
        // the dimensions valid for an empty tree or when nothing is ticked.
        page->AllocateImportData(std::max(counts.pages, 1), m, 1, std::max(static_cast<int>(ticked.size()), 1), 3, 3);
        const COLORREF colours[9] = {palette.blue, palette.red,     palette.black, palette.green, palette.magenta,
                                     palette.cyan, palette.cyan,    palette.gray,  palette.gray};
        static const char* const kTitles[kOpticsFunctions] = {"Imaginary dielectric function", "Optical conductivity",
                                                              "Real dielectric function", "Reflectivity",
                                                              "Electron energy loss spectrum"};
        int p = 0;
        // Pages, graphs and curves count from 1, so p and g are raised before their first use.
        for (Node page_item : tree.Pages()) {
            ++p;
            const std::vector<Node> graphs = tree.Children(page_item);
            page->PageNames->SetVal(p, tree.tree().Text(page_item));
            page->GraphCounts->SetVal(p, static_cast<int>(graphs.size()));
            int g = 0;
            for (Node graph : graphs) {
                ++g;
                const std::string& text = tree.tree().Text(graph);
                // The graph's text alone decides what is drawn, so a rename can switch the
                // function. One name that matches none refuses the whole page.
                const int function = function_of(text);
                if (function < 0) throw Refusal("The graph \"" + text + "\" names none of the five optical functions.");
                const auto fi = static_cast<std::size_t>(function);
                page->RegionKinds->SetVal(g, p, 1);
                page->RegionNames->SetVal(g, p, text);
                page->LayerCounts->SetVal(g, p, 1);
                page->LayerKinds->SetVal(1, g, p, 1);
                page->LayerNames->SetVal(1, g, p, "");
                const bool real = function == 2;
                // This count must agree with the write_axis calls below: the real part can change
                // sign and gets a third axis for the zero line.
                page->AxisCounts->SetVal(1, g, p, real ? 3 : 2);
                write_axis(*page, 1, 1, g, p, {1, 1, "", wmin, wmax, true, 0, palette.black, 2, 0, 0, 0, 100, 0});
                write_axis(*page, 2, 1, g, p,
                           {2, 1, "", ranges.low[fi], ranges.high[fi], true, 0, palette.black, 1, 0, 0, 0, 0, 100});
                if (real) write_axis(*page, 3, 1, g, p, {3, 1, "ThroughZero", wmin, wmax, false, 0, palette.gray, 5, 1, 0, 0, 100, 0});
                page->CurveCounts->SetVal(1, g, p, static_cast<int>(ticked.size()));
                int k = 0;
                for (int c : ticked) {
                    // A curve refers to its data by table name and column titles, not by column
                    // number.
                    CurveSpec curve;
                    curve.table = table.Name;
                    curve.x_title = "Frequency";
                    curve.y_title = std::string(kFunctions[function]) + kComponents[c];
                    // Here k is still the position from 0; the call below raises it to the curve
                    // number. Colours thus follow the order of the ticks: with xy and zz ticked,
                    // xy is blue and zz red.
                    curve.colour = colours[std::min(k, 8)];
                    write_curve(*page, ++k, 1, g, p, curve);
                }
                page->TextCounts->SetVal(g, p, 3);
                write_text(*page, 1, g, p, {o.unit == 1 ? "Frequency, eV" : "Frequency, Ry", 0, 20, 0, "Arial", 40, 12.0 * m + 100});
                std::string title = kFunctions[function];
                // Only this title names the unit, matching the scaling of the conductivity in the
                // table.
                if (function == 1) title += o.unit == 1 ? ", eV" : ", Ry";
                write_text(*page, 2, g, p, {title, 90, 20, 0, "Arial", -10, 80});
                write_text(*page, 3, g, p, {kTitles[function], 0, 20, palette.gray, "Arial", 5, 5.0 * m});
            }
        }
        // An empty tree gives a count of 0 here, although room for one page was allocated.
        page->PageCount = p;
        return page;
    });
}

}  // namespace nalbora::views
