#include "chi_fixture.h"

#include "chi_tb/chi_listing.h"
#include "engine/testing/run_until_stop.h"
#include "kernels/specfun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace devuzu6 {
namespace {

using testing::CubicChi;

struct Listing {
    ChiComponents total;
    std::vector<std::string> lines;
    // Row r (0..3) of block b (0..3) after the line `after`: 4 complex values.
    std::array<cplx, 4> row(const std::string& after, int b, int r) const {
        auto it = std::find(lines.begin(), lines.end(), after);
        EXPECT_NE(it, lines.end()) << after;
        std::string l = *(it + 1 + 5 * b + 1 + r);
        std::replace(l.begin(), l.end(), '|', ' ');
        std::istringstream in(l.substr(3));
        std::array<cplx, 4> out{};
        for (auto& v : out) {
            double re = 0, im = 0;
            in >> re >> im;
            v = {re, im};
        }
        return out;
    }
};

Listing listing(const CubicChi& c, const ChiRecords& rec) {
    const ChiPairs pairs = chi_pairs(c.pass->model().basis);
    ChiListingInput li;
    li.records = &rec;
    li.pairs = &pairs;
    li.basis = &c.pass->model().basis;
    li.norbs = 1;
    li.nspin = c.pass->settings().nspin;
    li.sort_name = {"Cu"};
    li.nprinc = {{4}};
    Listing out;
    const auto r = engine::testing::run_until_stop([&] { out.total = CHI_WRICHI(li, 1, 0, {0.25, 0, 0}, 0.0); });
    EXPECT_FALSE(r.stopped);
    out.lines = r.lines();
    return out;
}

// A non-magnetic band: with one spin channel only the charge part v,v is
// there; with two, the spin density responds alike along every axis
// (chi_xx = chi_yy = chi_zz = chi_00, from the transverse channels for x
// and y and the diagonal ones for z), nothing couples charge and spin, and
// the one orbital's partial block is the total.
TEST(OlderChiListing, ComponentsOfANonMagneticBand) {
    CubicChi one(8, -0.125, 1), two(8, -0.125, 2);
    const std::array<int, 3> q{2, 0, 0};
    const Listing a = listing(one, one.records(q, 0.0, 0.1));
    const double chi = a.total[0][3][3].real();
    ASSERT_LT(chi, -1.0);
    for (int r = 0; r < 4; ++r) {
        for (int s = 0; s < 4; ++s) {
            if (r == 3 && s == 3) continue;
            EXPECT_EQ(a.total[0][r][s], cplx{}) << r << s;
        }
    }
    EXPECT_EQ(a.lines[0], " ** COMPLEX SUSCEPTIBILITY Chi(q,omega) **");
    EXPECT_EQ(a.lines[1], " Q-VECTOR: (     0.2500,     0.0000,     0.0000)");
    EXPECT_EQ(a.lines[2], " FREQUENCY =     0.0000000 Ry ;      0.0000000 meV.");
    EXPECT_EQ(a.lines[4], std::string(15, ' ') + "m" + std::string(22, ' ') + "z" + std::string(22, ' ') + "p" +
                              std::string(22, ' ') + "v REAL");
    EXPECT_NEAR(a.row(" TOTAL PART:", 2, 0)[0].real(), chi, 1e-4);

    const Listing b = listing(two, two.records(q, 0.0, 0.1));
    const std::string total = " TOTAL PART:", part = " Partial contribution from                    Cu@1::4s{s}";
    for (const std::string& head : {total, part}) {
        const auto r0 = b.row(head, 2, 0), rx = b.row(head, 2, 1), ry = b.row(head, 2, 2), rz = b.row(head, 2, 3);
        EXPECT_NEAR(r0[0].real(), chi, 1e-4) << head;
        EXPECT_NEAR(rx[1].real(), chi, 1e-4) << head;
        EXPECT_NEAR(ry[2].real(), chi, 1e-4) << head;
        EXPECT_NEAR(rz[3].real(), chi, 1e-4) << head;
        EXPECT_NEAR(std::abs(r0[3]) + std::abs(rz[0]) + std::abs(rx[2]) + std::abs(ry[1]), 0.0, 1e-4) << head;
    }
    EXPECT_NEAR(b.total[0][0][2].real(), -chi, 1e-10);  // (m, p): the transverse records
    EXPECT_NEAR(b.total[0][1][3].real(), 0.0, 1e-10);
}

}  // namespace
}  // namespace devuzu6

namespace devuzu6 {
namespace {

// The output frame of a site turns its orbital indices before the orbital
// parts are taken: p orbitals of one atom, records of a fixed pattern, and
// the frame turned by 0.7 about (1, 2, 2)/3, whose rotation of the l = 1
// harmonics D(m, m') = <1 m|exp(-0.7 i n.L)|1 m'> comes from
// frame_rotation.py (the matrix exponential of the angular-momentum
// matrices).  The part of cubic p orbital i is then
//   sum over a, b, c, d of conj(K(i, a)) K(i, b) conj(K(i, c)) K(i, d) Y(ab, cd),
// K(i, m) = sum over m' of H(i, m') D(m, m'), H the cubic harmonics; the
// total over the whole shell does not change.
TEST(OlderChiListing, SiteFrameTurnsTheOrbitalPartsAndKeepsTheTotal) {
    const cplx D[3][3] = {
        {{0.83016380192768613, 0.42947845815846053}, {0.34063861547519814, -0.077940594393079973}, {0.039192968785918589, -0.052257291714558125}},
        {{-0.26673564479958273, -0.22574653574431042}, {0.86935677071360473, -1.214306433183765e-17}, {0.26673564479958284, -0.22574653574431047}},
        {{0.039192968785918589, 0.052257291714558118}, {-0.34063861547519814, -0.077940594393080015}, {0.83016380192768602, -0.4294784581584607}},
    };
    tbmodel::ModelBasis basis;
    basis.natom = 1;
    basis.lmax = {1};
    basis.state = {{0, 1, 2, 3}};
    basis.ntbs = 3;
    const ChiPairs pairs = chi_pairs(basis);
    ASSERT_EQ(pairs.npair, 9);
    ChiRecords rec(1, 0, pairs.npair, 1);
    INTCHI_SETUP(rec, 1, 1, 0);
    std::vector<cplx>& blk = rec.block(1, 1, 1, 0);
    for (int s = 1; s <= 2; ++s)
        for (int nu = 1; nu <= 9; ++nu)
            for (int mu = 1; mu <= 9; ++mu)
                blk[rec.index(mu, nu, 1, 1, s)] = cplx(std::cos(0.3 * mu + 0.7 * nu + s), 0.5 * std::sin(1.1 * mu - 0.4 * nu * s));
    std::vector<cplx> frame(static_cast<std::size_t>(harmonics::lblock_length(1)));
    frame[0] = 1.0;
    for (int m = -1; m <= 1; ++m)
        for (int mp = -1; mp <= 1; ++mp) frame[static_cast<std::size_t>(harmonics::lblock_index(1, m, mp))] = D[m + 1][mp + 1];

    auto run = [&](bool turned) {
        ChiListingInput li;
        li.records = &rec;
        li.pairs = &pairs;
        li.basis = &basis;
        li.sort_name = {"X"};
        li.nprinc = {{1, 2}};
        if (turned) li.frames = {frame};
        Listing out;
        const auto r = engine::testing::run_until_stop([&] { out.total = CHI_WRICHI(li, 1, 0, {0, 0, 0}, 0.0); });
        EXPECT_FALSE(r.stopped) << r.message;
        out.lines = r.lines();
        return out;
    };
    const Listing global = run(false), turned = run(true);
    for (int k = 0; k < 2; ++k) EXPECT_LT(std::abs(turned.total[k][3][3] - global.total[k][3][3]), 1e-12);

    std::vector<cplx> H(196);
    kernels::LIB_SPH2CUB(H);
    auto K = [&](int i, int m) {
        cplx k{};
        for (int mp = -1; mp <= 1; ++mp) k += H[static_cast<std::size_t>((i - 1) + 7 * (mp + 3) + 49)] * D[m + 1][mp + 1];
        return k;
    };
    auto pair = [&](int a, int b) { return pairs.at(2 + 1 + a, 2 + 1 + b, 1); };
    std::vector<std::string> parts;
    for (const std::string& l : turned.lines)
        if (l.rfind(" Partial contribution from ", 0) == 0) parts.push_back(l);
    ASSERT_EQ(parts.size(), 3u);
    bool changed = false;
    for (int i = 1; i <= 3; ++i)
        for (int s = 1; s <= 2; ++s) {
            cplx z{};
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b)
                    for (int c = -1; c <= 1; ++c)
                        for (int d = -1; d <= 1; ++d)
                            z += std::conj(K(i, a)) * K(i, b) * std::conj(K(i, c)) * K(i, d) *
                                 blk[rec.index(pair(a, b), pair(c, d), 1, 1, s)];
            const cplx printed = turned.row(parts[static_cast<std::size_t>(i - 1)], s - 1, 3)[3];
            EXPECT_NEAR(printed.real(), z.real(), 1e-4) << i << " " << s;
            EXPECT_NEAR(printed.imag(), z.imag(), 1e-4) << i << " " << s;
            const cplx before = global.row(parts[static_cast<std::size_t>(i - 1)], s - 1, 3)[3];
            changed = changed || std::abs(before - printed) > 1e-2;
        }
    EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace devuzu6
