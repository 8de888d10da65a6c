// The little-group average of a k-point's matrices: the average through the
// translations and a chain of rotation subgroups equals the plain sum over
// every element of the little group, on the 8-atom fcc supercell of the
// benchmarks (48 rotations times 8 translations) at the zone-boundary
// points of its k-mesh; an overlap the operations do not keep stops the
// run.
#include "bands/k_matrix_symmetry.h"

#include "engine/k_point_threads.h"
#include "engine/testing/run_until_stop.h"
#include "potpar/basis_positions.h"
#include "supercell_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace bands {
namespace {

using cplx = std::complex<double>;
using bands::testing::supercell_group;

// s, p and d orbitals of every atom for two tail energies; without the d
// orbitals of the second one when `short_tail`.
potpar::BasisPositions basis(bool short_tail) {
    potpar::BasisPositions b;
    b.natom = 8;
    b.nkap = 2;
    b.nlm = 9;
    b.pos.assign(static_cast<std::size_t>(b.nlm * b.natom * b.nkap), -1);
    for (int k = 0; k < b.nkap; ++k)
        for (int a = 0; a < b.natom; ++a)
            for (int lm = 0; lm < (short_tail && k == 1 ? 4 : 9); ++lm)
                b.pos[static_cast<std::size_t>(lm + b.nlm * (a + b.natom * k))] = b.nlmto++;
    return b;
}

std::vector<cplx> random_hermitian(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cplx> m(n * n);
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r <= c; ++r) {
            m[r + n * c] = r == c ? cplx(u(g) + 4.0, 0.0) : cplx(u(g), u(g));
            m[c + n * r] = std::conj(m[r + n * c]);
        }
    return m;
}

double largest_difference(const std::vector<cplx>& a, const std::vector<cplx>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

const lattice::Mat3 kTran{{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}};

TEST(KMatrixSymmetry, AverageThroughTranslationsAndRotationCosetsIsTheAverageOverEveryElement) {
    const scfsetup::GroupSetup g = supercell_group(kTran);
    ASSERT_EQ(g.group.NGRP, 48 * 8);
    struct Case {
        lattice::Vec3 k;  // Cartesian, 2π/a
        std::size_t elements;
        bool short_tail;
        int nspin;
    };
    // The zone-boundary points of the 8-atom run's mesh with the largest and
    // the smallest little groups.
    const Case cases[] = {{{0, 0, .5}, 128, false, 1},       {{-.25, .25, .25}, 96, false, 1}, {{0, .25, .5}, 64, true, 1},
                          {{-.125, .25, .375}, 16, false, 1}, {{0, .125, .5}, 32, false, 2}};
    for (const Case& c : cases) {
        const potpar::BasisPositions b = basis(c.short_tail);
        const KMatrixSymmetry symmetry(g.group, g.rot, kTran, b, c.nspin);
        ASSERT_TRUE(symmetry.active());
        const std::string where = "k = (" + std::to_string(c.k[0]) + ", " + std::to_string(c.k[1]) + ", " +
                                  std::to_string(c.k[2]) + ")";
        bool boundary = false;
        EXPECT_EQ(symmetry.little_group(c.k, &boundary).size(), c.elements) << where;
        EXPECT_TRUE(boundary) << where;
        const std::size_t n = static_cast<std::size_t>(c.nspin * b.nlmto);
        // An overlap the group keeps: the plain average of a Hermitian matrix.
        const std::vector<cplx> o = symmetry.average_over_every_element(c.k, random_hermitian(n, 3));
        std::vector<cplx> h = random_hermitian(n, 7);
        const std::vector<cplx> plain = symmetry.average_over_every_element(c.k, h);
        const std::vector<cplx> before = h;
        symmetry.apply(c.k, h, o);
        const double size = largest_difference(plain, std::vector<cplx>(n * n));
        EXPECT_LT(largest_difference(h, plain), 1e-13 * size) << where;
        // The average does change a matrix that breaks the symmetry.
        EXPECT_GT(largest_difference(before, plain), 0.1) << where;
    }
}

// A point of a batch with fewer points than threads: the free threads take
// chunks of the average's columns, and the average is the one the point's
// thread forms alone, bit for bit.  Two points on two threads (the tests run
// with OMP_NUM_THREADS=2): the second ends at once and its thread takes
// chunks of the first's.
TEST(KMatrixSymmetry, AverageWithTheFreeThreadsTakingColumnsIsTheAverageOfOneThread) {
    const scfsetup::GroupSetup g = supercell_group(kTran);
    const potpar::BasisPositions b = basis(false);
    for (const auto& [k, nspin] : {std::pair{lattice::Vec3{0, 0, .5}, 1}, std::pair{lattice::Vec3{-.25, .25, .25}, 1},
                                   std::pair{lattice::Vec3{0, .125, .5}, 2}}) {
        const KMatrixSymmetry symmetry(g.group, g.rot, kTran, b, nspin);
        const std::size_t n = static_cast<std::size_t>(nspin * b.nlmto);
        const std::vector<cplx> o = symmetry.average_over_every_element(k, random_hermitian(n, 3));
        std::vector<cplx> alone = random_hermitian(n, 7);
        std::vector<cplx> shared = alone;
        symmetry.apply(k, alone, o);
        KMatrixSymmetry::Work work;
        std::atomic<bool> other_done{false};
        engine::sharing_points(2, 2, [&](int i, int) {
            if (i == 1) {
                other_done = true;
                return;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!other_done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            symmetry.apply(k, shared, o, work);
        });
        EXPECT_TRUE(shared == alone) << "nspin " << nspin << ": " << largest_difference(shared, alone);
    }
}

TEST(KMatrixSymmetry, OverlapTheOperationsDoNotKeepStopsTheRun) {
    const scfsetup::GroupSetup g = supercell_group(kTran);
    const potpar::BasisPositions b = basis(false);
    const KMatrixSymmetry symmetry(g.group, g.rot, kTran, b, 1);
    const lattice::Vec3 k{0, 0, .5};
    const std::size_t n = static_cast<std::size_t>(b.nlmto);
    const std::vector<cplx> kept = symmetry.average_over_every_element(k, random_hermitian(n, 3));
    // One p orbital of every atom raised alike: kept by the translations,
    // which take atoms to atoms, but not by the rotations that turn it into
    // another p orbital.
    std::vector<cplx> p_raised = kept;
    for (int a = 0; a < b.natom; ++a) {
        const auto p = static_cast<std::size_t>(b.pos[static_cast<std::size_t>(1 + b.nlm * a)]);
        p_raised[p + n * p] += 0.01;
    }
    struct Case {
        const char* name;
        std::vector<cplx> o;
    };
    const Case cases[] = {{"random", random_hermitian(n, 5)}, {"one p orbital raised", p_raised}};
    for (const Case& c : cases) {
        std::vector<cplx> h = random_hermitian(n, 7);
        const engine::testing::Stopped s = engine::testing::run_until_stop([&] { symmetry.apply(k, h, c.o); });
        EXPECT_TRUE(s.stopped) << c.name;
        EXPECT_NE(s.printed.find(" The space group does not keep the overlap matrix at k = (0.000000, 0.000000, 0.500000)"),
                  std::string::npos)
            << c.name << s.printed;
        EXPECT_NE(s.printed.find(" The operations do not fit the basis of the cell."), std::string::npos) << c.name;
    }
    std::vector<cplx> h = random_hermitian(n, 7);
    EXPECT_FALSE(engine::testing::run_until_stop([&] { symmetry.apply(k, h, kept); }).stopped);
}

}  // namespace
}  // namespace bands
