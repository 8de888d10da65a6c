// The sphere half of the band-pair sum against first-order perturbation
// theory done by finite differences: a five-band model with a
// non-orthogonal basis (H z = e S z) whose bands enter the sphere through
// fixed maps onto head and tail coefficients; two filled bands below an
// empty Fermi window, three empty bands above.  At q = 0 the summed blocks
// must equal the derivative of the ground-state density matrices
// sum_m w conj(c_m) c_m with respect to the strength of (dH, dS), from two
// ordinary diagonalisations at +-eps.  A channel outside the basis leaves
// its head rows and columns alone; the matrix-element task does nothing; a
// negative frequency stops.

#include "lrt_kernel/band_pair_sums.h"

#include "engine/testing/run_until_stop.h"
#include "numlib/eigen_herm.h"

#include <gtest/gtest.h>

#include <random>

namespace lrt_kernel {
namespace {

constexpr int kN = 5, kNlm = 4;

struct Model {
    std::mt19937 gen{113};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    std::vector<cplx> h0, s0, dh, ds, ab, at;  // n x n column-major; maps kNlm x kN
    Model() {
        auto herm = [&](double diag_shift, double scale) {
            std::vector<cplx> m(kN * kN);
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i <= j; ++i) {
                    const cplx v = i == j ? cplx(scale * uni() + diag_shift * j, 0.0) : scale * cplx(uni(), uni());
                    m[static_cast<std::size_t>(i + kN * j)] = v;
                    m[static_cast<std::size_t>(j + kN * i)] = std::conj(v);
                }
            return m;
        };
        h0 = herm(1.0, 0.3);
        s0 = herm(0.0, 0.1);
        for (int i = 0; i < kN; ++i) s0[static_cast<std::size_t>(i + kN * i)] += 1.0;
        dh = herm(0.0, 0.5);
        ds = herm(0.0, 0.2);
        for (auto* m : {&ab, &at}) {
            m->resize(kNlm * kN);
            for (auto& v : *m) v = {uni(), uni()};
        }
    }
    // Eigenvalues and S-normalised vectors at strength eps.
    void solve(double eps, std::vector<double>& e, std::vector<cplx>& z) const {
        std::vector<cplx> h(h0), s(s0);
        for (std::size_t k = 0; k < h.size(); ++k) {
            h[k] += eps * dh[k];
            s[k] += eps * ds[k];
        }
        e.assign(kN, 0.0);
        int fallbk = 0;
        ASSERT_EQ(numlib::LIB_EIGEN1C(kN, h, s, e, 1, 1, 1, fallbk, 0, 1e-10), numlib::kEigOk);
        z = h;
    }
    // Sphere coefficient lm (from 1) of band n (from 1) through map m.
    static cplx coefficient(const std::vector<cplx>& map, const std::vector<cplx>& z, int lm, int n) {
        cplx c;
        for (int mu = 0; mu < kN; ++mu) c += map[static_cast<std::size_t>((lm - 1) + kNlm * mu)] * z[static_cast<std::size_t>(mu + kN * (n - 1))];
        return c;
    }
    static cplx sandwich(const std::vector<cplx>& z, const std::vector<cplx>& m, int a, int b) {
        cplx s;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j)
                s += std::conj(z[static_cast<std::size_t>(i + kN * (a - 1))]) * m[static_cast<std::size_t>(i + kN * j)] *
                     z[static_cast<std::size_t>(j + kN * (b - 1))];
        return s;
    }
};

struct Case {
    Model model;
    std::vector<double> e;
    std::vector<cplx> z;
    lrt_chi::WeightRecordLayout layout{0, 0};
    FirstOrderDensityMatrices written;
    int reads = 0;
    BandPairSumInput in;
    static constexpr double kW = 0.7;
    explicit Case(std::function<bool(int, int, int)> basis) {
        model.solve(0.0, e, z);
        in.natom = 1;
        in.atom_sort = {1};
        in.lmaxb = {1};
        in.lmaxt = {1};
        in.weights.nbfi = 3;
        in.weights.nbfs = 2;
        in.weights.nbtop = kN;
        in.record = {kW};
        in.layout = &layout;
        in.in_basis = std::move(basis);
        in.cfk_b = in.cfq_b = [this](int lm, int, int, int, int n) { return Model::coefficient(model.ab, z, lm, n); };
        in.cfk_t = in.cfq_t = [this](int lm, int, int, int, int n) { return Model::coefficient(model.at, z, lm, n); };
        in.bbm1 = [this](int n, int m) { return Model::sandwich(z, model.dh, n, m); };
        in.bbm2 = [this](int n, int m) { return Model::sandwich(z, model.ds, n, m); };
        in.eband = [this](int n, int) { return e[static_cast<std::size_t>(n - 1)]; };
        in.read = [this](int, int) {
            ++reads;
            FirstOrderDensityMatrices k;
            k.nlm = kNlm;
            k.natom = 1;
            k.nk = 1;
            for (auto& b : k.b) b.assign(kNlm * kNlm, cplx(0.5, 0.5));
            return k;
        };
        in.write = [this](int, int, const FirstOrderDensityMatrices& k) { written = k; };
    }
};

TEST(BandPairSums, SphereBlocksAreTheDerivativeOfTheDensityMatrices) {
    Case c([](int l, int, int) { return l != 1; });  // p channel outside the basis
    DELTOS(c.in);
    ASSERT_EQ(c.reads, 1);
    // rho_XY(eps) = sum over filled m of w conj(X c_m) (Y c_m).
    auto rho = [&](double eps, int x, int y, int lm1, int lm2) {
        std::vector<double> e;
        std::vector<cplx> z;
        c.model.solve(eps, e, z);
        cplx s;
        for (int m = 1; m <= 2; ++m)
            s += Case::kW * std::conj(Model::coefficient(x ? c.model.ab : c.model.at, z, lm1, m)) *
                 Model::coefficient(y ? c.model.ab : c.model.at, z, lm2, m);
        return s;
    };
    const double eps = 1e-4;
    double worst = 0.0, size = 0.0;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            const int blk = x ? (y ? kBB : kBT) : (y ? kTB : kTT);
            for (int lm1 = 1; lm1 <= kNlm; ++lm1)
                for (int lm2 = 1; lm2 <= kNlm; ++lm2) {
                    const cplx got = c.written.b[blk][c.written.index(lm1 - 1, lm2 - 1, 1, 0, 0)] - cplx(0.5, 0.5);
                    // Head rows (B first) or columns (B second) of the p channel stay.
                    if ((x && lm1 > 1) || (y && lm2 > 1)) {
                        EXPECT_EQ(got, cplx()) << blk << " " << lm1 << " " << lm2;
                        continue;
                    }
                    const cplx want = (rho(eps, x, y, lm1, lm2) - rho(-eps, x, y, lm1, lm2)) / (2.0 * eps);
                    worst = std::max(worst, std::abs(got - want));
                    size = std::max(size, std::abs(want));
                }
        }
    EXPECT_LT(worst, 1e-6 * size) << worst << " of " << size;
    EXPECT_GT(size, 0.1);
}

TEST(BandPairSums, MatrixElementTaskAndNegativeFrequency) {
    Case c([](int, int, int) { return true; });
    c.in.lrttask = 5;
    DELTOS(c.in);
    EXPECT_EQ(c.reads, 0);
    c.in.lrttask = 2;
    c.in.omega = -0.01;
    const auto out = engine::testing::run_until_stop([&] { DELTOS(c.in); });
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.message, "<LRT_DTOSPAR>: Omega<0 not ready");
}

}  // namespace
}  // namespace lrt_kernel
