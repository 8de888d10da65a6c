// The tail file of a perturbation: the convolutions of the envelope tails
// with the interstitial first-order potential, against direct sums over the
// plane-wave pairs matched by their coordinates, with the envelope
// coefficients written out here for s and p(m = 0) channels.

#include "lrt_setup/bloch_sums.h"

#include "lrt_setup/perturbation_records.h"

#include "cubic_plane_waves.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

namespace lrt_setup {
namespace {

namespace fs = std::filesystem;
using cubic_waves::Lattice;
using cubic_waves::V3;

constexpr double kAlat = 6.0;
constexpr double kPi = std::numbers::pi;

// A Hermitian potential (V(-G) = conj V(G)) on |n|^2 <= 3, by coordinates.
cplx potential(const V3& g) {
    const int n2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (n2 > 3) return 0.0;
    if (n2 == 0) return 0.3;
    return cplx(0.1 * std::cos(g[0] + 2.0 * g[1] + 3.0 * g[2]), 0.05 * std::sin(g[0] - g[1] + 2.0 * g[2])) / (1.0 + n2);
}

struct Channel {
    int atom, l, kappa, row, count;
};

struct Fixture {
    Lattice lat;
    numkernels::EnvelopeSetup env;
    TailSumInputs in;
    std::vector<Channel> ch;
    std::vector<double> radius{2.1, 1.7};
    std::vector<double> energy{-0.3, -1.0};
    double eta = 1.4;

    Fixture() {
        env.alat = kAlat;
        env.volume = kAlat * kAlat * kAlat;
        env.gplw = lat.gplw;
        env.count_hankel = static_cast<int>(lat.n.size()) - 1;
        env.count_interstitial = env.count_hankel;
        env.lmax_bound = 1;
        env.nsort_bound = 2;
        env.nkappa_bound = 2;
        env.sort_lmax = {1, 0};
        env.sort_radius = radius;
        env.panel_nkappa = {2};
        env.energy = {energy[0], energy[1]};
        env.channels.assign(2 * 2 * 2, numkernels::HankelChannel{true, eta, 0});
        in.nfour = lat.last_of_shell(1);  // 0 and the six nearest: 0..6
        // Atom 1 (sort 1): s to the end of the list, p(m = 0) to |n|^2 = 4;
        // atom 2 (sort 2): s to |n|^2 = 3 for kappa 1, and a kappa-2 s
        // channel that ends inside the Taylor sphere, so has no tail.
        ch = {{1, 0, 1, 3, env.count_hankel}, {1, 1, 1, 1, lat.last_of_shell(4)},
              {2, 0, 1, 4, lat.last_of_shell(3)}, {2, 0, 2, 2, lat.last_of_shell(1)}};
        for (const Channel& c : ch) {
            env.channels[static_cast<std::size_t>(c.l + 2 * ((c.atom - 1) + 2 * (c.kappa - 1)))].count = c.count;
            in.orbitals.push_back({c.atom, c.l, 0, c.kappa, c.row});
        }
        env.channels[static_cast<std::size_t>(1 + 2 * (0 + 2 * 1))].count = 0;  // sort 1, p, kappa 2: unused
        in.envelopes = &env;
        in.box = &lat.box;
        in.ipan = 1;
        in.tau = {{0.0, 0.0, 0.0}, {0.25, 0.3, 0.4}};
        in.atom_sort = {1, 2};
    }

    // Coefficient of channel c at K = 2 pi (q + G) / a, written out:
    // 4 pi / V S^(l+1) / (2l-1)!! exp(e / 4 eta^2) exp(-K^2 / 4 eta^2) / (K^2 - e)
    // times |K|^l Y_l0 and the phase exp(-2 pi i (q + G).tau).
    cplx coefficient(const Channel& c, const V3& g, const std::array<double, 3>& q) const {
        std::array<double, 3> k{};
        double phase = 0.0;
        for (int i = 0; i < 3; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            k[u] = 2.0 * kPi / kAlat * (q[u] + g[u]);
            phase += (q[u] + g[u]) * in.tau[static_cast<std::size_t>(c.atom - 1)][u];
        }
        const double k2 = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
        const double e = energy[static_cast<std::size_t>(c.kappa - 1)];
        const double s = radius[static_cast<std::size_t>(c.atom - 1)];
        const double radial = 4.0 * kPi / env.volume * std::pow(s, c.l + 1) * std::exp(e / (4.0 * eta * eta)) *
                              std::exp(-k2 / (4.0 * eta * eta)) / (k2 - e);
        const double angular = c.l == 0 ? 1.0 / std::sqrt(4.0 * kPi) : std::sqrt(3.0 / (4.0 * kPi)) * k[2];
        return radial * angular * std::polar(1.0, -2.0 * kPi * phase);
    }

    // The direct sums of one potential column scaled by `scale`, times f.
    TailSums reference(const std::array<double, 3>& q, double scale, double f) const {
        TailSums t;
        t.nb = 4;
        t.nl = in.nfour;
        const std::size_t nb = 4, ncol = static_cast<std::size_t>(t.nl + 1);
        t.matrix.assign(nb * nb, 0.0);
        t.right.assign(nb * ncol, 0.0);
        t.left.assign(nb * ncol, 0.0);
        auto v = [&](const V3& a, const V3& b) { return scale * potential({a[0] - b[0], a[1] - b[1], a[2] - b[2]}); };
        const std::array<double, 3> zero{};
        for (const Channel& c : ch) {
            const std::size_t r = static_cast<std::size_t>(c.row - 1);
            for (int g = 0; g <= t.nl; ++g)
                for (int gp = in.nfour + 1; gp <= c.count; ++gp) {
                    const V3& G = lat.n[static_cast<std::size_t>(g)];
                    const V3& Gp = lat.n[static_cast<std::size_t>(gp)];
                    t.right[r + nb * static_cast<std::size_t>(g)] += f * v(G, Gp) * coefficient(c, Gp, zero);
                    t.left[r + nb * static_cast<std::size_t>(g)] += f * v(Gp, G) * std::conj(coefficient(c, Gp, q));
                }
            for (const Channel& c2 : ch)
                for (int g = in.nfour + 1; g <= c2.count; ++g)
                    for (int gp = in.nfour + 1; gp <= c.count; ++gp) {
                        const V3& G = lat.n[static_cast<std::size_t>(g)];
                        const V3& Gp = lat.n[static_cast<std::size_t>(gp)];
                        t.matrix[r + nb * static_cast<std::size_t>(c2.row - 1)] +=
                            f * coefficient(c2, G, zero) * v(Gp, G) * std::conj(coefficient(c, Gp, q));
                    }
        }
        return t;
    }

    // Columns (spin, iorbs), spin fastest: the potential scaled by 1 + s/2 + iorbs/4.
    std::vector<cplx> columns(int nspin, int norbs) const {
        std::vector<cplx> d;
        for (int o = 1; o <= norbs; ++o)
            for (int s = 1; s <= nspin; ++s)
                for (const V3& g : lat.n) d.push_back(column_scale(s, o) * potential(g));
        return d;
    }
    static double column_scale(int s, int o) { return 1.0 + 0.5 * s + 0.25 * o; }
};

double largest(const std::vector<cplx>& a) {
    double m = 0.0;
    for (const cplx& x : a) m = std::max(m, std::abs(x));
    return m;
}

void expect_near(const std::vector<cplx>& got, const std::vector<cplx>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    const double tol = 1e-12 * std::max(largest(want), 1e-300);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(std::abs(got[i] - want[i]), 0.0, tol) << what << " entry " << i;
}

std::vector<cplx> read_record(const fs::path& name, std::int64_t len, std::int64_t rec) {
    std::vector<cplx> v(static_cast<std::size_t>(len));
    DirectRecords(name, len).read(rec, v);
    return v;
}

// Spin-orbit blocks with two spins: each record against the direct sums of
// its potential column and factor, at q = 0 and at a general q.
TEST(TailSums, RecordsEqualDirectPlaneWaveSums) {
    const Fixture fx;
    ASSERT_EQ(fx.lat.n.size(), 81u);
    const fs::path dir = engine::testing::unique_temp_path("lrt-bloch");
    fs::create_directories(dir);
    const std::int64_t nb = 4, nl = fx.in.nfour;
    const std::int64_t len = bloch_record_length(4, static_cast<int>(nl));
    for (const std::array<double, 3> q : {std::array<double, 3>{0.0, 0.0, 0.0}, std::array<double, 3>{0.125, -0.25, 0.375}}) {
        SCOPED_TRACE(q[0]);
        const fs::path name = dir / "bloch";
        const std::vector<cplx> d = fx.columns(2, 2);
        LRT_BLOCHSUM(fx.in, q, d, static_cast<int>(fx.lat.n.size()) - 1, 2, 2, true, name);
        EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(8 * len * 16));
        // (record pair n, potential column (spin, iorbs), factor)
        struct Case {
            int n, spin, iorbs;
            double f;
        };
        for (const Case c : {Case{1, 1, 1, 1.0}, Case{2, 2, 1, 1.0}, Case{3, 2, 2, -std::numbers::sqrt2},
                             Case{4, 1, 2, std::numbers::sqrt2}}) {
            SCOPED_TRACE(c.n);
            const TailSums want = fx.reference(q, Fixture::column_scale(c.spin, c.iorbs), c.f);
            std::vector<cplx> r1 = want.matrix, r2 = want.matrix;
            r1.insert(r1.end(), want.right.begin(), want.right.end());
            r2.insert(r2.end(), want.left.begin(), want.left.end());
            expect_near(read_record(name, len, 2 * c.n - 1), r1, "record 2n-1");
            expect_near(read_record(name, len, 2 * c.n), r2, "record 2n");
        }
        // The channel that ends inside the Taylor sphere (row 2) has no
        // tail: its rows, its matrix row and column are zero.
        const std::vector<cplx> r = read_record(name, len, 1);
        for (std::int64_t j = 0; j < nb; ++j) {
            EXPECT_EQ(r[static_cast<std::size_t>(1 + nb * j)], cplx(0.0)) << j;
            EXPECT_EQ(r[static_cast<std::size_t>(j + nb * 1)], cplx(0.0)) << j;
        }
        for (std::int64_t g = 0; g <= nl; ++g) EXPECT_EQ(r[static_cast<std::size_t>(nb * nb + 1 + nb * g)], cplx(0.0)) << g;
        EXPECT_GT(largest(r), 1e-8);
        fs::remove(name);
    }
    fs::remove_all(dir);
}

// At q = 0 a Hermitian potential gives a Hermitian tail-tail matrix, and
// the left convolutions are the conjugates of the right ones.
TEST(TailSums, HermitianPotentialAtZeroWaveVector) {
    const Fixture fx;
    const TailFactors factors(fx.in, {0.0, 0.0, 0.0});
    std::vector<cplx> v;
    for (const V3& g : fx.lat.n) v.push_back(potential(g));
    const TailSums t = factors.sums(v, 1.0);
    const std::size_t nb = 4;
    ASSERT_GT(largest(t.matrix), 1e-8);
    for (std::size_t i = 0; i < nb; ++i)
        for (std::size_t j = 0; j < nb; ++j)
            EXPECT_NEAR(std::abs(t.matrix[i + nb * j] - std::conj(t.matrix[j + nb * i])), 0.0, 1e-13 * largest(t.matrix));
    for (std::size_t i = 0; i < t.right.size(); ++i)
        EXPECT_NEAR(std::abs(t.left[i] - std::conj(t.right[i])), 0.0, 1e-13 * largest(t.right));
}

// One spin with two spinor blocks: the second block uses the same spin's
// column and keeps the factor 1.  Without the Taylor key the file is only
// made to exist: a new one is empty, an old one unchanged.
TEST(TailSums, OneSpinBlocksAndTaylorKeyOff) {
    const Fixture fx;
    const fs::path dir = engine::testing::unique_temp_path("lrt-bloch1");
    fs::create_directories(dir);
    const std::int64_t len = bloch_record_length(4, fx.in.nfour);
    const std::vector<cplx> d = fx.columns(1, 2);
    const int nplw = static_cast<int>(fx.lat.n.size()) - 1;
    LRT_BLOCHSUM(fx.in, {0.0, 0.0, 0.0}, d, nplw, 1, 2, true, dir / "one");
    EXPECT_EQ(fs::file_size(dir / "one"), static_cast<std::uintmax_t>(4 * len * 16));
    const TailSums want = fx.reference({0.0, 0.0, 0.0}, Fixture::column_scale(1, 2), 1.0);
    std::vector<cplx> r4 = want.matrix;
    r4.insert(r4.end(), want.left.begin(), want.left.end());
    expect_near(read_record(dir / "one", len, 4), r4, "record 4");

    LRT_BLOCHSUM(fx.in, {0.0, 0.0, 0.0}, d, nplw, 1, 2, false, dir / "new");
    ASSERT_TRUE(fs::exists(dir / "new"));
    EXPECT_EQ(fs::file_size(dir / "new"), 0u);
    { std::ofstream(dir / "old", std::ios::binary) << "left by an earlier run"; }
    LRT_BLOCHSUM(fx.in, {0.0, 0.0, 0.0}, d, nplw, 1, 2, false, dir / "old");
    std::ifstream old(dir / "old", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "left by an earlier run");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lrt_setup
