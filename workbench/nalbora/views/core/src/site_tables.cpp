/*
 * Turns a region of a crystal into tables for a picture of its atoms: one holds the site positions
 * grouped by atom, the other the two end points of the bonds. read_points converts typed
 * coordinates into region points, and make_slab gives a plane the small thickness that makes it a
 * region with four corners. build_site_tables reads the sites in two passes, first the count and
 * then the data, and passes them to find_bonds when bonds are wanted. A reader error ends in a
 * Refusal that carries the reader's own reason.
 */
#include "views/site_tables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "readers/lattice_sites.h"
#include "readers/scf_structure.h"
#include "views/build_support.h"

namespace nalbora::views {

namespace rd = nalbora::readers;

namespace {

// The most sites a region may hold.
constexpr std::int64_t kMaxSites = 200'000;

// sort_of_atom has natom entries while radii has nsort, so the radius of an atom is reached
// through its sort.
struct Structure {
    int natom = 0, nsort = 0;
    std::vector<int> sort_of_atom;
    std::vector<double> ratios, radii;
};

// Reads the file twice: the first call yields the counts, the second fills arrays sized from them.
// A returned Structure has at least one atom and one sort, since smaller counts are refused before
// anything is sized.
Structure read_structure(const std::string& path) {
    Structure s;
    int nspin = 0, nblock = 0, error = 0;
    std::string why;
    rd::VIZ_SCFDIMS(s.natom, s.nsort, nspin, nblock, error, path, &why);
    if (error != 0) throw Refusal(why);
    if (s.natom < 1 || s.nsort < 1) throw Refusal("The file " + path + " holds no atoms.");
    s.sort_of_atom.assign(static_cast<std::size_t>(s.natom), 0);
    // The charges, like the labels with their 10 characters per atom, are only buffers for the
    // reader and are dropped on return.
    std::vector<double> charges(static_cast<std::size_t>(s.nsort));
    s.ratios.assign(2, 1.0);
    s.radii.assign(static_cast<std::size_t>(s.nsort), 0.0);
    std::vector<char> labels(static_cast<std::size_t>(10 * s.natom));
    // The reader gets copies, so s.natom and s.nsort keep the values the arrays were sized with.
    int natom = s.natom, nsort = s.nsort;
    rd::VIZ_SCFSTRU(natom, nsort, nspin, nblock, s.sort_of_atom, charges, s.ratios, s.radii, labels, error, path, &why);
    if (error != 0) throw Refusal(why);
    return s;
}

double norm(const Point3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

std::array<double, 2> cell_ratios(const std::string& path) {
    const Structure s = read_structure(path);
    return {s.ratios[0], s.ratios[1]};
}

SortRadii sort_radii(const std::string& path) {
    Structure s = read_structure(path);
    return {std::move(s.sort_of_atom), std::move(s.radii)};
}

// Takes the texts point by point, x, y, z in turn, so the y of point C is texts[7]. count may be
// at most 4; points from count on stay at zero.
std::array<Point3, 4> read_points(const std::array<std::string, 12>& texts, int count, const std::array<double, 2>& ratios) {
    static const char* const kPoint = "ABCD";
    static const char* const kAxis = "xyz";
    std::array<Point3, 4> points{};
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c) {
            const std::string field = std::string("Point ") + kPoint[p] + " " + kAxis[c];
            double v = read_number(texts[static_cast<std::size_t>(3 * p + c)], field + " does not hold a number.");
            // y and z are typed in units of their own axis and brought to the scale of x here:
            // with ratios {1.0, 1.6} a z of 0.5 becomes 0.8.
            if (c == 1) v *= ratios[0];
            if (c == 2) v *= ratios[1];
            points[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] = v;
        }
    return points;
}

// Expects A, B and C in the first three places and overwrites D. The three move down the normal by
// 0.001 and D is set the same distance above the old A, so the given plane lies in the middle of
// the slab. For A at the origin, B on x and C on y, A ends at z = -0.001 and D at z = 0.001.
void make_slab(std::array<Point3, 4>& pts) {
    const Point3 u = minus(pts[1], pts[0]), v = minus(pts[2], pts[0]);
    Point3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The slab is 0.002 thick whatever the size of the rectangle.
    const double length = norm(n);
    // Points on one line have no normal; n is then zero instead of a division by zero, and D
    // coincides with A.
    for (double& x : n) x = length > 0 ? 0.001 * x / length : 0.0;
    // Copied before the loop shifts pts[0], since D is measured from the old A.
    const Point3 a = pts[0];
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c) pts[static_cast<std::size_t>(p)][static_cast<std::size_t>(c)] -= n[static_cast<std::size_t>(c)];
    for (int c = 0; c < 3; ++c) pts[3][static_cast<std::size_t>(c)] = a[static_cast<std::size_t>(c)] + n[static_cast<std::size_t>(c)];
}

// Returns index pairs with the later site first, ordered by the first index and then by the
// second. Sites exactly at the cut-off are not joined.
std::vector<std::pair<int, int>> find_bonds(const std::vector<Point3>& sites, double length) {
    std::vector<std::pair<int, int>> bonds;
    // Written as a negation so that a NaN cut-off also gives no bonds.
    if (sites.empty() || !(length > 0)) return bonds;
    // Sites sorted into cubes of the cut-off's size: a bond joins sites of
    // the same or of neighbouring cubes only.
    using Key = std::tuple<long long, long long, long long>;
    // With a cut-off of 3, x = -0.5 falls into cube -1 and x = 2 into cube 0; being neighbours,
    // they are still compared.
    const auto key = [&](const Point3& p) {
        return Key{static_cast<long long>(std::floor(p[0] / length)), static_cast<long long>(std::floor(p[1] / length)),
                   static_cast<long long>(std::floor(p[2] / length))};
    };
    std::map<Key, std::vector<int>> cells;
    for (std::size_t i = 0; i < sites.size(); ++i) cells[key(sites[i])].push_back(static_cast<int>(i));
    const double limit = length * length;
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const auto [x, y, z] = key(sites[s]);
        std::vector<int> near;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find(Key{x + dx, y + dy, z + dz});
                    if (it == cells.end()) continue;
                    // Taking only earlier sites lists a pair once and keeps a site from bonding to
                    // itself.
                    for (int r : it->second)
                        if (r < static_cast<int>(s)) near.push_back(r);
                }
        // The candidates arrive cube by cube; sorting puts the bonds back into site order.
        std::sort(near.begin(), near.end());
        for (int r : near) {
            const Point3 d = minus(sites[s], sites[static_cast<std::size_t>(r)]);
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < limit) bonds.emplace_back(static_cast<int>(s), r);
        }
    }
    return bonds;
}

SiteTables build_site_tables(const std::string& path, const std::array<Point3, 4>& region, const std::string& name,
                             bool bonds_wanted, double cutoff, bool flat) {
    const Structure structure = read_structure(path);
    const rd::Vec3 A = region[0], B = region[1], C = region[2], D = region[3];
    int count = 0, natom = 0, nsort = 0, error = 0;
    std::string why;
    // Room for a single site, as the first pass is there to obtain the count.
    std::vector<double> positions(3), radii(1);
    std::vector<int> atoms(1);
    rd::VIZ_SCFSITES(A, B, C, D, positions, radii, atoms, count, natom, nsort, 1, error, path, &why);
    if (error != 0) throw Refusal(why);
    // The limit is applied before the count decides how much memory is taken.
    check_sample_count(count, kMaxSites, "The sites of the region");
    // A region without sites still gets buffers for one, so the second pass never receives empty
    // vectors.
    const auto n = static_cast<std::size_t>(std::max(count, 1));
    positions.assign(3 * n, 0.0);
    radii.assign(n, 0.0);
    atoms.assign(n, 0);
    rd::VIZ_SCFSITES(A, B, C, D, positions, radii, atoms, count, natom, nsort, 2, error, path, &why);
    if (error != 0) throw Refusal(why);
    SiteTables t;
    t.edges = {norm(minus(B, A)), norm(minus(C, A)), norm(minus(D, A))};
    std::vector<Point3> sites(static_cast<std::size_t>(count));
    // A flat picture loses its heights before the bonds are sought, so the cut-off then applies to
    // distances within the plane.
    for (std::size_t i = 0; i < sites.size(); ++i)
        sites[i] = {positions[3 * i], positions[3 * i + 1], flat ? 0.0 : positions[3 * i + 2]};
    // Two columns per atom of the structure, the atom's sites in reader order.
    const int atom_count = structure.natom;
    std::vector<std::vector<std::size_t>> of_atom(static_cast<std::size_t>(atom_count));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const int a = atoms[i];
        // Atom numbers from the reader start at 1. A site with a number outside the structure gets
        // no place in the atom table but stays in sites and can still take part in a bond.
        if (a >= 1 && a <= atom_count) of_atom[static_cast<std::size_t>(a - 1)].push_back(i);
    }
    // Starts at 1 so that the table has a row even when no site was found; shorter columns leave
    // their lower cells unset.
    std::size_t longest = 1;
    for (const auto& list : of_atom) longest = std::max(longest, list.size());
    t.atoms = new_table(name + ", Atoms", static_cast<std::int64_t>(longest), 2 * static_cast<std::int64_t>(atom_count));
    const auto xy = [&](const Point3& p) { return number_text(p[0]) + "," + number_text(p[1]); };
    // Atom a owns columns 2a - 1 and 2a, so atom 3 fills columns 5 and 6. Columns count from 1,
    // rows from 0.
    for (int a = 1; a <= atom_count; ++a) {
        set_column(*t.atoms, 2 * a - 1, "XY" + integer_text(a), 2, glemmar::kImportArgument);
        set_column(*t.atoms, 2 * a, "Z" + integer_text(a), 1, glemmar::kImportFunction);
        const auto& list = of_atom[static_cast<std::size_t>(a - 1)];
        for (std::size_t r = 0; r < list.size(); ++r) {
            t.atoms->Cells->SetVal(static_cast<int>(r), 2 * a - 1, xy(sites[list[r]]));
            t.atoms->Cells->SetVal(static_cast<int>(r), 2 * a, number_text(sites[list[r]][2]));
        }
    }
    if (!bonds_wanted) return t;
    const std::vector<std::pair<int, int>> bonds = find_bonds(sites, cutoff);
    // Without bonds the second table is not created, so a caller has to expect t.bonds unset even
    // when bonds were wanted.
    if (bonds.empty()) return t;
    t.bonds = new_table(name + ", Bonds", 2 * static_cast<std::int64_t>(bonds.size()), 2);
    set_column(*t.bonds, 1, "XY", 2, glemmar::kImportArgument);
    set_column(*t.bonds, 2, "Z", 1, glemmar::kImportFunction);
    int row = 0;
    // A bond takes two successive rows, one per end: bond 0 fills rows 0 and 1, bond 1 rows 2 and
    // 3.
    for (const auto& [s, r] : bonds)
        for (int site : {s, r}) {
            t.bonds->Cells->SetVal(row, 1, xy(sites[static_cast<std::size_t>(site)]));
            t.bonds->Cells->SetVal(row, 2, number_text(sites[static_cast<std::size_t>(site)][2]));
            ++row;
        }
    return t;
}

}  // namespace nalbora::views
