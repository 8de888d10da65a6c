// The self-energy correction of the one-centre records: nothing outside
// panel 1 of the rational-function scheme, bit-identical records when the
// self-energy equals the double counting, and otherwise each L-block gains
// overlap x (Sigma - Vdc) -- the stored same-spin overlaps on the diagonal
// spin blocks, integrated ones in the spin-flip blocks, only the tail block
// for a channel outside the basis.

#include "engine/testing/unique_temp_path.h"
#include "phonons/hubpar.h"

#include "harmonics/lblock.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace phonons {
namespace {

// The callbacks in the input capture this, and sigstat and vdc point at members, so a Fixture must
// stay where it was built: a copy would still refer to the first object.
struct Fixture {
    HubparInput in;
    zivazo::hub::LocalSet sig{harmonics::lblock_length(2), 1, 2, 2}, vdc{harmonics::lblock_length(2), 1, 2, 2};
    // Radial functions already handed out, keyed by atom, l, kappa, spin and tail flag. Map
    // entries do not move when others are added, so spans returned earlier stay valid.
    std::map<std::array<int, 5>, std::vector<cplx>> funcs;
    std::mt19937 rng{5};
    int radial_calls = 0;
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    Fixture() {
        in.scheme = 4;
        in.natom = 1;
        in.nspin = 2;
        in.norbs = 2;
        in.nkap = 2;
        in.atom_sort = {1};
        in.lmaxb = {2};
        in.lmaxt = {2};
        // The d channel of kappa 2 is left out of the basis; it is the case where the head blocks
        // must stay unchanged.
        in.basis = [](int l, int, int kappa) { return !(l == 2 && kappa == 2); };
        responsesums::SortMesh m;
        m.nrad = 100;
        m.h = 0.04;
        // Exponential mesh r(i) = b (exp(i h) - 1), with b chosen so that r(0) = 0 and r(100) = 2.
        // The weight r + b is dr/d(ih), which turns the radial integral into one with even step h.
        const double b = 2.0 / (std::exp(m.nrad * m.h) - 1.0);
        for (int i = 0; i <= m.nrad; ++i) {
            m.r.push_back(b * (std::exp(i * m.h) - 1.0));
            m.w.push_back(m.r.back() + b);
        }
        in.mesh = {m};
        in.tnorm = {{1.0, 0.7, 0.5}};
        // The random factor is drawn on the first request for a key and then kept, so HUBPAR and
        // the expected values computed afterwards see the same function. The counter also counts
        // repeated requests.
        in.radial = [this](int a, int l, int k, int s, bool tail) -> std::span<const cplx> {
            ++radial_calls;
            auto& f = funcs[{a, l, k, s, tail ? 1 : 0}];
            if (f.empty()) {
                const cplx c(uni(), uni());
                for (double r : in.mesh[0].r) f.push_back(c * std::pow(r, l) * std::exp(-r));
            }
            return f;
        };
        in.same_spin = [](int k1, int k2, int l, int, int s) {
            // Each argument gets its own decimal digit and the imaginary part numbers the block:
            // k1 = 2, k2 = 1, l = 2, s = 1 gives 1212 + i in block 1. An overlap taken from the
            // wrong place is therefore visible.
            const double x = k1 + 10 * k2 + 100 * l + 1000 * s;
            return std::array<cplx, 4>{cplx(x, 1), cplx(x, 2), cplx(x, 3), cplx(x, 4)};
        };
        for (int c = 1; c <= 2; ++c)
            for (int s = 1; s <= 2; ++s)
                for (int e = 0; e < sig.nlm(); ++e) {
                    sig(e, 1, s, c) = {uni(), uni()};
                    vdc(e, 1, s, c) = {uni(), uni()};
                }
        in.sigstat = &sig;
        in.vdc = &vdc;
    }
};

// Records for one atom with nine functions (l up to 2), filled with seeded random numbers. Here
// spin, block, atom and kappa indices count from 0, unlike the 1-based indices of HubparInput.
std::unique_ptr<potpar::OneCentreRecords> filled(const std::string& name) {
    potpar::OneCentreLayout layout;
    layout.norbs = 2;
    layout.nspin = 2;
    layout.nkap = 2;
    layout.nb = {9};
    layout.nt = {9};
    auto own = std::make_unique<potpar::OneCentreRecords>(engine::testing::unique_temp_path(name).string(), layout);
    auto& rec = *own;
    std::mt19937 rng(3);
    potpar::OneCentreBlocks blk;
    blk.resize(9, 9);
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 2; ++s)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    for (auto* v : {&blk.hh, &blk.jh, &blk.hj, &blk.jj})
                        for (auto& x : *v) x = {std::uniform_real_distribution<double>(-1, 1)(rng), 0.5};
                    rec.put(b, s, 0, k1, k2, blk);
                }
    return own;
}

// Flattens the records to 16 * 4 * 81 = 5184 values, in the order spin block, spin, k1, k2, then
// hh, jh, hj, jj. The running index of the block test depends on exactly this order.
std::vector<cplx> all(potpar::OneCentreRecords& rec) {
    std::vector<cplx> out;
    potpar::OneCentreBlocks blk;
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 2; ++s)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    rec.get(b, s, 0, k1, k2, blk);
                    for (auto* v : {&blk.hh, &blk.jh, &blk.hj, &blk.jj}) out.insert(out.end(), v->begin(), v->end());
                }
    return out;
}

TEST(Hubpar, OtherSchemesPanelsAndAZeroSelfEnergyLeaveTheRecords) {
    struct Row {
        const char* what;
        int scheme, ipan;
        bool equal_matrices;
    };
    for (const Row& r : {Row{"LDA+U scheme", 2, 1, false}, Row{"second panel", 4, 2, false},
                         Row{"Sigma equal to the double counting", 4, 1, true}}) {
        Fixture fx;
        fx.in.scheme = r.scheme;
        // Both pointers name the same matrices, so the difference is exactly zero and the
        // comparison below can demand equal bits.
        if (r.equal_matrices) fx.in.vdc = &fx.sig;
        auto own = filled("hubpar_same");
        auto& rec = *own;
        const auto before = all(rec);
        int polls = 0;
        HUBPAR(fx.in, rec, r.ipan, [&] { ++polls; });
        // The callback is expected once even when nothing is added to the records.
        EXPECT_EQ(polls, 1) << r.what;
        EXPECT_EQ(all(rec), before) << r.what;
        // Only the first two rows must return before asking for radial functions; with equal
        // matrices the requests may still be made.
        if (!r.equal_matrices) {
            EXPECT_EQ(fx.radial_calls, 0) << r.what;
        }
    }
}

TEST(Hubpar, EachBlockGainsOverlapTimesSelfEnergy) {
    Fixture fx;
    auto own = filled("hubpar_add");
    auto& rec = *own;
    const auto before = all(rec);
    HUBPAR(fx.in, rec, 1, {});
    const auto after = all(rec);
    const auto& m = fx.in.mesh[0];
    // Overlap integral of r^2 conj(f) g. The loop starts at 1 because the integrand vanishes at
    // r(0) = 0, where w keeps its zero.
    auto ov = [&](std::span<const cplx> f, std::span<const cplx> g) {
        std::vector<cplx> w(static_cast<std::size_t>(m.nrad + 1));
        for (std::size_t i = 1; i < w.size(); ++i) w[i] = m.r[i] * m.r[i] * m.w[i] * std::conj(f[i]) * g[i];
        return radial::csimpson_total(m.h, w);
    };
    std::size_t at = 0;
    double worst = 0.0;
    for (int isb = 1; isb <= 2; ++isb)
        for (int is = 1; is <= 2; ++is)
            for (int k1 = 1; k1 <= 2; ++k1)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    // Spin of the ket: equal to the bra spin in block 1, the opposite one in block
                    // 2, so is = 1 gives js = 2 there.
                    const int js = isb == 1 ? is : 3 - is;
                    for (int block = 0; block < 4; ++block) {  // HH, TH, HT, TT
                        const bool head_row = block == 0 || block == 2, head_col = block == 0 || block == 1;
                        // Rows run fastest, as stored. The index advances for elements with no
                        // expected gain too, so those are checked to be unchanged.
                        for (int c = 0; c < 9; ++c)
                            for (int r = 0; r < 9; ++r, ++at) {
                                cplx want;
                                const int l = r < 1 ? 0 : (r < 4 ? 1 : 2);
                                const int lc = c < 1 ? 0 : (c < 4 ? 1 : 2);
                                const bool fb = fx.in.basis(l, 1, k1), fk = fx.in.basis(l, 1, k2);
                                // The correction is diagonal in l, and a head side needs its
                                // channel in the basis. For l = 2 with k1 = 2 and k2 = 1 only TH
                                // and TT gain; with both kappas 2 only TT does.
                                const bool on = l == lc && (!head_row || fb) && (!head_col || fk);
                                if (on) {
                                    cplx T;
                                    if (js == is) {
                                        T = fx.in.same_spin(k1, k2, l, 1, is)[static_cast<std::size_t>(block)];
                                    } else {
                                        const double tn = fx.in.tnorm[0][static_cast<std::size_t>(l)];
                                        // The bra takes spin is and the ket spin js. Each tail
                                        // side brings one factor tnorm, so TT for l = 2 is scaled
                                        // by 0.5 * 0.5 = 0.25.
                                        T = ov(fx.in.radial(1, l, k1, is, !head_row), fx.in.radial(1, l, k2, js, !head_col)) *
                                            (head_row ? 1.0 : tn) * (head_col ? 1.0 : tn);
                                    }
                                    // r - l * l - l is m: rows 4 to 8 of l = 2 give m = -2 to 2.
                                    // The self-energy depends on m, m' and spin but not on kappa.
                                    const int e = harmonics::lblock_index(l, r - l * l - l, c - l * l - l);
                                    want = T * (fx.sig(e, 1, is, isb) - fx.vdc(e, 1, is, isb));
                                }
                                worst = std::max(worst, std::abs(after[at] - before[at] - want));
                            }
                    }
                }
    EXPECT_LT(worst, 1e-11);
}

}  // namespace
}  // namespace phonons
