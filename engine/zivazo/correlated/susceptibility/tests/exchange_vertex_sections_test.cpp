// The "javr" and "juhi" sections of the exchange output, on their own: no
// run keyword of the flex set-up asks for them yet, so they are called here
// directly with the vertex of two s shells.
#include "susceptibility/exchange_vertex_sections.h"

#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace susceptibility {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct TwoSShells {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
    std::map<std::tuple<int, int, int>, int> index;  // (atom, s, s') -> pair
    chiq::InvchiiInputs vertex;
    ExchangeSetup setup;
    std::vector<cplx> chi0, wint;
    TwoSShells() {
        vertex.nspin = 2;
        vertex.shells = {{1, 0, {0.3}}, {2, 0, {0.5}}};
        int n = 0;
        for (int a = 1; a <= 2; ++a)
            for (int s = 1; s <= 2; ++s)
                for (int sp = 1; sp <= 2; ++sp) index[{a, s, sp}] = ++n;
        vertex.npair = n;
        vertex.pairidx = [this](int, int atom, int s, int sp) { return index.at({atom, s, sp}); };
        vertex.gaunt = &gaunt;
        setup.nspin = 2;
        setup.shells.resize(2);
        setup.shells[0].atom = 1;
        setup.shells[1].atom = 2;
        for (int k = 0; k < n * n; ++k) chi0.emplace_back(0.1 * (k + 1), -0.01 * k);
        wint.assign(chi0.size(), cplx(0.0));
    }
    cplx x(int r, int c) const { return chi0[at(r - 1) + 8 * at(c - 1)]; }
    cplx w(int r, int c) const { return wint[at(r - 1) + 8 * at(c - 1)]; }
};

TEST(ExchangeVertexSections, VertexProductsThenZeroTensors) {
    for (const char* task : {"javr", "juhi"}) {
        TwoSShells t;
        const auto tensors = exchange_vertex_section(task, t.setup, t.vertex, t.chi0, t.wint);
        ASSERT_EQ(tensors.size(), 4u) << task;
        for (const MomentTensors& m : tensors)
            for (std::size_t k = 0; k < 81; ++k) {
                EXPECT_EQ(m.TS[k], cplx(0.0));
                EXPECT_EQ(m.TC[k], cplx(0.0));
            }
        // The s-shell vertex is F0 times the swap of the spin pair, so
        // wint(A ab, B cd) = F0_A F0_B chi0(A ba, B dc).
        const double F[3] = {0.0, 0.3, 0.5};
        for (int A = 1; A <= 2; ++A)
            for (int B = 1; B <= 2; ++B)
                for (int a = 1; a <= 2; ++a)
                    for (int b = 1; b <= 2; ++b)
                        for (int c = 1; c <= 2; ++c)
                            for (int d = 1; d <= 2; ++d) {
                                const cplx want = F[A] * F[B] * t.x(t.index.at({A, b, a}), t.index.at({B, d, c}));
                                EXPECT_NEAR(std::abs(t.w(t.index.at({A, a, b}), t.index.at({B, c, d})) - want), 0.0, 1e-14);
                            }
    }
}

TEST(ExchangeVertexSections, OneSpinLeavesTheTensorsAndOtherWordsDoNothing) {
    TwoSShells t;
    t.setup.nspin = 1;
    MomentTensors m;
    m.TS.fill(cplx(1.0, 2.0));
    m.TC.fill(cplx(-3.0, 0.5));
    CHI_JEYAVR(t.setup, m);
    CHI_JEYUHI(t.setup, m);
    for (std::size_t k = 0; k < 81; ++k) {
        EXPECT_EQ(m.TS[k], cplx(1.0, 2.0));
        EXPECT_EQ(m.TC[k], cplx(-3.0, 0.5));
    }
    EXPECT_TRUE(exchange_vertex_section("jmat", t.setup, t.vertex, t.chi0, t.wint).empty());
    for (const cplx& v : t.wint) EXPECT_EQ(v, cplx(0.0));
}

}  // namespace
}  // namespace susceptibility
