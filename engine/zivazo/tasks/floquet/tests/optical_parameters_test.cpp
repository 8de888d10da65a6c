// The one-centre gradient blocks of OPTPAR against the gradient of plane
// waves in a sphere without potential, where the partial waves are
// spherical Bessel functions: ∇ e^{ik.r} = i k e^{ik.r}, so between two
// plane waves of equal |k| the blocks must give i k_μ ∫_S e^{i(k-k').r}.

#include "floquet/optical_parameters.h"

#include "engine/testing/captured_output.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "radial/radial_solutions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <unistd.h>

namespace floquet {
namespace {

using potpar::cplx;
constexpr double kPi = std::numbers::pi;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// One atom in a sphere of radius 2.4 bohr without potential, one tail
// energy, heads and tails both φ at E = 0.6 Ry (tails scaled by
// q(l) = 1 + l/10), basis up to l = lmaxb.
struct FreeSphere {
    static constexpr double kS = 2.4, kE = 0.6;
    potpar::OrbitalSetup setup;
    potpar::SphericalPotentialInput potential;
    potpar::ParameterArrays arrays;
    potpar::SearchReport report;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(10);
    std::string path = (std::filesystem::temp_directory_path() / ("optpar_" + std::to_string(::getpid()))).string();

    FreeSphere(int lmaxb, int lmaxt, int norbs = 1, int nspin = 1) {
        setup.nspin = nspin;
        setup.norbs = norbs;
        setup.npan = 1;
        setup.nkapmax = 1;
        setup.nkap = {1};
        setup.lmaxtmax = lmaxt;
        setup.lmaxbmax = lmaxb;
        setup.sorts.push_back({lmaxb, lmaxt, 0, kS, 1, 0.0, 0.0, 0});
        setup.atom_sort = {0};
        setup.allocate_tables();
        for (int l = 0; l <= lmaxt; ++l) setup.sbasis(l, 0, 0, 0) = l <= lmaxb;
        potpar::SortSphere sp{radial::make_radial_mesh(kS, 600, 10.0 / 600), {}};
        for (int s = 0; s < nspin; ++s) sp.rv.emplace_back(sp.mesh.r.size(), 0.0);
        potential.sorts.push_back(sp);
        const std::array<int, 5> orb{lmaxt + 1, 1, 1, 1, nspin};
        arrays.ENU.resize(orb);
        for (auto* g : {&arrays.AHK, &arrays.BHK, &arrays.AJK, &arrays.BJK}) g->resize(orb);
        arrays.QALP.resize({lmaxt + 2, 1});
        for (int s = 0; s < nspin; ++s)
            for (int l = 0; l <= lmaxt; ++l) {
                arrays.ENU(l, 0, 0, 0, s) = kE;
                arrays.AHK(l, 0, 0, 0, s) = 1.0;
                arrays.AJK(l, 0, 0, 0, s) = 1.0;
            }
        for (int l = 0; l <= lmaxt + 1; ++l) arrays.QALP(l, 0) = 1.0 + 0.1 * l;
    }
    potpar::StageContext context() { return {setup, potential, arrays, report, nullptr, nullptr}; }
};

// ∇_μ of a vector in spherical components.
cplx spherical(const std::array<double, 3>& v, int mu) {
    const double r = 1.0 / std::sqrt(2.0);
    if (mu == -1) return cplx(v[0], -v[1]) * r;
    if (mu == 0) return v[2];
    return -cplx(v[0], v[1]) * r;
}

// The coefficients c_L of e^{ik.r} on the partial waves i^l φ_l Y_L.
std::vector<cplx> plane_wave(const std::array<double, 3>& k, int lmax, const potpar::SortSphere& sp) {
    const double kk = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    std::vector<cplx> y(at((lmax + 1) * (lmax + 1)));
    harmonics::LIB_YLM(k[0] / kk, k[1] / kk, k[2] / kk, lmax, y);
    std::vector<double> phi(sp.mesh.r.size()), phid(phi.size()), j(at(lmax + 1)), dj(j.size());
    lattice::LIB_BESSR(kk * FreeSphere::kS, j, dj, lmax);
    std::vector<cplx> c(y.size());
    for (int l = 0; l <= lmax; ++l) {
        radial::partial_wave(FreeSphere::kE, l, sp.rv[0], sp.view(), 0, phi, phid);
        const double ratio = j[at(l)] / phi[at(sp.mesh.nrad)];
        for (int m = -l; m <= l; ++m) c[at(l * (l + 1) + m)] = 4.0 * kPi * std::conj(y[at(l * (l + 1) + m)]) * ratio;
    }
    return c;
}

TEST(OpticalParameters, HeadBlocksGiveTheGradientOfPlaneWaves) {
    const int lmax = 9;
    FreeSphere f(lmax, lmax);
    potpar::OneCentreRecords file(f.path, optical_parameter_layout(f.setup, 0));
    engine::testing::CapturedOutput quiet;
    OPTPAR(f.context(), f.gnt, file, 0);
    const double kk = std::sqrt(FreeSphere::kE);
    // Two directions of equal |k|, neither along an axis.
    const std::array<double, 3> u{0.36, -0.48, 0.8}, v{-0.6, 0.0, 0.8};
    const std::array<double, 3> k{kk * u[0], kk * u[1], kk * u[2]}, kp{kk * v[0], kk * v[1], kk * v[2]};
    const auto c = plane_wave(k, lmax, f.potential.sorts[0]);
    const auto cp = plane_wave(kp, lmax, f.potential.sorts[0]);
    const double q = std::hypot(k[0] - kp[0], k[1] - kp[1], k[2] - kp[2]);
    std::vector<double> j1(2), dj1(2);
    lattice::LIB_BESSR(q * FreeSphere::kS, j1, dj1, 1);
    const double overlap = 4.0 * kPi * FreeSphere::kS * FreeSphere::kS * j1[1] / q;
    potpar::OneCentreBlocks b;
    for (int mu = -1; mu <= 1; ++mu) {
        file.get(optical_block(mu, 1), 0, 0, 0, 0, b);
        cplx sum{};
        for (int L = 0; L < b.nb; ++L)
            for (int Lp = 0; Lp < b.nb; ++Lp) sum += std::conj(cp[at(L)]) * c[at(Lp)] * b.HH(L, Lp);
        const cplx want = cplx(0.0, 1.0) * spherical(k, mu) * overlap;
        EXPECT_NEAR(sum.real(), want.real(), 2e-5 * std::abs(overlap) * kk) << mu;
        EXPECT_NEAR(sum.imag(), want.imag(), 2e-5 * std::abs(overlap) * kk) << mu;
    }
    file.remove();
}

// With heads and tails the same functions, the tail blocks are the head
// block times the tail scales of their tail sides; an orbital out of the
// basis leaves its head rows and columns empty, while its tails stay.
TEST(OpticalParameters, TailScalesAndBasisFlagsSelectTheBlocks) {
    FreeSphere f(3, 4);
    f.setup.sbasis(2, 0, 0, 0) = 0;
    potpar::OneCentreRecords file(f.path, optical_parameter_layout(f.setup, 0));
    engine::testing::CapturedOutput quiet;
    OPTPAR(f.context(), f.gnt, file, 0);
    FreeSphere all(4, 4);
    potpar::OneCentreRecords full(all.path + "a", optical_parameter_layout(all.setup, 0));
    OPTPAR(all.context(), all.gnt, full, 0);
    auto l_of = [](int L) { return static_cast<int>(std::sqrt(L + 0.5)); };
    potpar::OneCentreBlocks b, ref;
    for (int mu = -1; mu <= 1; ++mu) {
        file.get(optical_block(mu, 1), 0, 0, 0, 0, b);
        full.get(optical_block(mu, 1), 0, 0, 0, 0, ref);
        ASSERT_EQ(b.nb, 16);
        ASSERT_EQ(b.nt, 25);
        double largest = 0.0;
        for (int L = 0; L < 25; ++L)
            for (int Lp = 0; Lp < 25; ++Lp) {
                const int l = l_of(L), lp = l_of(Lp);
                const double ql = all.arrays.QALP(l, 0), qlp = all.arrays.QALP(lp, 0);
                const cplx g = ref.HH(L, Lp);  // the plain gradient block of φ
                largest = std::max(largest, std::abs(g));
                EXPECT_LT(std::abs(b.JJ(L, Lp) - ql * qlp * g), 1e-12) << L << ' ' << Lp;
                if (Lp < 16) {
                    EXPECT_LT(std::abs(b.JH(L, Lp) - (lp == 2 ? cplx{} : ql * g)), 1e-12) << L << ' ' << Lp;
                }
                if (L < 16) {
                    EXPECT_LT(std::abs(b.HJ(L, Lp) - (l == 2 ? cplx{} : qlp * g)), 1e-12) << L << ' ' << Lp;
                }
                if (L < 16 && Lp < 16) {
                    EXPECT_LT(std::abs(b.HH(L, Lp) - (l == 2 || lp == 2 ? cplx{} : g)), 1e-12) << L << ' ' << Lp;
                }
                // Only moments one apart are coupled, and only m = m' + μ.
                if (std::abs(l - lp) != 1 || L - l * (l + 1) != Lp - lp * (lp + 1) + mu) {
                    EXPECT_EQ(g, cplx{});
                }
            }
        EXPECT_GT(largest, 0.1);
    }
    file.remove();
    full.remove();
}

// Every (μ, spin, atom, κ1, κ2) has its own record inside the file, also
// with spin-orbit coupling, whose second spin pair keeps its numbers free.
TEST(OpticalParameters, RecordNumbersAreDistinctAndInsideTheFile) {
    for (int norbs : {1, 2}) {
        potpar::OrbitalSetup s;
        s.nspin = 2;
        s.norbs = norbs;
        s.nkap = {2};
        s.sorts = {{2, 3, 0, 2.0, 2, 0.0, 0.0, 0}};
        s.atom_sort = {0, 0};
        const potpar::OneCentreLayout lay = optical_parameter_layout(s, 0);
        EXPECT_EQ(lay.records(), 3 * norbs * 2 * 2 * 4);
        EXPECT_EQ(lay.record_bytes(), 16 * (9 + 16) * (9 + 16));
        std::set<std::int64_t> seen;
        for (int mu = -1; mu <= 1; ++mu)
            for (int sp = 0; sp < 2; ++sp)
                for (int a = 0; a < 2; ++a)
                    for (int k1 = 0; k1 < 2; ++k1)
                        for (int k2 = 0; k2 < 2; ++k2) {
                            const std::int64_t r = lay.record(optical_block(mu, norbs), sp, a, k1, k2);
                            EXPECT_GE(r, 1);
                            EXPECT_LE(r, lay.records());
                            EXPECT_TRUE(seen.insert(r).second);
                        }
        // κ1 runs fastest, then κ2, atom, spin, spin pair and component.
        EXPECT_EQ(lay.record(optical_block(0, norbs), 1, 1, 1, 0), 1 + 1 + 2 * (0 + 2 * (1 + 2 * (1 + 2 * norbs * 1))));
    }
}

}  // namespace
}  // namespace floquet
