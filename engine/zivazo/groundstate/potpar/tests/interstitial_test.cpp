// The interstitial potential matrix: at k = 0 the low components of the
// k-point and the high components of the panel records add up to the full
// plane-wave double sum; the spin-flip block carries √2; without plane
// waves the matrices are zero.

#include "potpar/interstitial.h"
#include "stage_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;

struct PlaneWaveCell : testing::Stage {
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    numkernels::EnvelopeSetup env;
    std::vector<cplx> vpwi;
    InterstitialInput in;
    BasisPositions basis;
    std::unique_ptr<RecordFile> records;

    PlaneWaveCell(int nspin, int norbs)
        : Stage({ModelSort{29.0, 2.3, 1, 2, 1}, ModelSort{8.0, 2.0, 1, 2, 1}}, {{cplx(-0.3, 0.0)}}, nspin) {
        setup.norbs = norbs;
        setup.alat = 5.4;
        setup.atom_sort = {0, 1};
        // Plane waves of a simple cubic cell, by length.
        std::vector<std::array<int, 3>> g;
        for (int x = -2; x <= 2; ++x)
            for (int y = -2; y <= 2; ++y)
                for (int z = -2; z <= 2; ++z)
                    if (x * x + y * y + z * z <= 5) g.push_back({x, y, z});
        std::stable_sort(g.begin(), g.end(), [](auto& a, auto& b) {
            return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        });
        int last_low = 0;
        for (std::size_t n = 0; n < g.size(); ++n) {
            for (int c = 0; c < 3; ++c) {
                kvec.push_back(g[n][static_cast<std::size_t>(c)]);
                gplw.push_back(g[n][static_cast<std::size_t>(c)]);
            }
            if (g[n][0] * g[n][0] + g[n][1] * g[n][1] + g[n][2] * g[n][2] <= 2) last_low = static_cast<int>(n);
        }
        const int npw = static_cast<int>(g.size());
        indg.assign(9 * 9 * 9, -1);
        for (int n = 0; n < npw; ++n)
            indg[static_cast<std::size_t>((g[static_cast<std::size_t>(n)][0] + 4) + 9 * (g[static_cast<std::size_t>(n)][1] + 4) +
                                          81 * (g[static_cast<std::size_t>(n)][2] + 4))] = n;
        env.alat = setup.alat;
        env.volume = std::pow(setup.alat, 3);
        env.gplw = gplw;
        env.count_hankel = npw - 1;
        env.count_interstitial = last_low;
        env.lmax_bound = 1, env.nsort_bound = 2, env.nkappa_bound = 1;
        env.sort_lmax = {1, 1};
        env.sort_radius = {2.3, 2.0};
        env.panel_nkappa = {1};
        env.energy = {cplx(-0.3, 0.0)};
        for (int t = 0; t < 2; ++t)  // (l, sort) with l fastest
            for (int l = 0; l <= 1; ++l)
                env.channels.push_back({true, 1.2, l == 0 ? npw - 1 : npw - 7});
        vpwi.resize(static_cast<std::size_t>(npw * nspin * 2));
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < nspin; ++s)
                for (int n = 0; n < npw; ++n) {
                    const auto& v = g[static_cast<std::size_t>(n)];
                    const double r2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                    // Hermitian: V(−G) = conj V(G).
                    vpwi[static_cast<std::size_t>(n + npw * (s + nspin * b))] =
                        cplx((0.2 + 0.05 * s + 0.1 * b) * std::exp(-r2 / 3.0), 0.03 * v[0] - 0.01 * v[2]);
                }
        in.plane_waves = true;
        in.envelopes = &env;
        in.box = {kvec, {-4, -4, -4}, {4, 4, 4}, indg};
        in.vpwi = &vpwi;
        in.npw = npw;
        in.positions = {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0.5, 0.5}};
        basis = basis_positions(setup, 0);
        records = create_interstitial_records(
            (std::filesystem::temp_directory_path() / ("potpar_int_" + std::to_string(::getpid()))).string(), setup, in,
            basis.nlmto);
    }
    ~PlaneWaveCell() { records->remove(); }

    // Σ over G', G of conj(c_j(G')) V(G' − G) c_i(G) with every component
    // (or those up to `last`).
    cplx brute(int j, int i, int s2, int b, const numkernels::EnvelopeSetup& e, int last = -1) {
        std::vector<cplx> yl(4 * gplw.size() / 3), hk(4 * gplw.size() / 3);
        std::array<double, 3> qc{};
        const std::array<double, 3> q{0, 0, 0};
        numkernels::LIB_YLMPHSUM(e, q, 1, 0, qc, yl, 4, hk, {});
        auto coef = [&](int o, int n) {
            const int a = o / 4, L = o % 4, l = L == 0 ? 0 : 1;
            const auto& ch = e.channel(l, a, 0, 0);
            if (n > ch.count) return cplx{};
            double x = 0;
            for (int c = 0; c < 3; ++c) x += gplw[static_cast<std::size_t>(3 * n + c)] * in.positions[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)];
            return std::exp(cplx(0.0, -2.0 * std::acos(-1.0) * x)) * yl[static_cast<std::size_t>(L + 4 * n)] *
                   hk[numkernels::hk_index(e, l, a, 0, n)];
        };
        const int npw = last >= 0 ? last + 1 : static_cast<int>(gplw.size() / 3);
        const auto v = in.potential(s2, b, setup.nspin);
        cplx sum{};
        for (int gp = 0; gp < npw; ++gp)
            for (int gg = 0; gg < npw; ++gg) {
                const int d = in.box.difference(gp, gg);
                if (d < 0) continue;
                sum += std::conj(coef(j, gp)) * v[static_cast<std::size_t>(d)] * coef(i, gg);
            }
        return sum;
    }
};

TEST(Interstitial, LowAndHighPartsAddUpToTheFullSumAtGamma) {
    PlaneWaveCell cell(1, 1);
    ASSERT_EQ(cell.basis.nlmto, 8);
    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    KMatrices m;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0, 0, 0}, m, 0);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const cplx want = cell.brute(j, i, 0, 0, cell.env);
            EXPECT_LT(std::abs(m.h(j, i) - want), 1e-10 * (1.0 + std::abs(want))) << j << " " << i;
            EXPECT_EQ(m.o(j, i), cplx{});
        }
    // Without the high components only the low double sum enters: smaller.
    cell.in.keyt = 0;
    KMatrices low;
    INTMAT(cell.context(), cell.in, cell.basis, nullptr, s, {0, 0, 0}, low, 0);
    EXPECT_GT(std::abs(low.h(0, 0) - m.h(0, 0)), 1e-8);
    EXPECT_EQ(low.h(3, 3).imag(), 0.0);
}

TEST(Interstitial, SpinFlipBlockCarriesSqrt2) {
    PlaneWaveCell cell(2, 2);
    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    KMatrices m;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0, 0, 0}, m, 0);
    ASSERT_EQ(m.n, 16);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            // Bra spin 2, ket spin 1: +√2 times the spin-off-diagonal potential
            // of bra spin 2 (its ket spin 1).
            const cplx want = std::sqrt(2.0) * cell.brute(j, i, 0, 1, cell.env);
            EXPECT_LT(std::abs(m.h(8 + j, i) - want), 1e-10 * (1.0 + std::abs(want))) << j << " " << i;
            EXPECT_EQ(m.h(i, 8 + j), std::conj(m.h(8 + j, i)));
        }
}

// The records through the Fourier box against the direct convolution with
// the plane-wave map, orbital by orbital as the records are defined:
// y(n) = sum over j = NGTEI+1..cut of V(G_j − G_n) conj(c(j)), VINTPW = g y
// on the low waves, VINTM(i, i2) = g sum over the high n of c_i2(n) y_i(n).
// Every spin block, with a non-Hermitian spin-flip potential and differences
// that leave the potential's list (which add nothing); two atoms of two
// sorts, and of one sort, with a potential that the translation from one to
// the other keeps (no waves of odd h + k + l: the sums of one atom's orbitals
// serve the other's) and with one it does not keep.
TEST(Interstitial, RecordsThroughTheFourierBoxEqualTheDirectConvolution) {
    struct Case {
        const char* name;
        bool one_sort, centred;
    };
    for (const Case& tc : {Case{"two sorts", false, false}, Case{"one sort, centred potential", true, true},
                           Case{"one sort", true, false}}) {
    PlaneWaveCell cell(2, 2);
    const std::size_t npw = static_cast<std::size_t>(cell.in.npw);
    if (tc.one_sort) cell.setup.atom_sort = {0, 0};
    if (tc.centred)
        for (std::size_t x = 0; x < cell.vpwi.size(); ++x) {
            const std::size_t n = x % npw;
            if ((cell.kvec[3 * n] + cell.kvec[3 * n + 1] + cell.kvec[3 * n + 2]) % 2 != 0) cell.vpwi[x] = 0.0;
        }
    for (std::size_t x = 2 * npw; x < 4 * npw; ++x) cell.vpwi[x] *= cplx(1.0, 0.3);
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    const numkernels::EnvelopeSetup& e = cell.env;
    const int nghan = cell.in.nghan(), ngtei = cell.in.ngtei(), low = cell.in.low();
    std::vector<cplx> yl(4 * npw), hk(4 * npw);
    std::array<double, 3> qc{};
    const std::array<double, 3> gamma{0, 0, 0};
    numkernels::LIB_YLMPHSUM(e, gamma, 1, 0, qc, yl, 4, hk, {});
    const int N = cell.basis.nlmto;
    // Orbital o: atom o / 4, L = o % 4 (the fixture's order).
    auto sort = [&](int o) { return cell.setup.atom_sort[static_cast<std::size_t>(o / 4)]; };
    auto cut = [&](int o) { return e.channel(o % 4 == 0 ? 0 : 1, sort(o), 0, 0).count; };
    auto coef = [&](int o, int n) {
        const int a = o / 4, L = o % 4, l = L == 0 ? 0 : 1;
        double x = 0;
        for (int c = 0; c < 3; ++c) x += cell.gplw[static_cast<std::size_t>(3 * n + c)] * cell.in.positions[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)];
        return std::exp(cplx(0.0, -2.0 * std::acos(-1.0) * x)) * yl[static_cast<std::size_t>(L + 4 * n)] * hk[numkernels::hk_index(e, l, sort(o), 0, n)];
    };
    const double g[4] = {1.0, 1.0, -std::sqrt(2.0), std::sqrt(2.0)};
    const int potential_of[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // (spin, block) of each record
    std::vector<cplx> rec(static_cast<std::size_t>(N * N + N * (low + 1)));
    double worst = 0.0, size = 0.0;
    for (int record = 1; record <= 4; ++record) {
        cell.records->read(record, rec);
        const auto v = cell.in.potential(potential_of[record - 1][0], potential_of[record - 1][1], 2);
        for (int i = 0; i < N; ++i) {
            std::vector<cplx> x(npw), y(npw);
            for (int n = 0; n <= cut(i); ++n) x[static_cast<std::size_t>(n)] = std::conj(coef(i, n));
            numkernels::FFT_PLWMAP(cell.in.box, v, x, y, "L", 0, nghan, ngtei + 1, cut(i));
            for (int n = 0; n <= low; ++n) {
                const cplx want = g[record - 1] * y[static_cast<std::size_t>(n)];
                worst = std::max(worst, std::abs(rec[static_cast<std::size_t>(N * N + i + N * n)] - want));
                size = std::max(size, std::abs(want));
            }
            for (int i2 = 0; i2 <= i; ++i2) {
                cplx k{};
                for (int n = ngtei + 1; n <= cut(i2); ++n) k += coef(i2, n) * y[static_cast<std::size_t>(n)];
                k *= g[record - 1];
                if (i2 == i) k = k.real();
                worst = std::max(worst, std::abs(rec[static_cast<std::size_t>(i + N * i2)] - k));
                worst = std::max(worst, std::abs(rec[static_cast<std::size_t>(i2 + N * i)] - std::conj(k)));
                size = std::max(size, std::abs(k));
            }
        }
    }
    ASSERT_GT(size, 1e-3) << tc.name;
    EXPECT_LT(worst, 1e-14 * size) << tc.name;
    }
}

TEST(Interstitial, LowSumsTakeANonHermitianSpinFlipPotentialWhole) {
    // A complex spin-flip field in real space: V(-G) is not conj V(G), so
    // the low double sum cannot be folded onto one triangle of V.
    PlaneWaveCell cell(2, 2);
    const std::size_t npw = static_cast<std::size_t>(cell.in.npw);
    for (std::size_t x = 2 * npw; x < 4 * npw; ++x) cell.vpwi[x] *= cplx(1.0, 0.3);
    cell.in.keyt = 0;
    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    KMatrices m;
    INTMAT(cell.context(), cell.in, cell.basis, nullptr, s, {0, 0, 0}, m, 0);
    const int low = cell.in.low();
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const cplx want = std::sqrt(2.0) * cell.brute(j, i, 0, 1, cell.env, low);
            EXPECT_LT(std::abs(m.h(8 + j, i) - want), 1e-10 * (1.0 + std::abs(want))) << j << " " << i;
        }
    // The spin-diagonal blocks keep their Hermitian potential.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i <= j; ++i) {
            const cplx want = cell.brute(j, i, 1, 0, cell.env, low);
            EXPECT_LT(std::abs(m.h(8 + j, 8 + i) - want), 1e-10 * (1.0 + std::abs(want))) << j << " " << i;
        }
}

TEST(Interstitial, ScreenedEnvelopesTransformTheMatrix) {
    PlaneWaveCell cell(1, 1);
    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    for (std::size_t n = 0; n < s.SK.size(); ++n) s.SK[n] = cplx(0.01 * static_cast<double>(n % 17), -0.003 * static_cast<double>(n % 5));
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    KMatrices bare, zero_alpha, screened;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0.1, 0.0, 0.2}, bare, 0);
    cell.setup.lmto = 2;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0.1, 0.0, 0.2}, zero_alpha, 0);
    for (std::size_t n = 0; n < bare.HAMK.size(); ++n) EXPECT_EQ(zero_alpha.HAMK[n], bare.HAMK[n]);
    // With screening constants the matrix becomes T† H T, T = 1 + α S within a tail energy.
    for (int t = 0; t < 2; ++t)
        for (int l = 0; l <= 1; ++l) cell.setup.alpha(l, t, 0, 0) = 0.3 - 0.2 * l;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0.1, 0.0, 0.2}, screened, 0);
    auto T = [&](int r, int c) {  // basis positions: atom-major, then L
        const int ar = r / 4, Lr = r % 4, ac = c / 4, Lc = c % 4;
        const int lr = Lr == 0 ? 0 : 1;
        return (r == c ? cplx(1.0) : cplx{}) + cell.setup.alpha(lr, ar, 0, 0) * s.sk(Lr, ar, Lc, ac, 0);
    };
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            cplx want{};
            for (int a = 0; a < 8; ++a)
                for (int b = 0; b < 8; ++b) want += std::conj(T(a, r)) * bare.h(a, b) * T(b, c);
            EXPECT_LT(std::abs(screened.h(r, c) - want), 1e-12 * (1.0 + std::abs(want)));
            EXPECT_EQ(screened.o(r, c), cplx{});
        }
}

// The coefficients kept from pass to pass serve only the point they were
// made for: the same key with another k-point, or other envelope tables,
// gives fresh coefficients; beyond the size bound nothing more is kept but
// every point still gets its own.  The matrix from kept coefficients is the
// one made from scratch, to the last bit.
TEST(Interstitial, KeptCoefficientsServeOnlyTheirPoint) {
    PlaneWaveCell cell(1, 1);
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    const lattice::Vec3 k1{0.1, 0.0, 0.2}, k2{0.25, 0.1, 0.0};
    auto fresh = [&](const lattice::Vec3& k) { return envelope_coefficients(cell.context(), cell.in, cell.basis, k, 0).cmat; };
    EnvelopeCoefficientCache cache(std::size_t{1} << 20);
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k1, 0, 0, 1).cmat, fresh(k1));
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k1, 0, 0, 1).cmat, fresh(k1));
    EXPECT_EQ(cache.entries(), 1u);
    EXPECT_NE(fresh(k1), fresh(k2));
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 1).cmat, fresh(k2)) << "same key, other k-point";
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k1, 0, 1, 1).cmat, fresh(k1)) << "weights mesh";
    EXPECT_EQ(cache.entries(), 2u);

    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    KMatrices scratch, kept;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, k2, scratch, 0);
    const InterstitialPanelTables panel = interstitial_panel_tables(cell.context(), cell.in, cell.basis, cell.records.get());
    INTMAT(cell.context(), cell.in, cell.basis, panel, cache.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 1), s, kept, 0);
    EXPECT_EQ(kept.HAMK, scratch.HAMK);

    // The entry of key (0, 0, 1) holds k2 now; with the tables changed in
    // place (another tail energy) or an atom moved, it is made anew.
    const std::vector<cplx> before = fresh(k2);
    const numkernels::EnvelopeSetup kept_env = cell.env;
    cell.env.energy = {cplx(-0.4, 0.0)};
    std::vector<cplx> changed = fresh(k2);
    EXPECT_NE(changed, before);
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 1).cmat, changed) << "other tail energy";
    EXPECT_EQ(cache.entries(), 1u);
    cell.env = kept_env;
    cell.in.positions[1][0] += 0.01;
    changed = fresh(k2);
    EXPECT_NE(changed, before);
    EXPECT_EQ(cache.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 1).cmat, changed) << "atom moved";
    cell.in.positions[1][0] -= 0.01;

    const std::size_t one = envelope_coefficients(cell.context(), cell.in, cell.basis, k1, 0).bytes();
    EnvelopeCoefficientCache small(one);
    EXPECT_EQ(small.at(cell.context(), cell.in, cell.basis, k1, 0, 0, 1).cmat, fresh(k1));
    EXPECT_EQ(small.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 2).cmat, fresh(k2));
    EXPECT_EQ(small.entries(), 1u);
    EXPECT_LE(small.bytes(), one);
    EXPECT_EQ(small.at(cell.context(), cell.in, cell.basis, k1, 0, 0, 1).cmat, fresh(k1));

    // Coefficients made elsewhere (points made side by side): a full cache
    // leaves them with the caller, whole; one with room keeps them, and
    // finds them for their point only.
    EXPECT_EQ(small.look_up(cell.in, cell.basis, k2, 0, 0, 3), nullptr);
    EnvelopeCoefficients made = envelope_coefficients(cell.context(), cell.in, cell.basis, k2, 0);
    EXPECT_EQ(small.keep(0, 0, 3, made), nullptr);
    EXPECT_EQ(made.cmat, fresh(k2)) << "not kept, left with the caller";
    EnvelopeCoefficientCache room(std::size_t{1} << 20);
    EXPECT_EQ(room.look_up(cell.in, cell.basis, k2, 0, 0, 3), nullptr);
    const EnvelopeCoefficients* kept_entry = room.keep(0, 0, 3, made);
    ASSERT_NE(kept_entry, nullptr);
    EXPECT_EQ(kept_entry->cmat, fresh(k2));
    EXPECT_EQ(room.look_up(cell.in, cell.basis, k2, 0, 0, 3), kept_entry);
    EXPECT_EQ(&room.at(cell.context(), cell.in, cell.basis, k2, 0, 0, 3), kept_entry);
    EXPECT_EQ(room.look_up(cell.in, cell.basis, k1, 0, 0, 3), nullptr) << "same key, other k-point";
    EXPECT_EQ(room.entries(), 0u);
}

TEST(Interstitial, RealPotentialTakesRealProductsWithTheSameResult) {
    // V(G) real and even (atoms at inversion centres) or carrying only
    // rounding noise in its imaginary part: U = L W is made with real
    // products, and agrees with the complex product of the general path.
    struct Case {
        int nspin, norbs;
        double imag;  // imaginary part of V(G) per unit of its odd pattern
        bool real;    // the real path is expected
    } cases[] = {{1, 1, 0.0, true}, {2, 2, 0.0, true}, {1, 1, 1e-17, true}, {2, 1, 1e-3, false}};
    for (const Case& c : cases) {
        for (const lattice::Vec3& second : {lattice::Vec3{0.5, 0.5, 0.5}, lattice::Vec3{0.3, 0.1, 0.2}}) {
            PlaneWaveCell cell(c.nspin, c.norbs);
            cell.in.positions[1] = second;
            const std::size_t npw = static_cast<std::size_t>(cell.in.npw);
            for (std::size_t x = 0; x < cell.vpwi.size(); ++x) {
                const std::size_t n = x % npw;
                cell.vpwi[x] = cplx(cell.vpwi[x].real(), c.imag * cell.gplw[3 * n]);
            }
            INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
            const InterstitialPanelTables panel = interstitial_panel_tables(cell.context(), cell.in, cell.basis, cell.records.get());
            ASSERT_EQ(panel.vreal.size(), panel.vmat.size());
            for (const auto& v : panel.vreal) EXPECT_EQ(v.empty(), !c.real) << c.nspin << " " << c.norbs << " " << c.imag;
            // The general path on the same triangle, made complex.
            InterstitialPanelTables general = panel;
            for (std::size_t b = 0; b < general.vreal.size(); ++b) {
                if (general.vreal[b].empty()) continue;
                EXPECT_TRUE(general.vmat[b].empty());
                general.vmat[b].assign(general.vreal[b].begin(), general.vreal[b].end());
                general.vreal[b].clear();
            }
            StructureConstants s;
            s.allocate(2, 1, 2, 1);
            for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.1, 0.3, 0.2}}) {
                const EnvelopeCoefficients coef = envelope_coefficients(cell.context(), cell.in, cell.basis, k, 0);
                KMatrices fast, slow;
                INTMAT(cell.context(), cell.in, cell.basis, panel, coef, s, fast, 0);
                INTMAT(cell.context(), cell.in, cell.basis, general, coef, s, slow, 0);
                ASSERT_EQ(fast.HAMK.size(), slow.HAMK.size());
                double big = 0.0;
                for (cplx x : slow.HAMK) big = std::max(big, std::abs(x));
                ASSERT_GT(big, 0.0);
                for (std::size_t x = 0; x < fast.HAMK.size(); ++x)
                    EXPECT_LT(std::abs(fast.HAMK[x] - slow.HAMK[x]), 1e-13 * big) << c.nspin << " " << c.norbs << " " << x;
                // The atom at the origin has phases of exactly 1: its orbitals m
                // and -m give equal or opposite real columns and its s and p0
                // orbitals no imaginary ones, 4 of its 8 columns.  The second
                // atom's phases carry rounding even where they are ±1 in
                // exact arithmetic, so all 8 of its columns are kept.
                if (c.real) {
                    EXPECT_EQ(panel.work.real_columns, 12u) << second[0] << " " << k[0];
                }
            }
        }
    }
}

TEST(Interstitial, FoldedHermitianSumsAgreeWithTheWholePotential) {
    // A Hermitian V enters through one triangle, and the mixed high-low sums
    // ride on the same product; the whole V with the mixed sums apart gives
    // the same matrix, spin-flip blocks (factor ±√2) and k away from Γ
    // included, for a real and a complex V(G).
    for (const double imag : {0.0, 0.02}) {
        PlaneWaveCell cell(2, 2);
        const std::size_t npw = static_cast<std::size_t>(cell.in.npw);
        for (std::size_t x = 0; x < cell.vpwi.size(); ++x)
            cell.vpwi[x] = cplx(cell.vpwi[x].real(), imag * cell.gplw[3 * (x % npw)]);
        INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
        const InterstitialPanelTables panel = interstitial_panel_tables(cell.context(), cell.in, cell.basis, cell.records.get());
        ASSERT_FALSE(panel.vintm.empty());
        InterstitialPanelTables whole = panel;
        const auto nlow = static_cast<std::size_t>(panel.nlow);
        for (std::size_t b = 0; b < whole.vmat.size(); ++b) {
            ASSERT_TRUE(whole.hermitian[b]) << b;
            EXPECT_EQ(whole.vreal[b].empty(), imag != 0.0) << b;
            // The triangle (diagonal halved) back to the whole matrix.
            std::vector<cplx> lower(nlow * nlow);
            for (std::size_t x = 0; x < lower.size(); ++x)
                lower[x] = whole.vreal[b].empty() ? whole.vmat[b][x] : cplx(whole.vreal[b][x]);
            std::vector<cplx> v(nlow * nlow);
            for (std::size_t m = 0; m < nlow; ++m)
                for (std::size_t n = m; n < nlow; ++n) {
                    v[n + nlow * m] = lower[n + nlow * m];
                    v[m + nlow * n] = std::conj(lower[n + nlow * m]);
                }
            for (std::size_t n = 0; n < nlow; ++n) v[n * (nlow + 1)] = 2.0 * lower[n * (nlow + 1)].real();
            whole.vmat[b] = v;
            whole.vreal[b].clear();
            whole.hermitian[b] = false;
        }
        StructureConstants s;
        s.allocate(2, 1, 2, 1);
        for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.1, 0.3, 0.2}}) {
            const EnvelopeCoefficients coef = envelope_coefficients(cell.context(), cell.in, cell.basis, k, 0);
            KMatrices folded, apart;
            INTMAT(cell.context(), cell.in, cell.basis, panel, coef, s, folded, 0);
            INTMAT(cell.context(), cell.in, cell.basis, whole, coef, s, apart, 0);
            double big = 0.0;
            for (cplx x : apart.HAMK) big = std::max(big, std::abs(x));
            ASSERT_GT(big, 0.0);
            for (std::size_t x = 0; x < folded.HAMK.size(); ++x)
                EXPECT_LT(std::abs(folded.HAMK[x] - apart.HAMK[x]), 1e-13 * big) << imag << " " << x;
        }
    }
}

TEST(Interstitial, NoPlaneWavesNoMatrix) {
    PlaneWaveCell cell(1, 1);
    cell.in.plane_waves = false;
    StructureConstants s;
    s.allocate(2, 1, 2, 1);
    INTPAR(cell.context(), cell.in, cell.basis, *cell.records, 0);
    KMatrices m;
    m.clear(8);
    m.h(1, 1) = 5.0;
    INTMAT(cell.context(), cell.in, cell.basis, cell.records.get(), s, {0.1, 0, 0}, m, 0);
    for (cplx x : m.HAMK) EXPECT_EQ(x, cplx{});
}

}  // namespace
}  // namespace potpar
