// The pair density matrix of the DMFT pass's final pass: with the
// frequency sum of a self-energy-free Green function it must give the band
// problem's density matrix back, whole Bloch phases included; the group
// average hands every atom the mean of its images.
#include "dmft_pass/pair_density.h"

#include "dmftmesh/frequency_mesh.h"
#include "older_matsubara_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double kT = 0.01;

// Two s atoms per cell at tau1 = 0 and tau2 = (0.3, 0.1, 0), each paired
// with itself and with two images of the other; a complex hopping, so that
// the pair matrices are complex.
struct TwoAtomChain {
    PairDensityGeometry g;
    std::vector<Vec3> kpts{{0.1, 0.0, 0.2}, {0.35, 0.15, 0.0}, {-0.2, 0.3, 0.1}, {0.45, -0.1, 0.25}};
    std::vector<double> wk{0.3, 0.5, 0.7, 0.5};
    std::vector<PencilPoles> poles;

    TwoAtomChain() {
        g.natom = 2;
        g.lmax = 0;
        g.atom_lmax = {0, 0};
        g.shell = [](int l, int) { return l == 0; };
        g.row = [](int, int atom, int) { return atom; };
        g.tau = {{0, 0, 0}, {0.3, 0.1, 0}};
        g.neighbours = {{{1, {0, 0, 0}, 1}, {2, {0, 0, 0}, 1}, {2, {-1, 0, 0}, 1}},
                        {{2, {0, 0, 0}, 1}, {1, {0, 0, 0}, 1}, {1, {1, 0, 0}, 0}}};
        g.image = [](int a, int) { return a; };
        g.shift = [](int, int) { return Vec3{}; };
        g.spin_rotation = [](int i, int p, int) { return cplx(i == p ? 1.0 : 0.0); };
        g.orbital_rotation = [](int, int m, int mp, int) { return cplx(m == mp ? 1.0 : 0.0); };
        const KMatrixShape shape{1, 1, 2, 0};
        const impurity::AtomSlice zero(1);
        for (std::size_t j = 0; j < kpts.size(); ++j) {
            const Vec3& k = kpts[j];
            const double x = 2 * std::numbers::pi * (0.3 * k[0] + 0.1 * k[1]);
            const cplx t = 0.12 * std::polar(1.0, x) + cplx(0.05, 0.03) * std::polar(1.0, x - 2 * std::numbers::pi * k[0]);
            const std::vector<cplx> h{-0.1, std::conj(t), t, 0.08}, s{1.0, 0.0, 0.0, 1.0};
            const auto km = build_kpoint_matrices(shape, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                                  [&](int) -> const impurity::AtomSlice& { return zero; });
            poles.push_back(decompose_pencil(shape, km, static_cast<int>(j) + 1, 0));
        }
    }
    // The band problem's density matrix of the states below mu = 0:
    // sum_k w_k sum_n theta(-E_n) Phi X_q L_p (a projector, plain product).
    cplx band_matrix(int a, int nu) const {
        const PairNeighbour& nb = g.neighbours[at(a - 1)][at(nu)];
        cplx sum{};
        for (std::size_t j = 0; j < kpts.size(); ++j) {
            const PencilPoles& p = poles[j];
            Vec3 r{};
            for (int c = 0; c < 3; ++c)
                r[at(c)] = g.tau[at(a - 1)][at(c)] - g.tau[at(nb.atom - 1)][at(c)] + nb.translation[at(c)];
            const double x = 2 * std::numbers::pi * (kpts[j][0] * r[0] + kpts[j][1] * r[1] + kpts[j][2] * r[2]);
            for (int n = 1; n <= 2; ++n)
                if (p.e[at(n - 1)].real() < 0.0)
                    sum += wk[j] * std::polar(1.0, x) * p.x[at(nb.atom - 1 + 2 * (n - 1))] * p.l[at(a - 1 + 2 * (n - 1))];
        }
        return sum;
    }
};

// The k-sum weights of a point sum: w_k / (i w_e - E_n), their mesh sum as
// the reference weights and w_k theta(-E_n) as the occupations.
GreenWeights point_weights(const TwoAtomChain& c, const dmftmesh::FrequencyMeshes& mesh, int nmsb) {
    const LatticePoles lp(1, 2, nmsb, 4, 4);
    GreenWeights w(lp);
    for (int k = 1; k <= 4; ++k)
        for (int n = 1; n <= 2; ++n) {
            const cplx e = c.poles[at(k - 1)].e[at(n - 1)];
            for (int iw = 0; iw <= nmsb; ++iw) {
                const cplx g = c.wk[at(k - 1)] / (cplx(0.0, mesh.wmsb[at(iw)]) - e);
                w.wgrf(n, k, iw) = g;
                w.wgrf0(n, k) += mesh.smsb[at(iw)] * g;
            }
            w.wocc0(n, k) = e.real() < 0.0 ? c.wk[at(k - 1)] : 0.0;
        }
    return w;
}

PairDensity final_pass(const TwoAtomChain& c, const PairDensityPass& pass, int nmsb) {
    PairDensity d(1, 2, 2, 1, 1);
    const int last = pass.scheme == 4 ? 0 : nmsb + 1;
    for (int k = 1; k <= 4; ++k)
        for (int ie = 0; ie <= last; ++ie) {
            VUR_DMATSUM(pass, c.poles[at(k - 1)], k, c.kpts[at(k - 1)], ie, 0, d);
            VUR_DMATSUM(pass, c.poles[at(k - 1)], k, c.kpts[at(k - 1)], ie, 1, d);  // adds nothing
        }
    return d;
}

TEST(OlderPairDensity, FinalPassOfAGreenFunctionWithoutSelfEnergyGivesTheBandMatrix) {
    // lda+ima: the Matsubara poles and the static term; lda+rat: index 0
    // alone.  Pairs off their own inversion image carry imaginary parts,
    // which the whole phase keeps; a pair flagged off gets nothing.
    const int nmsb = 8;
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(nmsb, 1024);
    TwoAtomChain c;
    const GreenWeights w = point_weights(c, mesh, nmsb);
    for (const int scheme : {3, 4}) {
        SCOPED_TRACE(scheme);
        const PairDensityPass pass{&c.g, &w, &mesh, kT, scheme, nmsb};
        const PairDensity d = final_pass(c, pass, nmsb);
        double imag = 0.0;
        for (int a = 1; a <= 2; ++a)
            for (int nu = 0; nu <= 2; ++nu) {
                const cplx want = c.g.neighbours[at(a - 1)][at(nu)].flag == 1 ? c.band_matrix(a, nu) : cplx{};
                EXPECT_LT(std::abs(d(1, 1, a, nu, 1, 1) - want), 1e-12) << a << " " << nu;
                imag = std::max(imag, std::abs(want.imag()));
            }
        EXPECT_GT(imag, 1e-2);
    }
}

TEST(OlderPairDensity, GroupAverageGivesEachAtomTheMeanOfItsImages) {
    // Identity and an operation exchanging the two atoms: every on-site
    // element becomes the mean of both atoms' own (lda+rat, static weights).
    const dmftmesh::FrequencyMeshes mesh = devuzu6::testing::hubfile_mesh(2, 1024);
    TwoAtomChain c;
    const GreenWeights w = point_weights(c, mesh, 2);
    const PairDensityPass pass{&c.g, &w, &mesh, kT, 4, 2};
    const PairDensity plain = final_pass(c, pass, 2);
    c.g.nop = 2;
    c.g.image = [](int a, int op) { return op == 1 ? a : 3 - a; };
    c.g.shift = [](int a, int op) { return op == 1 ? Vec3{} : Vec3{0.1 * a, 0.0, 0.2}; };
    const PairDensity sym = final_pass(c, pass, 2);
    const cplx mean = 0.5 * (plain(1, 1, 1, 0, 1, 1) + plain(1, 1, 2, 0, 1, 1));
    EXPECT_GT(std::abs(plain(1, 1, 1, 0, 1, 1) - plain(1, 1, 2, 0, 1, 1)), 1e-2);
    for (int a = 1; a <= 2; ++a) EXPECT_LT(std::abs(sym(1, 1, a, 0, 1, 1) - mean), 1e-13) << a;
}

}  // namespace
}  // namespace devuzu6
