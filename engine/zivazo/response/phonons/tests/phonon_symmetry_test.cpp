// The closing symmetrisations of the induced densities: the identity gives
// the accumulated density back, a second pass over the cubic group changes
// nothing more, an operation whose vector element vanishes still counts in
// the group order, the dynmat mode keeps the change alone, and a rotated
// plane wave outside the index box stops the run naming the vector.

#include "phonons/phonon_symmetry.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace phonons {
namespace {

// Shared setup of the tests: one atom with two spins and random densities. The fixed seed and a
// new object per test make the draws repeat from run to run, so a failing number can be
// reproduced.
struct CubicAtom {
    harmonics::RotationData rd;
    responsesums::SphereRecordShape s;
    PerturbationTable task;
    SphereDensities rho;
    std::mt19937 rng{29};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    CubicAtom() {
        rd.lrotg = 2;
        // Lives to the end of the constructor, so what the rotation set-up prints stays out of the
        // test log.
        engine::testing::CapturedOutput quiet;
        harmonics::WIGMAT(rd, 2, 'C');
        s.natom = 1;
        s.nspin = 2;
        s.norbs = 2;
        s.nradmax = 2;
        // (2 + 1)^2 = 9 harmonics for lmaxv = 2; change the two together.
        s.nlmv = 9;
        s.nloc = harmonics::lblock_length(1);
        s.atom_sort = {1};
        s.lmaxv = {2};
        s.lmaxb = {1};
        s.nrad = {2};
        task.natom = 1;
        task.iterations = {1, 1, 1};
        // One density per direction of the atom, in the order m = -1, 0, 1. The stored densities
        // (told) stay zero, so a mode that adds them back still returns the symmetrised change
        // alone until a test fills them.
        for (int k = 0; k < 3; ++k) {
            rho.radial.emplace_back(s.radial_size());
            rho.local.emplace_back(s.local_size());
            for (auto& v : rho.radial.back()) v = {uni(), uni()};
            for (auto& v : rho.local.back()) v = {uni(), uni()};
            rho.told_radial.emplace_back(s.radial_size());
            rho.told_local.emplace_back(s.local_size());
        }
    }
    // Builds a group from operation numbers counted from 1, where 1 is the identity. Every
    // operation maps atom 1 onto itself without a shift, and mode keeps its default, so tests with
    // two atoms or another mode must overwrite iatr, tau and mode afterwards.
    PhononSymmetry group(const std::vector<int>& elements) const {
        PhononSymmetry g;
        for (int e : elements) {
            PhononGroupElement el;
            el.rot = rd.u(e);
            std::copy(rd.uspin(e).begin(), rd.uspin(e).end(), el.uspin.begin());
            el.iatr = {1};
            el.tau = {{0.0, 0.0, 0.0}};
            g.elements.push_back(el);
        }
        g.ptbcoupl.assign(9, 1.0);
        return g;
    }
};

// Largest modulus of an element-wise difference, 0 for empty input. The loops follow the sizes of
// a, so b must be at least as large in both dimensions.
double distance(const std::vector<std::vector<cplx>>& a, const std::vector<std::vector<cplx>>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < a[i].size(); ++k) d = std::max(d, std::abs(a[i][k] - b[i][k]));
    return d;
}

TEST(PhononSymmetry, IdentityAndCubicGroup) {
    CubicAtom su;
    auto rho = su.rho;
    PHN_SYMDRO(su.s, su.task, su.group({1}), rho);
    EXPECT_LT(distance(rho.radial, su.rho.radial), 1e-15);
    EXPECT_LT(distance(rho.local, su.rho.local), 1e-15);
    std::vector<int> all;
    for (int e = 1; e <= 48; ++e) all.push_back(e);
    const auto cubic = su.group(all);
    PHN_SYMDRO(su.s, su.task, cubic, rho);
    // Random densities do not have the cubic symmetry, so the average has to move them. Without
    // this check a routine that did nothing would pass the second-pass test below.
    EXPECT_GT(distance(rho.radial, su.rho.radial), 1e-3);
    auto again = rho;
    // Averaging over a closed group is a projection: applied to its own result it returns that
    // result, up to rounding.
    PHN_SYMDRO(su.s, su.task, cubic, again);
    EXPECT_LT(distance(again.radial, rho.radial), 1e-13);
    EXPECT_LT(distance(again.local, rho.local), 1e-13);
    // Epimat runs leave the densities alone.
    auto g5 = cubic;
    g5.mode = 5;
    auto same = su.rho;
    PHN_SYMDRO(su.s, su.task, g5, same);
    // Exact equality, not a tolerance: in this mode no arithmetic may touch the values.
    EXPECT_EQ(same.radial, su.rho.radial);
}

TEST(PhononSymmetry, GroupOrderStoredDensityAndDynmatMode) {
    CubicAtom su;
    // Only z is computed.  Pick a rotation that turns z away from z: its
    // vector element (0, 0) vanishes, so it adds nothing but still counts.
    su.task.iterations = {0, 1, 0};
    // Zero means not found; the loop ends at the first operation that qualifies.
    int turn = 0;
    for (int e = 2; e <= 48 && !turn; ++e)
        if (std::abs(su.rd.u(e)[static_cast<std::size_t>(harmonics::lblock_index(1, 0, 0))]) <= 1e-10) turn = e;
    // Has to abort the test: going on with turn = 0 would ask for an operation outside the
    // numbering from 1.
    ASSERT_GT(turn, 0);
    // A non-zero stored density is what lets the rows below tell "stored plus change" from "change
    // alone".
    for (auto& v : su.rho.told_radial[1]) v = {su.uni(), su.uni()};
    struct Row {
        int mode;
        double renormv;
    };
    // The factor 0.9 in the second row shows that renormv scales the change and not the stored
    // density.
    for (const Row& r : {Row{1, 1.0}, Row{3, 0.9}, Row{4, 1.0}}) {
        auto g = su.group({1, turn});
        g.mode = r.mode;
        g.renormv = r.renormv;
        auto rho = su.rho;
        PHN_SYMDRO(su.s, su.task, g, rho);
        for (std::size_t k = 0; k < rho.radial[1].size(); ++k) {
            // The 2 is the group order: the identity gives the full value and the turned element
            // gives nothing. For a density of 2.0, a stored 0.5 and renormv 0.9, the change is 0.9
            // * 2.0 / 2 = 0.9 and mode 3 must return 1.4.
            const cplx delta = r.renormv * su.rho.radial[1][k] / 2.0;
            const cplx told = su.rho.told_radial[1][k];
            const cplx want = r.mode == 4 ? delta : told + delta;
            EXPECT_NEAR(std::abs(rho.radial[1][k] - want), 0.0, 1e-14) << r.mode;
        }
        EXPECT_EQ(rho.radial[0], su.rho.radial[0]) << "a perturbation not computed is left alone";
    }
}

TEST(PhononSymmetry, InterstitialIdentityAndBoxGuard) {
    CubicAtom su;
    scfsetup::PlaneWaves pw;
    pw.NPLW = 1;
    pw.h = {3, 1, 1};
    // Two vectors numbered from 0, so NPLW = 1 is the last index and not the count.
    pw.GPLW = {{0.0, 0.0, 0.0}, {3.0, 0.0, 0.0}};
    pw.KVEC = {{0, 0, 0}, {3, 0, 0}};
    // The box runs over -3..3, -1..1 and -1..1, hence 7 * 3 * 3 entries; -1 marks a place without
    // a listed vector.
    pw.INDG.assign(7 * 3 * 3, -1);
    pw.INDG[pw.box_index({0, 0, 0})] = 0;
    pw.INDG[pw.box_index({3, 0, 0})] = 1;
    const responsesums::PlaneWaveLattice lat{&pw, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    // 8 = 2 plane waves times the two 2s handed to SYMDPS.
    std::vector<std::vector<cplx>> dps(3, std::vector<cplx>(8)), told(3, std::vector<cplx>(8));
    for (auto& r : dps)
        for (auto& v : r) v = {su.uni(), su.uni()};
    auto same = dps;
    SYMDPS(lat, 2, 2, su.task, su.group({1}), same, told);
    EXPECT_LT(distance(same, dps), 1e-15);
    std::vector<int> all;
    for (int e = 1; e <= 48; ++e) all.push_back(e);
    // Some cubic operations turn (3, 0, 0) onto the second or third axis, where the box reaches
    // only 1, so the full group cannot be applied to this list.
    const auto out = engine::testing::run_until_stop([&] { SYMDPS(lat, 2, 2, su.task, su.group(all), dps, told); });
    ASSERT_TRUE(out.stopped);
    EXPECT_EQ(out.message, "<SYMDPS>:: ERROR IN IPLWR");
    EXPECT_NE(out.printed.find("not in the plane-wave list"), std::string::npos) << out.printed;
}

TEST(PhononSymmetry, DynamicalMatrixContributions) {
    CubicAtom su;
    su.task.natom = 2;
    su.task.iterations = {1, 1, 1, 1, 1, 0};  // p of atom 2 not computed
    std::vector<responsesums::DynamicalSums> dband(2);
    for (auto& p : dband) {
        p.resize(2);
        for (auto& v : p.v) v = {su.uni(), su.uni()};
    }
    // Both atoms stay in place under every operation, so only the directions mix and never the
    // atoms.
    auto group = [&](const std::vector<int>& elements) {
        auto g = su.group(elements);
        g.mode = 4;
        for (auto& el : g.elements) {
            el.iatr = {1, 2};
            el.tau = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        }
        return g;
    };
    auto same = dband;
    PHN_SYMDYN(su.task, group({1}), same);
    for (std::size_t p = 0; p < 2; ++p)
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        // A pair survives only if both of its perturbations were computed: 5 * 5 =
                        // 25 of the 36 pairs here, and the other 11 must come back as zero.
                        const bool on = su.task.at(m1, a1) > 0 && su.task.at(m2, a2) > 0;
                        cplx sum;
                        for (int c = 1; c <= 6; ++c) sum += dband[p].at(m1, a1, m2, a2, c);
                        for (int c = 1; c <= 10; ++c) {
                            // Component 10 is rebuilt as the sum of components 1 to 6, whatever it
                            // held before; with 0.5 in each of the six it becomes 3.0. Components
                            // 7 to 9 pass through and stay out of the sum.
                            const cplx want = !on ? cplx() : (c == 10 ? sum : dband[p].at(m1, a1, m2, a2, c));
                            EXPECT_NEAR(std::abs(same[p].at(m1, a1, m2, a2, c) - want), 0.0, 1e-14) << c;
                        }
                    }
    // Every perturbation computed: a second pass over the cubic group
    // changes nothing more, and the result is the average of the rotated
    // copies f conj(D) B conj(D)^T written with 3 x 3 matrices.
    su.task.iterations = {1, 1, 1, 1, 1, 1};
    std::vector<int> all;
    for (int e = 1; e <= 48; ++e) all.push_back(e);
    const auto cubic = group(all);
    auto once = dband;
    PHN_SYMDYN(su.task, cubic, once);
    auto twice = once;
    PHN_SYMDYN(su.task, cubic, twice);
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t k = 0; k < once[p].v.size(); ++k) EXPECT_NEAR(std::abs(twice[p].v[k] - once[p].v[k]), 0.0, 1e-13);
    // The second-pass check cannot tell a wrong projection from the right one, so component 2 of
    // the first matrix is compared with an average written out independently.
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2) {
            std::array<std::array<cplx, 3>, 3> avg{};
            for (int e = 1; e <= 48; ++e) {
                const auto u = su.rd.u(e);
                // Takes m and mp from -1 to 1, which is why the loops over 0..2 below subtract 1
                // from their indices.
                auto D = [&](int m, int mp) { return u[static_cast<std::size_t>(harmonics::lblock_index(1, m, mp))]; };
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int k = 0; k < 3; ++k)
                            for (int l = 0; l < 3; ++l)
                                avg[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] +=
                                    std::conj(D(i - 1, k - 1)) * dband[0].at(k - 1, a1, l - 1, a2, 2) * std::conj(D(j - 1, l - 1)) / 48.0;
            }
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(std::abs(once[0].at(i - 1, a1, j - 1, a2, 2) - avg[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]), 0.0, 1e-13);
        }
    auto g1 = cubic;
    g1.mode = 1;
    auto untouched = dband;
    PHN_SYMDYN(su.task, g1, untouched);
    EXPECT_EQ(untouched[0].v, dband[0].v);
}

TEST(PhononSymmetry, ElectronPhononMatrices) {
    CubicAtom su;
    std::vector<int> all;
    for (int e = 1; e <= 48; ++e) all.push_back(e);
    const int lwav = 1, nlb = harmonics::lblock_length(lwav);
    std::vector<cplx> uharm(static_cast<std::size_t>((nlb + 1) * 48));
    {
        // Confined to this block so that output is captured only while the harmonics table is
        // built.
        engine::testing::CapturedOutput quiet;
        harmonics::LIB_TBTRANSCUB(uharm, lwav, 3, su.rd, all);
    }
    auto group = [&](const std::vector<int>& elements) {
        auto g = su.group(elements);
        g.mode = 5;
        for (std::size_t i = 0; i < g.elements.size(); ++i) {
            // uharm is filled for all 48 operations, so an element carries its operation number as
            // well as its matrices, even in the group of the identity alone.
            g.elements[i].irot = elements[i];
            g.elements[i].iatr = {1, 2};
            g.elements[i].tau = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        }
        return g;
    };
    responsesums::ElectronPhononSums epi;
    epi.resize(2, lwav);
    for (auto& v : epi.episum) v = {su.uni(), su.uni()};
    for (auto& v : epi.epitrn) v = {su.uni(), su.uni()};
    auto same = epi;
    PHN_SYMEPI(2, lwav, uharm, group({1}), same);
    for (std::size_t k = 0; k < epi.episum.size(); ++k) EXPECT_NEAR(std::abs(same.episum[k] - epi.episum[k]), 0.0, 1e-14);
    for (std::size_t k = 0; k < epi.epitrn.size(); ++k) EXPECT_NEAR(std::abs(same.epitrn[k] - epi.epitrn[k]), 0.0, 1e-14);
    const auto cubic = group(all);
    auto once = epi;
    PHN_SYMEPI(2, lwav, uharm, cubic, once);
    auto twice = once;
    PHN_SYMEPI(2, lwav, uharm, cubic, twice);
    // Largest change made by the first pass; it must be well above rounding, or the agreement of
    // the two passes would prove nothing.
    double moved = 0.0;
    for (std::size_t k = 0; k < epi.episum.size(); ++k) {
        EXPECT_NEAR(std::abs(twice.episum[k] - once.episum[k]), 0.0, 1e-13);
        moved = std::max(moved, std::abs(once.episum[k] - epi.episum[k]));
    }
    for (std::size_t k = 0; k < epi.epitrn.size(); ++k) EXPECT_NEAR(std::abs(twice.epitrn[k] - once.epitrn[k]), 0.0, 1e-13);
    EXPECT_GT(moved, 1e-3);
    auto g4 = cubic;
    g4.mode = 4;
    auto untouched = epi;
    PHN_SYMEPI(2, lwav, uharm, g4, untouched);
    EXPECT_EQ(untouched.episum, epi.episum);
    EXPECT_EQ(untouched.epitrn, epi.epitrn);
}

}  // namespace
}  // namespace phonons
