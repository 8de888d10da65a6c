// Spin-orbit parameters: the l·s table has the eigenvalues of j = l ± 1/2,
// and the terms added to the one-centre records have the selection rules
// and the Hermitian structure of ξ l·s.

#include "potpar/spin_orbit.h"
#include "stage_fixture.h"
#include "../src/augmented_waves.h"

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <filesystem>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;
using testing::Stage;

TEST(SpinOrbit, LsTableHasTheEigenvaluesOfTotalMomentum) {
    const LsTable t = make_ls_table(3);
    for (int l = 0; l <= 3; ++l) {
        // The 2(2l+1) matrix over (m, spin), bra (m1, s1), ket (m2, s2).
        const int d = 2 * (2 * l + 1);
        std::vector<double> m(static_cast<std::size_t>(d * d), 0.0);
        auto row = [l](int mm, int s) { return (mm + l) + (2 * l + 1) * s; };
        for (int s1 = 0; s1 < 2; ++s1)
            for (int s2 = 0; s2 < 2; ++s2)
                for (int m2 = -l; m2 <= l; ++m2) {
                    const int m1 = m2 + s1 - s2;
                    if (m1 < -l || m1 > l) continue;
                    m[static_cast<std::size_t>(row(m1, s1) + d * row(m2, s2))] = t(l * (l + 1) + m2, s1, s2);
                }
        // (M − l/2)(M + (l+1)/2) = 0 and trace 0: eigenvalues l/2 (2l+2 times)
        // and −(l+1)/2 (2l times).
        double trace = 0.0;
        for (int i = 0; i < d; ++i) trace += m[static_cast<std::size_t>(i + d * i)];
        EXPECT_NEAR(trace, 0.0, 1e-14);
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j) {
                double p = 0.0;
                for (int k = 0; k < d; ++k) {
                    const double a = m[static_cast<std::size_t>(i + d * k)] - (i == k ? 0.5 * l : 0.0);
                    const double b = m[static_cast<std::size_t>(k + d * j)] + (k == j ? 0.5 * (l + 1) : 0.0);
                    p += a * b;
                }
                EXPECT_NEAR(p, 0.0, 1e-13) << "l " << l;
                EXPECT_NEAR(m[static_cast<std::size_t>(i + d * j)], m[static_cast<std::size_t>(j + d * i)], 1e-15);
            }
    }
}

struct SpinOrbitStage : Stage {
    std::string path;
    std::unique_ptr<OneCentreRecords> records;

    explicit SpinOrbitStage(double lsco)
        : Stage({ModelSort{29.0, 2.6, 2, 2, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}, 2) {
        setup.norbs = 2;
        setup.sorts[0].znuc = 29.0;
        setup.sorts[0].lsco = lsco;
        setup.atom_sort = {0};
        setup.sbasis(2, 0, 1, 0) = 0;  // no d head at tail energy 2
        AtomPotential v;
        const SortSphere& sp = potential.sorts[0];
        v.allocate(sp.mesh.nrad, 1, 2, 2, 0);
        v.harmonic_of[0] = 0;
        for (int s = 0; s < 2; ++s)
            for (int i = 1; i <= sp.mesh.nrad; ++i)
                v.at(i, 0, s, 0) = -3.5449077018110318 * sp.rv[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] /
                                   sp.mesh.r[static_cast<std::size_t>(i)];
        potential.atoms = {v};
        path = (std::filesystem::temp_directory_path() / ("potpar_so_" + std::to_string(::getpid()) + ".scr")).string();
        OneCentreLayout layout{2, 2, 2, {9}, {9}};
        records = std::make_unique<OneCentreRecords>(path, layout);
        OneCentreBlocks zero;
        zero.resize(9, 9);
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < 2; ++s)
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2) records->put(b, s, 0, k1, k2, zero);
        BND_POTPAR(context(), 0);
    }
    ~SpinOrbitStage() { records->remove(); }
    OneCentreBlocks get(int b, int s, int k1, int k2) {
        OneCentreBlocks blk;
        records->get(b, s, 0, k1, k2, blk);
        return blk;
    }
};

TEST(SpinOrbit, RecordsReceiveXiTimesLsWithItsSelectionRules) {
    SpinOrbitStage st(1.0);
    BND_ORBPAR(st.context(), *st.records, 0);
    const auto& a = st.arrays;
    // The p and d spin-orbit parameters of an attractive potential are positive.
    for (int l = 1; l <= 2; ++l) {
        const cplx xi = a.LSHH(0, 0, l, 0, 0, 0, 0);
        EXPECT_GT(xi.real(), 1e-4) << l;
        EXPECT_NEAR(xi.imag(), 0.0, 1e-15);
    }
    for (int b = 0; b < 2; ++b)
        for (int s1 = 0; s1 < 2; ++s1)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    OneCentreBlocks blk = st.get(b, s1, k1, k2);
                    const int s2 = b == 0 ? s1 : 1 - s1;
                    for (int L = 0; L < 9; ++L)
                        for (int Lp = 0; Lp < 9; ++Lp) {
                            const int l = static_cast<int>(std::sqrt(L + 0.5)), lp = static_cast<int>(std::sqrt(Lp + 0.5));
                            const int m = L - l * (l + 1), mp = Lp - lp * (lp + 1);
                            const bool allowed = l == lp && l > 0 && m == mp + s1 - s2;
                            if (!allowed) {
                                EXPECT_EQ(blk.JJ(L, Lp), cplx{}) << b << s1 << L << Lp;
                                EXPECT_EQ(blk.HH(L, Lp), cplx{});
                                continue;
                            }
                            const double f = make_ls_table(2)(Lp, s1, s2);
                            EXPECT_EQ(blk.JJ(L, Lp), f * a.LSJJ(k1, k2, l, 0, s1, s2, 0));
                            const bool h1 = st.setup.is_basis(l, 0, k1, 0), h2 = st.setup.is_basis(l, 0, k2, 0);
                            EXPECT_EQ(blk.HH(L, Lp), h1 && h2 ? f * a.LSHH(k1, k2, l, 0, s1, s2, 0) : cplx{});
                            EXPECT_EQ(blk.HJ(L, Lp), h1 ? f * a.LSHJ(k1, k2, l, 0, s1, s2, 0) : cplx{});
                        }
                }
    // The tail-tail d block over (m, spin) at one tail energy is Hermitian.
    for (int k = 0; k < 2; ++k)
        for (int s1 = 0; s1 < 2; ++s1)
            for (int s2 = 0; s2 < 2; ++s2) {
                OneCentreBlocks x = st.get(s1 == s2 ? 0 : 1, s1, k, k), y = st.get(s1 == s2 ? 0 : 1, s2, k, k);
                for (int L = 4; L < 9; ++L)
                    for (int Lp = 4; Lp < 9; ++Lp)
                        EXPECT_LT(std::abs(x.JJ(L, Lp) - std::conj(y.JJ(Lp, L))), 1e-12 * (1.0 + std::abs(x.JJ(L, Lp))));
            }
    // A second call on the same records adds nothing.
    const OneCentreBlocks before = st.get(1, 0, 0, 1);
    BND_ORBPAR(st.context(), *st.records, 0);
    EXPECT_EQ(st.get(1, 0, 0, 1).jj, before.jj);
}

// The tail-tail integral between two tail energies from its definition:
// q^2 int conj(J1) xi J2 dr with xi r^2 = (2/c^2) r dV/dr lsco / M^2,
// M = 1 + (V + E)/c^2 (V the spin-averaged spherical potential, as -U/r),
// by Simpson's rule in the mesh variable.  The mean energy E is, for the
// older engine, that of the ket's tail energy at both spins, for the newer
// one that of the bra's at spin 1 and the ket's at spin 2; the fixture's
// linearisation energies differ by tail energy and spin, so the two differ.
TEST(SpinOrbit, TailPairIntegralsWeighWithTheMassOfTheirMeanEnergy) {
    for (const bool ket : {true, false}) {
        SpinOrbitStage st(1.0);
        st.setup.spin_orbit_ket_energy = ket;
        BND_ORBPAR(st.context(), *st.records, 0);
        const ParameterArrays& a = st.arrays;
        const SortSphere& sp = st.potential.sorts[0];
        const int n = sp.mesh.nrad;
        const auto np = static_cast<std::size_t>(n + 1);
        const auto waves = detail::shared_augmented_waves(st.context(), 0, 0);
        std::vector<double> u(np), du(np);
        for (int i = 1; i <= n; ++i)
            u[static_cast<std::size_t>(i)] = (sp.rv[0][static_cast<std::size_t>(i)] + sp.rv[1][static_cast<std::size_t>(i)]) / 2.0;
        u[0] = 2.0 * 29.0;
        radial::LIB_DERIV1(u, du, n, sp.mesh.h, sp.mesh.r, sp.smt());
        for (int l = 1; l <= 2; ++l) {
            const double e_ket = (a.ENU(l, 0, 1, 0, 0) + a.ENU(l, 0, 1, 0, 1)) / 2.0;
            const double e_mixed = (a.ENU(l, 0, 0, 0, 0) + a.ENU(l, 0, 1, 0, 1)) / 2.0;
            ASSERT_GT(std::abs(e_ket - e_mixed), 0.05);
            const double ebar = ket ? e_ket : e_mixed;
            cplx sum = 0.0;
            for (int i = 1; i <= n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const double r = sp.mesh.r[k];
                const double mass = 1.0 + (u[k] / r + ebar) * 1.3312838e-05;
                const double xi = 2.6625676e-05 * (u[k] / r - du[k]) / (mass * mass) * sp.mesh.dr[k];
                const double simpson = (i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
                sum += simpson * std::conj(waves->tail[waves->at(i, l, 0, 0)]) * xi * waves->tail[waves->at(i, l, 1, 0)];
            }
            const double q = a.QALP(l, 0);
            const cplx want = q * q * sum * sp.mesh.h / 3.0;
            const cplx got = a.LSJJ(0, 1, l, 0, 0, 0, 0);
            EXPECT_LT(std::abs(got - want), 1e-9 * std::abs(want)) << (ket ? "ket" : "mixed") << " l " << l;
        }
    }
}

TEST(SpinOrbit, SwitchedOffScaleLeavesRecordsUnchanged) {
    SpinOrbitStage st(0.0);
    BND_ORBPAR(st.context(), *st.records, 0);
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 2; ++s) {
            const OneCentreBlocks blk = st.get(b, s, 1, 0);
            for (const auto* v : {&blk.hh, &blk.jh, &blk.hj, &blk.jj})
                for (cplx x : *v) EXPECT_EQ(x, cplx{});
        }
    // Without spin-orbit coupling nothing is touched, not even the arrays.
    SpinOrbitStage off(1.0);
    off.setup.norbs = 1;
    BND_ORBPAR(off.context(), *off.records, 0);
    EXPECT_TRUE(off.arrays.LSJJ.empty());
}

TEST(OneCentreRecords, LayoutSizesAndChecks) {
    // Record length follows the largest atom; record numbers run k1 fastest.
    OneCentreLayout layout{2, 2, 3, {4, 9}, {16, 25}};
    EXPECT_EQ(layout.record_bytes(), 16 * 34 * 34);
    EXPECT_EQ(layout.record(0, 0, 0, 0, 0), 1);
    EXPECT_EQ(layout.record(0, 0, 0, 1, 0), 2);
    EXPECT_EQ(layout.record(0, 0, 0, 0, 1), 4);
    EXPECT_EQ(layout.record(1, 1, 1, 2, 2), layout.records());
    const std::string path =
        (std::filesystem::temp_directory_path() / ("potpar_rec_" + std::to_string(::getpid()) + ".scr")).string();
    {
        std::ofstream stale(path);
        stale << "left over by an earlier run";
    }
    OneCentreRecords rec(path, layout);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);  // the stale file was removed first
    OneCentreBlocks small, big;
    small.resize(4, 16);
    big.resize(9, 25);
    for (auto& x : big.jj) x = 7.0;
    rec.put(0, 0, 1, 0, 0, big);
    small.HH(1, 1) = 3.0;
    rec.put(0, 0, 0, 0, 0, small);
    OneCentreBlocks back = big;  // stale contents must not survive a read
    rec.get(0, 0, 0, 0, 0, back);
    EXPECT_EQ(back.nb, 4);
    EXPECT_EQ(back.HH(1, 1), cplx(3.0));
    EXPECT_EQ(back.jj.size(), 256u);
    for (cplx x : back.jj) EXPECT_EQ(x, cplx{});
    // A record put again (the in-place additions) reads back as last put.
    small.HH(1, 1) = 5.0;
    rec.put(0, 0, 0, 0, 0, small);
    rec.get(0, 0, 0, 0, 0, back);
    EXPECT_EQ(back.HH(1, 1), cplx(5.0));
    rec.get(0, 0, 1, 0, 0, back);
    EXPECT_EQ(back.JJ(3, 4), cplx(7.0));
    engine::testing::CapturedOutput out;
    EXPECT_THROW(rec.get(1, 1, 1, 2, 2, back), engine::RunStop);  // never written
    EXPECT_EQ(out.lines_containing("was never written."), 1);
    rec.remove();
    EXPECT_FALSE(std::filesystem::exists(path));
    // A record length beyond what the file can address is refused.
    EXPECT_THROW(RecordFile(path, std::int64_t{1} << 40, 1), engine::RunStop);
    EXPECT_THROW(RecordFile(path, std::int64_t{1} << 30, std::int64_t{1} << 40), engine::RunStop);
}

}  // namespace
}  // namespace potpar
