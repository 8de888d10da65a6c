// The starting gradient of the sphere density: a density of s-p products
// (only l = 1 channels, so that its gradient lies within l <= 2) rebuilt
// from band records; the parts written, summed over the harmonics at points
// of the sphere, against the gradient in space of that density, taken
// analytically from its channels and their radial derivatives.

#include "phonon_ptb/starting_density.h"

#include "density/valence_density.h"
#include "harmonics/gaunt.h"
#include "harmonics/ylm.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace phonon_ptb {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Fixture for two atoms and two spins. The input block holds pointers to the cell's layout,
// components and meshes and to the Gaunt table, and its record callback captures this, so an
// instance must stay where it was built: a copy would still refer to the original's members.
struct DensityCase {
    density::testing::Cell cell = density::testing::make_cell({2.5, 2.0}, 2, 2, 1, 400, 0.025);
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
    density::ValenceInputs in;
    density::BandRecord record;
    std::vector<SphereSort> sorts;
    // TASK runs over m fastest: entry 3 * (iptb - 1) + m + 1, so m = +1 of atom 2 is entry 3 + 2 =
    // 5.
    std::vector<int> isort{1, 2}, task = std::vector<int>(6, 0);
    // Keyed by (m, iptb) with iptb counted from 1; the value holds one array per atom. A repeated
    // key would overwrite its entry, so the map's size counts distinct displacements.
    std::map<std::pair<int, int>, std::vector<std::vector<cplx>>> written;

    DensityCase() {
        for (int t = 0; t < 2; ++t)
            for (int s = 0; s < 2; ++s)
                for (int i = 0; i <= 400; ++i)
                    cell.meshes.vsph(i, t, s) = (8.0 + s + 2 * t) * std::exp(-cell.meshes.r(i, t));
        // Four orbitals per side: index 0 is s and 1, 2, 3 are p with m = -1, 0, +1. The 4 x 4
        // blocks are stored as row + 4 * column.
        record.lb = record.lt = 4;
        record.hh.assign(16, 0.0);
        record.th = record.ht = record.tt = record.hh;
        // Each non-zero element pairs s with p, and that product couples to l = 1 alone. A p-p
        // element would add l = 0 and 2, and the gradient of an l = 2 part reaches l = 3, beyond
        // LMAXV = 2.
        record.hh[0 + 4 * 2] = cplx(0.7, 0.2);   // (s, p_z)
        record.hh[2 + 4 * 0] = cplx(0.3, -0.1);  // (p_z, s)
        record.th[1 + 4 * 0] = cplx(0.4, 0.25);  // (p_-1 tail, s head)
        record.tt[0 + 4 * 3] = cplx(-0.2, 0.1);  // (s, p_+1) tails
        in.layout = &cell.layout;
        in.comps = &cell.comps;
        in.meshes = &cell.meshes;
        in.SMT = {2.5, 2.0};
        in.LMAXT = {1, 1};
        in.LMAXB = {1, 1};
        in.LRTV = {0, 0};
        in.NKAP = {1};
        in.gaunt = &gaunt;
        density::OrbitalData& o = in.orbitals;
        o.enu = [](int l, int t, int, int, int s) { return -0.5 + 0.1 * l - 0.05 * s + 0.02 * t; };
        o.dnu = [](int, int, int, int, int) { return -1.0; };
        o.hc_phi = [](int, int, int, int, int) { return cplx(1.0, 0.0); };
        o.hc_dot = [](int l, int, int, int, int) { return cplx(0.1 * l, 0.0); };
        o.tc_phi = [](int, int, int, int, int) { return cplx(0.5, 0.0); };
        o.tc_dot = [](int, int, int, int, int) { return cplx(0.2, 0.0); };
        o.hd_a = o.td_a = o.hd_b = o.td_b = [](int, int, int, int, int) { return cplx{}; };
        o.tfac = [](int, int) { return 0.7; };
        o.basat = [](int, int, int, int) { return true; };
        in.records = [this](long long) { return record; };
        // Radii, point count and mesh step repeat the arguments of make_cell and have to change
        // together with them.
        for (int t = 0; t < 2; ++t) {
            SphereSort s;
            s.LMAXV = 2;
            s.NRAD = 400;
            s.SMT = in.SMT[at(t)];
            s.HMESH = 0.025;
            s.RMESH = cell.meshes.radii(t);
            sorts.push_back(s);
        }
    }

    // TASK and the inputs are read at this call, so a test sets them beforehand.
    void run(int mode) {
        StartingRun r;
        r.LRTMODE = mode;
        r.natom = 2;
        r.NSPIN = 2;
        r.TASK = task;
        PHN_INIDRO(r, isort, sorts, in, gaunt, [this](int m, int iptb, const std::vector<std::vector<cplx>>& g) {
            written[{m, iptb}] = g;
        });
    }
};

TEST(PhononStartingDensity, GradientOfTheValenceDensityOfTheDisplacedSphere) {
    DensityCase c;
    c.task[0] = c.task[1] = 1;  // m = -1, 0 of atom 1
    c.task[5] = 2;              // m = +1 of atom 2
    c.task[3] = -1;             // m = -1 of atom 2: not computed
    c.run(1);
    ASSERT_EQ(c.written.size(), 3u);
    // The same density and radial derivative as the pass uses.
    density::DensityArrays d = c.cell.rho;
    // The radial derivative is filled by the same RHOFULL call as the density, and the two share
    // the indices (point, component, atom, spin).
    density::SphereField dr;
    dr.allocate(400, c.cell.comps.NLMC, 2, 2, 1);
    density::RHOFULL(c.in, d, &dr);
    // Y(1, m) . r^ = w_m . r^ with w_m the harmonics at the axes.
    std::array<std::array<cplx, 3>, 3> w{};
    // An l = 1 harmonic is linear in the direction, so its values at the three unit axes are its
    // Cartesian coefficients. Taking them from LIB_YLM keeps the reference in the library's own
    // phase convention.
    for (int e = 0; e < 3; ++e) {
        std::array<double, 3> u{};
        u[at(e)] = 1;
        std::vector<cplx> y(4);
        harmonics::LIB_YLM(u[0], u[1], u[2], 1, y);
        for (int m = -1; m <= 1; ++m) w[at(m + 1)][at(e)] = y[at(2 + m)];
    }
    // The gradient formula below needs unit vectors, e.g. 0.48^2 + 0.6^2 + 0.64^2 = 1.
    const std::array<std::array<double, 3>, 3> dirs{{{0, 0, 1}, {0.6, 0, 0.8}, {0.48, 0.6, -0.64}}};
    const std::size_t np = 401, nlm = 9;
    double largest = 0;
    for (const auto& [key, parts] : c.written) {
        const auto [m, iptb] = key;
        const int a = iptb - 1;
        for (int b = 0; b < 2; ++b) {
            // Moving one atom leaves the other sphere's part at exact zero.
            if (b == a) continue;
            for (const cplx& v : parts[at(b)]) ASSERT_EQ(v, cplx{});
        }
        const auto& g = parts[at(a)];
        for (int s = 0; s < 2; ++s) {
            // Point 0 must repeat point 1 exactly; the comparison with the analytic gradient
            // therefore starts at point 1.
            for (int lm = 1; lm <= 9; ++lm)
                EXPECT_EQ(g[np * (at(lm - 1) + nlm * at(s))], g[1 + np * (at(lm - 1) + nlm * at(s))]);
            for (const int i : {1, 60, 250, 400}) {
                const double r = c.cell.meshes.r(i, a);
                for (const auto& u : dirs) {
                    std::vector<cplx> y(9);
                    harmonics::LIB_YLM(u[0], u[1], u[2], 2, y);
                    cplx got{};
                    for (int l = 0; l <= 2; ++l)
                        for (int mp = -l; mp <= l; ++mp) {
                            // Harmonics count from 1, e.g. l = 2, m = -1 gives 6 - 1 + 1 = 6. The
                            // stored parts leave out i^l, which the sum puts back.
                            const int lm = l * (l + 1) + mp + 1;
                            got += g[at(i) + np * (at(lm - 1) + nlm * at(s))] * density::i_power(l) * y[at(lm - 1)];
                        }
                    // grad of g(r) (w . r^): g' r^ (w . r^) + g (w - r^ (w . r^)) / r, g = i rho_1m.
                    std::array<cplx, 3> grad{};
                    for (int k = -1; k <= 1; ++k) {
                        // The l = 1 channels are lm = 2, 3, 4 for k = -1, 0, +1.
                        const int comp = c.cell.comps.component(2 + k + 1, a);
                        const cplx f = cplx(0, 1) * d.RHO_MT(i, comp, a, s, 0), fp = cplx(0, 1) * dr(i, comp, a, s, 0);
                        const auto& wm = w[at(k + 1)];
                        const cplx wu = wm[0] * u[0] + wm[1] * u[1] + wm[2] * u[2];
                        for (int e = 0; e < 3; ++e)
                            grad[at(e)] += fp * u[at(e)] * wu + f * (wm[at(e)] - u[at(e)] * wu) / r;
                    }
                    const double sq = std::sqrt(0.5);
                    // Spherical component m is conj(T(m)) . grad; for m = -1 that is (grad_x - i
                    // grad_y) / sqrt(2).
                    const cplx want = m == 0  ? grad[2]
                                      : m < 0 ? (grad[0] - cplx(0, 1) * grad[1]) * sq
                                              : -(grad[0] + cplx(0, 1) * grad[1]) * sq;
                    largest = std::max(largest, std::abs(want));
                    EXPECT_LT(std::abs(got - want), 1e-9 * (1 + std::abs(want)))
                        << "m " << m << " atom " << iptb << " spin " << s << " point " << i << ": " << got << " vs "
                        << want;
                }
            }
        }
    }
    // Guards against a vacuous pass, since a zero density would satisfy every comparison above.
    EXPECT_GT(largest, 1e-2);
    // The density has no l = 0 or 2 channels (the gradient stays within l <= 2).
    for (int lm : {1, 5, 6, 7, 8, 9}) EXPECT_EQ(d.RHO_MT(200, c.cell.comps.component(lm, 0), 0, 0, 0), cplx{});
}

TEST(PhononStartingDensity, OnlyFreshAndUpdatedRunsWriteAndNoPanelsGiveZeros) {
    for (const int mode : {2, 4, 5}) {
        DensityCase c;
        c.task[1] = 1;
        c.run(mode);
        EXPECT_TRUE(c.written.empty()) << mode;
    }
    DensityCase c;
    c.task[1] = 1;
    // With NKAP empty the writer is still called for the one requested displacement, and what it
    // receives is zero throughout.
    c.in.NKAP.clear();
    c.run(3);
    ASSERT_EQ(c.written.size(), 1u);
    for (const auto& part : c.written.begin()->second)
        for (const cplx& v : part) EXPECT_EQ(v, cplx{});
}

}  // namespace
}  // namespace phonon_ptb
