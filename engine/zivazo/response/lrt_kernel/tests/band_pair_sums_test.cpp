// The sphere half of the band-pair sum against first-order perturbation
// theory done by finite differences: a five-band model with a
// non-orthogonal basis (H z = e S z) whose bands enter the sphere through
// fixed maps onto head and tail coefficients; two filled bands below an
// empty Fermi window, three empty bands above.  At q = 0 the summed blocks
// must equal the derivative of the ground-state density matrices
// sum_m w conj(c_m) c_m with respect to the strength of (dH, dS), from two
// ordinary diagonalisations at +-eps.  The same check runs on every spin
// pair of two collinear spins and of spin-orbit coupled spinors, and on the
// phonon terms of a model whose basis moves with the displaced atom.  A
// channel outside the basis leaves its head rows and columns alone; the
// matrix-element task does nothing; a negative frequency stops.

#include "lrt_kernel/band_pair_sums.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/ylm.h"
#include "numlib/eigen_herm.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <map>
#include <numbers>
#include <random>

namespace lrt_kernel {
namespace {

constexpr int kN = 5, kNlm = 4;

struct Model {
    std::mt19937 gen;
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    std::vector<cplx> h0, s0, dh, ds, ab, at;  // n x n column-major; maps kNlm x kN
    explicit Model(unsigned seed = 113) : gen(seed) {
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

// The plane waves of the interstitial tests: all n with |n|^2 <= 4 in
// order of length, so that the differences of the first seven (|n|^2 <= 1)
// are all in the list.
struct PlaneWaves {
    std::vector<std::array<int, 3>> n;
    std::vector<int> kvec, indg = std::vector<int>(125, -1);
    std::vector<double> gplw;
    numkernels::PlaneWaveBox box;
    static constexpr int kNg = 6;
    PlaneWaves() {
        for (int a = -2; a <= 2; ++a)
            for (int b = -2; b <= 2; ++b)
                for (int d = -2; d <= 2; ++d)
                    if (a * a + b * b + d * d <= 4) n.push_back({a, b, d});
        std::stable_sort(n.begin(), n.end(), [](const auto& x, const auto& y) {
            return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        });
        for (std::size_t i = 0; i < n.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                kvec.push_back(n[i][static_cast<std::size_t>(k)]);
                gplw.push_back(n[i][static_cast<std::size_t>(k)]);
            }
            indg[static_cast<std::size_t>((n[i][0] + 2) + 5 * (n[i][1] + 2) + 25 * (n[i][2] + 2))] = static_cast<int>(i);
        }
        box = {kvec, {-2, -2, -2}, {2, 2, 2}, indg};
    }
    // Position of n_j - n_i in the list.
    std::size_t difference(int i, int j) const {
        const auto& a = n[static_cast<std::size_t>(i)];
        const auto& b = n[static_cast<std::size_t>(j)];
        const std::array<int, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        return static_cast<std::size_t>(std::find(n.begin(), n.end(), d) - n.begin());
    }
};

// The two-atom interstitial input on `base`: two atoms of one sort with s
// orbitals only, in reverse basis order (atom a is orbital 3 - a), at 0 and
// (1/4, 1/4, 1/4) a (a = 6 bohr), k = k + q = (0.1, 0.2, 0.3), on the plane
// waves `g` (which must outlive the input).  The callers add the
// coefficients and the products' records.
InterstitialPairSumInput two_atom_interstitial(const BandPairSumInput& base, const PlaneWaves& g) {
    InterstitialPairSumInput in;
    static_cast<BandPairSumInput&>(in) = base;
    in.natom = 2;
    in.atom_sort = {1, 1};
    in.lmaxb = {0};
    in.lmaxt = {0};
    in.ngrec = PlaneWaves::kNg;
    in.gplw = g.gplw;
    in.alat = 6.0;
    in.tau = {{{0.0, 0.0, 0.0}}, {{0.25, 0.25, 0.25}}};
    in.xkpt = in.xkqpt = {0.1, 0.2, 0.3};
    in.box = &g.box;
    in.ncolumn = static_cast<int>(g.n.size());
    in.nball = 2;
    in.iorb = [](int, int a, int) { return 3 - a; };
    return in;
}

// The interstitial half against the same finite difference: the bands'
// plane-wave coefficients (7 plane waves, the density list holding all their
// differences) and two atoms' s orbitals with their structure phases, in
// reverse basis order.  The density must change as sum_m w conj(c_m(G_i))
// c_m(G_j) at G_j - G_i, the records as the orbital x orbital and
// orbital x plane-wave products of the filled bands.
TEST(BandPairSums, InterstitialDensityAndRecordsAreTheDerivatives) {
    Case c([](int, int, int) { return true; });
    const PlaneWaves g;
    const auto& n = g.n;
    constexpr int kNg = PlaneWaves::kNg;  // plane waves 0..6: |G|^2 <= 1
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> apw((kNg + 1) * kN), aorb(2 * kN);
    for (auto* v : {&apw, &aorb})
        for (auto& x : *v) x = {u(gen), u(gen)};
    auto pw = [&](const std::vector<cplx>& z, int j, int band) {
        cplx s;
        for (int mu = 0; mu < kN; ++mu) s += apw[static_cast<std::size_t>(j + (kNg + 1) * mu)] * z[static_cast<std::size_t>(mu + kN * (band - 1))];
        return s;
    };
    auto orb = [&](const std::vector<cplx>& z, int a, int band) {
        cplx s;
        for (int mu = 0; mu < kN; ++mu) s += aorb[static_cast<std::size_t>((a - 1) + 2 * mu)] * z[static_cast<std::size_t>(mu + kN * (band - 1))];
        return s;
    };
    InterstitialPairSumInput in = two_atom_interstitial(c.in, g);
    in.cfk_b = in.cfq_b = [&](int, int a, int, int, int band) { return orb(c.z, a, band); };
    in.pwk_a = in.pwk_b = [&](int j, int, int band) { return pw(c.z, j, band); };
    OuterProductRecord rec{std::vector<cplx>(4, cplx(1.0, 0.0)), std::vector<cplx>(2 * (kNg + 1)), std::vector<cplx>(2 * (kNg + 1))};
    int reads = 0;
    in.read_products = [&](int r) {
        EXPECT_EQ(r, 1);
        ++reads;
        return rec;
    };
    in.write_products = [&](int, const OuterProductRecord& r) { rec = r; };
    std::vector<cplx> dps(n.size(), cplx(2.0, 0.0));
    DTOSINT(in, dps);
    EXPECT_EQ(reads, 1);
    // Reference sums at strength eps.
    auto phase = [&](int a) {
        const auto& t = in.tau[static_cast<std::size_t>(a - 1)];
        return std::polar(1.0, -2.0 * std::numbers::pi * (0.1 * t[0] + 0.2 * t[1] + 0.3 * t[2]));
    };
    struct Sums {
        std::vector<cplx> rho, w, x1, x2;
    };
    auto sums = [&](double eps) {
        std::vector<double> e;
        std::vector<cplx> z;
        c.model.solve(eps, e, z);
        Sums r{std::vector<cplx>(n.size()), std::vector<cplx>(4), std::vector<cplx>(2 * (kNg + 1)), std::vector<cplx>(2 * (kNg + 1))};
        for (int m = 1; m <= 2; ++m) {
            for (int i = 0; i <= kNg; ++i)
                for (int j = 0; j <= kNg; ++j) r.rho[g.difference(i, j)] += Case::kW * std::conj(pw(z, i, m)) * pw(z, j, m);
            for (int a1 = 1; a1 <= 2; ++a1) {
                const int o1 = 3 - a1;
                for (int a2 = 1; a2 <= 2; ++a2)
                    r.w[static_cast<std::size_t>((3 - a2 - 1) + 2 * (o1 - 1))] +=
                        Case::kW * std::conj(phase(a2) * orb(z, a2, m)) * phase(a1) * orb(z, a1, m);
                for (int j = 0; j <= kNg; ++j) {
                    r.x1[static_cast<std::size_t>((o1 - 1) + 2 * j)] += Case::kW * phase(a1) * orb(z, a1, m) * std::conj(pw(z, j, m));
                    r.x2[static_cast<std::size_t>((o1 - 1) + 2 * j)] += Case::kW * std::conj(phase(a1) * orb(z, a1, m)) * pw(z, j, m);
                }
            }
        }
        return r;
    };
    const double eps = 1e-4;
    const Sums plus = sums(eps), minus = sums(-eps);
    auto check = [&](const std::vector<cplx>& got, const std::vector<cplx>& p, const std::vector<cplx>& mm, cplx start,
                     const char* what) {
        double worst = 0.0, size = 0.0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            const cplx want = (p[k] - mm[k]) / (2.0 * eps);
            worst = std::max(worst, std::abs(got[k] - start - want));
            size = std::max(size, std::abs(want));
        }
        EXPECT_LT(worst, 1e-6 * size) << what << ": " << worst << " of " << size;
        EXPECT_GT(size, 0.05) << what;
    };
    check(dps, plus.rho, minus.rho, 2.0, "density");
    check(rec.w, plus.w, minus.w, 1.0, "orbital x orbital");
    check(rec.x1, plus.x1, minus.x1, 0.0, "orbital x bra plane wave");
    check(rec.x2, plus.x2, minus.x2, 0.0, "bra orbital x plane wave");
    // Without the Taylor key only the density changes and no record is read.
    in.keyt = 0;
    reads = 0;
    DTOSINT(in, dps);
    EXPECT_EQ(reads, 0);
}

// The sums read the pair's coefficients from their arrays and add into
// records held in place exactly as through the accessors, the read and the
// write: every bit of the density matrices, of the interstitial density and
// of the products' records.  The arrays hold fewer harmonics (nlm 1) than
// the sums ask for, whose heads must read as zero, like the accessors'.
TEST(BandPairSums, ArraysAndHeldRecordsGiveTheAccessorsBits) {
    Case c([](int l, int, int) { return l != 1; });
    const PlaneWaves g;
    constexpr int kNg = PlaneWaves::kNg;
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Arrays (lm, atom, kappa, channel, band) with the accessors' values.
    const auto array = [&](const std::vector<cplx>& map, int nlm) {
        SphereCoefficients a(nlm, 1, 1, 1, kN);
        for (int n = 1; n <= kN; ++n)
            for (int lm = 1; lm <= nlm; ++lm) a(lm, 1, 1, 1, n) = Model::coefficient(map, c.z, lm, n);
        return a;
    };
    for (const int nlm : {kNlm, 1}) {
        SCOPED_TRACE(nlm);
        const SphereCoefficients ab = array(c.model.ab, nlm), at = array(c.model.at, nlm);
        const auto from = [](const SphereCoefficients& a) {
            return [&a](int lm, int at_, int k, int s, int n) { return lm <= a.nlm() ? a(lm, at_, k + 1, s, n) : cplx(); };
        };
        BandPairSumInput in = c.in;
        in.cfk_b = in.cfq_b = from(ab);
        in.cfk_t = in.cfq_t = from(at);
        DELTOS(in);
        const FirstOrderDensityMatrices by_accessors = c.written;
        FirstOrderDensityMatrices held = in.read(1, 1);
        in.ck_b_array = in.cq_b_array = &ab;
        in.ck_t_array = in.cq_t_array = &at;
        in.read = nullptr;
        in.write = nullptr;
        in.held = [&held](int, int) -> FirstOrderDensityMatrices& { return held; };
        DELTOS(in);
        for (std::size_t b = 0; b < 4; ++b) {
            ASSERT_EQ(held.b[b].size(), by_accessors.b[b].size());
            EXPECT_EQ(std::memcmp(held.b[b].data(), by_accessors.b[b].data(), held.b[b].size() * sizeof(cplx)), 0) << "block " << b;
        }
    }
    // The interstitial half: plane-wave arrays and a held products' record.
    // Other plane waves at k + q than at k, so that the two arrays cannot
    // stand in for each other.
    PlaneWaveCoefficients waves(kNg, 1, kN), waves_q(kNg, 1, kN);
    for (auto* w : {&waves, &waves_q})
        for (int n = 1; n <= kN; ++n)
            for (int j = 0; j <= kNg; ++j) (*w)(j, 1, n) = {u(gen), u(gen)};
    InterstitialPairSumInput in = two_atom_interstitial(c.in, g);
    const SphereCoefficients orbitals = [&] {
        SphereCoefficients a(1, 2, 1, 1, kN);
        for (int n = 1; n <= kN; ++n)
            for (int at = 1; at <= 2; ++at) a(1, at, 1, 1, n) = {u(gen), u(gen)};
        return a;
    }();
    in.cfk_b = in.cfq_b = [&orbitals](int lm, int a, int k, int s, int n) { return orbitals(lm, a, k + 1, s, n); };
    in.pwk_a = [&waves](int j, int s, int n) { return waves(j, s, n); };
    in.pwk_b = [&waves_q](int j, int s, int n) { return waves_q(j, s, n); };
    const OuterProductRecord start{std::vector<cplx>(4, cplx(1.0, 0.5)), std::vector<cplx>(2 * (kNg + 1), cplx(0.25)),
                                   std::vector<cplx>(2 * (kNg + 1), cplx(0.0, -0.25))};
    OuterProductRecord written;
    in.read_products = [&start](int) { return start; };
    in.write_products = [&written](int, const OuterProductRecord& r) { written = r; };
    std::vector<cplx> dps(g.n.size(), cplx(2.0, 0.0)), dps_arrays = dps;
    DTOSINT(in, dps);
    OuterProductRecord held = start;
    in.read_products = nullptr;
    in.write_products = nullptr;
    in.held_products = [&held](int) -> OuterProductRecord& { return held; };
    in.ck_b_array = in.cq_b_array = &orbitals;
    in.waves_a = &waves;
    in.waves_b = &waves_q;
    DTOSINT(in, dps_arrays);
    const auto same = [](const std::vector<cplx>& x, const std::vector<cplx>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(cplx)) == 0;
    };
    EXPECT_TRUE(same(dps_arrays, dps));
    EXPECT_TRUE(same(held.w, written.w));
    EXPECT_TRUE(same(held.x1, written.x1));
    EXPECT_TRUE(same(held.x2, written.x2));
    EXPECT_FALSE(same(held.w, start.w));  // the pairs did add to the record
}

// The columns of many k-points held back and summed by wide products give
// the sums of the k-points one by one (to rounding): the sphere blocks with
// and without the basis's p rows, and with a sphere holding fewer harmonics
// than the sums ask for; the interstitial density and the products'
// records.  More k-points than one gathering holds, so that the columns are
// also flushed between k-points; each k-point with its own weight and
// matrices, so that a lost or repeated k-point shows.
TEST(BandPairSums, HeldColumnsGiveTheSumsOfTheKPointsOneByOne) {
    const int kpoints = kHeldColumns / 4 + 9;  // two occupied states: four columns a k-point
    const auto relative = [](const std::vector<cplx>& x, const std::vector<cplx>& y) {
        double d = 0.0, size = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            d = std::max(d, std::abs(x[i] - y[i]));
            size = std::max(size, std::abs(y[i]));
        }
        return d / size;
    };
    struct Shape {
        const char* name;
        std::function<bool(int, int, int)> basis;
        int nlm;
    };
    const Shape shapes[] = {{"every row in the basis", [](int, int, int) { return true; }, kNlm},
                            {"no p rows in the basis", [](int l, int, int) { return l != 1; }, kNlm},
                            {"s harmonics only", [](int, int, int) { return true; }, 1}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Case c(shape.basis);
        SphereCoefficients ab(shape.nlm, 1, 1, 1, kN), at(shape.nlm, 1, 1, 1, kN);
        for (int n = 1; n <= kN; ++n)
            for (int lm = 1; lm <= shape.nlm; ++lm) {
                ab(lm, 1, 1, 1, n) = Model::coefficient(c.model.ab, c.z, lm, n);
                at(lm, 1, 1, 1, n) = Model::coefficient(c.model.at, c.z, lm, n);
            }
        BandPairSumInput in = c.in;
        in.ck_b_array = in.cq_b_array = &ab;
        in.ck_t_array = in.cq_t_array = &at;
        FirstOrderDensityMatrices one_by_one = c.in.read(1, 1), gathered = one_by_one;
        DensityMatrixColumns columns;
        in.read = nullptr;
        in.write = nullptr;
        for (int kp = 0; kp < kpoints; ++kp) {
            in.record = {0.1 + 0.02 * kp};
            const double f = 1.0 + 0.1 * kp;
            in.bbm1 = [&c, f](int n, int m) { return f * Model::sandwich(c.z, c.model.dh, n, m); };
            in.held = [&one_by_one](int, int) -> FirstOrderDensityMatrices& { return one_by_one; };
            in.held_columns = nullptr;
            DELTOS(in);
            in.held = [&gathered](int, int) -> FirstOrderDensityMatrices& { return gathered; };
            in.held_columns = [&columns](int, int) -> DensityMatrixColumns& { return columns; };
            DELTOS(in);
        }
        EXPECT_GT(columns.width, 0);  // the last k-points wait for the flush
        columns.flush(gathered);
        EXPECT_EQ(columns.width, 0);
        for (std::size_t b = 0; b < 4; ++b) EXPECT_LT(relative(gathered.b[b], one_by_one.b[b]), 1e-12) << "block " << b;
    }

    Case c([](int, int, int) { return true; });
    const PlaneWaves g;
    constexpr int kNg = PlaneWaves::kNg;
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    PlaneWaveCoefficients waves(kNg, 1, kN), waves_q(kNg, 1, kN);
    for (auto* w : {&waves, &waves_q})
        for (int n = 1; n <= kN; ++n)
            for (int j = 0; j <= kNg; ++j) (*w)(j, 1, n) = {u(gen), u(gen)};
    SphereCoefficients orbitals(1, 2, 1, 1, kN);
    for (int n = 1; n <= kN; ++n)
        for (int a = 1; a <= 2; ++a) orbitals(1, a, 1, 1, n) = {u(gen), u(gen)};
    for (const int keyt : {1, 0}) {
        SCOPED_TRACE(keyt ? "Taylor key on" : "Taylor key off");
        InterstitialPairSumInput in = two_atom_interstitial(c.in, g);
        in.keyt = keyt;
        in.cfk_b = in.cfq_b = [&orbitals](int lm, int a, int k, int s, int n) { return orbitals(lm, a, k + 1, s, n); };
        in.ck_b_array = in.cq_b_array = &orbitals;
        in.waves_a = &waves;
        in.waves_b = &waves_q;
        in.read = nullptr;
        in.write = nullptr;
        const OuterProductRecord start{std::vector<cplx>(4, cplx(1.0, 0.5)), std::vector<cplx>(2 * (kNg + 1), cplx(0.25)),
                                       std::vector<cplx>(2 * (kNg + 1), cplx(0.0, -0.25))};
        OuterProductRecord one_by_one = start, gathered = start;
        std::vector<cplx> dps_one(g.n.size(), cplx(2.0, 0.0)), dps_gathered = dps_one;
        InterstitialColumns columns;
        for (int kp = 0; kp < kpoints; ++kp) {
            in.record = {0.1 + 0.02 * kp};
            const double f = 1.0 + 0.1 * kp;
            in.bbm1 = [&c, f](int n, int m) { return f * Model::sandwich(c.z, c.model.dh, n, m); };
            in.held_products = [&one_by_one](int) -> OuterProductRecord& { return one_by_one; };
            in.held_columns_of = nullptr;
            DTOSINT(in, dps_one);
            in.held_products = [&gathered](int) -> OuterProductRecord& { return gathered; };
            in.held_columns_of = [&columns](int) -> InterstitialColumns& { return columns; };
            DTOSINT(in, dps_gathered);
        }
        EXPECT_GT(columns.width, 0);
        columns.flush(gathered, dps_gathered, &g.box);
        EXPECT_EQ(columns.width, 0);
        EXPECT_LT(relative(dps_gathered, dps_one), 1e-12);
        if (keyt) {
            EXPECT_LT(relative(gathered.w, one_by_one.w), 1e-12);
            EXPECT_LT(relative(gathered.x1, one_by_one.x1), 1e-12);
            EXPECT_LT(relative(gathered.x2, one_by_one.x2), 1e-12);
        }
    }
}

// Two spins without spin-orbit coupling: each spin pair's record holds the
// derivative of its own spin's density matrices, the bands labelled
// (b - 1) nspin + s; a spin-flip matrix element must not enter.
TEST(BandPairSums, EachSpinPairSumsItsOwnSpin) {
    const Model up(113), down(271);
    std::vector<double> e[2];
    std::vector<cplx> z[2];
    up.solve(0.0, e[0], z[0]);
    down.solve(0.0, e[1], z[1]);
    const Model* model[2] = {&up, &down};
    auto band = [](int ibs) { return (ibs - 1) / 2 + 1; };
    auto spin = [](int ibs) { return (ibs - 1) % 2 + 1; };
    lrt_chi::WeightRecordLayout layout(0, 0);
    BandPairSumInput in;
    in.nspin = 2;
    in.natom = 1;
    in.atom_sort = {1};
    in.lmaxb = {1};
    in.lmaxt = {1};
    in.weights.nspin = 2;
    in.weights.nbfi = 3;
    in.weights.nbfs = 2;
    in.weights.nbtop = kN;
    in.record = {Case::kW};
    in.layout = &layout;
    in.in_basis = [](int, int, int) { return true; };
    auto coefficient = [&](bool head, int lm, int s, int ibs) {
        if (spin(ibs) != s) return cplx(1e3, 1e3);  // never read
        const Model& m = *model[s - 1];
        return Model::coefficient(head ? m.ab : m.at, z[s - 1], lm, band(ibs));
    };
    in.cfk_b = in.cfq_b = [&](int lm, int, int, int s, int ibs) { return coefficient(true, lm, s, ibs); };
    in.cfk_t = in.cfq_t = [&](int lm, int, int, int s, int ibs) { return coefficient(false, lm, s, ibs); };
    auto element = [&](bool overlap, int a, int b) {
        if (spin(a) != spin(b)) return cplx(1e3, -1e3);  // a spin-flip element: must not enter
        const Model& m = *model[spin(a) - 1];
        return Model::sandwich(z[spin(a) - 1], overlap ? m.ds : m.dh, band(a), band(b));
    };
    in.bbm1 = [&](int a, int b) { return element(false, a, b); };
    in.bbm2 = [&](int a, int b) { return element(true, a, b); };
    in.eband = [&](int ibs, int) { return e[spin(ibs) - 1][static_cast<std::size_t>(band(ibs) - 1)]; };
    std::map<int, FirstOrderDensityMatrices> out;
    in.read = [](int, int) {
        FirstOrderDensityMatrices k;
        k.nlm = kNlm;
        k.natom = 1;
        k.nk = 1;
        for (auto& b : k.b) b.assign(kNlm * kNlm, cplx());
        return k;
    };
    in.write = [&](int ispin, int, const FirstOrderDensityMatrices& k) { out[ispin] = k; };
    DELTOS(in);
    ASSERT_EQ(out.size(), 2u);
    const double eps = 1e-4;
    for (int s = 1; s <= 2; ++s) {
        auto rho = [&](double x, int lm1, int lm2) {
            std::vector<double> ev;
            std::vector<cplx> zz;
            model[s - 1]->solve(x, ev, zz);
            cplx r;
            for (int m = 1; m <= 2; ++m)
                r += Case::kW * std::conj(Model::coefficient(model[s - 1]->at, zz, lm1, m)) *
                     Model::coefficient(model[s - 1]->at, zz, lm2, m);
            return r;
        };
        double worst = 0.0, size = 0.0;
        for (int lm1 = 1; lm1 <= kNlm; ++lm1)
            for (int lm2 = 1; lm2 <= kNlm; ++lm2) {
                const cplx want = (rho(eps, lm1, lm2) - rho(-eps, lm1, lm2)) / (2.0 * eps);
                const cplx got = out[s].b[kTT][out[s].index(lm1 - 1, lm2 - 1, 1, 0, 0)];
                worst = std::max(worst, std::abs(got - want));
                size = std::max(size, std::abs(want));
            }
        EXPECT_LT(worst, 1e-6 * size) << "spin " << s << ": " << worst << " of " << size;
        EXPECT_GT(size, 0.1);
    }
}

// Spin-resolved bands for the two-spin and spin-orbit cases: kD = 2 kN
// states, component mu + kN (s - 1) of state label ibs (from 1).  With two
// collinear spins the label is (b - 1) nspin + s for band b of spin s, each
// spin its own model; with spin-orbit coupling one model of order kD whose
// states are the labels in order of energy.  Filled bands b = 1, 2 are the
// labels 1..4 in both cases.
constexpr int kD = 2 * kN;

struct SpinBands {
    std::vector<double> e;  // per label
    std::vector<cplx> v;    // kD x kD, column = label
    cplx component(const std::vector<cplx>& map, int rows, int row, int s, int ibs) const {
        cplx c;
        for (int mu = 0; mu < kN; ++mu)
            c += map[static_cast<std::size_t>(row + rows * mu)] * v[static_cast<std::size_t>(mu + kN * (s - 1) + kD * (ibs - 1))];
        return c;
    }
    cplx sandwich(const std::vector<cplx>& m, int a, int b) const {
        cplx r;
        for (int i = 0; i < kD; ++i)
            for (int j = 0; j < kD; ++j)
                r += std::conj(v[static_cast<std::size_t>(i + kD * (a - 1))]) * m[static_cast<std::size_t>(i + kD * j)] *
                     v[static_cast<std::size_t>(j + kD * (b - 1))];
        return r;
    }
};

struct SpinModel {
    bool spin_orbit;
    std::vector<cplx> h0, s0, dh, ds;  // kD x kD
    std::vector<cplx> ab, at;          // kNlm x kN sphere maps, the same for both spins
    explicit SpinModel(bool so) : spin_orbit(so) {
        std::mt19937 gen(so ? 331u : 557u);
        auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); };
        auto uz = [](int i) { return static_cast<std::size_t>(i); };
        // Hermitian kD x kD; spin-flip blocks only with spin-orbit coupling.
        auto herm = [&](double diag_shift, double scale, bool flip, bool spin_free) {
            std::vector<cplx> m(kD * kD);
            for (int j = 0; j < kD; ++j)
                for (int i = 0; i <= j; ++i) {
                    const bool same = (i < kN) == (j < kN);
                    if (!same && !flip) continue;
                    if (spin_free && j >= kN) continue;
                    const cplx v = i == j ? cplx(scale * uni() + diag_shift * (j % kN), 0.0) : scale * cplx(uni(), uni());
                    m[uz(i + kD * j)] = v;
                    m[uz(j + kD * i)] = std::conj(v);
                }
            if (spin_free)
                for (int j = 0; j < kN; ++j)
                    for (int i = 0; i < kN; ++i) m[uz(i + kN + kD * (j + kN))] = m[uz(i + kD * j)];
            return m;
        };
        h0 = herm(1.0, 0.3, so, false);
        s0 = herm(0.0, 0.1, false, true);
        for (int i = 0; i < kD; ++i) s0[uz(i + kD * i)] += 1.0;
        dh = herm(0.0, 0.5, so, false);
        ds = herm(0.0, 0.2, false, true);
        for (auto* m : {&ab, &at}) {
            m->resize(kNlm * kN);
            for (auto& x : *m) x = {uni(), uni()};
        }
    }
    // The bands at strength eps of (dh, ds).
    SpinBands solve(double eps) const {
        auto uz = [](int i) { return static_cast<std::size_t>(i); };
        SpinBands out;
        out.e.assign(kD, 0.0);
        out.v.assign(kD * kD, cplx());
        int fallbk = 0;
        if (spin_orbit) {
            std::vector<cplx> h(h0), s(s0);
            for (std::size_t k = 0; k < h.size(); ++k) {
                h[k] += eps * dh[k];
                s[k] += eps * ds[k];
            }
            EXPECT_EQ(numlib::LIB_EIGEN1C(kD, h, s, out.e, 1, 1, 1, fallbk, 0, 1e-10), numlib::kEigOk);
            out.v = h;
            return out;
        }
        for (int sp = 0; sp < 2; ++sp) {
            std::vector<cplx> h(kN * kN), s(kN * kN);
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i < kN; ++i) {
                    const auto g = uz(i + kN * sp + kD * (j + kN * sp));
                    h[uz(i + kN * j)] = h0[g] + eps * dh[g];
                    s[uz(i + kN * j)] = s0[g] + eps * ds[g];
                }
            std::vector<double> e(kN);
            EXPECT_EQ(numlib::LIB_EIGEN1C(kN, h, s, e, 1, 1, 1, fallbk, 0, 1e-10), numlib::kEigOk);
            for (int b = 1; b <= kN; ++b) {
                const int ibs = (b - 1) * 2 + sp + 1;
                out.e[uz(ibs - 1)] = e[uz(b - 1)];
                for (int i = 0; i < kN; ++i) out.v[uz(i + kN * sp + kD * (ibs - 1))] = h[uz(i + kN * (b - 1))];
            }
        }
        return out;
    }
};

// The spin pairs a response pass sums, written out: (ISPIN, IORBS) with the
// spins at k and k + q and the density-side factor.
struct PairCase {
    int ispin, iorbs, spk, spq;
    double factor;
};
const std::vector<PairCase> kCollinearPairs = {{1, 1, 1, 1, 1.0}, {2, 1, 2, 2, 1.0}};
const std::vector<PairCase> kSpinOrbitPairs = {
    {1, 1, 1, 1, 1.0}, {2, 1, 2, 2, 1.0}, {1, 2, 1, 2, std::numbers::sqrt2}, {2, 2, 2, 1, -std::numbers::sqrt2}};

// The input of both halves on a spin model; the band-dependent accessors
// read `bands`.  With collinear spins a coefficient of the other spin or a
// spin-flip matrix element is a huge value that must never enter.
BandPairSumInput spin_input(const SpinModel& model, const SpinBands& bands, const lrt_chi::WeightRecordLayout& layout) {
    BandPairSumInput in;
    in.nspin = 2;
    in.norbs = model.spin_orbit ? 2 : 1;
    in.natom = 1;
    in.atom_sort = {1};
    in.lmaxb = {1};
    in.lmaxt = {1};
    in.weights.nspin = 2;
    in.weights.nbfi = 3;
    in.weights.nbfs = 2;
    in.weights.nbtop = kN;
    in.record = {Case::kW};
    in.layout = &layout;
    in.in_basis = [](int, int, int) { return true; };
    const bool so = model.spin_orbit;
    auto spin = [](int ibs) { return (ibs - 1) % 2 + 1; };
    auto coefficient = [&model, &bands, so, spin](bool head, int lm, int s, int ibs) {
        if (!so && spin(ibs) != s) return cplx(1e3, 1e3);
        return bands.component(head ? model.ab : model.at, kNlm, lm - 1, s, ibs);
    };
    in.cfk_b = in.cfq_b = [coefficient](int lm, int, int, int s, int ibs) { return coefficient(true, lm, s, ibs); };
    in.cfk_t = in.cfq_t = [coefficient](int lm, int, int, int s, int ibs) { return coefficient(false, lm, s, ibs); };
    auto element = [&model, &bands, so, spin](bool overlap, int a, int b) {
        if (!so && spin(a) != spin(b)) return cplx(1e3, -1e3);
        return bands.sandwich(overlap ? model.ds : model.dh, a, b);
    };
    in.bbm1 = [element](int a, int b) { return element(false, a, b); };
    in.bbm2 = [element](int a, int b) { return element(true, a, b); };
    in.eband = [&bands](int ibs, int) { return bands.e[static_cast<std::size_t>(ibs - 1)]; };
    return in;
}

// Two collinear spins and spin-orbit coupled spinors: every spin pair's
// record (all four blocks) holds the factor times the derivative of
// sum over filled labels of w conj(X c^{spin at k}) (Y c^{spin at k+q}).
TEST(BandPairSums, SphereBlocksOfEverySpinPair) {
    for (const bool so : {false, true}) {
        SCOPED_TRACE(so ? "spin-orbit" : "two spins");
        const SpinModel model(so);
        const SpinBands bands = model.solve(0.0);
        const lrt_chi::WeightRecordLayout layout(0, 0);
        BandPairSumInput in = spin_input(model, bands, layout);
        std::map<std::pair<int, int>, FirstOrderDensityMatrices> out;
        in.read = [](int, int) {
            FirstOrderDensityMatrices k;
            k.nlm = kNlm;
            k.natom = 1;
            k.nk = 1;
            for (auto& b : k.b) b.assign(kNlm * kNlm, cplx());
            return k;
        };
        in.write = [&](int ispin, int iorbs, const FirstOrderDensityMatrices& k) { out[{ispin, iorbs}] = k; };
        DELTOS(in);
        const auto& pairs = so ? kSpinOrbitPairs : kCollinearPairs;
        ASSERT_EQ(out.size(), pairs.size());
        const double eps = 1e-4;
        const SpinBands plus = model.solve(eps), minus = model.solve(-eps);
        for (const PairCase& p : pairs) {
            auto rho = [&](const SpinBands& b, int x, int y, int lm1, int lm2) {
                cplx r;
                for (int ibs = 1; ibs <= 4; ++ibs)
                    r += Case::kW * std::conj(b.component(x ? model.ab : model.at, kNlm, lm1 - 1, p.spk, ibs)) *
                         b.component(y ? model.ab : model.at, kNlm, lm2 - 1, p.spq, ibs);
                return r;
            };
            const FirstOrderDensityMatrices& got = out[{p.ispin, p.iorbs}];
            double worst = 0.0, size = 0.0;
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    for (int lm1 = 1; lm1 <= kNlm; ++lm1)
                        for (int lm2 = 1; lm2 <= kNlm; ++lm2) {
                            const cplx want =
                                p.factor * (rho(plus, x, y, lm1, lm2) - rho(minus, x, y, lm1, lm2)) / (2.0 * eps);
                            const int blk = x ? (y ? kBB : kBT) : (y ? kTB : kTT);
                            worst = std::max(worst, std::abs(got.b[blk][got.index(lm1 - 1, lm2 - 1, 1, 0, 0)] - want));
                            size = std::max(size, std::abs(want));
                        }
            EXPECT_LT(worst, 1e-6 * size) << "pair " << p.ispin << "," << p.iorbs << ": " << worst << " of " << size;
            EXPECT_GT(size, 0.05) << "pair " << p.ispin << "," << p.iorbs;
        }
    }
}

// The interstitial half with two collinear spins and with spin-orbit
// coupling: each spin pair's slice of the density and its Taylor records
// are the factor times the derivatives of the filled labels' products of
// the spin at k (conjugated) and the spin at k + q.
TEST(BandPairSums, InterstitialDensityAndRecordsOfEverySpinPair) {
    const PlaneWaves g;
    constexpr int kNg = PlaneWaves::kNg;
    const auto ncol = g.n.size();
    for (const bool so : {false, true}) {
        SCOPED_TRACE(so ? "spin-orbit" : "two spins");
        const SpinModel model(so);
        const SpinBands bands = model.solve(0.0);
        std::mt19937 gen(so ? 23u : 29u);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<cplx> apw((kNg + 1) * kN), aorb(2 * kN);
        for (auto* v : {&apw, &aorb})
            for (auto& x : *v) x = {u(gen), u(gen)};
        const lrt_chi::WeightRecordLayout layout(0, 0);
        InterstitialPairSumInput in = two_atom_interstitial(spin_input(model, bands, layout), g);
        auto spin = [](int ibs) { return (ibs - 1) % 2 + 1; };
        auto orb = [&](const SpinBands& b, int a, int s, int ibs) { return b.component(aorb, 2, a - 1, s, ibs); };
        auto pw = [&](const SpinBands& b, int j, int s, int ibs) { return b.component(apw, kNg + 1, j, s, ibs); };
        auto guarded = [&](cplx v, int s, int ibs) { return !so && spin(ibs) != s ? cplx(1e3, 1e3) : v; };
        in.cfk_b = in.cfq_b = [&](int, int a, int, int s, int ibs) { return guarded(orb(bands, a, s, ibs), s, ibs); };
        in.pwk_a = in.pwk_b = [&](int j, int s, int ibs) { return guarded(pw(bands, j, s, ibs), s, ibs); };
        const auto& pairs = so ? kSpinOrbitPairs : kCollinearPairs;
        std::map<int, OuterProductRecord> rec;
        in.read_products = [&](int) {
            return OuterProductRecord{std::vector<cplx>(4), std::vector<cplx>(2 * (kNg + 1)), std::vector<cplx>(2 * (kNg + 1))};
        };
        in.write_products = [&](int r, const OuterProductRecord& x) { rec[r] = x; };
        std::vector<cplx> dps(ncol * pairs.size());
        DTOSINT(in, dps);
        ASSERT_EQ(rec.size(), pairs.size());
        auto phase = [&](int a) {
            const auto& t = in.tau[static_cast<std::size_t>(a - 1)];
            return std::polar(1.0, -2.0 * std::numbers::pi * (0.1 * t[0] + 0.2 * t[1] + 0.3 * t[2]));
        };
        struct Sums {
            std::vector<cplx> rho, w, x1, x2;
        };
        auto sums = [&](const SpinBands& b, const PairCase& p) {
            Sums r{std::vector<cplx>(ncol), std::vector<cplx>(4), std::vector<cplx>(2 * (kNg + 1)),
                   std::vector<cplx>(2 * (kNg + 1))};
            for (int m = 1; m <= 4; ++m) {
                const double w = Case::kW * p.factor;
                for (int i = 0; i <= kNg; ++i)
                    for (int j = 0; j <= kNg; ++j)
                        r.rho[g.difference(i, j)] += w * std::conj(pw(b, i, p.spk, m)) * pw(b, j, p.spq, m);
                for (int a1 = 1; a1 <= 2; ++a1) {
                    const auto o1 = static_cast<std::size_t>(2 - a1);
                    for (int a2 = 1; a2 <= 2; ++a2)
                        r.w[static_cast<std::size_t>(2 - a2) + 2 * o1] +=
                            w * std::conj(phase(a2) * orb(b, a2, p.spk, m)) * phase(a1) * orb(b, a1, p.spq, m);
                    for (int j = 0; j <= kNg; ++j) {
                        const auto e = o1 + 2 * static_cast<std::size_t>(j);
                        r.x1[e] += w * phase(a1) * orb(b, a1, p.spq, m) * std::conj(pw(b, j, p.spk, m));
                        r.x2[e] += w * std::conj(phase(a1) * orb(b, a1, p.spk, m)) * pw(b, j, p.spq, m);
                    }
                }
            }
            return r;
        };
        const double eps = 1e-4;
        const SpinBands plus = model.solve(eps), minus = model.solve(-eps);
        for (const PairCase& p : pairs) {
            SCOPED_TRACE("pair " + std::to_string(p.ispin) + "," + std::to_string(p.iorbs));
            const Sums sp = sums(plus, p), sm = sums(minus, p);
            const auto slice = static_cast<std::size_t>((p.ispin - 1) + 2 * (p.iorbs - 1));
            const OuterProductRecord& r = rec[(p.iorbs - 1) * 2 + p.ispin];
            auto check = [&](const cplx* got, const std::vector<cplx>& a, const std::vector<cplx>& b, const char* what) {
                double worst = 0.0, size = 0.0;
                for (std::size_t k = 0; k < a.size(); ++k) {
                    const cplx want = (a[k] - b[k]) / (2.0 * eps);
                    worst = std::max(worst, std::abs(got[k] - want));
                    size = std::max(size, std::abs(want));
                }
                EXPECT_LT(worst, 1e-6 * size) << what << ": " << worst << " of " << size;
                EXPECT_GT(size, 0.05) << what;
            };
            check(dps.data() + slice * ncol, sp.rho, sm.rho, "density");
            check(r.w.data(), sp.w, sm.w, "orbital x orbital");
            check(r.x1.data(), sp.x1, sm.x1, "orbital x bra plane wave");
            check(r.x2.data(), sp.x2, sm.x2, "bra orbital x plane wave");
        }
    }
}

// The phonon terms.  A displacement of the perturbed atom along a real
// direction d with strength eps changes the model's Hamiltonian and overlap
// by eps sum_x d_x (Mh_x, Ms_x), the tail map by eps sum_x d_x Mt_x, a
// plane-wave coefficient c(G) of a band by eps i (2 pi / a) d.(k + G) c(G)
// and the phased orbital coefficients of that atom by
// -eps i (2 pi / a) d.k PH c.  The perturbation of component my moves along
// the complex direction alpha with d.v = e_my(v): its response is
// R(Re alpha) + i R(Im alpha), R(d) the central difference of two ordinary
// diagonalisations displaced along d, since its bra side moves with the
// adjoint, whose direction is conj(alpha).  The tail shifts the pass hands
// over are those of component my at both k and k + q (q = 0).
struct PhononModel : Model {
    std::array<std::vector<cplx>, 3> mh, ms, mt;
    PhononModel() : Model(419) {
        auto herm = [&](double scale) {
            std::vector<cplx> m(kN * kN);
            for (int j = 0; j < kN; ++j)
                for (int i = 0; i <= j; ++i) {
                    const cplx v = i == j ? cplx(scale * uni(), 0.0) : scale * cplx(uni(), uni());
                    m[static_cast<std::size_t>(i + kN * j)] = v;
                    m[static_cast<std::size_t>(j + kN * i)] = std::conj(v);
                }
            return m;
        };
        for (int x = 0; x < 3; ++x) {
            mh[static_cast<std::size_t>(x)] = herm(0.5);
            ms[static_cast<std::size_t>(x)] = herm(0.2);
            mt[static_cast<std::size_t>(x)].resize(kNlm * kN);
            for (auto& v : mt[static_cast<std::size_t>(x)]) v = {uni(), uni()};
        }
    }
    template <class T>
    static std::vector<cplx> along(const std::array<std::vector<cplx>, 3>& m, const std::array<T, 3>& d) {
        std::vector<cplx> r(m[0].size());
        for (std::size_t x = 0; x < 3; ++x)
            for (std::size_t k = 0; k < r.size(); ++k) r[k] += d[x] * m[x][k];
        return r;
    }
    // Bands displaced by eps along the real direction d.
    void solve_along(double eps, const std::array<double, 3>& d, std::vector<double>& e, std::vector<cplx>& z) const {
        std::vector<cplx> h(h0), s(s0);
        const auto dh = along(mh, d), dsv = along(ms, d);
        for (std::size_t k = 0; k < h.size(); ++k) {
            h[k] += eps * dh[k];
            s[k] += eps * dsv[k];
        }
        e.assign(kN, 0.0);
        int fallbk = 0;
        ASSERT_EQ(numlib::LIB_EIGEN1C(kN, h, s, e, 1, 1, 1, fallbk, 0, 1e-10), numlib::kEigOk);
        z = h;
    }
    // alpha with alpha.v = e_my(v).
    static std::array<cplx, 3> direction(int my) {
        constexpr double r = 0.7071067811865475;
        if (my == 1) return {cplx(-r, 0.0), cplx(0.0, -r), cplx()};
        if (my == -1) return {cplx(r, 0.0), cplx(0.0, -r), cplx()};
        return {cplx(), cplx(), cplx(1.0, 0.0)};
    }
    // R(Re alpha) + i R(Im alpha) of the quantities f(eps, d) returns.
    template <class F>
    static std::vector<cplx> response(int my, F f) {
        const auto a = direction(my);
        const double eps = 1e-4;
        std::vector<cplx> out;
        for (int part = 0; part < 2; ++part) {
            std::array<double, 3> d{};
            for (std::size_t x = 0; x < 3; ++x) d[x] = part ? a[x].imag() : a[x].real();
            const std::vector<cplx> p = f(eps, d), m = f(-eps, d);
            out.resize(p.size());
            for (std::size_t k = 0; k < p.size(); ++k) out[k] += (part ? cplx(0.0, 1.0) : cplx(1.0, 0.0)) * (p[k] - m[k]) / (2.0 * eps);
        }
        return out;
    }
};

void expect_close(const std::vector<cplx>& got, const std::vector<cplx>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    double worst = 0.0, size = 0.0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        worst = std::max(worst, std::abs(got[k] - want[k]));
        size = std::max(size, std::abs(want[k]));
    }
    EXPECT_LT(worst, 1e-6 * size) << what << ": " << worst << " of " << size;
    EXPECT_GT(size, 0.05) << what;
}

// The input of both halves for component my on the phonon model, one spin.
BandPairSumInput phonon_input(const PhononModel& model, const std::vector<double>& e, const std::vector<cplx>& z, int my,
                              const lrt_chi::WeightRecordLayout& layout) {
    BandPairSumInput in;
    in.lrtscheme = 2;
    in.lrttask = 1;
    in.my = my;
    in.weights.scheme = 2;
    in.weights.task = 1;
    in.natom = 1;
    in.atom_sort = {1};
    in.lmaxb = {1};
    in.lmaxt = {1};
    in.weights.nbfi = 3;
    in.weights.nbfs = 2;
    in.weights.nbtop = kN;
    in.record = {Case::kW};
    in.layout = &layout;
    in.in_basis = [](int, int, int) { return true; };
    in.cfk_b = in.cfq_b = [&model, &z](int lm, int, int, int, int n) { return Model::coefficient(model.ab, z, lm, n); };
    in.cfk_t = in.cfq_t = [&model, &z](int lm, int, int, int, int n) { return Model::coefficient(model.at, z, lm, n); };
    const auto a = PhononModel::direction(my);
    const auto dh = PhononModel::along(model.mh, a), ds = PhononModel::along(model.ms, a);
    in.bbm1 = [dh, &z](int n, int m) { return Model::sandwich(z, dh, n, m); };
    in.bbm2 = [ds, &z](int n, int m) { return Model::sandwich(z, ds, n, m); };
    in.eband = [&e](int n, int) { return e[static_cast<std::size_t>(n - 1)]; };
    in.dck_t1 = in.dck_t2 = [&model, &z](int lm, int, int, int, int n, int component) {
        return Model::coefficient(PhononModel::along(model.mt, PhononModel::direction(component)), z, lm, n);
    };
    return in;
}

TEST(BandPairSums, PhononSphereBlocksAreTheResponseOfTheMovingTails) {
    const PhononModel model;
    std::vector<double> e;
    std::vector<cplx> z;
    model.solve_along(0.0, {0.0, 0.0, 0.0}, e, z);
    const lrt_chi::WeightRecordLayout layout(0, 0);
    for (const int my : {-1, 0, 1}) {
        SCOPED_TRACE("my " + std::to_string(my));
        BandPairSumInput in = phonon_input(model, e, z, my, layout);
        FirstOrderDensityMatrices got;
        in.read = [](int, int) {
            FirstOrderDensityMatrices k;
            k.nlm = kNlm;
            k.natom = 1;
            k.nk = 1;
            for (auto& b : k.b) b.assign(kNlm * kNlm, cplx());
            return k;
        };
        in.write = [&](int, int, const FirstOrderDensityMatrices& k) { got = k; };
        DELTOS(in);
        // The four blocks one after another, each (lm1, lm2) with lm1 fastest.
        const auto want = PhononModel::response(my, [&](double eps, const std::array<double, 3>& d) {
            std::vector<double> ev;
            std::vector<cplx> zz;
            model.solve_along(eps, d, ev, zz);
            std::vector<cplx> tail = model.at;
            const auto dt = PhononModel::along(model.mt, d);
            for (std::size_t k = 0; k < tail.size(); ++k) tail[k] += eps * dt[k];
            std::vector<cplx> r;
            for (int blk : {kBB, kBT, kTB, kTT})
                for (int lm2 = 1; lm2 <= kNlm; ++lm2)
                    for (int lm1 = 1; lm1 <= kNlm; ++lm1) {
                        const bool x = blk == kBB || blk == kBT, y = blk == kBB || blk == kTB;
                        cplx s;
                        for (int m = 1; m <= 2; ++m)
                            s += Case::kW * std::conj(Model::coefficient(x ? model.ab : tail, zz, lm1, m)) *
                                 Model::coefficient(y ? model.ab : tail, zz, lm2, m);
                        r.push_back(s);
                    }
            return r;
        });
        std::vector<cplx> flat;
        for (int blk : {kBB, kBT, kTB, kTT})
            for (int lm2 = 1; lm2 <= kNlm; ++lm2)
                for (int lm1 = 1; lm1 <= kNlm; ++lm1) flat.push_back(got.b[blk][got.index(lm1 - 1, lm2 - 1, 1, 0, 0)]);
        expect_close(flat, want, "density matrices");
    }
    // Other schemes and tasks never read the tail shifts.
    for (const auto& [scheme, task] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{3, 3}}) {
        BandPairSumInput in = phonon_input(model, e, z, 0, layout);
        in.lrtscheme = in.weights.scheme = scheme;
        in.lrttask = in.weights.task = task;
        bool read = false;
        in.dck_t1 = in.dck_t2 = [&](int, int, int, int, int, int) {
            read = true;
            return cplx();
        };
        in.read = [](int, int) {
            FirstOrderDensityMatrices k;
            k.nlm = kNlm;
            k.natom = 1;
            k.nk = 1;
            for (auto& b : k.b) b.assign(kNlm * kNlm, cplx());
            return k;
        };
        in.write = [](int, int, const FirstOrderDensityMatrices&) {};
        DELTOS(in);
        EXPECT_FALSE(read) << "scheme " << scheme << " task " << task;
    }
}

TEST(BandPairSums, PhononInterstitialTermsAreTheResponseOfTheMovingBasis) {
    const PhononModel model;
    std::vector<double> e;
    std::vector<cplx> z;
    model.solve_along(0.0, {0.0, 0.0, 0.0}, e, z);
    const PlaneWaves g;
    constexpr int kNg = PlaneWaves::kNg;
    const std::size_t ncol = g.n.size(), nrec = 2 * (kNg + 1);
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> apw((kNg + 1) * kN), aorb(2 * kN);
    for (auto* v : {&apw, &aorb})
        for (auto& x : *v) x = {u(gen), u(gen)};
    auto pw = [&](const std::vector<cplx>& zz, int j, int band) {
        cplx s;
        for (int mu = 0; mu < kN; ++mu)
            s += apw[static_cast<std::size_t>(j + (kNg + 1) * mu)] * zz[static_cast<std::size_t>(mu + kN * (band - 1))];
        return s;
    };
    auto orb = [&](const std::vector<cplx>& zz, int a, int band) {
        cplx s;
        for (int mu = 0; mu < kN; ++mu)
            s += aorb[static_cast<std::size_t>((a - 1) + 2 * mu)] * zz[static_cast<std::size_t>(mu + kN * (band - 1))];
        return s;
    };
    const std::array<double, 3> xk{0.1, 0.2, 0.3};
    const double alat = 6.0, t = 2.0 * std::numbers::pi / alat;
    const std::vector<std::array<double, 3>> tau = {{{0.0, 0.0, 0.0}}, {{0.25, 0.25, 0.25}}};
    auto phase = [&](int a) {
        const auto& p = tau[static_cast<std::size_t>(a - 1)];
        return std::polar(1.0, -2.0 * std::numbers::pi * (xk[0] * p[0] + xk[1] * p[1] + xk[2] * p[2]));
    };
    const lrt_chi::WeightRecordLayout layout(0, 0);
    for (const int my : {-1, 0, 1}) {
        SCOPED_TRACE("my " + std::to_string(my));
        InterstitialPairSumInput in;
        static_cast<BandPairSumInput&>(in) = phonon_input(model, e, z, my, layout);
        in.natom = 2;
        in.atom_sort = {1, 1};
        in.lmaxb = {0};
        in.lmaxt = {0};
        in.iptb = 2;
        in.cfk_b = in.cfq_b = [&](int, int a, int, int, int band) { return orb(z, a, band); };
        in.ngrec = kNg;
        in.gplw = g.gplw;
        in.alat = alat;
        in.tau = tau;
        in.xkpt = in.xkqpt = xk;
        in.box = &g.box;
        in.ncolumn = static_cast<int>(ncol);
        in.nball = 2;
        in.iorb = [](int, int a, int) { return 3 - a; };
        in.pwk_a = in.pwk_b = in.pwq_a = in.pwq_b = [&](int j, int, int band) { return pw(z, j, band); };
        OuterProductRecord rec{std::vector<cplx>(4), std::vector<cplx>(nrec), std::vector<cplx>(nrec)};
        in.read_products = [&](int) { return rec; };
        in.write_products = [&](int, const OuterProductRecord& r) { rec = r; };
        std::vector<cplx> dps(ncol);
        DTOSINT(in, dps);
        const auto want = PhononModel::response(my, [&](double eps, const std::array<double, 3>& d) {
            std::vector<double> ev;
            std::vector<cplx> zz;
            model.solve_along(eps, d, ev, zz);
            auto dot = [&](const std::array<double, 3>& v) { return d[0] * v[0] + d[1] * v[1] + d[2] * v[2]; };
            auto wave = [&](int j, int m) {
                const auto& n = g.n[static_cast<std::size_t>(j)];
                const std::array<double, 3> kg{xk[0] + n[0], xk[1] + n[1], xk[2] + n[2]};
                return (1.0 + eps * cplx(0.0, t * dot(kg))) * pw(zz, j, m);
            };
            auto orbital = [&](int a, int m) {  // with its phase; atom 2 moves
                return (a == 2 ? 1.0 - eps * cplx(0.0, t * dot(xk)) : cplx(1.0, 0.0)) * phase(a) * orb(zz, a, m);
            };
            std::vector<cplx> rho(ncol), w(4), x1(nrec), x2(nrec);
            for (int m = 1; m <= 2; ++m) {
                for (int i = 0; i <= kNg; ++i)
                    for (int j = 0; j <= kNg; ++j) rho[g.difference(i, j)] += Case::kW * std::conj(wave(i, m)) * wave(j, m);
                for (int a1 = 1; a1 <= 2; ++a1) {
                    const auto o1 = static_cast<std::size_t>(2 - a1);
                    for (int a2 = 1; a2 <= 2; ++a2)
                        w[static_cast<std::size_t>(2 - a2) + 2 * o1] += Case::kW * std::conj(orbital(a2, m)) * orbital(a1, m);
                    for (int j = 0; j <= kNg; ++j) {
                        x1[o1 + 2 * static_cast<std::size_t>(j)] += Case::kW * orbital(a1, m) * std::conj(wave(j, m));
                        x2[o1 + 2 * static_cast<std::size_t>(j)] += Case::kW * std::conj(orbital(a1, m)) * wave(j, m);
                    }
                }
            }
            rho.insert(rho.end(), w.begin(), w.end());
            rho.insert(rho.end(), x1.begin(), x1.end());
            rho.insert(rho.end(), x2.begin(), x2.end());
            return rho;
        });
        auto part = [&](std::size_t from, std::size_t count) {
            return std::vector<cplx>(want.begin() + static_cast<std::ptrdiff_t>(from),
                                     want.begin() + static_cast<std::ptrdiff_t>(from + count));
        };
        expect_close(dps, part(0, ncol), "density");
        expect_close(rec.w, part(ncol, 4), "orbital x orbital");
        expect_close(rec.x1, part(ncol + 4, nrec), "orbital x bra plane wave");
        expect_close(rec.x2, part(ncol + 4 + nrec, nrec), "bra orbital x plane wave");
    }
}

// DTOSINT over a displaced atom's components side by side gives each
// component the sums of its own call: the pair's weights and waves are
// shared, while each component brings its own matrix elements (its own
// direction on the phonon model), its moving-basis terms, records and held
// columns.  With and without the Taylor key and the moving basis, columns
// held for later flushes or summed at once, one to three components in
// several orders, two pairs (each with its own weight) so that held columns
// of one component meet the next pair.  The shared call reads the moved
// waves from their arrays, the calls one by one through their accessors.
TEST(BandPairSums, ComponentsSideBySideGiveEachComponentsOwnSums) {
    const PhononModel model;
    std::vector<double> e;
    std::vector<cplx> z;
    model.solve_along(0.0, {0.0, 0.0, 0.0}, e, z);
    const PlaneWaves g;
    constexpr int kNg = PlaneWaves::kNg;
    const std::size_t ncol = g.n.size(), nrec = 2 * (kNg + 1);
    std::mt19937 gen(57);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    PlaneWaveCoefficients waves(kNg, 1, kN), waves_q(kNg, 1, kN), moved(kNg, 1, kN), moved_q(kNg, 1, kN);
    for (auto* w : {&waves, &waves_q, &moved, &moved_q})
        for (int n = 1; n <= kN; ++n)
            for (int j = 0; j <= kNg; ++j) (*w)(j, 1, n) = {u(gen), u(gen)};
    SphereCoefficients orbitals(1, 2, 1, 1, kN), orbitals_q(1, 2, 1, 1, kN);
    for (auto* o : {&orbitals, &orbitals_q})
        for (int n = 1; n <= kN; ++n)
            for (int a = 1; a <= 2; ++a) (*o)(1, a, 1, 1, n) = {u(gen), u(gen)};
    const lrt_chi::WeightRecordLayout layout(0, 0);
    struct Shape {
        const char* name;
        int keyt, scheme;
        bool held;
        std::vector<int> components;
    };
    const Shape shapes[] = {
        {"one component, moving basis, Taylor key", 1, 2, false, {0}},
        {"three components, moving basis, Taylor key", 1, 2, false, {-1, 0, 1}},
        {"three components, held columns", 1, 2, true, {1, -1, 0}},
        {"two components, Taylor key off", 0, 2, true, {1, -1}},
        {"three components, no moving basis", 1, 1, false, {0, 1, -1}},
        {"two components, no moving basis, held columns, key off", 0, 1, true, {-1, 1}},
    };
    const auto relative = [](const std::vector<cplx>& x, const std::vector<cplx>& y) {
        double d = 0.0, size = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            d = std::max(d, std::abs(x[i] - y[i]));
            size = std::max(size, std::abs(y[i]));
        }
        return size > 0.0 ? d / size : d;
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::size_t nc = shape.components.size();
        // Per component: its inputs, and what its own calls and the shared
        // call leave (density, record, held columns).
        struct Sums {
            OuterProductRecord rec{std::vector<cplx>(4, cplx(1.0, 0.5)), std::vector<cplx>(nrec, cplx(0.25)),
                                   std::vector<cplx>(nrec, cplx(0.0, -0.25))};
            std::vector<cplx> dps;
            InterstitialColumns columns;
        };
        std::vector<InterstitialPairSumInput> own(nc), shared(nc);
        std::vector<Sums> alone(nc), together(nc);
        for (std::size_t c = 0; c < nc; ++c) {
            const int my = shape.components[c];
            InterstitialPairSumInput in;
            static_cast<BandPairSumInput&>(in) = phonon_input(model, e, z, my, layout);
            in.lrtscheme = shape.scheme;
            in.keyt = shape.keyt;
            in.natom = 2;
            in.atom_sort = {1, 1};
            in.lmaxb = {0};
            in.lmaxt = {0};
            in.iptb = 2;
            in.cfk_b = [&orbitals](int lm, int a, int k, int s, int n) { return orbitals(lm, a, k + 1, s, n); };
            in.cfq_b = [&orbitals_q](int lm, int a, int k, int s, int n) { return orbitals_q(lm, a, k + 1, s, n); };
            in.ck_b_array = &orbitals;
            in.cq_b_array = &orbitals_q;
            in.ngrec = kNg;
            in.gplw = g.gplw;
            in.alat = 6.0;
            in.tau = {{{0.0, 0.0, 0.0}}, {{0.25, 0.25, 0.25}}};
            in.xkpt = {0.1, 0.2, 0.3};
            in.xkqpt = {0.35, 0.2, 0.05};
            in.box = &g.box;
            in.ncolumn = static_cast<int>(ncol);
            in.nball = 2;
            in.iorb = [](int, int a, int) { return 3 - a; };
            in.pwk_a = [&waves](int j, int s, int n) { return waves(j, s, n); };
            in.pwk_b = [&waves_q](int j, int s, int n) { return waves_q(j, s, n); };
            in.waves_a = &waves;
            in.waves_b = &waves_q;
            in.pwq_a = [&moved](int j, int s, int n) { return moved(j, s, n); };
            in.pwq_b = [&moved_q](int j, int s, int n) { return moved_q(j, s, n); };
            in.read = nullptr;
            in.write = nullptr;
            own[c] = shared[c] = in;
            // The shared call reads the moved waves from their arrays: their
            // accessors give NaN there, which would show in every sum.
            shared[c].moved_waves_a = &moved;
            shared[c].moved_waves_b = &moved_q;
            shared[c].pwq_a = shared[c].pwq_b = [](int, int, int) { return cplx(std::nan(""), 0.0); };
            for (auto [x, sums] : {std::pair{&own[c], &alone[c]}, std::pair{&shared[c], &together[c]}}) {
                sums->dps.assign(ncol, cplx(2.0, 0.0));
                x->held_products = [sums](int) -> OuterProductRecord& { return sums->rec; };
                if (shape.held)
                    x->held_columns_of = [sums](int) -> InterstitialColumns& { return sums->columns; };
            }
        }
        for (const double weight : {Case::kW, 0.3}) {
            std::vector<InterstitialPairComponent> side_by_side;
            for (std::size_t c = 0; c < nc; ++c) {
                own[c].record = shared[c].record = {weight};
                DTOSINT(own[c], alone[c].dps);
                side_by_side.push_back({&shared[c], &together[c].dps});
            }
            DTOSINT(side_by_side);
        }
        for (std::size_t c = 0; c < nc; ++c) {
            SCOPED_TRACE("component " + std::to_string(shape.components[c]));
            for (Sums* sums : {&alone[c], &together[c]}) sums->columns.flush(sums->rec, sums->dps, &g.box);
            EXPECT_LT(relative(together[c].dps, alone[c].dps), 1e-12);
            EXPECT_LT(relative(together[c].rec.w, alone[c].rec.w), 1e-12);
            EXPECT_LT(relative(together[c].rec.x1, alone[c].rec.x1), 1e-12);
            EXPECT_LT(relative(together[c].rec.x2, alone[c].rec.x2), 1e-12);
            // The sums moved from their start, and differ between components.
            EXPECT_GT(std::abs(alone[c].dps[1] - cplx(2.0, 0.0)), 1e-3);
            if (c > 0) {
                EXPECT_GT(relative(alone[c].dps, alone[0].dps), 1e-3);
            }
        }
    }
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
