#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>

#include "cubic_mesh.h"
#include "dmft_pass/dmft_energy.h"
#include "dmft_pass/green_ksum.h"
#include "dmft_pass/occupation_sum.h"
#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "tetrahedra/fine_in_coarse.h"
#include "older_matsubara_mesh.h"

namespace {

using cplx = std::complex<double>;
using devuzu6::GreenCount;
using devuzu6::GreenKSumInput;
using devuzu6::GreenWeights;
using devuzu6::LatticePoles;
using K3 = std::array<double, 3>;

constexpr double kT = 0.01;

// A pole energy of band b, spin s at fractional k and energy index iw;
// iw = -1 asks for the reference band (the static slot).
using PoleEnergy = std::function<cplx(const K3& k, int b, int s, int iw)>;

// The lattice side of one k-sum: the simple cubic zone on an ndiv G mesh and
// an ndiw weight mesh, the older HUBFILE mesh (T = 0.01 Ry) and the poles
// of every band at both meshes' points.
struct Lattice {
    tetrahedra::BandPassMeshes meshes;
    dmftmesh::FrequencyMeshes mesh;
    LatticePoles poles;
    GreenWeights w;
    GreenKSumInput in;

    Lattice(int ndiv, int ndiw, int nspin, int nb, int nmsb, const PoleEnergy& e, int bzint = 1)
        : meshes(tetrahedra::testing::cubic_meshes(ndiv, ndiw)), mesh(devuzu6::testing::hubfile_mesh(nmsb, 1024)),
          poles(nspin, nb, nmsb, meshes.coarse.points, meshes.fine.points), w(poles) {
        fill(e, ndiv, ndiw);
        in.meshes = &meshes;
        in.mesh = &mesh;
        in.bzint = bzint;
        in.temp = kT;
    }
    void fill(const PoleEnergy& e, int ndiv, int ndiw) {
        const int nmsb = poles.nmsb;
        for (int b = 1; b <= poles.nb; ++b)
            for (int s = 1; s <= poles.nspin; ++s) {
                const int n = s + poles.nspin * (b - 1);
                for (int k = 1; k <= poles.nkp2; ++k) {
                    const K3 q = tetrahedra::testing::fractional(k, ndiw);
                    for (int iw = 0; iw <= nmsb; ++iw) poles.eigw(n, k, iw) = e(q, b, s, iw);
                    poles.eigw(n, k, nmsb + 1) = poles.ebndw(n, k) = e(q, b, s, -1);
                }
                for (int k = 1; k <= poles.nkp; ++k) {
                    const K3 q = tetrahedra::testing::fractional(k, ndiv);
                    for (int iw = 0; iw <= nmsb; ++iw) poles.eigg(n, k, iw) = e(q, b, s, iw);
                    poles.eigg(n, k, nmsb + 1) = poles.ebndg(n, k) = e(q, b, s, -1);
                }
            }
    }
    GreenCount count(double mu, int iw0 = 0, cplx z = {}, int mode = 0) {
        double tos = 0, dos = 0;
        return devuzu6::VUR_TTRINT(in, poles, w, mu, iw0, z, tos, dos, 1, 1, mode);
    }
    cplx zone_sum(int n, int iw) const {
        cplx s{};
        for (int k = 1; k <= poles.nkp; ++k) s += w.wgrf(n, k, iw);
        return s;
    }
};

// The one-pole self-energy sinf + v^2/(z - ep) at the energy index (the
// reference band takes sinf, the static slot).
struct OnePole {
    double sinf = 0, v = 0, ep = 0;
    cplx at(const dmftmesh::FrequencyMeshes& m, int iw) const {
        if (iw < 0) return sinf;
        const cplx z(0.0, m.wmsb[static_cast<std::size_t>(iw)]);
        return sinf + v * v / (z - ep);
    }
};

double dispersive(const K3& k) {
    const double tp = 2 * std::numbers::pi;
    return 0.1 * (-std::cos(tp * k[0]) - std::cos(tp * k[1]) - std::cos(tp * k[2])) + 0.05;
}

TEST(OlderGreenKSum, FlatBandCountsThePolesOfItsSelfEnergy) {
    // Every tetrahedron of a flat band has four equal corners, so the zone sum
    // of the resolvent weights is (2/nspin)/(i w_n - (e(n) - mu)) exactly and
    // the count is that of one level with its self-energy: the residues of
    // its two poles times their Fermi functions (occupation_sum_reference.py).
    const struct {
        double eps;
        OnePole sigma;
        double exact;
    } rows[] = {
        {0.03, {-0.01, 0.02, 0.05}, 0.21564766172732305},
        {-0.02, {0.005, 0.03, -0.04}, 0.56830580973513614},
        {0.03, {0.0, 0.0, 0.0}, 0.047425873177566781},
    };
    const struct {
        int nspin, ndiv, ndiw;
    } shapes[] = {{1, 2, 2}, {2, 2, 4}, {1, 1, 3}};
    for (const auto& sh : shapes)
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "nspin " << sh.nspin << " meshes " << sh.ndiv << "/" << sh.ndiw << " eps "
                                            << r.eps);
            const dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(256, 1024);
            Lattice L(sh.ndiv, sh.ndiw, sh.nspin, 1, 256, [&](const K3&, int, int, int iw) { return r.eps + r.sigma.at(m, iw); });
            const double mu = 0.0;
            const GreenCount c = L.count(mu);
            EXPECT_NEAR(c.tos, 2.0 * r.exact, 2e-8);
            EXPECT_DOUBLE_EQ(c.band_tos, c.tos);
            for (int iw : {0, 17, 256})
                for (int s = 1; s <= sh.nspin; ++s) {
                    const cplx zn(0.0, L.mesh.wmsb[static_cast<std::size_t>(iw)]);
                    const cplx exact = (2.0 / sh.nspin) / (zn - (r.eps + r.sigma.at(L.mesh, iw) - mu));
                    EXPECT_LT(std::abs(L.zone_sum(s, iw) - exact), 1e-12 * std::abs(exact));
                }
        }
}

TEST(OlderGreenKSum, DispersiveBandCountsAgreeWithTheZoneAverage) {
    // eps(k) = 0.1 (-cos - cos - cos) + 0.05, mu = 0, nspin 1: the zone
    // averages of its occupation are green_ksum_reference.py's (numpy).  The
    // linear tetrahedra miss them by a second-order error (2.7e-2 and 6.6e-3
    // of the bare count on the 6 and 12 meshes, 1.5e-2 and 3.9e-3 with the
    // pole), so the extrapolation (4 c12 - c6)/3 meets them to 1e-4.  The
    // weight mesh alone decides the count: interpolating onto a coarser G
    // mesh moves weight between k-points but keeps every total.
    const struct {
        const char* what;
        OnePole sigma;
        int nmsb;
        double exact;
    } rows[] = {{"bare", {}, 2, 0.3571396301540225}, {"one pole", {-0.01, 0.03, 0.02}, 24, 0.4004002263215438}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(r.nmsb, 1024);
        auto count = [&](int ndiv, int ndiw) {
            Lattice L(ndiv, ndiw, 1, 1, r.nmsb, [&](const K3& k, int, int, int iw) { return dispersive(k) + r.sigma.at(m, iw); });
            return L.count(0.0).tos;
        };
        const double exact = 2.0 * r.exact, c6 = count(6, 6), c12 = count(12, 12);
        EXPECT_NEAR((4.0 * c12 - c6) / 3.0, exact, 3e-4);
        const double ratio = (c6 - exact) / (c12 - exact);
        EXPECT_GT(ratio, 3.5);
        EXPECT_LT(ratio, 4.5);
        if (r.nmsb == 2) {
            EXPECT_NEAR(count(6, 12), c12, 1e-12);
        }
    }
    // A static self-energy only moves the reference band: the Matsubara part
    // cancels and the count is that of the bare band at mu - sinf.
    dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(64, 1024);
    const OnePole shift{0.02, 0.0, 0.0};
    Lattice shifted(4, 8, 2, 1, 64, [&](const K3& k, int, int, int iw) { return dispersive(k) + shift.at(m, iw); });
    Lattice bare(4, 8, 2, 1, 64, [&](const K3& k, int, int, int) { return cplx(dispersive(k)); });
    EXPECT_NEAR(shifted.count(0.0).tos, bare.count(-0.02).tos, 1e-13);
}

// The k-sum integrates every set of fine corners once and hands the weights
// to each tetrahedron of the set, and takes the kept weights when a sum over
// the Matsubara points meets the inputs of the last one: neither may change
// a bit of any weight against a sum that integrates every tetrahedron anew.
// The meshes are folded by the exchanges of the axes, as a symmetry-reduced
// mesh is, so that many tetrahedra share their fine corners.
TEST(OlderGreenKSum, SharedSetsAndKeptWeightsGiveTheBitsOfAFreshSum) {
    const int nmsb = 6;
    const dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    const OnePole sigma{-0.01, 0.03, 0.02};
    auto e = [&](const K3& k, int b, int s, int iw) {
        return dispersive(k) + 0.03 * (b - 1) + 0.004 * (s - 1) + sigma.at(m, iw);
    };
    const tetrahedra::testing::FoldedGrid coarse = tetrahedra::testing::folded_grid(3), fine = tetrahedra::testing::folded_grid(6);
    tetrahedra::BandPassMeshes meshes;
    meshes.coarse = coarse.grid;
    meshes.fine = fine.grid;
    meshes.corners = tetrahedra::testing::diagonal_corners();
    LatticePoles poles(2, 2, nmsb, coarse.grid.points, fine.grid.points);
    for (int b = 1; b <= 2; ++b)
        for (int s = 1; s <= 2; ++s) {
            const int n = s + 2 * (b - 1);
            for (int k = 1; k <= poles.nkp2; ++k) {
                for (int iw = 0; iw <= nmsb; ++iw) poles.eigw(n, k, iw) = e(fine.points[k - 1u], b, s, iw);
                poles.eigw(n, k, nmsb + 1) = poles.ebndw(n, k) = e(fine.points[k - 1u], b, s, -1);
            }
            for (int k = 1; k <= poles.nkp; ++k) {
                for (int iw = 0; iw <= nmsb; ++iw) poles.eigg(n, k, iw) = e(coarse.points[k - 1u], b, s, iw);
                poles.eigg(n, k, nmsb + 1) = poles.ebndg(n, k) = e(coarse.points[k - 1u], b, s, -1);
            }
        }
    // The placement with its sets numbered (far fewer sets than
    // tetrahedra), and the same without numbers: every tetrahedron alone.
    const tetrahedra::FineInCoarse sets = tetrahedra::fine_in_coarse(meshes, "W=0", "TEST");
    ASSERT_GT(sets.fine_sets, 0);
    ASSERT_LT(2 * static_cast<std::size_t>(sets.fine_sets), sets.pairs.size());
    tetrahedra::FineInCoarse alone = sets;
    alone.fine_sets = 0;
    for (auto& pair : alone.pairs) pair.fine_set = -1;
    auto same = [&poles](const GreenWeights& a, const GreenWeights& b) {
        std::size_t off = 0;
        for (int k = 1; k <= poles.nkp; ++k)
            for (int n = 1; n <= poles.order(); ++n) {
                for (int iw = 0; iw <= poles.nmsb + 1; ++iw)
                    off += (a.wgrf(n, k, iw) != b.wgrf(n, k, iw)) + (a.wdgrf(n, k, iw) != b.wdgrf(n, k, iw));
                off += (a.wgrf0(n, k) != b.wgrf0(n, k)) + (a.wdgrf0(n, k) != b.wdgrf0(n, k)) +
                       (a.wocc0(n, k) != b.wocc0(n, k)) + (a.wdos0(n, k) != b.wdos0(n, k));
            }
        return off;
    };
    for (int bzint : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "bzint " << bzint);
        GreenKSumInput in;
        in.meshes = &meshes;
        in.mesh = &m;
        in.bzint = bzint;
        in.temp = kT;
        in.geometry = &sets;
        GreenKSumInput in_alone = in;
        in_alone.geometry = &alone;
        auto count = [](const GreenKSumInput& i, const LatticePoles& p, GreenWeights& w, double mu, int iw0, cplx z = {},
                        int dflag = 1) {
            double tos = 0, dos = 0;
            return devuzu6::VUR_TTRINT(i, p, w, mu, iw0, z, tos, dos, 1, dflag, 0);
        };
        const double mu = 0.013;
        GreenWeights w(poles), w_alone(poles);
        for (int iw0 : {0, 2, nmsb + 1}) {
            const GreenCount a = count(in, poles, w, mu, iw0, cplx(0.0, 0.01)),
                             b = count(in_alone, poles, w_alone, mu, iw0, cplx(0.0, 0.01));
            EXPECT_EQ(same(w, w_alone), 0u) << "sets, iw0 " << iw0;
            EXPECT_EQ(a.tos, b.tos);
            EXPECT_EQ(a.dos, b.dos);
        }
        // The extra point in between overwrites the weights; the sum at mu
        // again takes the kept ones, and they are a fresh sum's.
        count(in, poles, w, mu, 0);
        count(in, poles, w, mu + 0.01, nmsb + 1, cplx(0.0, 0.01));
        const GreenCount kept = count(in, poles, w, mu, 0);
        GreenWeights fresh(poles);
        const GreenCount made = count(in, poles, fresh, mu, 0);
        EXPECT_EQ(same(w, fresh), 0u) << "kept";
        EXPECT_EQ(kept.tos, made.tos);
        EXPECT_EQ(kept.dos, made.dos);
        // A moved pole: the kept weights are not taken.
        LatticePoles moved = poles;
        moved.eigw(3, 5, 4) += 0.002;
        count(in, moved, w, mu, 0);
        GreenWeights moved_fresh(moved);
        count(in, moved, moved_fresh, mu, 0);
        EXPECT_EQ(same(w, moved_fresh), 0u) << "moved pole";
        EXPECT_NE(same(w, fresh), 0u);

        // Without derivatives the weights are those of the sum with them,
        // to the bit, and the derivative weights zero.  A sum without them
        // on the inputs of a kept one with them takes the kept weights,
        // derivatives included; one with them after a kept one without is
        // formed anew.
        GreenWeights plain(poles);
        count(in, poles, plain, mu, 0, {}, 0);
        EXPECT_FALSE(plain.derivatives);
        GreenWeights expect_plain = fresh;
        expect_plain.wdgrf.fill(cplx{});
        expect_plain.wdgrf0.fill(cplx{});
        EXPECT_EQ(same(plain, expect_plain), 0u) << "without derivatives";
        count(in, poles, w, mu, 0);
        count(in, poles, w, mu, 0, {}, 0);
        EXPECT_TRUE(w.derivatives);
        EXPECT_EQ(same(w, fresh), 0u) << "kept with derivatives";
        count(in, poles, plain, mu, 0);
        EXPECT_TRUE(plain.derivatives);
        EXPECT_EQ(same(plain, fresh), 0u) << "derivatives after a sum without";

        // The reference occupations alone: the static weights of the
        // extra point's sum, to the bit, every resolvent weight zero.
        GreenWeights extra(poles), occupations(poles);
        count(in, poles, extra, mu, nmsb + 1, cplx(0.0, 0.01));
        count(in, poles, occupations, mu, 0);
        devuzu6::reference_occupations(in, poles, occupations, mu);
        GreenWeights expect_occupations(poles);
        expect_occupations.wocc0 = extra.wocc0;
        expect_occupations.wdos0 = extra.wdos0;
        EXPECT_EQ(same(occupations, expect_occupations), 0u) << "reference occupations";
        EXPECT_FALSE(occupations.derivatives);
    }
}

TEST(OlderGreenKSum, SttrAveragesTheWeightsOfDegenerateBands) {
    // Two bands 4e-6 Ry apart at every point: with "sttr" they share their
    // weights, with "ttrs" they keep their own; the totals stay.
    dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(16, 1024);
    const OnePole pole{0.01, 0.03, -0.02};
    const PoleEnergy e = [&](const K3& k, int b, int, int iw) {
        return dispersive(k) + (b == 2 ? 4e-6 * (1.0 + std::cos(2 * std::numbers::pi * k[0])) : 0.0) + pole.at(m, iw);
    };
    Lattice sttr(3, 6, 1, 2, 16, e, 0), ttrs(3, 6, 1, 2, 16, e, 1);
    const GreenCount cs = sttr.count(0.0), ct = ttrs.count(0.0);
    EXPECT_NEAR(cs.tos, ct.tos, 1e-12);
    double spread_s = 0, spread_t = 0;
    for (int k = 1; k <= sttr.poles.nkp; ++k) {
        for (int iw : {0, 9}) {
            spread_s = std::max(spread_s, std::abs(sttr.w.wgrf(1, k, iw) - sttr.w.wgrf(2, k, iw)));
            spread_t = std::max(spread_t, std::abs(ttrs.w.wgrf(1, k, iw) - ttrs.w.wgrf(2, k, iw)));
            EXPECT_NEAR(std::abs(sttr.w.wgrf(1, k, iw) + sttr.w.wgrf(2, k, iw) -
                                 ttrs.w.wgrf(1, k, iw) - ttrs.w.wgrf(2, k, iw)), 0.0, 1e-15);
        }
        EXPECT_EQ(sttr.w.wocc0(1, k), sttr.w.wocc0(2, k));
        EXPECT_EQ(sttr.w.wdgrf0(1, k), sttr.w.wdgrf0(2, k));
        spread_t = std::max(spread_t, std::abs(ttrs.w.wocc0(1, k) - ttrs.w.wocc0(2, k)));
    }
    EXPECT_EQ(spread_s, 0.0);
    EXPECT_GT(spread_t, 1e-12);
}

TEST(OlderGreenKSum, ModesBandNormsAndTheListingLine) {
    // Re BNORM weighs a pole in TOS and DOS, not in the band sums; mode 1
    // returns the band sums, any other mode leaves the results alone; quiet 0
    // prints " EF,TOS,DOS=" with three G14.7 fields, mode 1 two G12.5 more.
    dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(16, 1024);
    Lattice L(2, 4, 1, 1, 16, [&](const K3& k, int, int, int) { return cplx(dispersive(k)); });
    for (int k = 1; k <= L.poles.nkp; ++k) L.poles.bnorm(1, k) = cplx(0.5, 0.3);
    const struct {
        int mode;
        const char* band_part;  // the listing's tail, empty: none
    } rows[] = {{0, nullptr}, {1, " Band TOS,DOS="}, {2, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        double tos = -7, dos = -9;
        std::ostringstream out;
        engine::set_output(&out);
        const GreenCount c = devuzu6::VUR_TTRINT(L.in, L.poles, L.w, 0.01, 0, {}, tos, dos, 0, 1, r.mode);
        engine::set_output(nullptr);
        EXPECT_NEAR(c.tos, 0.5 * c.band_tos, 1e-14);
        EXPECT_NEAR(c.dos, 0.5 * c.band_dos, 1e-14);
        EXPECT_GT(c.band_dos, 0.1);
        const std::string line = out.str();
        if (r.mode == 2) {
            EXPECT_EQ(tos, -7);
            EXPECT_EQ(dos, -9);
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_EQ(tos, r.mode == 0 ? c.tos : c.band_tos);
        EXPECT_EQ(dos, r.mode == 0 ? c.dos : c.band_dos);
        ASSERT_EQ(line.rfind(" EF,TOS,DOS=", 0), 0u) << line;
        EXPECT_EQ(line.size(), (r.mode == 0 ? 12u + 42u : 12u + 42u + 14u + 24u) + 1u) << line;
        EXPECT_NE(line.find("0.1000000E-01"), std::string::npos) << line;
        if (r.band_part) {
            EXPECT_EQ(line.find(r.band_part), 54u) << line;
        }
    }
}

TEST(OlderGreenKSum, ExtraPointIntegratesOnlyItsOwnEnergy) {
    // iw0 = nmsb + 1: the Matsubara weights are cleared, the extra point's
    // resolvent at the caller's z is integrated, and the count is the
    // reference bands' occupation alone.
    const int nmsb = 8;
    const double eps = -0.03, mu = 0.01;
    Lattice L(2, 4, 2, 1, nmsb, [&](const K3&, int, int, int) { return cplx(eps); });
    L.count(mu);  // leaves Matsubara weights behind
    const cplx z(0.2 - mu, 1e-9);
    const GreenCount c = L.count(mu, nmsb + 1, z);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_LT(std::abs(L.zone_sum(s, nmsb + 1) - 1.0 / (z - (eps - mu))), 1e-12);
        for (int iw = 0; iw <= nmsb; ++iw) EXPECT_EQ(L.zone_sum(s, iw), cplx{});
    }
    EXPECT_NEAR(c.tos, 2.0 * devuzu6::fermi_occupation(eps - mu, kT), 1e-12);
}

TEST(OlderGreenKSum, PolesOfOtherMeshesStopTheRun) {
    Lattice L(2, 4, 1, 1, 4, [](const K3&, int, int, int) { return cplx{}; });
    tetrahedra::BandPassMeshes other = tetrahedra::testing::cubic_meshes(2, 2);
    L.in.meshes = &other;
    const auto r = engine::testing::run_until_stop([&] { L.count(0.0); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("8 k-points, the poles were found at 8 and 64"), std::string::npos) << r.printed;
}

// A weight mesh that is not a whole subdivision of the G mesh (one axis off,
// every axis off, coarser than the G mesh) would leave fine cells outside
// every coarse tetrahedron: the k-sum itself refuses it, whichever search
// or pass calls it, naming both meshes.
TEST(OlderGreenKSum, WeightMeshThatDoesNotSubdivideTheGMeshStopsTheRun) {
    const struct {
        std::array<int, 3> ndiv, ndiw;
        const char* named;
    } cases[] = {{{2, 2, 2}, {4, 4, 3}, "weight mesh 4 4 3 does not subdivide the tetrahedron mesh 2 2 2"},
                 {{2, 2, 2}, {3, 3, 3}, "weight mesh 3 3 3 does not subdivide the tetrahedron mesh 2 2 2"},
                 {{4, 2, 2}, {2, 2, 2}, "weight mesh 2 2 2 does not subdivide the tetrahedron mesh 4 2 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        tetrahedra::BandPassMeshes meshes;
        meshes.coarse = tetrahedra::testing::box_grid(c.ndiv);
        meshes.fine = tetrahedra::testing::box_grid(c.ndiw);
        meshes.corners = tetrahedra::testing::diagonal_corners();
        const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(4, 1024);
        const LatticePoles poles(1, 1, 4, meshes.coarse.points, meshes.fine.points);
        GreenWeights w(poles);
        GreenKSumInput in;
        in.meshes = &meshes;
        in.mesh = &mesh;
        in.temp = kT;
        const auto r = engine::testing::run_until_stop([&] {
            double tos = 0, dos = 0;
            devuzu6::VUR_TTRINT(in, poles, w, 0.0, 0, cplx{}, tos, dos, 1, 1, 0);
        });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, "<VUR_TTRINT>:: weight mesh is not a multiple of NDIV");
        EXPECT_NE(r.printed.find(c.named), std::string::npos) << r.printed;
    }
}

TEST(OlderDmftEnergy, BandTermOfAFlatBandIsItsLevelTimesItsCount) {
    // A flat band at eps with a one-pole self-energy: its band-Hamiltonian
    // expectation is eps at every energy index, so the band term is eps
    // times the electron count of the k-sum, 2 n (nspin 1), n the pole
    // count of occupation_sum_reference.py.  Without correlated atoms the
    // interaction terms vanish and the total is the band term.
    const double eps = 0.03, exact = 0.21564766172732305;
    const OnePole sigma{-0.01, 0.02, 0.05};
    const dmftmesh::FrequencyMeshes m = devuzu6::testing::hubfile_mesh(256, 1024);
    Lattice L(2, 4, 1, 1, 256, [&](const K3&, int, int, int iw) { return eps + sigma.at(m, iw); });
    const GreenCount c = L.count(0.0);
    impurity::BandSlots bham(1, L.poles.nkp, 258);
    bham.fill(cplx(eps));
    devuzu6::PassSettings st;
    st.atom_sort = {1};
    st.sort_lmaxb = {0};
    st.correlated_atom = {0};
    st.correlated_shell = [](int, int) { return false; };
    numkernels::LocalMatrixShape shape;
    shape.nlmbg = shape.natd = shape.natom = shape.nspd = shape.nspin = shape.norbs = 1;
    const std::vector<cplx> zero(1);
    devuzu6::DmftEnergyInput in;
    in.settings = &st;
    in.temp = kT;
    in.nmsb = 256;
    in.mesh = &m;
    in.poles = &L.poles;
    in.bham = &bham;
    in.weights = &L.w;
    in.shape = &shape;
    in.dhub = in.vdbc = in.sinf = zero;
    impurity::KeptValues kept;
    engine::testing::CapturedOutput quiet;
    const devuzu6::DmftEnergyTerms e = devuzu6::VUR_ENERGY(in, kept);
    EXPECT_NEAR(e.eband, eps * c.tos, 1e-13);
    EXPECT_NEAR(e.eband, eps * 2.0 * exact, 1e-9);
    EXPECT_EQ(e.etot, e.eband);
}

}  // namespace
