/*
 * Lists atom sites of a periodic lattice and answers which atom lies at a point or inside a box.
 * VIZ_SITELIST folds the atoms towards the origin, adds lattice translations and sorts the sites
 * by distance from the origin. VIZ_SITEFIND searches such a list, kept between calls and rebuilt
 * only when first_call is set, so the first query for a structure must set it. VIZ_SCFSITES reads
 * a structure from a file, builds a list of its own around the box corner and leaves the kept one
 * alone.
 */
#include "readers/lattice_sites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "readers/scf_structure.h"

namespace nalbora::readers {

namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 combine(double f1, const Vec3& a1, double f2, const Vec3& a2, double f3, const Vec3& a3) {
    return {f1 * a1[0] + f2 * a2[0] + f3 * a3[0], f1 * a1[1] + f2 * a2[1] + f3 * a3[1],
            f1 * a1[2] + f2 * a2[2] + f3 * a3[2]};
}
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The number of sites per atom a list of radius e may need: the volume of a
// sphere of radius e twice over the cell volume, at least 100.
int sites_per_atom(double e, double volume) {
    // With e = 3 and a volume of 1 the ratio is 226.2 and the result 226; with e = 2 it is 67.0,
    // so the floor of 100 applies. The absolute value is needed because a left-handed set of
    // vectors has a negative volume.
    const double ratio = (8.0 * std::numbers::pi / 3.0) * e * e * e / std::fabs(volume);
    const double bounded = std::min(ratio, 1e7);  // a degenerate cell must not ask for the whole memory
    return std::max(100, static_cast<int>(bounded));
}

// The site list kept between calls of VIZ_SITEFIND.
SiteList& shared_sites() {
    // One list serves the whole program: a build for one structure replaces the previous one, and
    // before the first build the list is empty.
    static SiteList list;
    return list;
}

}  // namespace

// Three consecutive numbers form one vector, and nine are read without a size check, so the span
// must hold at least that many.
Translations Translations::from_block(std::span<const double> nine) {
    Translations t;
    for (int k = 0; k < 3; ++k) {
        t.a1[k] = nine[k];
        t.a2[k] = nine[3 + k];
        t.a3[k] = nine[6 + k];
    }
    return t;
}

// The sign is kept: negative for a left-handed set, zero when the three vectors lie in a plane.
// VIZ_CELLVEC needs the sign to match its cross products, while VIZ_SITELIST takes the absolute
// value.
double Translations::volume() const { return dot(a1, cross(a2, a3)); }

double reduce_fraction(double f) {
    // trunc cuts towards zero, so a negative input leaves a negative rest that is lifted by one:
    // 2.75 gives 0.75 and -0.25 also gives 0.75. A negative rest too small to register in the sum
    // comes out as exactly 1.
    double rest = f - std::trunc(f);
    if (rest < 0) rest += 1.0;
    return rest;
}

// The fractions along t come from the cross products divided by the volume, which must not be
// zero; VIZ_SITELIST tests that before it calls. A negative mode returns the unreduced fractions,
// mode 1 the equivalent point inside the cell, and other values the shortest of the eight vectors
// from the cell's corners to that point.
Vec3 VIZ_CELLVEC(const Translations& t, const Vec3& p, int mode) {
    const double v = t.volume();
    const Vec3 r1 = cross(t.a2, t.a3), r2 = cross(t.a3, t.a1), r3 = cross(t.a1, t.a2);
    Vec3 f = {dot(r1, p) / v, dot(r2, p) / v, dot(r3, p) / v};
    if (mode < 0) return f;
    for (double& x : f) x = reduce_fraction(x);
    const Vec3 inside = combine(f[0], t.a1, f[1], t.a2, f[2], t.a3);
    if (mode == 1) return inside;
    Vec3 best = inside;
    double best_length = norm(inside);
    // In a unit cubic cell the point (0.75, 0, 0) becomes (-0.25, 0, 0) once a1 is subtracted. The
    // strict comparison below keeps the first of equally long candidates, starting with the point
    // itself.
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 0; k <= 1; ++k) {
                const Vec3 c = minus(inside, combine(i, t.a1, j, t.a2, k, t.a3));
                const double length = norm(c);
                if (length < best_length) {
                    best = c;
                    best_length = length;
                }
            }
    return best;
}

SiteList VIZ_SITELIST(double R, std::span<const Vec3> atom_positions, const Translations& t) {
    SiteList list;
    const double v = std::fabs(t.volume());
    // Flat cells and empty atom lists end here with an empty list, ahead of the divisions by the
    // volume.
    if (v == 0.0 || atom_positions.empty()) return list;
    std::vector<Vec3> reduced;
    double c = 0;
    for (const Vec3& p : atom_positions) {
        reduced.push_back(VIZ_CELLVEC(t, p, 0));
        c = std::max(c, norm(reduced.back()));
    }
    // A site is a reduced atom plus a translation T. If the site is within R of the origin, T can
    // be no longer than R plus the longest reduced atom vector, so this radius misses no site.
    const double e = c + R;
    const int f = sites_per_atom(e, v);
    list.capacity = static_cast<int>(atom_positions.size()) * f;
    const double D = e + 1e-10;
    const int I = static_cast<int>(norm(t.a2) * norm(t.a3) * D / v + 1);
    const int J = static_cast<int>(norm(t.a3) * norm(t.a1) * D / v + 1);
    const int K = static_cast<int>(norm(t.a1) * norm(t.a2) * D / v + 1);
    std::vector<Vec3> translations;
    for (int i = -I; i <= I; ++i)
        for (int j = -J; j <= J; ++j)
            for (int k = -K; k <= K; ++k) {
                const Vec3 T = combine(i, t.a1, j, t.a2, k, t.a3);
                if (norm(T) <= D + 1e-8 && static_cast<int>(translations.size()) <= f) translations.push_back(T);
            }
    for (const Vec3& T : translations)
        for (std::size_t l = 0; l < reduced.size(); ++l) {
            const Vec3 s = {reduced[l][0] + T[0], reduced[l][1] + T[1], reduced[l][2] + T[2]};
            if (norm(s) - R <= 1e-8 && static_cast<int>(list.positions.size()) <= list.capacity) {
                list.positions.push_back(s);
                // Atom numbers are stored counting from 1, so users of the list subtract one
                // before indexing.
                list.atoms.push_back(static_cast<int>(l) + 1);
            }
        }
    // Selection by swapping, so that of equal distances the earlier stays first
    // exactly as the exchange order leaves it.
    const std::size_t n = list.positions.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
        for (std::size_t m = k + 1; m < n; ++m)
            if (norm(list.positions[k]) > norm(list.positions[m])) {
                // Both arrays move together, because entry k of atoms names the owner of entry k
                // of positions.
                std::swap(list.positions[k], list.positions[m]);
                std::swap(list.atoms[k], list.atoms[m]);
            }
    return list;
}

// The root of m is the longest vector with coefficients -1, 0 or 1, so no point of the cell
// spanned by the three vectors is farther from the origin. Adding 2w leaves room for spheres
// centred outside the cell that reach into it. For a unit cube with w = 0.5 the result is 0.1 + 1
// + 1.732 = 2.832.
double search_radius(double w, const Vec3& e1, const Vec3& e2, const Vec3& e3) {
    double m = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) m = std::max(m, dot(combine(i, e1, j, e2, k, e3), combine(i, e1, j, e2, k, e3)));
    return 0.1 + 2.0 * w + std::sqrt(m);
}

SiteFound VIZ_SITEFIND(std::span<const int> sort_of_atom, const Translations& t, std::span<const double> reciprocal,
                       std::span<const Vec3> atom_positions, double alat, std::span<const double> radii_bohr,
                       const Vec3& p, bool first_call) {
    SiteFound found;
    Vec3 f{};
    // Three consecutive entries of reciprocal, multiplied by p, give one fraction directly, so no
    // cell volume is needed here.
    for (int i = 0; i < 3; ++i)
        f[i] = reduce_fraction(reciprocal[3 * i] * p[0] + reciprocal[3 * i + 1] * p[1] + reciprocal[3 * i + 2] * p[2]);
    found.reduced = combine(f[0], t.a1, f[1], t.a2, f[2], t.a3);
    SiteList& list = shared_sites();
    // Without first_call the atom positions are not looked at and the kept list must still match
    // t. Radii are divided by alat to bring them to the unit of the positions.
    if (first_call) {
        double w = 0;
        for (double r : radii_bohr) w = std::max(w, r / alat);
        list = VIZ_SITELIST(search_radius(w, t.a1, t.a2, t.a3), atom_positions, t);
    }
    for (std::size_t s = 0; s < list.positions.size(); ++s) {
        const int atom = list.atoms[s];
        const double radius = radii_bohr[static_cast<std::size_t>(sort_of_atom[atom - 1] - 1)] / alat;
        const Vec3 d = minus(found.reduced, list.positions[s]);
        // The loop does not stop at a hit. Where spheres overlap, the last match stands, which is
        // the site farther along the distance-sorted list. A point exactly on the surface counts
        // as inside, and with no hit found keeps its default atom and displacement.
        if (radius >= norm(d)) {
            found.atom = atom;
            found.displacement = d;
        }
    }
    return found;
}

// A is one corner of the box and B, C and D are the far ends of its three edges. With mode 1 the
// sites are only counted, so a caller can size the arrays before a second call fills them.
void VIZ_SCFSITES(const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& D, std::span<double> site_positions,
                  std::span<double> site_radii, std::span<int> site_atoms, int& count, int& natom, int& nsort,
                  int mode, int& error, const std::string& path, std::string* why) {
    count = 0;
    guarded_read(error, why, [&] {
        ResultFile file(path);
        open_versioned(file, {"scffile", "potfile", "atmfile"});
        const ScfCounts c = read_counts(file);
        const std::vector<int> sorts = read_sort_pointers(file, c);
        const StructureBlock s = read_structure(file, c);
        natom = c.natom;
        nsort = c.nsort;

        const Vec3 e1 = minus(B, A), e2 = minus(C, A), e3 = minus(D, A);
        const double l1 = norm(e1), l2 = norm(e2), l3 = norm(e3);
        double u = dot(e1, cross(e2, e3));
        // Coplanar edges give a zero volume; the 1 keeps the divisions by u defined.
        if (u == 0.0) u = 1.0;
        const Vec3 r1 = cross(e2, e3), r2 = cross(e3, e1), r3 = cross(e1, e2);

        std::vector<Vec3> shifted;
        for (int a = 0; a < c.natom; ++a) {
            const std::size_t k = 3 * static_cast<std::size_t>(a);
            // Moving A to the origin centres the distance-limited list on the box corner. The
            // search radius is accordingly taken from the box edges, while the translations remain
            // those of the lattice.
            shifted.push_back({s.positions[k] - A[0], s.positions[k + 1] - A[1], s.positions[k + 2] - A[2]});
        }
        double w = 0;
        for (double r : s.radii) w = std::max(w, r / s.alat);
        const Translations t = Translations::from_block(s.translations);
        const SiteList list = VIZ_SITELIST(search_radius(w, e1, e2, e3), shifted, t);

        // The single-precision value of 1.001 that the box test has always used.
        const double upper = static_cast<double>(1.001f);
        std::vector<std::size_t> inside;
        std::vector<Vec3> coordinates;
        for (std::size_t k = 0; k < list.positions.size(); ++k) {
            const Vec3& q = list.positions[k];
            // These coordinates run along the edges, 0 at A and 1 at the far end. The tolerance
            // keeps sites on opposite faces alike: a unit cubic cell used as the box, with one
            // atom at A, yields eight sites.
            const Vec3 tb = {dot(r1, q) / u, dot(r2, q) / u, dot(r3, q) / u};
            if (std::all_of(tb.begin(), tb.end(), [&](double x) { return x >= -0.001 && x <= upper; })) {
                inside.push_back(k);
                coordinates.push_back(tb);
            }
        }
        if (mode != 1) {
            // All three sizes are checked ahead of the first write; positions take three numbers
            // per site.
            check_capacity(file, site_atoms.size(), inside.size(), "sites");
            check_capacity(file, site_radii.size(), inside.size(), "site radii");
            check_capacity(file, site_positions.size() / 3, inside.size(), "site positions");
            for (std::size_t n = 0; n < inside.size(); ++n) {
                const int atom = list.atoms[inside[n]];
                // Positions are distances along the box edges, not Cartesian components: a
                // coordinate of 0.5 on an edge of length 2 is written as 1.
                site_positions[3 * n] = coordinates[n][0] * l1;
                site_positions[3 * n + 1] = coordinates[n][1] * l2;
                site_positions[3 * n + 2] = coordinates[n][2] * l3;
                site_atoms[n] = atom;
                site_radii[n] = s.radii[static_cast<std::size_t>(sorts[atom - 1] - 1)] / s.alat;
            }
        }
        count = static_cast<int>(inside.size());
    });
}

}  // namespace nalbora::readers
