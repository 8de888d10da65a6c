// The eigenvector coefficients carried from the stored irreducible points
// to the star of q.  Independent checks: an element that maps every atom
// onto itself without rotation leaves the coefficients as stored; the
// orbital and spin rotations are unitary, so every carried shell keeps the
// norm of its image atom's coefficients; a lattice vector RDC gives the
// Bloch phase exp(2 pi i RDC . k).

#include "susceptibility/chi_lmtvec.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace susceptibility {
namespace {

struct Fixture {
    ChiArrays arrays;
    CoefficientGroup group;
    LmtvecInput in;
    std::vector<int> reads;

    explicit Fixture(int norbs) {
        ChiDims d;
        d.natom = 2;
        d.nspin = 2;
        d.norbs = norbs;
        d.lmxb = d.lmxt = 1;
        d.nchi = 1;
        d.nbas = 2;
        d.method = ChiMethod::asa;
        arrays.CHI_ALLOCATE('A', d, ChiFlags{}, nullptr);
        const double r = 1.0 / std::sqrt(2.0);
        group.natom = 2;
        group.nlbk = 10;
        // Element 1: the identity.  Element 2: exchanges the atoms, turns
        // the p orbitals (m = -1 and 0 mixed) and the spin, with lattice
        // vectors (1/2, 0, 0) and (0, 1, 0).
        group.rotidx = {1, 2};
        group.atmap = {1, 2, 2, 1};
        group.rdc = {{0, 0, 0}, {0, 0, 0}, {0.5, 0, 0}, {0, 1, 0}};
        group.spinrot = {{1.0, 0.0, 0.0, 1.0}, {r, cplx(0, -r), cplx(0, -r), r}};
        group.rotl.assign(20, cplx{});
        group.rotl[0] = group.rotl[10] = 1.0;
        for (int m = -1; m <= 1; ++m) group.rotl[std::size_t(1 + (m + 1) * 4)] = 1.0;  // identity p block
        group.rotl[10 + 1 + 1] = 1.0;   // R(0, -1)
        group.rotl[10 + 1 + 3] = -1.0;  // R(-1, 0)
        group.rotl[10 + 1 + 8] = 1.0;   // R(1, 1)
        in.atom_sort = {1, 1};
        in.lmaxb = {1};
        in.lmaxt = {1};
        in.nlmh = 4;
        in.nlmj = 9;
        in.nbrec = 2;
        in.in_basis = [](int l, int, int) { return l == 1; };
        in.carried = [](int l, int atom) { return !(l == 0 && atom == 2); };
        in.kpt = {{0.25, 0.0, 0.0}, {0.0, 0.5, 0.0}};
        in.group = &group;
        in.star_ops = {1, 2};
        in.kq_kpt = {2, 1, 1, 2};  // (k, g)
        in.kq_op = {2, 1, 1, 1};
        in.read = [this](int k, EigenvectorRecord& rec) {
            reads.push_back(k);
            rec.H.assign(4 * 2 * 1 * 2 * 4, cplx{});
            rec.AUX = rec.H;
            rec.J.assign(9 * 2 * 1 * 2 * 4, cplx{});
            for (std::size_t i = 0; i < rec.H.size(); ++i) rec.H[i] = {0.1 * double(i % 7) + k, 0.05 * double(i % 5)};
            for (std::size_t i = 0; i < rec.J.size(); ++i) rec.J[i] = {-0.2 * double(i % 3), 0.03 * double(i % 11) - k};
        };
    }
    cplx stored(const EigenvectorRecord& rec, bool head, int L, int atom, int s, int j) const {
        const int nlm = head ? 4 : 9;
        const auto& v = head ? rec.H : rec.J;
        return v[std::size_t((L - 1) + nlm * ((atom - 1) + 2 * ((s - 1) + 2 * (j - 1))))];
    }
};

TEST(ChiLmtvec, IdentityKeepsTheCarriedShellsAsStored) {
    Fixture f(1);
    CHI_LMTVEC(1, 1, 1, 1, f.in, f.arrays);
    ASSERT_EQ(f.reads, (std::vector<int>{1, 2}));  // the point, then its partner (k 1, element 1)
    EigenvectorRecord k1;
    f.in.read(1, k1);
    const ChiArrays& A = f.arrays;
    for (int j = 1; j <= 4; ++j)
        for (int atom = 1; atom <= 2; ++atom)
            for (int c = 1; c <= 2; ++c)
                for (int L = 1; L <= 4; ++L) {
                    const int l = L == 1 ? 0 : 1, s = (j - 1) % 2 + 1;
                    const bool carried = !(l == 0 && atom == 2) && c == s;
                    const cplx tail = carried ? f.stored(k1, false, L, atom, c, j) : cplx{};
                    const cplx head = carried && l == 1 ? f.stored(k1, true, L, atom, c, j) : cplx{};
                    EXPECT_EQ(A.vect1[A.vect_at(L, atom, 1, c, j)], tail) << L << atom << c << j;
                    EXPECT_EQ(A.vecb1[A.vecb_at(L, atom, 1, c, j)], head) << L << atom << c << j;
                }
}

// Element 2 with spin-orbit coupling: each carried p shell of every state
// keeps the norm of the image atom's shell (orbital and spin rotations are
// unitary); the s shell of atom 1 (image atom 2) takes the Bloch phase of
// RDC(1) = (1/2, 0, 0) at k = (1/4, 0, 0) and the spin rotation.
TEST(ChiLmtvec, RotatedShellsKeepTheirNormAndTakeTheBlochPhase) {
    Fixture f(2);
    CHI_LMTVEC(1, 2, 1, 0, f.in, f.arrays);
    EXPECT_EQ(f.reads, (std::vector<int>{1}));  // mode 0: no partner read
    EigenvectorRecord k1;
    f.in.read(1, k1);
    const ChiArrays& A = f.arrays;
    const double r = 1.0 / std::sqrt(2.0);
    const cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * 0.5 * 0.25);
    for (int j = 1; j <= 4; ++j) {
        for (int atom = 1; atom <= 2; ++atom) {
            const int image = 3 - atom;
            double got = 0.0, want = 0.0, got_h = 0.0, want_h = 0.0;
            for (int c = 1; c <= 2; ++c)
                for (int L = 2; L <= 4; ++L) {
                    got += std::norm(A.vect1[A.vect_at(L, atom, 1, c, j)]);
                    want += std::norm(f.stored(k1, false, L, image, c, j));
                    got_h += std::norm(A.vecb1[A.vecb_at(L, atom, 1, c, j)]);
                    want_h += std::norm(f.stored(k1, true, L, image, c, j));
                }
            EXPECT_NEAR(got, want, 1e-13) << "atom " << atom << " state " << j;
            EXPECT_NEAR(got_h, want_h, 1e-13) << "atom " << atom << " state " << j;
        }
        // s shell of atom 1: U(c, s') e^{i phi} C0(s, image 2, s').
        for (int c = 1; c <= 2; ++c) {
            const cplx u1 = c == 1 ? cplx(r) : cplx(0, -r), u2 = c == 1 ? cplx(0, -r) : cplx(r);
            const cplx want = phase * (u1 * f.stored(k1, false, 1, 2, 1, j) + u2 * f.stored(k1, false, 1, 2, 2, j));
            EXPECT_NEAR(std::abs(A.vect1[A.vect_at(1, 1, 1, c, j)] - want), 0.0, 1e-14) << c << " " << j;
        }
        // Not carried: the s shell of atom 2; the s orbitals are not in the basis.
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(A.vect1[A.vect_at(1, 2, 1, c, j)], cplx{});
            EXPECT_EQ(A.vecb1[A.vecb_at(1, 1, 1, c, j)], cplx{});
        }
    }
}

// The FLEX step's partner is the point q itself: record KPNTQ by the first
// element; a q that is no irreducible point stops the run.
TEST(ChiLmtvec, PartnerOfTheFlexStepIsThePointQ) {
    Fixture f(1);
    f.in.kpntq = 2;
    CHI_LMTVEC(1, 2, 0, 2, f.in, f.arrays);
    EXPECT_EQ(f.reads, (std::vector<int>{2}));
    f.in.kpntq = 0;
    const auto stop = engine::testing::run_until_stop([&] { CHI_LMTVEC(1, 2, 1, 2, f.in, f.arrays); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "<CHI_LMTVEC>:: KPNTQ=0");
}

}  // namespace
}  // namespace susceptibility
