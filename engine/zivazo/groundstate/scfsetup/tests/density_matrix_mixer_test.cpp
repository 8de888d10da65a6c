// MIXDEN on two atoms related by an element that swaps them and acts on
// the harmonics as (-1)^l: the cycle (no mixing in iteration 1, the first
// input stored, the linear first step x + admixb (y - x)), the pairs rebuilt
// by symmetry, the local matrices, the listing, the history restart, a
// failed kernel step, and Broyden against linear mixing on a linear map.

#include "scfsetup/density_matrix_mixer.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "hubfile/hub_state.h"
#include "scfsetup/local_matrix_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace scfsetup {
namespace {

namespace fs = std::filesystem;

DensityMatrixPairs two_atoms() {
    DensityMatrixPairs q;
    q.natom = 2;
    q.nspin = 2;
    q.lmaxb = {1, 1};
    q.orbmask = {{1, 1}, {1, 1}};
    // Atom 0: itself and atom 1, both independent; atom 1's pairs are their
    // images under the swap.
    q.nbatom = {{0, 1}, {1, 0}};
    q.nbtype = {{1, 1}, {-1, -1}};
    q.ipatom = {{0, 1}, {1, 0}};
    q.sympair = {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}};
    q.rotation = {0, 1};
    q.u = [](int r, int l, int m, int mp) { return cplx(m == mp ? (r == 1 && l % 2 == 1 ? -1.0 : 1.0) : 0.0); };
    q.label = {"for Cu    ", "for Cu    "};
    q.fill = 4.0;
    return q;
}

class Mixden : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("scfsetup_mixden_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        set.history_file = (dir / "case.scr22").string();
        set.nbroy = 5;
        set.lbroy = 2;
        dm = DensityMatrix(4, 2, 2, 2, 1, 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A value for every element of atom 0's independent blocks.
    void fill(double scale) {
        for (int s = 0; s < 2; ++s)
            for (int p = 0; p < 2; ++p)
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) dm.at(i, j, 0, p, s, 0) = scale * cplx(1.0 + i + 4 * j + 0.5 * s, 0.1 * p - 0.2 * j);
    }
    fs::path dir;
    MixdenSettings set;
    DensityMatrixPairs q = two_atoms();
    DensityMatrix dm;
    DensityMatrixMixer mixer;
    std::ostringstream out;
};

TEST_F(Mixden, FirstIterationWaitsThenALinearStepAndTheSymmetricPairs) {
    fill(1.0);
    const DensityMatrix x = dm;
    for (int mode : {1, 2}) mixer.MIXDEN(1, mode, set, q, dm, out);
    EXPECT_EQ(set.lbroy, -1) << "no Broyden mixing in the first iteration";
    EXPECT_EQ(set.ibroy, 1);
    EXPECT_EQ(dm.dmat, x.dmat);
    EXPECT_EQ(out.str(), "");

    mixer.MIXDEN(2, 1, set, q, dm, out);  // stores the cycle's first input
    EXPECT_EQ(set.lbroy, 2);
    EXPECT_EQ(mixer.MTER(), 0);
    EXPECT_EQ(dm.dmat, x.dmat);
    fill(3.0);  // the output
    mixer.MIXDEN(2, 2, set, q, dm, out);
    EXPECT_EQ(mixer.MTER(), 1);
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const cplx xi = const_cast<DensityMatrix&>(x).at(i, j, 0, p, s, 0);
                    const cplx want = xi + 0.3 * (3.0 * xi - xi);
                    EXPECT_NEAR(std::abs(dm.at(i, j, 0, p, s, 0) - want), 0.0, 1e-13);
                    // The image pair: (-1)^(l1 + l2), l = 0 for lm 0, else 1.
                    const double sign = ((i > 0) + (j > 0)) % 2 == 1 ? -1.0 : 1.0;
                    EXPECT_NEAR(std::abs(dm.at(i, j, 1, p, s, 0) - sign * want), 0.0, 1e-13);
                }
    // The on-site l blocks are the local matrices: element (m, m') of l = 1.
    EXPECT_EQ(dm.hub(1, -1, 1, 0, 1, 0), dm.at(1, 3, 0, 0, 1, 0));
    EXPECT_EQ(dm.hub(0, 0, 0, 1, 0, 0), dm.at(0, 0, 1, 0, 0, 0));
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(" Broyden Mixing for DenMat, Iter-Weight= 0.1000000E+01\n Total valence charge true/found= 0.40000E+01", 0), 0u)
        << text;
    EXPECT_NE(text.find("    Charge:          Moment:      after Broyden\n"), std::string::npos);
    EXPECT_NE(text.find("  for Cu    \n " + std::string(46, '-') + "\n"), std::string::npos) << text;

    // In the middle of a cycle a mode 1 call changes nothing.
    const DensityMatrix mixed = dm;
    mixer.MIXDEN(3, 1, set, q, dm, out);
    EXPECT_EQ(dm.dmat, mixed.dmat);
    EXPECT_EQ(mixer.MTER(), 1);
}

// The run's one Broyden cycle: the density-matrix mixer advances it and
// the local-matrix mixer reads its step and coefficients.  A local matrix
// whose elements are atom 0's on-site blocks, in and out, is mixed into the
// values the density matrix takes at every step, over five steps of a map
// with a curvature (each step has coefficients of its own).
TEST_F(Mixden, TheLocalMatricesFollowTheSameCycle) {
    scfsetup::BroydenCycle cycle;
    DensityMatrixMixer shared(nullptr, &cycle);
    set.nbroy = 15;
    scfsetup::LocalMatrixMixer local;
    scfsetup::LocalMixContext c{&cycle, -1, 0.2, 0.6, {1}, 2, 1};
    // Element e of the l-blocked matrix of atom 0, spin s, and its place in DMAT.
    auto onsite = [&](int e, int s) -> cplx& {
        const int l = e == 0 ? 0 : 1, k = e == 0 ? 0 : e - 1;
        const int lm1 = l * l + k % (2 * l + 1), lm2 = l * l + k / (2 * l + 1);
        return dm.at(lm1, lm2, 0, 0, s, 0);
    };
    auto follow = [&](zivazo::hub::LocalSet& d) {
        for (int e = 0; e < 10; ++e)
            for (int s = 0; s < 2; ++s) d(e, 1, s + 1, 1) = onsite(e, s);
    };
    auto map = [&] {
        for (auto& v : dm.dmat) v = 0.5 * v + 0.2 * std::sin(3.0 * v.real()) + cplx(0.05, -0.02 * v.imag());
    };
    fill(0.3);
    zivazo::hub::LocalSet dhub(10, 1, 2, 1);
    for (int it = 1; it <= 6; ++it) {
        shared.MIXDEN(it, 1, set, q, dm, out);
        c.lbroy = set.lbroy;
        follow(dhub);
        local.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
        map();
        follow(dhub);
        shared.MIXDEN(it, 2, set, q, dm, out);
        c.lbroy = set.lbroy;
        local.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, dhub, c);
        if (it == 1) continue;  // no Broyden mixing in iteration 1
        EXPECT_EQ(cycle.MTER, it - 1);
        for (int e = 0; e < 10; ++e)
            for (int s = 0; s < 2; ++s)
                EXPECT_NEAR(std::abs(dhub(e, 1, s + 1, 1) - onsite(e, s)), 0.0, 1e-12) << "step " << it - 1 << " element " << e;
    }
}

// The charge of an atom is the trace over its basis orbitals; with one spin
// the moments vanish.
TEST_F(Mixden, ChargesAndMomentsOfTheOnSiteBlocks) {
    q.nspin = 1;
    dm = DensityMatrix(4, 2, 2, 1, 1, 1);
    for (int step = 1; step <= 2; ++step) {
        for (int i = 0; i < 4; ++i) dm.at(i, i, 0, 0, 0, 0) = 0.25 * step;
        mixer.MIXDEN(2, step, set, q, dm, out);
    }
    // x = 0.25, y = 0.5 on the diagonal: 0.25 + 0.3 * 0.25 = 0.325, four orbitals.
    EXPECT_NE(out.str().find("true/found= 0.40000E+01   0.26000E+01\n"), std::string::npos) << out.str();
}

TEST_F(Mixden, AFullHistoryRestartsTheCycle) {
    set.nbroy = 3;
    auto iterate = [&](int it) {
        mixer.MIXDEN(it, 1, set, q, dm, out);
        for (int s = 0; s < 2; ++s)
            for (int p = 0; p < 2; ++p)
                for (int i = 0; i < 4; ++i) dm.at(i, i, 0, p, s, 0) = 0.5 * dm.at(i, i, 0, p, s, 0) + cplx(1.0 + i, 0.0);
        mixer.MIXDEN(it, 2, set, q, dm, out);
    };
    fill(1.0);
    engine::testing::CapturedOutput log;
    iterate(2);
    iterate(3);
    EXPECT_EQ(mixer.MTER(), 2);
    EXPECT_EQ(log.str(), "");
    iterate(4);  // the mode 1 call opens a new cycle
    EXPECT_EQ(log.str(), " <MIXROB>:: MTER>NTERMEM, BROYDEN RESTARTED\n");
    EXPECT_EQ(mixer.MTER(), 1);
}

TEST_F(Mixden, AFailedKernelStepStopsNamingTheIteration) {
    fill(1.0);
    mixer.MIXDEN(2, 1, set, q, dm, out);
    fill(2.0);
    mixer.MIXDEN(2, 2, set, q, dm, out);
    // The output equals the input just mixed: the residual vanishes.
    engine::testing::CapturedOutput log;
    EXPECT_THROW(mixer.MIXDEN(3, 2, set, q, dm, out), engine::RunStop);
    EXPECT_EQ(log.str(), "Terminated in <MIXDEN>:\nThe Broyden step 2 of iteration 3 failed: the density-matrix residual "
                         "vanishes.\nThe density matrix is left unmixed.\n");
}

// On y = A x + b with A of two eigenvalues (0.8 and -0.5) the Broyden steps
// settle in a few iterations, where linear mixing with the same weight
// (error factors 0.94 and 0.55 per step) keeps more than 5 % of the residual.
TEST_F(Mixden, BroydenBeatsLinearMixingOnALinearMap) {
    set.nbroy = 15;
    auto map = [](DensityMatrix& d) {
        for (int s = 0; s < 2; ++s)
            for (int p = 0; p < 2; ++p)
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        cplx& v = d.at(i, j, 0, p, s, 0);
                        v = ((i + j) % 2 == 0 ? 0.8 : -0.5) * v + cplx(0.1 * (i + 1), 0.05 * j);
                    }
    };
    auto residual = [&](DensityMatrix d) {
        DensityMatrix y = d;
        map(y);
        double r = 0.0;
        for (std::size_t k = 0; k < d.dmat.size(); ++k) r = std::max(r, std::abs(y.dmat[k] - d.dmat[k]));
        return r;
    };
    fill(1.0);
    DensityMatrix linear = dm;
    const double start = residual(dm);
    int used = 0;
    for (int it = 2; it <= 9; ++it) {
        // A settled density leaves the kernel a vanishing residual, a
        // failed step: the loop has ended before that.
        if (residual(dm) > 1e-9 * start) {
            ++used;
            mixer.MIXDEN(it, 1, set, q, dm, out);
            map(dm);
            mixer.MIXDEN(it, 2, set, q, dm, out);
        }
        DensityMatrix y = linear;
        map(y);
        for (std::size_t k = 0; k < y.dmat.size(); ++k) linear.dmat[k] += 0.3 * (y.dmat[k] - linear.dmat[k]);
    }
    EXPECT_LT(residual(dm), 1e-9 * start);
    EXPECT_LE(used, 6);
    EXPECT_GT(residual(linear), 0.05 * start);
}


// A density matrix is Hermitian, D_ba(-R) = D_ab(R)^H; here the swap also
// gives D_10 = P D_01 P (P the parity (-1)^l), so the independent block
// obeys D_01^H = P D_01 P.  Its elements then pair up in the kernel's
// complex products conj(x).y, which come out real, as do the coefficients:
// the on-site blocks stay Hermitian and the pair block keeps the relation.
// The second row breaks the relation in the pair block (no density matrix
// has it): the products, the coefficients and the mixed on-site blocks turn
// complex and non-Hermitian.
TEST_F(Mixden, HermitianDensityMatricesGiveRealCoefficients) {
    for (const bool hermitian : {true, false}) {
        SCOPED_TRACE(hermitian ? "D_01^H = P D_01 P" : "pair block unrelated");
        fs::remove(set.history_file);
        scfsetup::BroydenCycle cycle;
        DensityMatrixMixer shared(nullptr, &cycle);
        set.nbroy = 15;
        auto parity = [](int i) { return i == 0 ? 1.0 : -1.0; };  // i = 0: s, 1..3: p
        // The output of iteration t, nonlinear in t.
        auto output = [&](int t) {
            for (int s = 0; s < 2; ++s) {
                for (int i = 0; i < 4; ++i)
                    for (int j = i; j < 4; ++j) {
                        const cplx z = i == j ? cplx(0.5 + 0.2 * std::cos(1.1 * t * (i + 1) + s), 0.0)
                                              : cplx(0.1 * std::sin(0.8 * t + i), 0.07 * std::cos(0.5 * t * t + j + s));
                        dm.at(i, j, 0, 0, s, 0) = z;
                        dm.at(j, i, 0, 0, s, 0) = std::conj(z);
                    }
                auto a = [&](int i, int j) { return cplx(0.2 * std::cos(0.9 * t + i - j), 0.15 * std::sin(0.4 * t * t + i * j + s)); };
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        dm.at(i, j, 0, 1, s, 0) = hermitian ? a(i, j) + parity(i) * parity(j) * std::conj(a(j, i)) : a(i, j);
            }
        };
        double coefficient_imag = 0.0, onsite_unhermitian = 0.0, pair_broken = 0.0;
        output(0);
        for (int it = 1; it <= 7; ++it) {
            shared.MIXDEN(it, 1, set, q, dm, out);
            output(it);
            shared.MIXDEN(it, 2, set, q, dm, out);
            const int m = cycle.MTER;
            if (m < 1) continue;  // no Broyden mixing in iteration 1
            coefficient_imag = std::max(coefficient_imag, std::abs(cycle.CFIN(m).imag()));
            for (int k = 1; k <= m; ++k) coefficient_imag = std::max(coefficient_imag, std::abs(cycle.CFOUT(m, k).imag()));
            for (int s = 0; s < 2; ++s)
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        onsite_unhermitian = std::max(onsite_unhermitian, std::abs(dm.at(i, j, 0, 0, s, 0) - std::conj(dm.at(j, i, 0, 0, s, 0))));
                        pair_broken = std::max(pair_broken, std::abs(std::conj(dm.at(j, i, 0, 1, s, 0)) -
                                                                     parity(i) * parity(j) * dm.at(i, j, 0, 1, s, 0)));
                    }
        }
        ASSERT_EQ(cycle.MTER, 6);
        if (hermitian) {
            EXPECT_LT(coefficient_imag, 1e-14);
            EXPECT_LT(onsite_unhermitian, 1e-14);
            EXPECT_LT(pair_broken, 1e-14);
        } else {
            EXPECT_GT(coefficient_imag, 1e-3);
            EXPECT_GT(onsite_unhermitian, 1e-3);
        }
    }
}

}  // namespace
}  // namespace scfsetup
