/*
 * Turns a result file into a tree of atoms and orbitals, and that tree plus the user's options
 * into a three-dimensional picture of balls, bonds and orbital shapes. Loading fills the model and
 * resets the options; stepping the harmonics changes the model and rebuilds the tree. The site
 * tables must be built before the scene, which takes its edges and table names from them. Both
 * builds run inside build_guarded and stop by throwing Refusal.
 */
#include "views/atm_view.h"

#include <cmath>

#include "readers/scf_structure.h"
#include "views/orbital_columns.h"
#include "views/scene_parts.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

// Indexed by l, so a caller must have l within 0 to 3; orbital_shape_label checks this before it
// reads a letter.
constexpr const char* kLetters = "spdf";

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Compares the cosine of the angle, not the bare dot product, so the limit does not depend on the
// vectors' lengths: (1,0,0) and (0.001,1,0) give about 0.001 and fail. A zero vector gives 0/0,
// and the comparison with NaN is false, so it counts as not perpendicular.
bool perpendicular(const Point3& u, const Point3& v) {
    return std::fabs(dot(u, v)) / std::sqrt(dot(u, u) * dot(v, v)) <= 1e-6;
}

// Writes a number of tenths without the decimal point: 5 becomes "05" and 15 stays "15". Callers
// pass absolute values and put the sign in front themselves.
std::string two_digits(int tenths) {
    const std::string digits = std::to_string(tenths);
    return digits.size() < 2 ? "0" + digits : digits;
}

// The orbital shape's colour by the sort of its atom.
int orbital_colour(int sort) {
    // Sorts count from 1, hence the index sort - 1: sort 3 takes colour 1. Sorts outside 1 to 9
    // share colour 10.
    static const int kColours[9] = {2, 3, 1, 5, 6, 4, 8, 9, 7};
    return sort >= 1 && sort <= 9 ? kColours[sort - 1] : 10;
}

}  // namespace

// Returns twice j and twice mj, which keeps half-integers exact in int. For l = 1, c = 1 gives
// (1,-1), (1,1), (3,-3) for m = -1, 0, 1, and c = 2 gives (3,-1), (3,1), (3,3): six different
// states. The m == l branch is what brings in the two outermost states, mj = -(l+1/2) and l+1/2.
std::pair<int, int> spinor_state(int l, int m, int c) {
    if (l == 0) return {1, c == 1 ? -1 : 1};
    if (m == l) return {2 * l + 1, c == 1 ? -(2 * l + 1) : 2 * l + 1};
    return {c == 1 ? 2 * l - 1 : 2 * l + 1, 2 * m + 1};
}

// Builds the name that build_atm_scene uses as the stem of a polygon file, so a change in spelling
// here changes which file is looked up. An l or m out of range, or an unknown harmonics value,
// gives an empty name.
std::string orbital_shape_label(int harmonics, int l, int m, int c) {
    static const char* const kCubicNames[4][7] = {
        {"s-cub"},
        {"p-cub-x", "p-cub-y", "p-cub-z"},
        {"d-cub-yz", "d-cub-zx", "d-cub-xy", "d-cub-x2-y2", "d-cub-3z2-1"},
        {"f-cub-x(5x2-3)", "f-cub-y(5y2-3)", "f-cub-z(5z2-3)", "f-cub-y(x2-z2)", "f-cub-z(x2-y2)", "f-cub-x(y2-z2)",
         "f-cub-xyz"}};
    if (l < 0 || l > 3 || m < -l || m > l) return {};
    const char letter = kLetters[l];
    switch (harmonics) {
        // m + l moves the range -l..l to 0..2l, the filled part of a row: l = 2, m = 0 picks entry
        // 2, "d-cub-xy".
        case kCubic: return kCubicNames[l][m + l];
        case kSpherical:
            if (l == 0) return "s-sph";
            // The sign is written apart from the absolute value so that m = 0 also gets one: l =
            // 1, m = 0 gives "p-sph-m=+0".
            return std::string(1, letter) + "-sph-m=" + (m < 0 ? "-" : "+") + std::to_string(std::abs(m));
        case kSpinor:
        case kRelativistic: {
            const auto [twice_j, twice_mj] = spinor_state(l, m, c);
            // Five times twice_j is ten times j, the tenths that two_digits expects: twice_j = 3
            // gives 15, so the text is "(j=15)".
            const std::string j = "(j=" + two_digits(5 * twice_j) + ")";
            if (harmonics == kSpinor)
                return std::string(1, letter) + "-spinor-m=" + (twice_mj < 0 ? "-" : "+") + two_digits(5 * std::abs(twice_mj)) + j;
            static const char* const kHalf[] = {"g6-1", "g6+1"};
            static const char* const kThreeHalves[] = {"g8-3", "g8-1", "g8+1", "g8+3"};
            static const char* const kFiveHalves[] = {"g7-1", "g7+1", "g8-3", "g8-1", "g8+1", "g8+3"};
            static const char* const kSevenHalves[] = {"g6-1", "g6+1", "g7-1", "g7+1", "g8-3", "g8-1", "g8+1", "g8+3"};
            // Each list holds 2j + 1 names, and l up to 3 keeps twice_j at 7 or below, so the last
            // list serves as the remaining case.
            const char* const* list = twice_j == 1 ? kHalf : twice_j == 3 ? kThreeHalves : twice_j == 5 ? kFiveHalves : kSevenHalves;
            // Both terms are odd, so the division is exact and n runs from 0 to twice_j, inside
            // the chosen list. For l = 1, m = 0, c = 2 the state is (3,1), n is 2 and the label is
            // "p-relcub-g8+1(j=15)".
            const int n = (twice_mj + twice_j) / 2;  // states of the same j by increasing mj
            return std::string(1, letter) + "-relcub-" + list[n] + j;
        }
        default: return {};
    }
}

// Returns an empty string on success and the reason on failure. A failure clears the tree but
// leaves the options and the old model as they were.
std::string load_atm_results(const std::string& path, ResultViewTree& tree, AtmOptions& o) {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = 0;
    std::string why;
    rd::VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
    // The counts size the arrays below, so they are checked before anything is allocated from
    // them.
    if (error == 0 && (natom < 1 || nsort < 1 || nspin < 1 || nspin > 2 || nblock < 1 || nblock > 2))
        error = 1, why = "The file " + path + " holds " + std::to_string(natom) + " atoms of " + std::to_string(nsort) +
                         " sorts with " + std::to_string(nspin) + " spins; the view needs atoms and 1 or 2 spins.";
    std::vector<int> sorts, flags, numbers;
    std::vector<double> charges, radii;
    std::string labels;
    if (error == 0) {
        sorts.assign(static_cast<std::size_t>(natom), 0);
        charges.assign(static_cast<std::size_t>(nsort), 0.0);
        radii.assign(static_cast<std::size_t>(nsort), 0.0);
        std::vector<double> ratios(2);
        // Each atom takes ten label characters and four entries in flags and numbers;
        // fill_orbitals is handed the same arrays and relies on this layout.
        labels.assign(static_cast<std::size_t>(10 * natom), ' ');
        flags.assign(static_cast<std::size_t>(4 * natom), 0);
        numbers.assign(flags.size(), 0);
        rd::VIZ_ATMDATA(natom, nsort, nspin, nblock, 3, sorts, charges, ratios, radii, labels, flags, numbers, error,
                        path, &why);
    }
    if (error != 0) {
        tree.tree().Clear();
        return why;
    }
    OrbitalModel model;
    model.atom_count = natom;
    model.sort_count = nsort;
    model.spin_count = nspin;
    model.spin_coupling = nblock;
    fill_orbitals(model, natom, flags, numbers, labels);
    // The model is replaced in one move after both reads succeeded, and BuildTree comes last
    // because the tree is made from it.
    tree.model() = std::move(model);
    o.mode = 0;
    // Three texts for each of A, B, C and D: the origin and the ends of the three unit axes. These
    // defaults are mutually perpendicular.
    o.points = {"0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0"};
    o.bonds = true;
    o.cluster = "0.8";
    o.spheres = "0.25";
    o.tubes = "1.0";
    o.mags = o.mags_enabled = false;
    tree.BuildTree();
    return {};
}

// Moves to the next harmonics that the spin coupling allows. Both magnetic flags are overwritten
// to follow the new harmonics, so an earlier choice by the user does not survive the step.
void next_atm_harmonics(ResultViewTree& tree, AtmOptions& o) {
    OrbitalModel& m = tree.model();
    m.harmonics = next_harmonics(m.harmonics, m.spin_coupling);
    o.mags = o.mags_enabled = is_relativistic(m.harmonics);
    tree.BuildTree();
}

Built<SiteTables> build_atm_tables(const ResultViewTree& tree, const AtmOptions& o, const std::string& path) {
    return build_guarded<SiteTables>([&] {
        // Zero and negative input is raised to 1e-6 rather than refused; only text that is not a
        // number stops the build.
        const double cutoff = std::max(read_number(o.cluster, "Cluster: does not hold a number."), 1e-6);
        std::array<Point3, 4> p = read_points(o.points, 4, cell_ratios(path));
        const Point3 u = minus(p[1], p[0]), v = minus(p[2], p[0]), w = minus(p[3], p[0]);
        // The lengths are tested first, so that coinciding points are refused before an angle is
        // taken from a vector of almost no length.
        const bool plane_ok = dot(u, u) > 1e-6 && dot(v, v) > 1e-6 && perpendicular(u, v);
        // A slab needs only the plane A, B, C, so D is not checked there; a cube also needs D off
        // the plane and at right angles to both edges.
        if (o.mode == 1 && !plane_ok) throw Refusal("Cannot setup plane by points A,B,C");
        if (o.mode == 0 && !(plane_ok && dot(w, w) > 1e-6 && perpendicular(u, w) && perpendicular(v, w)))
            throw Refusal("Cannot setup cube by points A,B,C,D");
        // Done after the checks, so they judge the points as the user gave them.
        if (o.mode == 1) make_slab(p);
        return std::make_unique<SiteTables>(build_site_tables(path, p, tree.DataName(), o.bonds, cutoff, o.mode == 1));
    });
}

Built<glemmar::CImportScene> build_atm_scene(const ResultViewTree& tree, const AtmOptions& o, const SiteTables& tables,
                                             const std::string& path, const ViewPalette& palette,
                                             const std::string& app_dir) {
    return build_guarded<glemmar::CImportScene>([&] {
        // Without an atom table there are no positions to draw. The refusal carries an empty
        // message, so it has no reason to show.
        if (!tables.atoms) throw Refusal("");
        const OrbitalModel& model = tree.model();
        const double spheres = std::max(read_number(o.spheres, "Spheres: does not hold a number."), 1e-6);
        const double tubes = std::max(read_number(o.tubes, "Tubes: does not hold a number."), 1e-6);
        SortRadii sorts = sort_radii(path);
        double rmax = 0;
        for (double& r : sorts.radii) {
            // Changes the list itself, since r is a reference, and does so before the maximum is
            // taken. With at least one sort, rmax is then above zero and can divide the ball sizes
            // below.
            if (r <= 1e-5) r = 1;
            rmax = std::max(rmax, r);
        }
        const int atom_count = static_cast<int>(sorts.sort_of_atom.size());
        const auto [e1, e2, e3] = tables.edges;
        std::array<double, 3> sizes;
        if (o.mode == 1) {
            // The second scene direction carries the third edge, here and in axes.ranges. A slab
            // passes 0 for it and then gets the fixed height 1.3, because the marker sizes below
            // divide by sizes[1].
            sizes = graph_sizes(e1, 0, e2);
            sizes[1] = 1.3;
        } else {
            sizes = graph_sizes(e1, e3, e2);
        }
        const PageCounts counts = count_pages(tree);
        auto scene = std::make_unique<glemmar::CImportScene>();
        // These are capacities, not final counts: they take the largest graph and child numbers
        // found on any page, and at least one page even for an empty tree. Items need room for the
        // atoms, the orbitals and one bond item.
        scene->AllocateImportData(std::max(counts.pages, 1), counts.largest_graphs, 1,
                                  std::max(1, atom_count + counts.largest_children + (tables.bonds ? 1 : 0)), 3, 1);
        LayerAxes axes;
        axes.colour = palette.base_3d;
        axes.shadow_opacity = "0.5";
        axes.ranges = {std::pair{0.0, e1}, std::pair{0.0, e3}, std::pair{0.0, e2}};
        const bool magnetic = o.mags && model.spin_coupling == 2 && is_relativistic(model.harmonics);
        const auto sort_of = [&](int atom) { return sorts.sort_of_atom[static_cast<std::size_t>(atom)]; };
        const auto radius_of = [&](int atom) {
            const int s = sort_of(atom);
            // An atom whose sort has no radius is drawn at the largest size instead of reading
            // outside the list.
            return s >= 1 && s <= static_cast<int>(sorts.radii.size()) ? sorts.radii[static_cast<std::size_t>(s - 1)] : rmax;
        };
        int s = 0;
        for (Node page : tree.Pages()) {
            ++s;
            write_light(*scene, s);
            int n = 0;
            for (Node graph : tree.Children(page)) {
                ++n;
                write_graph(*scene, n, s, tree.tree().Text(graph), sizes, 1);
                write_layer(*scene, 1, n, s, axes);
                const std::vector<Node> children = tree.Children(graph);
                // Balls and bonds become translucent when the graph has children, so that orbital
                // shapes around the atoms stay visible.
                const std::string alpha = children.empty() ? "1.0" : "0.3";
                int items = 0;
                // Must run before an item's own settings: it points the item at the atom table,
                // and the bond item replaces that afterwards.
                const auto common = [&](ItemSpec& item) {
                    item.marker_colour_mode.clear();
                    item.shading[1] = "FALSE";
                    item.table = tables.atoms->Name;
                };
                for (Node child : children) {
                    OrbitalRef ref;
                    // A whole shell has no single shape, so only single components are drawn.
                    if (!tree.FindOrbital(tree.tree().Text(child), ref) || ref.shell()) continue;
                    // Component numbers count from 1, sixteen to a spin, with l * (l + 1) + m
                    // inside each sixteen. Component 23 with l = 2 gives within = 6, spin = 2 and
                    // m = 0.
                    const int within = (ref.component - 1) % 16, spin = (ref.component - 1) / 16 + 1;
                    const int m = within - ref.l * (ref.l + 1);
                    ItemSpec item;
                    common(item);
                    item.base = colour_texts(palette.base_3d, "1.0");
                    item.marker_file = polygon_path(app_dir, "Polygons",
                                                    orbital_shape_label(model.harmonics, ref.l, m, spin) +
                                                        (magnetic ? "-mag" : "") + ".pol");
                    item.marker_colour = colour_texts(palette.supplementary_rgb(orbital_colour(sort_of(ref.atom))), "1.0");
                    // Dividing by the size of each direction cancels the box's stretching, so the
                    // shape keeps its proportions; a slab's second value is 0.5 / 1.3, about
                    // 0.385.
                    item.marker_size = {number_text(0.5 / sizes[0]), number_text(0.5 / sizes[1]), number_text(0.5 / sizes[2]), "", ""};
                    // Atoms count from 0 here but from 1 in the column titles: atom 0 reads
                    // columns "XY1" and "Z1".
                    item.x_title = "XY" + integer_text(ref.atom + 1);
                    item.y_title = "Z" + integer_text(ref.atom + 1);
                    write_item(*scene, ++items, 1, n, s, item);
                }
                for (int a = 0; a < atom_count; ++a) {
                    ItemSpec item;
                    common(item);
                    item.base = {"0.0", "1.0", "1.0", "1.0"};
                    item.marker_file = ball_path(app_dir);
                    item.marker_colour = colour_texts(palette.supplementary_rgb(std::min(std::max(sort_of(a), 1), 10)), alpha);
                    // Scaled so that the largest sort gets exactly the user's value: with 0.25, an
                    // atom of half the largest radius gets 0.125.
                    const double size = spheres * radius_of(a) / rmax;
                    item.marker_size = {number_text(size / sizes[0]), number_text(size / sizes[1]), number_text(size / sizes[2]), "", ""};
                    item.x_title = "XY" + integer_text(a + 1);
                    item.y_title = "Z" + integer_text(a + 1);
                    write_item(*scene, ++items, 1, n, s, item);
                }
                if (tables.bonds) {
                    ItemSpec bond;
                    common(bond);
                    bond.base = {"0.75", "0.75", "0.75", alpha};
                    bond.marker_size = {"0.01", "0.01", "0.01", "", ""};
                    bond.shading = {"VERTEX", "FALSE", "TRUE", "TRUE", "0.025", "20", number_text(tubes / sizes[0]),
                                    number_text(tubes / sizes[1]), number_text(tubes / sizes[2])};
                    bond.table = tables.bonds->Name;
                    bond.x_title = "XY";
                    bond.y_title = "Z";
                    write_item(*scene, ++items, 1, n, s, bond);
                }
                scene->ItemCounts->SetVal(1, n, s, items);
            }
            write_scene_values(*scene, s, tree.tree().Text(page), n, palette.background_3d);
        }
        // The true number of pages, which is 0 for an empty tree although room for one was
        // allocated.
        scene->SceneCount = s;
        return scene;
    });
}

}  // namespace nalbora::views
