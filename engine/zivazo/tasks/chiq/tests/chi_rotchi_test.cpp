// CHI_ROTCHI: the pair matrices between our representation and the chosen
// harmonics and frames.

#include "chiq/chi_rotchi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <tuple>

namespace chiq {
namespace {

using Matrix = std::vector<cplx>;

// Shells numbered pair by pair; a p shell and a d shell on two atoms.
struct Pairs {
    PairShells p;
    std::map<std::tuple<int, int, int, int>, int> index;
    Pairs(int nspin, int norbs, std::vector<PairShells::Shell> shells) {
        p.nspin = nspin;
        p.norbs = norbs;
        p.shells = std::move(shells);
        int n = 0;
        for (const auto& s : p.shells)
            for (int s1 = 1; s1 <= nspin; ++s1)
                for (int s2 = 1; s2 <= nspin; ++s2)
                    for (int m = -s.l; m <= s.l; ++m)
                        for (int mp = -s.l; mp <= s.l; ++mp) {
                            const int lm = s.l * (2 * s.l - 1) * (2 * s.l + 1) / 3 + (m + s.l) + (2 * s.l + 1) * (mp + s.l) + 1;
                            index[{lm, s.atom, s1, s2}] = ++n;
                        }
        p.npair = n;
        p.pairidx = [this](int lm, int atom, int s, int sp) { return index.at({lm, atom, s, sp}); };
    }
    Matrix random(unsigned seed) const {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        Matrix m(static_cast<std::size_t>(p.npair) * static_cast<std::size_t>(p.npair));
        for (cplx& z : m) z = {u(gen), u(gen)};
        return m;
    }
};

double max_difference(const Matrix& a, const Matrix& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

ShellFrame tilted() {
    ShellFrame f;
    f.axis = {1.0, 2.0, 2.0};
    f.angle = 0.7;
    f.local = 1.0;
    f.spinor = 1.0;
    return f;
}

PairShells::Shell shell(int atom, int l) { return {atom, l, tilted(), tilted()}; }

// Reading and writing with the same code, frames and frame code give the
// matrix back: the harmonics step alone (global) and the frame rotation
// alone (spherical) undo themselves; the spherical code in the global frame
// changes nothing at all; both steps together (cubic, local) do not commute.
TEST(ChiRotchi, ReadingAndWritingUndoEachOther) {
    for (int nspin : {1, 2}) {
        Pairs s(nspin, nspin, {shell(1, 1), shell(2, 2)});
        const Matrix start = s.random(5u + unsigned(nspin));
        struct Case {
            int h, sys;
        };
        for (const Case& c : {Case{1, 1}, Case{3, 1}, Case{4, 1}, Case{2, 2}}) {
            if (nspin == 1 && (c.h == 3 || c.h == 4)) continue;  // spinor codes need both spins
            Matrix m = start;
            CHI_ROTCHI(s.p, -c.h, c.sys, m);
            EXPECT_GT(max_difference(m, start), 1e-3) << c.h << " " << c.sys;
            CHI_ROTCHI(s.p, c.h, c.sys, m);
            EXPECT_LT(max_difference(m, start), 1e-12) << nspin << " " << c.h << " " << c.sys;
        }
        Matrix m = start;
        CHI_ROTCHI(s.p, 2, 1, m);
        CHI_ROTCHI(s.p, -2, 1, m);
        EXPECT_LT(max_difference(m, start), 1e-15);
        // Cubic harmonics in local frames: each direction rotates first and
        // transforms second, so reading then writing is no round trip.
        m = start;
        CHI_ROTCHI(s.p, -1, 2, m);
        CHI_ROTCHI(s.p, 1, 2, m);
        EXPECT_GT(max_difference(m, start), 1e-3) << nspin;
    }
}

// A local frame turned about z by phi: spherical components pick up phases
// only, so every element keeps its magnitude and the m = m' elements of
// each local matrix keep their value.
TEST(ChiRotchi, RotationAboutZOnlyChangesPhases) {
    PairShells::Shell d{1, 2, {}, {}};
    d.out.axis = {0, 0, 1};
    d.out.angle = std::numbers::pi / 3;
    d.out.local = 1.0;
    Pairs s(1, 1, {d});
    const Matrix start = s.random(9u);
    Matrix m = start;
    CHI_ROTCHI(s.p, 2, 2, m);
    EXPECT_GT(max_difference(m, start), 1e-3);
    const int n = s.p.npair;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) EXPECT_NEAR(std::abs(m[r + n * c]), std::abs(start[r + n * c]), 1e-12);
    for (int m1 = -2; m1 <= 2; ++m1)
        for (int m3 = -2; m3 <= 2; ++m3) {
            const int r = s.p.pairidx(10 + (m1 + 2) + 5 * (m1 + 2) + 1, 1, 1, 1) - 1;
            const int c = s.p.pairidx(10 + (m3 + 2) + 5 * (m3 + 2) + 1, 1, 1, 1) - 1;
            EXPECT_NEAR(std::abs(m[r + n * c] - start[r + n * c]), 0.0, 1e-12) << m1 << m3;
        }
}

}  // namespace
}  // namespace chiq
