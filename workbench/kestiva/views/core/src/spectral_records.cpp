/*
 * Turns the sums of a spectral calculation into a nine-column import table and a tree of pages and
 * graphs into an import page record. build_spectral_table also fills the value range of each
 * function, which build_spectral_pages needs for its y axes, so the table is built first. Curves
 * are tied to the table only by text, its name and column titles, so both calls need the same kind
 * and the tree's table_name must match the table. Graphs are tied to functions by their names
 * alone.
 */
#include "kestiva_views/spectral_records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "kestiva_views/spectral_options.h"
#include "fenwic/numeric.h"
#include "lorvex/conversions.h"
#include "wbshared/page_records.h"

namespace kestiva::views {

namespace {

// Six characters are enough to tell the eight functions apart and end before the "(iw)" or "(w)":
// "Im[Gff(iw)] 01" gives "im[gff".
std::string folded_prefix(const std::string& text) {
    std::string prefix = text.substr(0, 6);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix;
}

// Blanks are removed first, so a text of blanks alone counts as empty and is refused.
bool read_real(const std::string& text, double& value) {
    std::string t = text;
    std::erase(t, ' ');
    return !t.empty() && lorvex::CString_to_DblVal(t, value) != 0;
}

}  // namespace

// Index 0 is the argument and function f has its title at f + 1. Imaginary and real parts
// alternate, so an even f is an imaginary part; function_axis_range relies on this order, and the
// "per state" labels rely on Del and Sig starting at f = 4.
const std::array<std::string, 9>& column_titles(ResultKind kind) {
    static const std::array<std::string, 9> imw = {"Frequency",   "Im[Gff(iw)]", "Re[Gff(iw)]",
                                                   "Im[Gcc(iw)]", "Re[Gcc(iw)]", "Im[Del(iw)]",
                                                   "Re[Del(iw)]", "Im[Sig(iw)]", "Re[Sig(iw)]"};
    static const std::array<std::string, 9> rew = {"Frequency",  "Im[Gff(w)]", "Re[Gff(w)]", "Im[Gcc(w)]", "Re[Gcc(w)]",
                                                   "Im[Del(w)]", "Re[Del(w)]", "Im[Sig(w)]", "Re[Sig(w)]"};
    return kind == ResultKind::imw ? imw : rew;
}

// Goes through a real options tree, so the default names have one source, BuildOptionsTree.
SpectralTree default_tree(ResultKind kind, const std::string& setup_name) {
    SpectralOptions options(kind);
    options.setup_name = setup_name;
    options.BuildOptionsTree();
    return options.Shape();
}

int function_of_graph(const std::string& text, ResultKind kind) {
    const std::string prefix = folded_prefix(text);
    const auto& titles = column_titles(kind);
    for (int f = 0; f < 8; ++f)
        if (prefix == folded_prefix(titles[static_cast<std::size_t>(f) + 1])) return f;
    return -1;
}

std::unique_ptr<glemmar::CImportData> build_spectral_table(const readers::SpectralSums& sums, int nlast,
                                                           ResultKind kind, const std::string& table_name,
                                                           FunctionRanges& ranges) {
    const auto columns = sums.columns();
    // nlast is the index of the last point, not a count: nlast = 2 gives rows 0 to 2. Each column
    // of sums must hold at least that many values.
    const int rows = nlast + 1;
    auto table = wbshared::new_table(table_name, rows, 9);
    const auto& titles = column_titles(kind);
    for (int c = 1; c <= 9; ++c)
        wbshared::set_column(*table, c, titles[static_cast<std::size_t>(c) - 1], 1, c == 1 ? glemmar::kImportArgument
                                                                                     : glemmar::kImportFunction);
    // Rows of Cells count from 0 but its columns from 1, hence the shift on the column index only.
    for (int p = 0; p < rows; ++p)
        for (int c = 1; c <= 9; ++c)
            table->Cells->SetVal(p, c, wbshared::number_text((*columns[static_cast<std::size_t>(c) - 1])[static_cast<std::size_t>(p)]));
    for (std::size_t f = 0; f < 8; ++f) {
        const std::vector<double>& values = *columns[f + 1];
        const auto first = values.begin(), last = values.begin() + rows;
        double low = rows > 0 ? *std::min_element(first, last) : 0.0;
        double high = rows > 0 ? *std::max_element(first, last) : 0.0;
        // A flat function would give an axis without length, so its upper end is raised by one: 2
        // .. 2 becomes 2 .. 3.
        if (high - low <= 1e-10) high += 1.0;
        ranges[f] = {low, high};
    }
    return table;
}

// Adds a twentieth of the span at both ends, after an imaginary part has been stretched to include
// zero. Function 0 on -3.7 .. -0.2 is stretched to -3.7 .. 0, the room is 0.185, and the axis runs
// from -3.885 to 0.185. The room beyond zero is what later lets the zero line appear for a
// function of one sign.
std::array<double, 2> function_axis_range(int function, const std::array<double, 2>& range) {
    double low = range[0], high = range[1];
    // Im G, Im Del and Im Sig keep one sign: their axis reaches zero.
    if (function % 2 == 0) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    const double room = 0.05 * (high - low);
    return {low - room, high + room};
}

// Returns rows and columns by dividing a sample page and counting the distinct top and left edges,
// so the labels follow the same division rule: 3 graphs give {3, 1}, 4 give {2, 2}.
std::pair<int, int> page_grid(int graphs) {
    // An empty page still reports one column, because the label size is divided by that number.
    if (graphs < 1) return {1, 1};
    std::vector<fenwic::CRect> cells(static_cast<std::size_t>(graphs));
    fenwic::DividePageIntoRegions(fenwic::CRect{0, 0, 2100, 2970}, graphs, 1, cells.data());
    std::set<int> tops, lefts;
    for (const fenwic::CRect& c : cells) {
        tops.insert(c.top);
        lefts.insert(c.left);
    }
    return {static_cast<int>(tops.size()), static_cast<int>(lefts.size())};
}

// Returns null and sets message when a frequency limit cannot be read; wmin is checked first, so
// only its error is told when both are bad. On success message is left as it was.
std::unique_ptr<glemmar::CImportPage> build_spectral_pages(const SpectralTree& tree, ResultKind kind,
                                                           const FunctionRanges& ranges, const std::string& wmin,
                                                           const std::string& wmax, std::string& message,
                                                           double states) {
    double from = 0, to = 0;
    if (!read_real(wmin, from)) {
        message = "Syntax error: From:";
        return nullptr;
    }
    if (!read_real(wmax, to)) {
        message = "Syntax error: To:";
        return nullptr;
    }
    const int pages = static_cast<int>(tree.pages.size());
    // Starts at 1, as the page count is raised to 1 below, so that a tree without pages or graphs
    // still allocates a valid record; PageCount and GraphCounts keep the true numbers.
    int most = 1;
    for (const auto& page : tree.pages) most = std::max(most, static_cast<int>(page.graphs.size()));
    auto record = std::make_unique<glemmar::CImportPage>();
    record->PageLayout = 1;
    record->AllocateImportData(std::max(pages, 1), most, 1, 1, 3, 3);
    const auto& titles = column_titles(kind);
    // The colour list's "Gray" and "Blue", as the views' palette holds them.
    const wbshared::ViewPalette palette = wbshared::ViewPalette::defaults();
    const fenwic::COLORREF black = 0, gray = palette.gray, blue = palette.blue;
    for (int p = 1; p <= pages; ++p) {
        const auto& page = tree.pages[static_cast<std::size_t>(p) - 1];
        const int graphs = static_cast<int>(page.graphs.size());
        // The labels' offsets are percentages of one graph: they follow the
        // rows the page is divided into, and their size its columns, so that
        // four graphs in two rows and two columns keep their labels to
        // themselves (a count of graphs, not of rows, put the frequency of
        // the top row into the lower graphs).
        const auto [k, columns] = page_grid(graphs);
        const double size = 20.0 / columns;
        for (int g = 1; g <= graphs; ++g) {
            const std::string& name = page.graphs[static_cast<std::size_t>(g) - 1];
            record->RegionNames->SetVal(g, p, name);
            record->RegionKinds->SetVal(g, p, 1);
            record->LayerCounts->SetVal(g, p, 1);
            record->LayerKinds->SetVal(1, g, p, 1);
            record->LayerNames->SetVal(1, g, p, std::string());
            // An unknown name keeps its own text as the title and gets the plain axis 0 .. 1,
            // which needs no zero line.
            const int f = function_of_graph(name, kind);
            const std::string title = f >= 0 ? titles[static_cast<std::size_t>(f) + 1] : name;
            const std::array<double, 2> yrange =
                f >= 0 ? function_axis_range(f, ranges[static_cast<std::size_t>(f)]) : std::array<double, 2>{0.0, 1.0};
            const double ymin = yrange[0], ymax = yrange[1];
            wbshared::AxisSpec x;
            x.role = 1;
            x.from = from;
            x.to = to;
            x.colour = black;
            x.placement = 2;
            x.x2 = 100;
            x.y2 = 0;
            wbshared::write_axis(*record, 1, 1, g, p, x);
            wbshared::AxisSpec y;
            y.role = 2;
            y.from = ymin;
            y.to = ymax;
            y.colour = black;
            y.placement = 1;
            y.x2 = 0;
            y.y2 = 100;
            wbshared::write_axis(*record, 2, 1, g, p, y);
            // Both comparisons are strict: a zero at the very end of the axis would fall on the
            // frame. Re Gff on 1.95 .. 3.05 gets no line, Im Gff on -3.885 .. 0.185 does.
            const bool zero_line = ymin < 0 && ymax > 0;
            if (zero_line) {
                wbshared::AxisSpec z;
                z.role = 3;
                z.title = "ThroughZero";
                z.from = from;
                z.to = to;
                z.graduated = false;
                z.colour = gray;
                z.placement = 5;
                z.marker = 1;
                z.x2 = 100;
                z.y2 = 0;
                wbshared::write_axis(*record, 3, 1, g, p, z);
            }
            // Must agree with the axes written above: the third exists only with a zero line.
            record->AxisCounts->SetVal(1, g, p, zero_line ? 3 : 2);
            if (f >= 0) {
                wbshared::CurveSpec curve;
                // The columns are found by name, so y_title has to be the exact column title and
                // not the graph's name, which may carry a number or the user's wording.
                curve.table = tree.table_name;
                curve.x_title = titles[0];
                curve.y_title = title;
                curve.colour = blue;
                wbshared::write_curve(*record, 1, 1, g, p, curve);
            }
            record->CurveCounts->SetVal(1, g, p, f >= 0 ? 1 : 0);
            record->TextCounts->SetVal(g, p, 3);
            wbshared::TextSpec label;
            label.size = size;
            label.text = kind == ResultKind::imw ? "Imaginary Frequency" : "Frequency";
            label.x = 40;
            // Scaled by the rows because the offset is a percentage of one graph's height: two
            // stacked graphs give 100 + 12 * 2 = 124.
            label.y = 100 + 12.0 * k;
            wbshared::write_text(*record, 1, g, p, label);
            // Gff and Gcc are summed over the states, Del and Sig given per
            // state (the data pass's rule): the axis of the latter says so.
            const bool per_state = f >= 4;
            // The same label object serves all three texts, so a field not set again carries over:
            // the size stays, while the angle has to go back to 0 for the third.
            label.text = per_state ? title + " per state" : title;
            label.angle = 90;
            label.x = -10;
            label.y = 80;
            wbshared::write_text(*record, 2, g, p, label);
            label.angle = 0;
            label.colour = gray;
            // The weights are whole numbers of states.
            label.text = title;
            // With states = 2, Im Gff reads "Im[Gff(w)], summed over 2 states"; with 1 the title
            // stands alone. Del and Sig say "per state" whatever the count, and an unknown graph
            // shows just its name.
            if (per_state)
                label.text = title + ", per state";
            else if (f >= 0 && states > 1.0)
                label.text = title + ", summed over " + std::to_string(std::lround(states)) + " states";
            label.x = 5;
            label.y = 5.0 * k;
            wbshared::write_text(*record, 3, g, p, label);
        }
        record->GraphCounts->SetVal(p, graphs);
        record->PageNames->SetVal(p, page.name);
    }
    record->PageCount = pages;
    return record;
}

}  // namespace kestiva::views
