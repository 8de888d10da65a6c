#include "chi_fixture.h"

#include "chi_tb/chi_listing.h"
#include "engine/testing/run_until_stop.h"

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
