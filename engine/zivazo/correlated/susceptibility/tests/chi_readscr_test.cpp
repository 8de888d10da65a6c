// The partial occupancies from the stored band solutions: with band
// characters U(:, b) (the columns of a unitary matrix) and weights w_b at
// one k-point, the occupancy matrix of the shell has the band characters as
// eigenvectors and the weights as eigenvalues,
//   sum_m1 dhub(m1, m2) U(m1, b) = w_b U(m2, b),
// and over two k-points the matrices add.

#include "susceptibility/chi_readscr.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace susceptibility {
namespace {

using Mat3 = std::array<std::array<cplx, 3>, 3>;

// A unitary 3 x 3 matrix: the eigenvectors of a fixed hermitian matrix
// would need a solver; a product of two complex Givens rotations is enough.
Mat3 unitary(double a, double b, double phase) {
    const cplx e = std::polar(1.0, phase);
    Mat3 G1{{{std::cos(a), -std::sin(a) * std::conj(e), 0.0}, {std::sin(a) * e, std::cos(a), 0.0}, {0.0, 0.0, 1.0}}};
    Mat3 G2{{{1.0, 0.0, 0.0}, {0.0, std::cos(b), cplx(0, -std::sin(b))}, {0.0, cplx(0, -std::sin(b)), std::cos(b)}}};
    Mat3 U{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l) U[std::size_t(i)][std::size_t(j)] += G1[std::size_t(i)][std::size_t(l)] * G2[std::size_t(l)][std::size_t(j)];
    return U;
}

struct Fixture {
    ChiChannels ch;
    ChiArrays arrays;
    ChiBasis basis;
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    ReadscrInput in;
    std::vector<cplx> dhub;
    std::vector<Mat3> U;          // per k-point, columns: bands
    std::vector<double> weights;  // WGTKPT(B, k), B = (b - 1) 2 + s

    explicit Fixture(ChiMethod method) {
        CorrelatedShells cs;
        cs.nspin = 2;
        cs.lmaxb = {1};
        cs.corrat = {true};
        cs.corrl = {{false, true}};
        ch = ChiChannels(cs);
        ChiDims d;
        d.nspin = 2;
        d.lmxb = d.lmxt = 1;
        d.nchi = ch.nchi();
        d.nbas = 3;
        d.nbw = 3;
        d.method = method;
        arrays.CHI_ALLOCATE('A', d, ChiFlags{}, nullptr);
        basis.sort = {1};
        basis.lmxb = 1;
        basis.flags = {true, true};
        rot.lrotg = 1;
        rot.U.assign(std::size_t(rot.nlmbg()) * 48, cplx{});
        for (int l = 0; l <= 1; ++l)
            for (int m = -l; m <= l; ++m) rot.U[std::size_t(harmonics::lblock_index(l, m, m))] = 1.0;
        group.NGRP = 1;
        group.natom = 1;
        group.IRGRP = {1};
        group.IPATOM = {1};
        group.TAUGRP.assign(3, 0.0);
        group.RDC.assign(3, 0.0);
        group.USPINGRP = {1.0, 0.0, 0.0, 1.0};
        group.SPHASE = {1.0, 1.0};
        in.shape.nlmbg = lblock_length(1);
        in.shape.natd = 1;
        in.shape.nspd = 2;
        in.shape.natom = 1;
        in.shape.nspin = 2;
        in.shape.atom_sort = {1};
        in.shape.sort_lmax = {1};
        in.shape.icorat = {1};
        in.shape.icorsh = {{0, 1}};
        dhub.assign(in.shape.size(), cplx{7.0});
        U = {unitary(0.4, 0.9, 0.7), unitary(1.1, 0.3, -1.9)};
        // Spin 1 of k-point 1 has a band with exactly the empty-band weight.
        weights = {0.9, 0.2, 0.4, 0.0, 1e-8, 0.7, 0.3, 0.5, 0.6, 0.1, 0.8, 0.05};
        in.nk = 2;
        in.wgtkpt = weights;
        in.basis = &basis;
        in.rotations = &rot;
        in.group = &group;
        in.read = [this](int k, BandSolution& s) {
            s.heads.assign(arrays.vecb1.size(), cplx{});
            s.tails.assign(arrays.vect1.size(), cplx{});
            for (int b = 1; b <= 3; ++b)
                for (int sp = 1; sp <= 2; ++sp)
                    for (int m = -1; m <= 1; ++m)
                        s.heads[arrays.vecb_at(lm_index(1, m), 1, 1, sp, (b - 1) * 2 + sp)] =
                            U[std::size_t(k - 1)][std::size_t(m + 1)][std::size_t(b - 1)];
        };
    }
    cplx at(int m1, int m2, int s) const { return dhub[in.shape.index(lblock_slot(1, m1, m2) - 1, 1, s, 1)]; }
    double w(int b, int s, int k) const { return weights[std::size_t((b - 1) * 2 + s - 1 + 6 * (k - 1))]; }
};

TEST(ChiReadscr, OccupanciesHaveTheBandCharactersAsEigenvectors) {
    Fixture f(ChiMethod::ftb);
    f.in.nk = 1;
    CHI_READSCR(f.dhub, f.arrays, f.ch, f.in);
    for (int s = 1; s <= 2; ++s) {
        cplx trace{};
        for (int m = -1; m <= 1; ++m) trace += f.at(m, m, s);
        double want = 0.0;
        for (int b = 1; b <= 3; ++b) {
            const double w = (s == 1 && b == 3) ? 0.0 : f.w(b, s, 1);  // 1e-8 is an empty band
            want += w;
            for (int m2 = -1; m2 <= 1; ++m2) {
                cplx lhs{};
                for (int m1 = -1; m1 <= 1; ++m1) lhs += f.at(m1, m2, s) * f.U[0][std::size_t(m1 + 1)][std::size_t(b - 1)];
                EXPECT_NEAR(std::abs(lhs - w * f.U[0][std::size_t(m2 + 1)][std::size_t(b - 1)]), 0.0, 1e-14)
                    << "spin " << s << " band " << b;
            }
        }
        EXPECT_NEAR(std::abs(trace - want), 0.0, 1e-14) << "spin " << s;
    }
    // The s shell is not correlated: its element is left as it was.
    EXPECT_EQ(f.dhub[f.in.shape.index(0, 1, 1, 1)], cplx(7.0));
}

// Two k-points add; the imp method leaves the zeroed blocks zero.
TEST(ChiReadscr, KPointsAddAndImpLeavesZero) {
    Fixture one(ChiMethod::ftb), two(ChiMethod::ftb);
    CHI_READSCR(two.dhub, two.arrays, two.ch, two.in);
    one.in.nk = 1;
    CHI_READSCR(one.dhub, one.arrays, one.ch, one.in);
    for (int s = 1; s <= 2; ++s)
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2) {
                cplx second{};
                for (int b = 1; b <= 3; ++b)
                    second += two.w(b, s, 2) * two.U[1][std::size_t(m2 + 1)][std::size_t(b - 1)] *
                              std::conj(two.U[1][std::size_t(m1 + 1)][std::size_t(b - 1)]);
                EXPECT_NEAR(std::abs(two.at(m1, m2, s) - one.at(m1, m2, s) - second), 0.0, 1e-14);
            }
    Fixture imp(ChiMethod::imp);
    CHI_READSCR(imp.dhub, imp.arrays, imp.ch, imp.in);
    for (int m = -1; m <= 1; ++m) EXPECT_EQ(imp.at(m, m, 1), cplx{});
}

}  // namespace
}  // namespace susceptibility
