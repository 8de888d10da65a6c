/*
 * Maps one component of a density or potential file onto the parallelogram spanned by A-B and A-C.
 * The file is read whole into DensityData, the spin and block values are combined into the asked
 * component, and the sphere parts are splined once per atom. Each map point is then located by
 * VIZ_SITEFIND: inside an atomic sphere the value comes from the splines and spherical harmonics,
 * elsewhere from the plane-wave sum. Statements in the file have no random access here, so parts
 * the map does not use are still read to reach the later ones.
 */
#include "readers/scf_map.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "harmonics/ylm.h"
#include "numkernels/cubic_spline.h"
#include "readers/scf_structure.h"

namespace nalbora::readers {

namespace {

using cplx = std::complex<double>;
// Upper bounds handed to checked_count before the mesh and plane-wave counts drive any reading
// loop.
constexpr int MAX_MESH = 100000;
constexpr int MAX_PLANE_WAVES = 10000000;

// Items 4 to 9 of a density or potential file, as far as the map uses them.
struct DensityData {
    ScfCounts c;
    std::vector<int> sorts;
    StructureBlock s;
    std::vector<int> nr, ncomp, lmax;                   // per sort, per atom, per sort
    std::vector<std::vector<double>> radii;             // per sort, points 0..nr
    // per atom: [block][spin][component] -> values on the sort's mesh, and lm
    std::vector<std::vector<std::vector<std::vector<std::vector<cplx>>>>> v;
    std::vector<std::vector<int>> lm;                   // per atom, per component (block 1, spin 1)
    std::vector<std::vector<std::vector<double>>> e;    // per sort, per spin
    // Highest plane-wave index, not a count: -1 means none, and 0 means one plane wave.
    int w = -1;
    std::vector<Vec3> g;
    std::vector<std::vector<std::vector<cplx>>> coeff;  // [block][spin][g]
};

// Reads the items strictly in file order. The counts come first because they set the length of
// what follows, and the sort pointers must be known before an atom's mesh can be found.
DensityData read_density(ResultFile& file, bool potential) {
    DensityData d;
    d.c = read_counts(file);
    d.sorts = read_sort_pointers(file, d.c);
    d.s = read_structure(file, d.c);
    const auto na = static_cast<std::size_t>(d.c.natom), ns = static_cast<std::size_t>(d.c.nsort);
    {
        // One statement carries three lists back to back: mesh sizes per sort, component counts
        // per atom, orbital limits per sort. Swapping the loops would assign the numbers to the
        // wrong items.
        Statement st(file);
        for (std::size_t k = 0; k < ns; ++k)
            d.nr.push_back(checked_count(file, st.line(), st.integer("the mesh sizes"), 0, MAX_MESH, "The mesh size"));
        for (std::size_t a = 0; a < na; ++a)
            d.ncomp.push_back(checked_count(file, st.line(), st.integer("the component counts"), 0, 10000,
                                            "The component count"));
        for (std::size_t k = 0; k < ns; ++k)
            d.lmax.push_back(checked_count(file, st.line(), st.integer("the orbital limits"), 0, 2 * MAX_LMAX,
                                           "The highest moment"));
    }
    {
        Statement st(file);
        for (std::size_t k = 0; k < ns; ++k) {
            d.radii.emplace_back();
            // A mesh size nr is the highest point index, so nr = 400 means 401 radii. The same + 1
            // applies to the radial functions below.
            st.reals(static_cast<std::size_t>(d.nr[k]) + 1, d.radii.back(), "the radial meshes");
        }
    }
    const auto nb = static_cast<std::size_t>(d.c.nblock), nsp = static_cast<std::size_t>(d.c.nspin);
    d.v.resize(na);
    d.lm.resize(na);
    for (std::size_t a = 0; a < na; ++a) {
        // Sort numbers in the file count from 1, hence the - 1. The sphere components of an atom
        // are tabulated on the mesh of its sort.
        const std::size_t points = static_cast<std::size_t>(d.nr[static_cast<std::size_t>(d.sorts[a] - 1)]) + 1;
        d.v[a].assign(nb, std::vector<std::vector<std::vector<cplx>>>(nsp));
        for (std::size_t b = 0; b < nb; ++b)
            for (std::size_t s = 0; s < nsp; ++s)
                for (int k = 0; k < d.ncomp[a]; ++k) {
                    int lm = 0;
                    {
                        Statement st(file);
                        lm = checked_count(file, st.line(), st.integer("the harmonic index"), 1, 10000,
                                           "The harmonic index");
                    }
                    // Harmonic indices are kept from the first block and spin alone. The other
                    // blocks and spins are therefore taken to list their components in the same
                    // order, since later code uses one position k for them all.
                    if (b == 0 && s == 0) d.lm[a].push_back(lm);
                    Statement st(file);
                    std::vector<cplx> values;
                    for (std::size_t p = 0; p < points; ++p) values.push_back(st.complex("the sphere components"));
                    d.v[a][b][s].push_back(std::move(values));
                }
    }
    d.e.resize(ns);
    for (std::size_t k = 0; k < ns; ++k)
        for (std::size_t s = 0; s < nsp; ++s) {
            {
                Statement st(file);
                d.e[k].emplace_back();
                st.reals(static_cast<std::size_t>(d.nr[k]) + 1, d.e[k].back(), "the sort radial functions");
            }
            // A potential file has a single line at this place, passed over unparsed, where a
            // density file has a statement of second radial functions.
            if (potential) {
                std::string skipped;
                file.next_line(skipped);
            } else {
                Statement st(file);
                std::vector<double> dropped;
                st.reals(static_cast<std::size_t>(d.nr[k]) + 1, dropped, "the second radial functions");
            }
        }
    {
        Statement st(file);
        std::vector<double> dropped;
        // These 39 numbers are read just to reach the plane-wave count in the same statement.
        st.reals(9 + 9 + 2 + 1 + 18, dropped, "the interstitial header");
        d.w = checked_count(file, st.line(), st.integer("the plane-wave count"), -1, MAX_PLANE_WAVES,
                            "The highest plane-wave index");
        for (int k = 0; k < 3; ++k) st.integer("the mesh divisions");
        st.reals(6 * na, dropped, "the interstitial positions");
    }
    // Without plane waves g and coeff stay empty, so code that indexes coeff has to test w first.
    if (d.w < 0) return d;
    const auto nw = static_cast<std::size_t>(d.w) + 1;
    {
        Statement st(file);
        // The braces matter: a braced list evaluates its elements from left to right, so the three
        // reals land in x, y, z order. Ordinary function arguments would give no such guarantee.
        for (std::size_t k = 0; k < nw; ++k)
            d.g.push_back({st.real("the plane waves"), st.real("the plane waves"), st.real("the plane waves")});
    }
    d.coeff.assign(nb, std::vector<std::vector<cplx>>(nsp));
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t s = 0; s < nsp; ++s) {
            {
                Statement st(file);
                for (std::size_t k = 0; k < nw; ++k) d.coeff[b][s].push_back(st.complex("the interstitial coefficients"));
            }
            Statement st(file);
            // The second coefficient set follows the first for the same block and spin, so it has
            // to be consumed here before the next pair is read.
            for (std::size_t k = 0; k < nw; ++k) st.complex("the second coefficients");
        }
    return d;
}

// The combination of spin and block values that makes the asked component.
cplx combine(int component, cplx up1, cplx dn1, cplx upb, cplx dnb) {
    constexpr double sqrt2 = 1.4142135623730951;
    switch (component) {
        case 0: return (up1 + dn1) / 2.0;
        case 1: return up1 - dn1;
        case 2: return (upb - dnb) / sqrt2;
        default: return cplx(0, -1) * (upb + dnb) / sqrt2;
    }
}

// One (l, m) component of one atom. The real and imaginary parts are splined separately, each with
// its own b, c and d coefficients, all as long as the sort's mesh.
struct RadialSpline {
    int l = 0, m = 0;
    std::vector<double> re, im, sb_re, sc_re, sd_re, sb_im, sc_im, sd_im;
};

}  // namespace

// Point (i, j) lies at A + i/s1 * (B - A) + j/s2 * (C - A), and its value goes to values[i + (s1 +
// 1) * j]. s1 and s2 are highest indices, so s1 = 4 gives five points. A negative s1 writes no
// output arrays, and a negative s2 fills just dist1; in both cases the file has been read first.
void VIZ_SCFMAP(std::span<double> dist1, std::span<double> dist2, std::span<double> values, int component,
                const Vec3& A, const Vec3& B, const Vec3& C, int s1, int s2, int& error, const std::string& path,
                std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (component < 0 || component > 3) file.fail(0, "the component " + std::to_string(component) + " is not 0 to 3.");
        // The result is the position in the list of accepted kinds, so reordering the list would
        // swap the density and potential branches.
        const bool potential = open_versioned(file, {"scffile", "potfile"}) == 1;
        const DensityData d = read_density(file, potential);
        if (s1 < 0) return;
        const auto n1 = static_cast<std::size_t>(s1) + 1;
        // Capacities are tested before the first write to the spans. dist2 and values are needed
        // only when s2 is not negative, so a caller asking for distances along A-B alone may pass
        // them empty.
        check_capacity(file, dist1.size(), n1, "distances along A-B");
        const Vec3 ab = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, ac = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        const double lab = std::hypot(ab[0], ab[1], ab[2]), lac = std::hypot(ac[0], ac[1], ac[2]);
        if (s2 >= 0) {
            check_capacity(file, dist2.size(), static_cast<std::size_t>(s2) + 1, "distances along A-C");
            check_capacity(file, values.size(), n1 * (static_cast<std::size_t>(s2) + 1), "map values");
        }
        // A single point would give 0 / 0, so it gets distance 0 explicitly. Otherwise the length
        // is divided evenly: length 2 with s1 = 4 gives 0, 0.5, 1, 1.5, 2.
        for (int i = 0; i <= s1; ++i) dist1[static_cast<std::size_t>(i)] = s1 == 0 ? 0.0 : i * lab / s1;
        if (s2 < 0) return;
        for (int j = 0; j <= s2; ++j) dist2[static_cast<std::size_t>(j)] = s2 == 0 ? 0.0 : j * lac / s2;

        const auto na = static_cast<std::size_t>(d.c.natom);
        // With one spin or one block the last index equals the first, so the lookups below need no
        // separate case and simply read the same data twice.
        const std::size_t last_spin = static_cast<std::size_t>(d.c.nspin) - 1;
        const std::size_t last_block = static_cast<std::size_t>(d.c.nblock) - 1;
        // Splines of every present component of every atom, set up once.
        std::vector<std::vector<RadialSpline>> splines(na);
        std::vector<double> nucleus(na, 0.0);
        for (std::size_t a = 0; a < na; ++a) {
            const std::size_t sort = static_cast<std::size_t>(d.sorts[a] - 1);
            const std::vector<double>& r = d.radii[sort];
            const int np = static_cast<int>(r.size());
            // The component table: the later of two equal indices counts.
            std::vector<int> position((static_cast<std::size_t>(d.lmax[sort]) + 1) * (static_cast<std::size_t>(d.lmax[sort]) + 1), -1);
            for (std::size_t k = 0; k < d.lm[a].size(); ++k)
                if (static_cast<std::size_t>(d.lm[a][k]) <= position.size()) position[static_cast<std::size_t>(d.lm[a][k] - 1)] = static_cast<int>(k);
            // Builds the radial values of the k-th stored component. k is the order in the file,
            // not the harmonic index, so the core subtraction applies to whichever component comes
            // first.
            const auto f = [&](std::size_t k) {
                std::vector<cplx> out;
                for (std::size_t p = 0; p < r.size(); ++p) {
                    cplx value = combine(component, d.v[a][0][0][k][p], d.v[a][0][last_spin][k][p],
                                         d.v[a][last_block][0][k][p], d.v[a][last_block][last_spin][k][p]);
                    // The density's first component carries the core charge of
                    // the sort's first radial function, which the map leaves out.
                    if (component == 0 && !potential && k == 0)
                        value -= (d.e[sort][0][p] + d.e[sort][last_spin][p]) / 2.0;
                    out.push_back(value);
                }
                return out;
            };
            // Value for a point on the nucleus, where no direction exists: the first stored
            // component at the first mesh point, times the constant l = 0 harmonic 1 / (2
            // sqrt(pi)). An atom without components keeps 0.
            if (!d.lm[a].empty()) nucleus[a] = f(0)[0].real() / (2.0 * std::sqrt(std::numbers::pi));
            for (int l = 0; l <= d.lmax[sort]; ++l)
                for (int m = -l; m <= l; ++m) {
                    // Harmonics run through l and then m from -l to l: l = 1, m = -1 is slot 1 and
                    // l = 2, m = 0 is slot 6. The file's own index is one higher.
                    const int k = position[static_cast<std::size_t>(l * l + l + m)];
                    if (k < 0) continue;
                    RadialSpline sp;
                    sp.l = l;
                    sp.m = m;
                    for (const cplx& x : f(static_cast<std::size_t>(k))) {
                        sp.re.push_back(x.real());
                        sp.im.push_back(x.imag());
                    }
                    // The six coefficient arrays get the mesh length before LIB_SPLINE receives
                    // them as output.
                    for (auto* v : {&sp.sb_re, &sp.sc_re, &sp.sd_re, &sp.sb_im, &sp.sc_im, &sp.sd_im}) v->resize(r.size());
                    numkernels::LIB_SPLINE(np, r, sp.re, sp.sb_re, sp.sc_re, sp.sd_re);
                    numkernels::LIB_SPLINE(np, r, sp.im, sp.sb_im, sp.sc_im, sp.sd_im);
                    splines[a].push_back(std::move(sp));
                }
        }
        // Combining the coefficients here keeps spin and block handling out of the loop over map
        // points. Without plane waves dg stays empty and the interstitial sum is 0.
        std::vector<cplx> dg;
        if (d.w >= 0)
            for (std::size_t k = 0; k < d.g.size(); ++k)
                dg.push_back(combine(component, d.coeff[0][0][k], d.coeff[0][last_spin][k], d.coeff[last_block][0][k],
                                     d.coeff[last_block][last_spin][k]));

        const Translations t = Translations::from_block(d.s.translations);
        std::vector<Vec3> atoms;
        for (std::size_t a = 0; a < na; ++a)
            atoms.push_back({d.s.positions[3 * a], d.s.positions[3 * a + 1], d.s.positions[3 * a + 2]});
        numkernels::SplineCursor cursor;
        for (int i = 0; i <= s1; ++i)
            for (int j = 0; j <= s2; ++j) {
                // Fractions along the two edges, with the same guard for a single point as the
                // distances above.
                const double fi = s1 == 0 ? 0.0 : static_cast<double>(i) / s1;
                const double fj = s2 == 0 ? 0.0 : static_cast<double>(j) / s2;
                const Vec3 point = {A[0] + fi * ab[0] + fj * ac[0], A[1] + fi * ab[1] + fj * ac[1],
                                    A[2] + fi * ab[2] + fj * ac[2]};
                const SiteFound site = VIZ_SITEFIND(d.sorts, t, d.s.reciprocal, atoms, d.s.alat, d.s.radii, point,
                                                    i == 0 && j == 0);
                // Sums the real part of each plane wave at the point's reduced coordinates. For g
                // = (1, 0, 0) and a reduced x of 0.25 the phase is pi / 2, so a real coefficient
                // adds nothing there. The cost is the number of plane waves for every map point,
                // including points that turn out to lie in a sphere.
                double between = 0;
                for (std::size_t k = 0; k < dg.size(); ++k) {
                    const double phase = 2 * std::numbers::pi *
                                         (d.g[k][0] * site.reduced[0] + d.g[k][1] * site.reduced[1] + d.g[k][2] * site.reduced[2]);
                    between += (dg[k] * std::polar(1.0, phase)).real();
                }
                double value = between;
                // Atom numbers count from 1, and a value of 0 or less means the point belongs to
                // no sphere, so the plane-wave sum stands.
                if (site.atom > 0) {
                    const auto a = static_cast<std::size_t>(site.atom - 1);
                    const Vec3& dv = site.displacement;
                    const double length = std::hypot(dv[0], dv[1], dv[2]);
                    // Positions and displacements are in units of the lattice constant, while the
                    // radial mesh is not, so the distance is scaled before the splines are
                    // evaluated.
                    const double rho = length * d.s.alat;
                    double inside = 0;
                    // Besides choosing the nuclear value, this branch keeps the direction cosines
                    // below from dividing by a length of zero.
                    if (rho < 1e-10) {
                        inside = nucleus[a];
                    } else {
                        const int lmax = d.lmax[static_cast<std::size_t>(d.sorts[a] - 1)];
                        std::vector<cplx> ylm(static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
                        harmonics::LIB_YLM(dv[0] / length, dv[1] / length, dv[2] / length, lmax, ylm);
                        const std::vector<double>& r = d.radii[static_cast<std::size_t>(d.sorts[a] - 1)];
                        const int np = static_cast<int>(r.size());
                        for (const RadialSpline& sp : splines[a]) {
                            const double re = numkernels::LIB_SPLVAL(np, rho, r, sp.re, sp.sb_re, sp.sc_re, sp.sd_re, cursor);
                            const double im = numkernels::LIB_SPLVAL(np, rho, r, sp.im, sp.sb_im, sp.sc_im, sp.sd_im, cursor);
                            // The factor i^l runs 1, i, -1, -i for l = 0 to 3. It must be applied
                            // before the real part is taken: a radial value of -2i at l = 1
                            // becomes 2, but would count as 0 with a real harmonic if the factor
                            // were dropped.
                            const cplx il = std::pow(cplx(0, 1), sp.l);
                            inside += (ylm[static_cast<std::size_t>(harmonics::ylm_index(sp.l, sp.m))] * il * cplx(re, im)).real();
                        }
                    }
                    // Limits sphere values alone, so a potential of -1500 close to a nucleus is
                    // stored as -1000. Values between the spheres are not clamped.
                    value = std::clamp(inside, -1000.0, 1000.0);
                }
                // i runs fastest in memory: with n1 = 5, point (2, 3) is element 17.
                values[static_cast<std::size_t>(i) + n1 * static_cast<std::size_t>(j)] = value;
            }
    });
}

}  // namespace nalbora::readers
