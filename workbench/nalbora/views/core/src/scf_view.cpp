/*
 * Samples a charge density or potential on lines, a plane or a box and turns the samples into a
 * table, a page of curves or a 3D scene. load_scf_results sets up the tree and the options from
 * the file, and build_scf_grid then writes the table and records ranges, extents and divisions in
 * ScfRecorded. The page and scene builders read that record together with the table, so tree and
 * record must belong to the same grid build. The scene also takes the atom and bond tables from
 * build_scf_structure. Bad input is thrown as Refusal inside the function passed to build_guarded.
 */
#include "views/scf_view.h"

#include <cctype>
#include <cmath>
#include <map>

#include "lorvex/notations.h"
#include "readers/scf_map.h"
#include "readers/scf_structure.h"
#include "views/result_kinds.h"
#include "views/scene_parts.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

// Both limits are needed: 10000 divisions along two edges pass the second one, yet mean about 100
// million points.
constexpr std::int64_t kMaxSamples = 4'000'000;
constexpr int kMaxDivisions = 10000;

// The position in these lists is the quantity number used throughout. Numbers 0 to 3 are also the
// codes handed to the reader, with z before x and y; number 4 is computed here and has no reader
// code.
const char* const kDensityNames[5] = {"Rho(r)", "M_z(r)", "M_x(r)", "M_y(r)", "|M|(r)"};
const char* const kPotentialNames[5] = {"Pot(r)", "B_z(r)", "B_x(r)", "B_y(r)", "|B|(r)"};

// Texts shorter than three characters come back whole. The cast to unsigned char is needed because
// tolower is undefined for negative char values.
std::string lower3(const std::string& text) {
    std::string s = text.substr(0, 3);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string vector_name(int kind) { return kind == kChargeDensity ? "Mvec(r)" : "Bvec(r)"; }

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 along(const Point3& a, const Point3& d, double f) { return {a[0] + f * d[0], a[1] + f * d[1], a[2] + f * d[2]}; }

// Compares the cosine of the angle with 1e-6, so the test does not depend on edge lengths. A zero
// vector gives 0/0, a NaN, which fails the comparison; the callers test the lengths first.
bool perpendicular(const Point3& u, const Point3& v) {
    return std::fabs(dot(u, v)) / std::sqrt(dot(u, u) * dot(v, v)) <= 1e-6;
}

// Text that is no integer and a number outside 0 to kMaxDivisions give the same message. Zero is
// accepted and means a single point along that edge.
int read_division(const std::string& text, const char* edge) {
    const std::string message = std::string("The divisions along ") + edge + " must be a whole number from 0 to " +
                                std::to_string(kMaxDivisions) + ".";
    const int value = read_integer(text, message);
    if (value < 0 || value > kMaxDivisions) throw Refusal(message);
    return value;
}

// Returns 1 or 0 as a number because build_scf_grid adds it to the columns per line. A vector
// needs spin_coupling 2, since the x and y components are part of it.
int vector_drawing(const ResultViewTree& tree, const ScfOptions& o) {
    return tree.model().spin_coupling == 2 && (o.by_colour || o.by_symbols || o.by_vectors) ? 1 : 0;
}

// The graphs of all pages in tree order with their quantities.
struct Graph {
    Node item;
    // From 0 to 4; graphs_of refuses a graph whose name gives -1.
    int q;
};
// The order, page by page and graph by graph, fixes the column order of the table. build_scf_page
// finds its columns by walking the tree the same way. An empty result is refused, so later code
// can count on at least one read per plane.
std::vector<Graph> graphs_of(const ResultViewTree& tree) {
    std::vector<Graph> graphs;
    for (Node page : tree.Pages())
        for (Node g : tree.Children(page)) {
            const int q = scf_quantity(tree.kind(), tree.tree().Text(g));
            if (q < 0)
                throw Refusal("The graph \"" + tree.tree().Text(g) + "\" names none of the quantities of this view.");
            graphs.push_back({g, q});
        }
    if (graphs.empty()) throw Refusal("There is no graph on the plot pages: drop a quantity on a page first.");
    return graphs;
}

// One plane of samples of every reader component a build needs.
class PlaneSampler {
public:
    // m and n are divisions, so a plane has (m + 1) * (n + 1) points: 10 by 10 divisions make 121.
    PlaneSampler(const std::string& path, int m, int n) : path_(path), m_(m), n_(n) {}

    // The value of quantity q (first unit) at every point, i fastest.
    const std::vector<double>& quantity(int q, const Point3& A, const Point3& B, const Point3& C) {
        // Quantities 0 to 3 come straight from the reader. The length, number 4, is built from
        // components 1, 2 and 3, which are read first if the plane does not hold them yet.
        if (q < 4) return component(q, A, B, C);
        const auto& z = component(1, A, B, C);
        const auto& x = component(2, A, B, C);
        const auto& y = component(3, A, B, C);
        // Adding this entry does not move the three vectors referenced above, because std::map
        // keeps references valid on insertion. A container that relocates its elements would break
        // this.
        auto& length = cache_[4];
        length.resize(z.size());
        for (std::size_t i = 0; i < z.size(); ++i) length[i] = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        return length;
    }
    // The magnetisation (field) vector (x, y, z) at point i.
    Point3 vector(std::size_t i, const Point3& A, const Point3& B, const Point3& C) {
        // Puts the components in x, y, z order, while the codes run z, x, y. They come from the
        // cache after the first point, so calling this per point does not read the file again.
        return {component(2, A, B, C)[i], component(3, A, B, C)[i], component(1, A, B, C)[i]};
    }
    // The cache is keyed by component only, not by the corners. Without this call before moving to
    // the next layer, the samples of the previous layer would be returned again.
    void next_plane() { cache_.clear(); }
    const std::vector<double>& dist1() const { return dist1_; }
    const std::vector<double>& dist2() const { return dist2_; }

private:
    const std::vector<double>& component(int code, const Point3& A, const Point3& B, const Point3& C) {
        auto it = cache_.find(code);
        if (it != cache_.end()) return it->second;
        const auto points = static_cast<std::size_t>(m_ + 1) * static_cast<std::size_t>(n_ + 1);
        std::vector<double> values(points);
        // Each read refills the distances along both edges. They outlive next_plane, so they
        // describe the plane read last.
        dist1_.assign(static_cast<std::size_t>(m_) + 1, 0.0);
        dist2_.assign(static_cast<std::size_t>(n_) + 1, 0.0);
        int error = 0;
        std::string why;
        rd::VIZ_SCFMAP(dist1_, dist2_, values, code, A, B, C, m_, n_, error, path_, &why);
        if (error != 0) throw Refusal(why);
        // The values are stored after the error test, so a failed read leaves no entry behind.
        return cache_[code] = std::move(values);
    }
    std::string path_;
    int m_, n_;
    std::map<int, std::vector<double>> cache_;
    std::vector<double> dist1_, dist2_;
};

// The first value sets both ends, so a range that lies wholly above or below zero is not stretched
// to include zero. The caller owns the flag and keeps one per quantity.
void record_range(ScfRecorded& r, int q, double v, bool& first) {
    const auto qi = static_cast<std::size_t>(q);
    if (first) {
        r.low[qi] = r.high[qi] = v;
        first = false;
    }
    r.low[qi] = std::min(r.low[qi], v);
    r.high[qi] = std::max(r.high[qi], v);
}

// Works as record_range does, but for vector lengths. They are filed under the graph's quantity,
// although the vector itself is the same for every quantity.
void record_vector(ScfRecorded& r, int q, double v, bool& first) {
    const auto qi = static_cast<std::size_t>(q);
    if (first) {
        r.vector_low[qi] = r.vector_high[qi] = v;
        first = false;
    }
    r.vector_low[qi] = std::min(r.vector_low[qi], v);
    r.vector_high[qi] = std::max(r.vector_high[qi], v);
}

}  // namespace

// Gives the factor from the file's unit to the shown one. Units other than 1 leave values as read;
// 1 means 1/(A)^3 for a density and eV for a potential, as the axis texts in build_scf_page say.
double scf_unit_factor(int kind, int unit) {
    if (unit != 1) return 1.0;
    return kind == kChargeDensity ? 6.755118686118067 : kEvPerRy;
}

// Compares three letters without regard to case, so "RHO" and "Rho(r)" both give 0 for a density.
// "B_z(r)" gives -1 there, because the lists are kept apart by kind.
int scf_quantity(int kind, const std::string& graph_name) {
    const char* const* names = kind == kChargeDensity ? kDensityNames : kPotentialNames;
    const std::string key = lower3(graph_name);
    for (int q = 0; q < 5; ++q)
        if (key.size() == 3 && key == lower3(names[q])) return q;
    return -1;
}

// Numbers outside the list are pulled to its ends: -1 gives the first name and 9 gives the last.
std::string scf_quantity_name(int kind, int q) {
    const int index = q < 0 ? 0 : q > 4 ? 4 : q;  // std::clamp here draws a false uninitialised warning from g++ 12
    return (kind == kChargeDensity ? kDensityNames : kPotentialNames)[index];
}

// Returns an empty text on success. On failure it returns the reason and clears the tree, but
// leaves the options and the model as they were.
std::string load_scf_results(const std::string& path, ResultViewTree& tree, ScfOptions& o) {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = 0;
    std::string why;
    rd::VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
    if (error == 0 && (nspin < 1 || nspin > 2 || nblock < 1 || nblock > 2))
        error = 1, why = "The file " + path + " has " + std::to_string(nspin) + " spins and " + std::to_string(nblock) +
                         " spin blocks; the view takes 1 or 2 of each.";
    if (error != 0) {
        tree.tree().Clear();
        return why;
    }
    // The unit chosen earlier survives a load, so the default limits are scaled to it: a density
    // in unit 1 starts with 0 to about 0.6755 instead of 0 to 0.1.
    const double t = scf_unit_factor(tree.kind(), o.unit);
    const bool density = tree.kind() == kChargeDensity;
    o.first_limit = number_text(density ? 0.0 : -1.0 * t);
    o.second_limit = number_text(density ? 0.1 * t : 1.0 * t);
    // Four points of three coordinates each, A, B, C and D, with B, C and D one step from A along
    // the three axes. The edges are thus perpendicular in these coordinates.
    o.points = {"0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0"};
    o.divisions = {"10", "10", "10"};
    o.mode = kPlane;
    o.bonds = true;
    o.bond_length = "0.8";
    o.atom_size = "0.25";
    o.bond_thickness = "1.0";
    o.by_colour = o.by_symbols = o.by_vectors = false;
    OrbitalModel model;
    model.sort_count = -1;
    model.spin_count = nspin;
    model.spin_coupling = nblock;
    // The model is replaced before BuildTree is called, so it holds the spin counts of this file
    // by then.
    tree.model() = model;
    tree.BuildTree();
    return {};
}

// Rescales the limits to keep their physical values. Asking for the current unit or for one other
// than 0 and 1 does nothing and returns an empty text.
std::string switch_scf_unit(int kind, ScfOptions& o, int unit) {
    if (unit == o.unit || (unit != 0 && unit != 1)) return {};
    double first = 0, second = 0;
    try {
        // Both limits are read before either is changed, so a bad second limit cannot leave the
        // first one converted alone.
        first = read_number(o.first_limit, "");
        second = read_number(o.second_limit, "");
    } catch (const Refusal&) {
        return "A limit does not hold a number; the unit stays as it is.";
    }
    // Going back uses the reciprocal: a density limit of 0.1 becomes about 0.6755 in unit 1 and
    // returns to 0.1 in unit 0.
    const double factor = unit == 1 ? scf_unit_factor(kind, 1) : 1.0 / scf_unit_factor(kind, 1);
    o.first_limit = number_text(first * factor);
    o.second_limit = number_text(second * factor);
    o.unit = unit;
    return {};
}

// Lays the samples out by mode. Lines mode has one row per point along AB and one value column per
// line; plane and box modes have one row per point and one value column per graph. With vectors
// on, a vector column follows each value column.
Built<glemmar::CImportData> build_scf_grid(const ResultViewTree& tree, const ScfOptions& o, const std::string& path,
                                           ScfRecorded& r) {
    return build_guarded<glemmar::CImportData>([&] {
        const std::vector<Graph> graphs = graphs_of(tree);
        const int kind = tree.kind();
        const double t = scf_unit_factor(kind, o.unit);
        const int box = o.mode == kBox ? 1 : 0;
        const std::array<double, 2> ratios = cell_ratios(path);
        // D is requested only for a box. In the other modes the layer fraction f stays 0, so AD
        // adds nothing to the corners.
        const std::array<Point3, 4> p = read_points(o.points, box ? 4 : 3, ratios);
        int m = read_division(o.divisions[0], "AB"), n = read_division(o.divisions[1], "AC");
        int k = box ? read_division(o.divisions[2], "AD") : 0;
        const Point3 AB = minus(p[1], p[0]), AC = minus(p[2], p[0]), AD = minus(p[3], p[0]);
        // Written as a negated conjunction so that a NaN length is refused too. Lines mode is not
        // held to this test.
        if (o.mode == kPlane && !(dot(AB, AB) > 1e-6 && dot(AC, AC) > 1e-6 && perpendicular(AB, AC)))
            throw Refusal("Cannot setup plane by points A,B,C");
        if (box) {
            // A box of no divisions along an edge still has its two faces.
            m = std::max(m, 1), n = std::max(n, 1), k = std::max(k, 1);
            if (!(dot(AB, AB) > 1e-6 && dot(AC, AC) > 1e-6 && dot(AD, AD) > 1e-6 && perpendicular(AB, AC) &&
                  perpendicular(AB, AD) && perpendicular(AC, AD)))
                throw Refusal("Cannot setup cube by points A,B,C,D");
        }
        const int vectors = vector_drawing(tree, o);
        const std::int64_t plane = static_cast<std::int64_t>(m + 1) * (n + 1);
        // With 10 divisions everywhere, lines give 11 rows, a plane 121 and a box 1331. Two graphs
        // without vectors need 1 + 2 * 11 = 23 columns in lines mode and 3 in the others.
        const std::int64_t rows = o.mode == kLines ? m + 1 : plane * (k + 1);
        const std::int64_t per_graph = (o.mode == kLines ? n + 1 : 1) * (1 + vectors);
        const std::int64_t columns = 1 + static_cast<std::int64_t>(graphs.size()) * per_graph;
        // Counts sampled points and not table rows, since lines mode also reads the full plane. It
        // comes before the table is created and before the row numbers are narrowed to int.
        check_sample_count(plane * (k + 1), kMaxSamples, "The region");
        const std::string suffix = o.mode == kLines ? ", Lines" : o.mode == kPlane ? ", Plane" : ", Box";
        auto table = new_table(tree.DataName() + suffix, rows, columns);
        // The record is reset after the input checks, so a refusal up to this point keeps the
        // ranges of the previous build.
        r = ScfRecorded{};
        r.mode = o.mode;
        r.m = m, r.n = n, r.k = k;
        r.vectors = vectors != 0;
        // These flags live outside the layer loop, so a range covers the whole box and not just
        // its last layer. Graphs of the same quantity share one flag.
        std::array<bool, 5> first_value{true, true, true, true, true}, first_vector = first_value;
        const auto mi = static_cast<std::size_t>(m + 1);
        const std::string vname = vector_name(kind);
        PlaneSampler sampler(path, m, n);
        for (int layer = 0; layer <= k; ++layer) {
            sampler.next_plane();
            // The earlier raise of k to at least 1 keeps this division valid. With k = 4 the
            // layers lie at 0, 0.25, 0.5, 0.75 and 1 along AD.
            const double f = box ? static_cast<double>(layer) / k : 0.0;
            const Point3 A = along(p[0], AD, f), B = along(p[1], AD, f), C = along(p[2], AD, f);
            // Restarts in each layer because layers add rows to the same columns. Column 1 is left
            // for the argument.
            int column = 1;
            for (const Graph& g : graphs) {
                const std::vector<double>& values = sampler.quantity(g.q, A, B, C);
                const std::string qname = scf_quantity_name(kind, g.q);
                const int lines = o.mode == kLines ? n : 0;
                for (int j = 0; j <= lines; ++j) {
                    const int value_column = ++column;
                    const int vector_column = vectors ? ++column : 0;
                    if (layer == 0) {
                        std::string title = qname, vtitle = vname;
                        if (o.mode == kLines) {
                            lorvex::GetRegionTitle(title, j, qname);
                            lorvex::GetRegionTitle(vtitle, j, vname);
                        }
                        set_column(*table, value_column, title, 1, glemmar::kImportFunction);
                        if (vectors) set_column(*table, vector_column, vtitle, 3, glemmar::kImportErrorBar);
                    }
                    const int count = o.mode == kLines ? m + 1 : static_cast<int>(plane);
                    for (int i = 0; i < count; ++i) {
                        const std::size_t at = o.mode == kLines ? static_cast<std::size_t>(i) + mi * static_cast<std::size_t>(j)
                                                                : static_cast<std::size_t>(i);
                        // A layer begins plane rows after the one before: with 121 points per
                        // plane, point 5 of layer 2 goes to row 247.
                        const int row = o.mode == kLines ? i : static_cast<int>(plane * layer) + i;
                        // Scaling comes before recording, so the ranges in r are in the same unit
                        // as the table cells.
                        const double v = t * values[at];
                        table->Cells->SetVal(row, value_column, number_text(v));
                        record_range(r, g.q, v, first_value[static_cast<std::size_t>(g.q)]);
                        if (vectors) {
                            Point3 vec = sampler.vector(at, A, B, C);
                            for (double& x : vec) x *= t;
                            table->Cells->SetVal(row, vector_column, joined_numbers(vec.data(), 3));
                            record_vector(r, g.q, std::sqrt(dot(vec, vec)), first_vector[static_cast<std::size_t>(g.q)]);
                        }
                    }
                }
            }
            // The argument column.
            const std::vector<double>& x = sampler.dist1();
            const std::vector<double>& y = sampler.dist2();
            // The distances were filled by the reads of this layer. At least one took place
            // because graphs is not empty, so front() and back() below have elements.
            if (o.mode == kLines) {
                set_column(*table, 1, "Line", 1, glemmar::kImportArgument);
                for (int i = 0; i <= m; ++i) table->Cells->SetVal(i, 1, number_text(x[static_cast<std::size_t>(i)]));
                r.extent = {x.front(), x.back(), y.front(), y.back(), 0.0, 0.0};
                continue;
            }
            set_column(*table, 1, "Grid", 1, glemmar::kImportArgument);
            const double z = std::sqrt(dot(AD, AD)) * f;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= m; ++i) {
                    // The same row formula as for the values, with the sample number written out
                    // as i + (m + 1) * j. Both must change together, or positions and values would
                    // no longer match.
                    const int row = static_cast<int>(plane * layer) + i + (m + 1) * j;
                    std::string cell = number_text(x[static_cast<std::size_t>(i)]) + "," + number_text(y[static_cast<std::size_t>(j)]);
                    if (box) cell += "," + number_text(z);
                    table->Cells->SetVal(row, 1, cell);
                }
            r.extent[0] = x.front(), r.extent[1] = x.back(), r.extent[2] = y.front(), r.extent[3] = y.back();
            if (box) r.extent[4] = 0.0, r.extent[5] = std::sqrt(dot(AD, AD));
        }
        return table;
    });
}

// Reads all four points in each mode, unlike the grid, and in plane mode passes them through
// make_slab before the site tables are built.
Built<ScfStructure> build_scf_structure(const ResultViewTree& tree, const ScfOptions& o, const std::string& path) {
    return build_guarded<ScfStructure>([&] {
        // The length is read even when bonds are switched off, so text that is no number stops the
        // build either way. Zero and negative lengths are raised to 1e-6.
        const double length = std::max(read_number(o.bond_length, "Cluster: does not hold a number."), 1e-6);
        std::array<Point3, 4> p = read_points(o.points, 4, cell_ratios(path));
        if (o.mode == kPlane) make_slab(p);
        auto tables = std::make_unique<ScfStructure>(
            build_site_tables(path, p, tree.DataName(), o.bonds, length, o.mode == kPlane));
        return tables;
    });
}

// Needs a table and record built in lines mode: it draws n + 1 curves per graph against the "Line"
// column. The tree must still hold the same graphs in the same order, because columns are found by
// counting.
Built<glemmar::CImportPage> build_scf_page(const ResultViewTree& tree, const ScfOptions& o,
                                           const glemmar::CImportData& lines, const ScfRecorded& r) {
    return build_guarded<glemmar::CImportPage>([&] {
        const int kind = tree.kind();
        const double first = read_number(o.first_limit, "The first limit does not hold a number.");
        const double second = read_number(o.second_limit, "The second limit does not hold a number.");
        const PageCounts counts = count_pages(tree);
        const int curves = r.n + 1;
        auto page = std::make_unique<glemmar::CImportPage>();
        page->PageLayout = 1;
        page->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, 1, curves, 2, 3);
        const int P = counts.largest_graphs;
        const bool density = kind == kChargeDensity;
        const std::string unit = density ? (o.unit == 1 ? ", 1/(A)^3" : ", 1/(a.u.)^3") : (o.unit == 1 ? ", eV" : ", Ry");
        static const char* const kDensityTitles[5] = {"Density", "Z-Magnetization", "X-Magnetization", "Y-Magnetization",
                                                      "Abs Magnetization"};
        static const char* const kPotentialTitles[5] = {"Potential", "Z-Magnetic Field", "X-Magnetic Field",
                                                        "Y-Magnetic Field", "Abs Magnetic Field"};
        const COLORREF black = 0x000000, gray = 0x808080;
        const int per_line = r.vectors ? 2 : 1;
        // The count runs on across pages and is not reset, as the table holds the graphs of all
        // pages side by side. It starts at 1 to skip the argument column.
        int p = 0, column = 1;
        for (Node page_item : tree.Pages()) {
            ++p;
            const std::vector<Node> graphs = tree.Children(page_item);
            page->PageNames->SetVal(p, tree.tree().Text(page_item));
            page->GraphCounts->SetVal(p, static_cast<int>(graphs.size()));
            int g = 0;
            for (Node graph : graphs) {
                ++g;
                const int q = scf_quantity(kind, tree.tree().Text(graph));
                if (q < 0) throw Refusal("The graph \"" + tree.tree().Text(graph) + "\" names none of the quantities of this view.");
                page->RegionKinds->SetVal(g, p, 1);
                page->RegionNames->SetVal(g, p, tree.tree().Text(graph));
                page->LayerCounts->SetVal(g, p, 1);
                page->LayerKinds->SetVal(1, g, p, 1);
                page->LayerNames->SetVal(1, g, p, "");
                page->AxisCounts->SetVal(1, g, p, 2);
                const auto qi = static_cast<std::size_t>(q);
                // The typed limits apply to quantity 0 only; the magnetic quantities use their
                // recorded range. A constant quantity would give equal ends, hence the widening.
                double from = q == 0 ? first : r.low[qi], to = q == 0 ? second : r.high[qi];
                widen_empty_range(from, to);
                double x_from = r.extent[0], x_to = r.extent[1];
                widen_empty_range(x_from, x_to);
                write_axis(*page, 1, 1, g, p, {1, 1, "", x_from, x_to, true, 0, black, 2, 0, 0, 0, 100, 0});
                write_axis(*page, 2, 1, g, p, {2, 1, "", from, to, true, 0, black, 1, 0, 0, 0, 0, 100});
                page->CurveCounts->SetVal(1, g, p, curves);
                for (int c = 1; c <= curves; ++c) {
                    CurveSpec spec;
                    spec.table = lines.Name;
                    spec.x_title = "Line";
                    // With vectors and n = 2, the first graph reads columns 2, 4 and 6; column
                    // then becomes 7 and the next graph starts at 8. Titles are taken from the
                    // table, so they need not be formed again here.
                    spec.y_title = lines.ColumnTitles->GetVal(column + 1 + (c - 1) * per_line);
                    // Shades run from black for the first line to 196 for the last: with n = 10
                    // the sixth line gets 98. A single line is black and avoids dividing by zero.
                    const int grey = r.n == 0 ? 0 : 196 * (c - 1) / r.n;
                    spec.colour = static_cast<COLORREF>(grey | (grey << 8) | (grey << 16));
                    write_curve(*page, c, 1, g, p, spec);
                }
                column += curves * per_line;
                page->TextCounts->SetVal(g, p, 3);
                write_text(*page, 1, g, p, {"r", 0, 20, black, "Arial", 40, 12.0 * P + 100});
                write_text(*page, 2, g, p, {scf_quantity_name(kind, q) + unit, 90, 20, black, "Arial", -10, 80});
                write_text(*page, 3, g, p, {(density ? kDensityTitles : kPotentialTitles)[q], 0, 20, gray, "Arial", 5, 5.0 * P});
            }
        }
        page->PageCount = p;
        return page;
    });
}

// Draws each graph in two layers, the sampled values first and the atoms and bonds second. It
// relies on the mode stored in r and not on the one in the options, since the options may have
// changed after the grid was built.
Built<glemmar::CImportScene> build_scf_scene(const ResultViewTree& tree, const ScfOptions& o,
                                             const glemmar::CImportData& grid, const ScfRecorded& r,
                                             const ScfStructure& structure, const std::string& path,
                                             const ViewPalette& palette, const std::string& app_dir) {
    return build_guarded<glemmar::CImportScene>([&] {
        const int kind = tree.kind();
        const bool box = r.mode == kBox;
        const double first = read_number(o.first_limit, "The first limit does not hold a number.");
        const double second = read_number(o.second_limit, "The second limit does not hold a number.");
        // Size and thickness are raised to 1e-6 at least, so zero or a negative entry gives a tiny
        // shape and not a negative size.
        const double spheres = std::max(read_number(o.atom_size, "Spheres: does not hold a number."), 1e-6);
        const double tubes = std::max(read_number(o.bond_thickness, "Tubes: does not hold a number."), 1e-6);
        const SortRadii sorts = sort_radii(path);
        double rmax = 0;
        for (double radius : sorts.radii) rmax = std::max(rmax, radius);
        // Keeps the later division by rmax valid when no radius is positive.
        if (!(rmax > 0)) rmax = 1;
        const int atom_count = static_cast<int>(sorts.sort_of_atom.size());
        const PageCounts counts = count_pages(tree);
        auto scene = std::make_unique<glemmar::CImportScene>();
        // Items are sized for the fuller layer: one per atom plus one for the bonds if there is a
        // bond table, and at least the one item of the value layer.
        scene->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, 2,
                                  std::max(1, atom_count + (structure.bonds ? 1 : 0)), 3, 1);
        const double dx = std::fabs(r.extent[1] - r.extent[0]), dy = std::fabs(r.extent[3] - r.extent[2]),
                     dz = std::fabs(r.extent[5] - r.extent[4]);
        // Graph axis 2 shows z in a box and the value otherwise, so the extents go in as x, z, y.
        // A value has no length to compare, so a flat region gets a fixed 1.3 there: 2 by 1 gives
        // 1.3, 1.3, 0.65.
        const std::array<double, 3> sizes = box ? graph_sizes(dx, dz, dy) : [&] {
            std::array<double, 3> s = graph_sizes(dx, 0, dy);
            s[1] = 1.3;
            return s;
        }();
        const std::pair<double, double> x_range{r.extent[0], r.extent[1]}, y_range{r.extent[2], r.extent[3]},
            z_range{r.extent[4], r.extent[5]};
        int s = 0;
        for (Node page : tree.Pages()) {
            ++s;
            write_light(*scene, s);
            int n = 0;
            for (Node graph : tree.Children(page)) {
                ++n;
                const int q = scf_quantity(kind, tree.tree().Text(graph));
                if (q < 0) throw Refusal("The graph \"" + tree.tree().Text(graph) + "\" names none of the quantities of this view.");
                const auto qi = static_cast<std::size_t>(q);
                write_graph(*scene, n, s, tree.tree().Text(graph), sizes, 2);
                // The value layer.
                LayerAxes value;
                value.colour = palette.base_3d;
                value.shadow_opacity = "0.5";
                value.flags = box ? 0 : 1;
                if (!box) value.opacity[1] = "1.0";
                const std::pair<double, double> values{q == 0 ? first : r.low[qi], q == 0 ? second : r.high[qi]};
                // Must keep the same axis order as sizes: x, then z or the value, then y.
                value.ranges = {x_range, box ? z_range : values, y_range};
                write_layer(*scene, 1, n, s, value);
                scene->ItemCounts->SetVal(1, n, s, 1);
                ItemSpec item;
                item.kind = box ? "CROSS" : "SURF";
                item.axes = box ? std::array<int, 3>{1, 3, 2} : std::array<int, 3>{2, 1, 3};
                // A box has no value axis, so the first limit serves as the item's level and the
                // second limit is not used.
                item.level = box ? first : 0.0;
                item.base = colour_texts(palette.base_3d, "1.0");
                item.table = grid.Name;
                // These titles must equal those written by build_scf_grid in plane or box mode;
                // lines mode names its columns differently. The vector columns of several graphs
                // share a title, but they also hold the same vectors.
                item.x_title = "Grid";
                item.y_title = scf_quantity_name(kind, q);
                item.z_title = vector_name(kind);
                item.z_bound = r.vectors;
                // Vector options switched on after a grid was built without vectors have no
                // effect, as that table has no vector column.
                const bool on = r.vectors;
                set_vector_field(item, on && o.by_colour, on && o.by_symbols, on && o.by_vectors, r.vector_low[qi],
                                 r.vector_high[qi], palette, app_dir);
                write_item(*scene, 1, 1, n, s, item);
                // The structure layer: a sphere at every site of each atom,
                // then the bonds.
                LayerAxes frame;
                frame.colour = palette.base_3d;
                frame.shadow_opacity = "0.5";
                frame.ranges = {x_range, box ? z_range : std::pair<double, double>{0.0, 1.0}, y_range};
                write_layer(*scene, 2, n, s, frame);
                int items = 0;
                if (structure.atoms)
                    for (int a = 1; a <= atom_count; ++a) {
                        const int sort = sorts.sort_of_atom[static_cast<std::size_t>(a - 1)];
                        // An atom whose sort has no radius is drawn at the largest size. Its
                        // colour is decided separately below and needs only sort >= 1.
                        const double radius = sort >= 1 && sort <= static_cast<int>(sorts.radii.size())
                                                  ? sorts.radii[static_cast<std::size_t>(sort - 1)]
                                                  : rmax;
                        ItemSpec atom;
                        atom.base = colour_texts(palette.base_3d, "1.0");
                        atom.marker_file = ball_path(app_dir);
                        atom.marker_colour_mode.clear();
                        atom.marker_colour = colour_texts(sort >= 1 ? palette.supplementary_rgb(sort) : palette.base_3d, "1.0");
                        // Dividing by the graph size of each axis keeps the sphere round on a
                        // graph with unequal sides. With atom size 0.25, side 1.3 and a radius of
                        // half rmax the marker size is about 0.096.
                        for (std::size_t c = 0; c < 3; ++c) atom.marker_size[c] = number_text(spheres / sizes[c] * radius / rmax);
                        atom.marker_size[3] = atom.marker_size[4] = "";
                        atom.shading[1] = "FALSE";
                        atom.table = structure.atoms->Name;
                        // Each atom has its own pair of columns, numbered from 1: atom 3 uses XY3
                        // and Z3.
                        atom.x_title = "XY" + integer_text(a);
                        atom.y_title = "Z" + integer_text(a);
                        write_item(*scene, ++items, 2, n, s, atom);
                    }
                if (structure.bonds) {
                    ItemSpec bond;
                    bond.base = {"0.75", "0.75", "0.75", "1.0"};
                    bond.marker_colour_mode.clear();
                    bond.marker_size = {"0.01", "0.01", "0.01", "", ""};
                    // The last three entries are the tube thickness per axis, divided by the graph
                    // size for the same reason as the spheres.
                    bond.shading = {"VERTEX", "FALSE", "TRUE", "TRUE", "0.025", "20", number_text(tubes / sizes[0]),
                                    number_text(tubes / sizes[1]), number_text(tubes / sizes[2])};
                    bond.table = structure.bonds->Name;
                    bond.x_title = "XY";
                    bond.y_title = "Z";
                    write_item(*scene, ++items, 2, n, s, bond);
                }
                scene->ItemCounts->SetVal(2, n, s, items);
            }
            // Comes after the graph loop because n holds the number of graphs on the page only
            // then.
            write_scene_values(*scene, s, tree.tree().Text(page), n, palette.background_3d);
        }
        scene->SceneCount = s;
        return scene;
    });
}

}  // namespace nalbora::views
