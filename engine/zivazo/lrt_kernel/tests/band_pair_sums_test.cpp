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
#include "harmonics/ylm.h"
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

// The two steps of a pass that make the sphere density, end to end: the
// band-pair sum's blocks and the band pass's zeroth-order blocks go into
// the sphere density step together with augmentation functions that change
// with the perturbation too (F + eps dF on the ket, conj(F + eps dF) on the
// bra); the radial components must give the derivative of the density
// sum_m w |psi_m(r)|^2 of the model bands in real space.
TEST(BandPairSums, WithTheSphereDensityStepGiveTheDerivativeOfTheDensity) {
    Case c([](int, int, int) { return true; });
    DELTOS(c.in);
    const FirstOrderDensityMatrices K = c.written;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    constexpr int kNr = 2;
    AugmentationFunctions f;
    for (auto* v : {&f.ft, &f.fb, &f.dft[0], &f.dfb[0]}) {
        v->assign(2, std::vector<cplx>(kNr + 1));
        for (auto& fl : *v)
            for (auto& x : fl) x = {u(gen), u(gen)};
    }
    f.dft[1] = f.dft[0];
    f.dfb[1] = f.dfb[0];
    for (auto* v : {&f.dft[1], &f.dfb[1]})
        for (auto& fl : *v)
            for (auto& x : fl) x = std::conj(x);
    responsesums::SphereRecordShape s;
    s.natom = 1;
    s.nradmax = kNr;
    s.nlmv = 9;
    s.nloc = 10;
    s.atom_sort = {1};
    s.lmaxv = {2};
    s.lmaxb = {1};
    s.nrad = {kNr};
    lrt_setup::RadialOverlapChanges R;
    R.nk = 1;
    R.lmbmax = 1;
    R.lmaxt = 1;
    for (auto* v : {&R.rmb[0], &R.rmb[1], &R.rmb[2], &R.rmt}) v->assign(2, cplx());
    lrt_setup::RadialOverlaps O;
    for (auto* v : {&O.tt, &O.tb, &O.bt, &O.bb}) v->assign(2, cplx());
    SphereDensityInput in;
    in.shape = &s;
    in.lmaxt = {1};
    in.nkap = 1;
    in.in_basis = [](int, int, int) { return true; };
    in.in_basis_sort = in.in_basis;
    in.functions = [&](int, int, int) -> const AugmentationFunctions& { return f; };
    in.density_matrices = [&](int, int) -> const FirstOrderDensityMatrices& { return K; };
    in.overlap_changes = [&](int, int, int) -> const lrt_setup::RadialOverlapChanges& { return R; };
    in.overlaps = [&](int, int, int) -> const lrt_setup::RadialOverlaps& { return O; };
    in.ground_density = [&](int, int, int, int, int) {
        GroundDensityRecord g;
        g.nb = g.nt = kNlm;
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) {
                auto& b = g.b[x ? (y ? kBB : kBT) : (y ? kTB : kTT)];
                b.resize(kNlm * kNlm);
                for (int lm2 = 1; lm2 <= kNlm; ++lm2)
                    for (int lm1 = 1; lm1 <= kNlm; ++lm1) {
                        cplx sum;
                        for (int m = 1; m <= 2; ++m)
                            sum += Case::kW * std::conj(Model::coefficient(x ? c.model.ab : c.model.at, c.z, lm1, m)) *
                                   Model::coefficient(y ? c.model.ab : c.model.at, c.z, lm2, m);
                        b[static_cast<std::size_t>((lm1 - 1) + kNlm * (lm2 - 1))] = sum;
                    }
            }
        return g;
    };
    std::vector<cplx> radial(s.radial_size()), local(s.local_size());
    LRT_DROBND(in, radial, local);
    // (K - 0.5 - 0.5i) is what the pair sum added: the record started there.
    std::vector<cplx> base(s.radial_size()), unused(s.local_size());
    FirstOrderDensityMatrices start = K;
    for (auto& b : start.b) std::fill(b.begin(), b.end(), cplx(0.5, 0.5));
    auto no_change = in;
    AugmentationFunctions still = f;
    for (auto* v : {&still.dft[0], &still.dft[1], &still.dfb[0], &still.dfb[1]})
        for (auto& fl : *v) std::fill(fl.begin(), fl.end(), cplx());
    no_change.functions = [&](int, int, int) -> const AugmentationFunctions& { return still; };
    no_change.density_matrices = [&](int, int) -> const FirstOrderDensityMatrices& { return start; };
    LRT_DROBND(no_change, base, unused);
    const double eps = 1e-4;
    auto density = [&](double e, int r, const std::vector<cplx>& y) {
        std::vector<double> ev;
        std::vector<cplx> z;
        c.model.solve(e, ev, z);
        double rho = 0.0;
        for (int m = 1; m <= 2; ++m) {
            cplx psi;
            for (int l = 0; l <= 1; ++l)
                for (int ml = -l; ml <= l; ++ml) {
                    const int lm = l * l + l + ml + 1;
                    const auto ur = static_cast<std::size_t>(r);
                    const cplx ft = f.ft[static_cast<std::size_t>(l)][ur] + e * f.dft[0][static_cast<std::size_t>(l)][ur];
                    const cplx fb = f.fb[static_cast<std::size_t>(l)][ur] + e * f.dfb[0][static_cast<std::size_t>(l)][ur];
                    psi += std::pow(cplx(0.0, 1.0), l) * y[static_cast<std::size_t>(lm - 1)] *
                           (Model::coefficient(c.model.at, z, lm, m) * ft + Model::coefficient(c.model.ab, z, lm, m) * fb);
                }
            rho += Case::kW * std::norm(psi);
        }
        return rho;
    };
    double worst = 0.0, size = 0.0;
    for (int p = 0; p < 4; ++p) {
        double x = u(gen), yy = u(gen), zz = u(gen);
        const double len = std::sqrt(x * x + yy * yy + zz * zz);
        std::vector<cplx> y(9);
        harmonics::LIB_YLM(x / len, yy / len, zz / len, 2, y);
        for (int r = 0; r <= kNr; ++r) {
            const double want = (density(eps, r, y) - density(-eps, r, y)) / (2.0 * eps);
            cplx got;
            for (int L = 0; L <= 2; ++L)
                for (int M = -L; M <= L; ++M) {
                    const std::size_t k = s.radial(r, L * L + L + M + 1, 1, 1, 1);
                    got += std::pow(cplx(0.0, 1.0), L) * (radial[k] - base[k]) * y[static_cast<std::size_t>(L * L + L + M)];
                }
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
