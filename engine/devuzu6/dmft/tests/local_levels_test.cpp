// The mean-field levels and inverse local overlap of a correlated p shell
// from the projections of the band states of a four-orbital tight-binding
// model with overlap, against local_levels_reference.py (numpy/scipy).
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/local_levels.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using M4 = std::array<std::array<double, 4>, 4>;
constexpr M4 kH0{{{-0.30, 0.02, 0.01, 0.00}, {0.02, 0.10, 0.03, 0.00}, {0.01, 0.03, 0.12, 0.02}, {0.00, 0.00, 0.02, 0.08}}};
constexpr M4 kH1{{{0.20, 0.05, 0.00, 0.04}, {0.05, -0.10, 0.02, 0.00}, {0.00, 0.02, 0.06, 0.01}, {0.04, 0.00, 0.01, -0.05}}};
constexpr M4 kH2{{{0.0, 0.03, -0.02, 0.0}, {-0.03, 0.0, 0.01, 0.02}, {0.02, -0.01, 0.0, 0.015}, {0.0, -0.02, -0.015, 0.0}}};
constexpr M4 kS1{{{0.0, 0.3, 0.1, 0.0}, {0.3, 0.0, 0.2, 0.1}, {0.1, 0.2, 0.0, 0.3}, {0.0, 0.1, 0.3, 0.0}}};
constexpr M4 kS2{{{0.0, 0.2, 0.0, -0.1}, {-0.2, 0.0, 0.1, 0.0}, {0.0, -0.1, 0.0, 0.2}, {0.1, 0.0, -0.2, 0.0}}};
const std::vector<double> kWeights{0.3, 0.5, 0.7, 0.5};

struct Reference {
    int spin;
    double cut;
    std::array<cplx, 18> values;  // oinv then eimp of the p block, column by column
};
const Reference kReference[] = {
#include "local_levels_reference.inc"
};

// One atom with an s and a p channel; the p shell is correlated.  Spin 2
// has its p levels 0.05 Ry higher.
struct SpModel {
    PassSettings settings;
    PassLayout layout;
    numkernels::LocalMatrixShape shape;
    std::vector<PencilPoles> poles;  // per k-point
    ProjectionSums sums;
    double cut = 10.0;

    static PassSettings make_settings(int nspin) {
        PassSettings s;
        s.nspin = nspin;
        s.nbas = 4;
        s.nkp = s.nkp2 = 4;
        s.atom_sort = {1};
        s.sort_lmaxb = {1};
        s.sort_lmaxt = {1};
        s.basis_channel = [](int l, int, int) { return l <= 1; };
        s.correlated_atom = {1};
        s.correlated_shell = [](int l, int) { return l == 1; };
        s.npol = [](int, int) { return 0; };
        return s;
    }
    explicit SpModel(int nspin) : settings(make_settings(nspin)), layout(settings) {
        shape.nlmbg = harmonics::lblock_length(1);
        shape.natd = shape.natom = 1;
        shape.nspd = shape.nspin = nspin;
        shape.norbs = 1;
        shape.atom_sort = {1};
        shape.sort_lmax = {1};
        shape.icorat = {1};
        shape.icorsh = {{0, 1}};
        const int n = 4 * nspin;
        const KMatrixShape ks{nspin, 1, 4, 0};
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        for (int j = 1; j <= 4; ++j) {
            const double t = 0.37 * j;
            std::vector<cplx> h(at(n * n)), s(h.size());
            for (int sp = 0; sp < nspin; ++sp)
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) {
                        const std::size_t x = at(4 * sp + r + n * (4 * sp + c));
                        h[x] = cplx(kH0[at(r)][at(c)] + std::cos(t) * kH1[at(r)][at(c)], std::sin(t) * kH2[at(r)][at(c)]);
                        if (sp == 1 && r == c && r > 0) h[x] += 0.05;
                        s[x] = cplx((r == c ? 1.0 : 0.0) + 0.1 * std::cos(t) * kS1[at(r)][at(c)],
                                    0.1 * std::sin(t) * kS2[at(r)][at(c)]);
                    }
            const auto km = build_kpoint_matrices(ks, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                                  [&](int) -> const impurity::AtomSlice& { return zero; });
            poles.push_back(decompose_pencil(ks, km, j, 0));
        }
        sums.settings = &settings;
        sums.layout = &layout;
        sums.wkpt = kWeights;
        sums.band_energy = [this](int nn, int k) { return poles[at(k - 1)].e[at(nn - 1)]; };
        sums.shell_weight = [this](int nn, int k, int, int) { return poles[at(k - 1)].e[at(nn - 1)].real() < cut ? 1.0 : 0.0; };
        sums.record = [this](int i, int s, int v, int k, int) { return record(i, s, v, k); };
        sums.symmetrise = [](std::span<cplx> a, double f) {
            for (cplx& x : a) x *= f;
        };
    }
    // The p-shell parts of the band state's right and left vectors; tails
    // hold the same, for the tests of the ASA form.
    ProjectionRecord record(int i, int s, int v, int k) const {
        const PencilPoles& p = poles[at(k - 1)];
        const int nn = settings.nspin * (i - 1) + s;
        ProjectionRecord r;
        for (int m = -1; m <= 1; ++m) {
            const int row = layout.idxbas(1, m, 1, 1, v);
            r.xh.push_back(p.x[at(row - 1 + p.m * (nn - 1))]);
            r.lh.push_back(p.l[at(row - 1 + p.m * (nn - 1))]);
        }
        r.xt = r.xh;
        r.lt = r.lh;
        return r;
    }
};

TEST(OlderLocalLevels, InverseOverlapAndLevelsOfTheShellMatchTheGeneralisedEigenproblem) {
    // Rows: both spins, every band or the bands below 0.15 Ry; the tight-
    // binding form and the ASA form with only O1 = 1 (tails) or O4 = 1
    // (heads), which must give the same sums.
    const struct {
        int method, which;  // which O is 1 for method 1
    } forms[] = {{0, 0}, {1, 1}, {1, 4}};
    for (const int nspin : {1, 2})
        for (const double cut : {10.0, 0.15})
            for (const auto& form : forms) {
                SCOPED_TRACE(testing::Message() << "nspin " << nspin << " cut " << cut << " method " << form.method << " O"
                                                << form.which);
                SpModel m(nspin);
                m.cut = cut;
                m.sums.method = form.method;
                m.sums.overlap = [&](int w, int, int, int, int, int, int) { return cplx(w == form.which ? 1.0 : 0.0); };
                std::vector<cplx> eimp(m.shape.size(), cplx(7.0)), oinv(eimp);
                VUR_GRFLEV(m.sums, m.shape, eimp, oinv);
                for (int s = 1; s <= nspin; ++s) {
                    const Reference* ref = nullptr;
                    for (const auto& r : kReference)
                        if (r.spin == s && r.cut == cut) ref = &r;
                    ASSERT_NE(ref, nullptr);
                    for (int m2 = -1; m2 <= 1; ++m2)
                        for (int m1 = -1; m1 <= 1; ++m1) {
                            const std::size_t e = m.shape.index(harmonics::lblock_index(1, m1, m2), 1, s, 1);
                            const std::size_t q = at(m1 + 1 + 3 * (m2 + 1));
                            EXPECT_LT(std::abs(oinv[e] - ref->values[q]), 2e-10) << s << " " << m1 << " " << m2;
                            EXPECT_LT(std::abs(eimp[e] - ref->values[9 + q]), 2e-10) << s << " " << m1 << " " << m2;
                        }
                    // The uncorrelated s shell keeps what it held.
                    EXPECT_EQ(oinv[m.shape.index(0, 1, s, 1)], cplx(7.0));
                    EXPECT_EQ(eimp[m.shape.index(0, 1, s, 1)], cplx(7.0));
                }
            }
}

TEST(OlderLocalLevels, AShellWithoutBandsStopsTheRun) {
    SpModel m(1);
    m.cut = -1.0;  // below every band
    std::vector<cplx> eimp(m.shape.size()), oinv(eimp);
    const auto r = engine::testing::run_until_stop([&] { VUR_GRFLEV(m.sums, m.shape, eimp, oinv); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<HYBFUN>:: Error in inversion program");
}

}  // namespace
}  // namespace devuzu6
